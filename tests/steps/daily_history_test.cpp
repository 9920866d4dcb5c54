/*
 * Runs the end-of-day steps EOD010 and EOD011 on a test database and checks the columns they keep
 * for each day of a period. A test seeds items, balances or old cost rows, sets branch and date
 * with runAt, calls the step and reads the table back. In existing rows both steps write the run
 * day and every later day up to 31, leaving earlier days alone; a cost row that is new gets all 31
 * days. Further tests cover batches, bound against textual statements, a refused batch and a date
 * outside the periods.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "steps/eodsteps.h"
#include "steps/step_fixture.h"
#include "support/bind_shapes.h"

namespace qnl {
namespace {

// Two digits, as the day columns are named: day 5 gives "05", so LastCost05.
std::string dd(int d) { return (d < 10 ? "0" : "") + std::to_string(d); }

// This order is also the order of the six values in days() and in the strings given to expect():
// last, base, average, buy, then the two rebates.
const char* const kCostColumns[] = {"LastCost", "BaseCost", "AvgCost", "BuyCost", "RebLast", "RebAvg"};

// Made as a plain object inside the tests, which is why its members are public. A test can thus
// start from a fresh database for each case of a loop.
class DailyHistory : public test::StepFixture {
public:
    // A daily-cost row with every day column at `v`, as an earlier run of the period left it.
    void oldCosts(const std::string& branch, const std::string& code, const std::string& link, int period, double v) {
        // The column names and the values grow in the same loop, so they stay in step over all 31
        // x 6 = 186 columns.
        std::string cols = "[CO], [Branch], [StockCode], [LinkCode], [Period]", vals;
        for (int d = 1; d <= 31; ++d)
            for (const char* c : kCostColumns) {
                cols += ", [" + std::string(c) + dd(d) + "]";
                vals += ", '" + std::to_string(v) + "'";
            }
        // The code and link go into the statement as they are, so a caller has to double a quote
        // itself: "Z''1" stores Z'1.
        execCompany("INSERT INTO STKDailyCosts (" + cols + ") VALUES ('01', '" + branch + "', '" + code + "', '" + link +
                    "', '" + std::to_string(period) + "'" + vals + ") ;");
    }
    // The six costs of each day of a row, day after day, joined with "|".
    std::string days(const std::string& branch, const std::string& code, const std::string& link, int period) {
        std::string sel;
        for (int d = 1; d <= 31; ++d)
            for (const char* c : kCostColumns) sel += std::string(sel.empty() ? "" : ", ") + "[" + c + dd(d) + "]";
        auto r = rows("SELECT " + sel + " FROM STKDailyCosts WHERE CO = '01' AND Branch = '" + branch +
                      "' AND StockCode = '" + code + "' AND LinkCode = '" + link + "' AND Period = '" +
                      std::to_string(period) + "'");
        // If there is not exactly one row, the count is returned as text, such as "0 rows"; the
        // failed comparison then says what was found.
        return r.size() == 1 ? r[0] : std::to_string(r.size()) + " rows";
    }
    // What days() reads when the days from `from` on hold `now` and the days before hold `before`.
    static std::string expect(int from, const std::string& before, const std::string& now) {
        // With from = 15 this gives 14 times the old values and 17 times the new ones. With from =
        // 1 the old values are not used at all.
        std::string s;
        for (int d = 1; d <= 31; ++d) s += (d > 1 ? "|" : "") + (d < from ? before : now);
        return s;
    }
};

TEST(DailyCosts, RunDayAndLaterDaysOfAnExistingRowANewRowWholePeriod) {
    // The first, a middle and the last day of the month: everything is rewritten, part of it, or
    // day 31 alone.
    struct Case {
        const char* date;
        int day;
    } cases[] = {{"2026/03/01", 1}, {"2026/03/15", 15}, {"2026/03/31", 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        DailyHistory f;
        f.item({.branch = "002", .code = "TEA", .link = "", .last = 1.5, .avg = 1.25, .buy = 2, .rebLast = 0.1, .rebAvg = 0.05});
        f.item({.branch = "002", .code = "TEA", .link = "P6", .last = 9, .avg = 7.5, .buy = 12, .rebLast = 0.6, .rebAvg = 0.3});
        // This item and the two after it must get no row: one differs by its type, one by its
        // status, and one belongs to another branch.
        f.item({.branch = "002", .code = "BOX", .link = "", .type = "C"});
        f.item({.branch = "002", .code = "OLD", .link = "", .status = "X"});
        f.item({.branch = "001", .code = "ELSEWHERE", .link = "", .last = 3});
        // The same stock code exists with and without a link. Only the one without has a row for
        // March, so one run shows both an update and an insert.
        f.oldCosts("002", "TEA", "", 202603, 7);
        // A row of the period before, which the run must leave as it is.
        f.oldCosts("002", "TEA", "", 202602, 8);
        f.runAt("002", c.date);
        ASSERT_TRUE(seod_EOD010()) << gErrorMsg;

        // The base cost is 0 because the item was given none; it replaces the old 7 like the other
        // costs do.
        EXPECT_EQ(f.days("002", "TEA", "", 202603), DailyHistory::expect(c.day, "7|7|7|7|7|7", "1.5|0|1.25|2|0.1|0.05"));
        // This row is new, so even the days before the run date are filled.
        EXPECT_EQ(f.days("002", "TEA", "P6", 202603), DailyHistory::expect(1, "", "9|0|7.5|12|0.6|0.3"));
        EXPECT_EQ(f.days("002", "TEA", "", 202602), DailyHistory::expect(1, "", "8|8|8|8|8|8"));
        // Ordered by RecID, the two seeded rows come first and the inserted one last. No fourth
        // row means that the three excluded items were passed over.
        EXPECT_EQ(f.rows("SELECT StockCode || '/' || LinkCode || '/' || Period || '/' || Description2 FROM STKDailyCosts "
                         "ORDER BY RecID"),
                  (std::vector<std::string>{"TEA//202603/", "TEA//202602/", "TEA/P6/202603/"}));
        EXPECT_EQ(f.audits("EOD010"), std::vector<std::string>{"002:9:Records Processed: 2"});
    }
}

// Batches of a hundred items, a progress line before each; the second run of
// the date rewrites the same rows.
TEST(DailyCosts, BatchesOfAHundredItems) {
    DailyHistory f;
    // One item more than a batch holds, with last costs from 1 to 101. Codes starting at 1000 have
    // equal length, so they sort as text in the order of their numbers.
    for (int i = 0; i < 101; ++i) f.item({.branch = "002", .code = "I" + std::to_string(1000 + i), .link = "", .last = 1.0 + i});
    f.runAt("002", "2026/03/15");
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(seod_EOD010()) << gErrorMsg;
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKDailyCosts WHERE Branch = '002' AND Period = '202603'"), 101);
        // 1 + 2 + ... + 101 = 5151, counted for day 1 and day 31 gives 10302. The same sum after
        // the second run shows that rows were rewritten and not added.
        EXPECT_EQ(f.companyValue("SELECT SUM(LastCost01) + SUM(LastCost31) FROM STKDailyCosts"), "10302");
    }
    std::vector<std::string> progress;
    for (const auto& m : f.messages())
        if (m.find("Processing Daily Costs") != std::string::npos) progress.push_back(m);
    // The batch of a hundred and the remaining single item give two lines per run, and there are
    // two runs.
    EXPECT_EQ(progress, (std::vector<std::string>{"Processing Daily Costs - Processed Records : 100 / 101",
                                                  "Processing Daily Costs - Processed Records : 101",
                                                  "Processing Daily Costs - Processed Records : 100 / 101",
                                                  "Processing Daily Costs - Processed Records : 101"}));
}

// The embedded engine binds the values of the statements that a server gets
// as text: both ways write the same rows, new and existing, over two batches.
TEST(DailyCosts, BoundValuesWriteTheRowsOfTheText) {
    // Performs the same two runs in one of the two modes and returns every row of the table after
    // each run, so the modes can be compared as a whole.
    auto run = [](bool bind) {
        test::BindShapes mode(bind);
        DailyHistory f;
        // The links and rebates change with the counter, so a batch mixes items with and without a
        // link, and rebates that are zero and not zero.
        for (int i = 0; i < 120; ++i)
            f.item({.branch = "002", .code = "I" + std::to_string(1000 + i), .link = i % 3 ? "" : "P2",
                    .last = 1.0 + i, .avg = 0.5 * i, .buy = 2.25, .rebLast = i % 7 ? 0 : 0.1, .rebAvg = 0.05});
        // Quotes in both the code and the link, where a bound value and a value written into text
        // are most likely to differ.
        f.item({.branch = "002", .code = "Z'1", .link = "O''K", .last = 1.5, .avg = 1.25, .buy = 2});
        f.oldCosts("002", "I1005", "", 202603, 7);
        f.oldCosts("002", "Z''1", "OK", 202603, 8);  // written into the text as it is
        std::vector<std::string> rows;
        // The first date inserts most of the rows; the second finds them all and updates only from
        // day 29 on.
        for (const char* date : {"2026/03/15", "2026/03/29"}) {
            f.runAt("002", date);
            EXPECT_TRUE(seod_EOD010()) << gErrorMsg;
            for (const auto& r : f.rows("SELECT * FROM STKDailyCosts ORDER BY RecID")) rows.push_back(r);
        }
        return rows;
    };
    const auto bound = run(true);
    // 121 items, one of which takes over its seeded row, plus the seeded row with link "OK" that
    // belongs to no item, make 122 rows, read once after each date.
    EXPECT_EQ(bound.size(), 2u * 122u);
    EXPECT_EQ(bound, run(false));
}

// The second batch is refused: the first stays committed, the branch fails
// with the server's reason, and the failure file holds the statement as the
// server received it.
TEST(DailyCosts, AFailedBatchEndsTheBranchAndKeepsTheBatchesBefore) {
  for (bool bind : {true, false}) {
    SCOPED_TRACE(bind ? "bound" : "text");
    test::BindShapes mode(bind);
    DailyHistory f;
    // These hundred fill the first batch, so the item with the quote is left for the second.
    for (int i = 0; i < 100; ++i) f.item({.branch = "002", .code = "I" + std::to_string(1000 + i), .link = "", .last = 1});
    f.item({.branch = "002", .code = "Z'1", .link = "", .last = 1.5, .avg = 1.25, .buy = 2, .rebLast = 0.1, .rebAvg = 0.05});
    // The trigger is written in the embedded engine's own dialect and refuses just this one code,
    // so all other inserts go through.
    f.company().executeNative("CREATE TRIGGER refuse BEFORE INSERT ON STKDailyCosts WHEN NEW.StockCode = 'Z''1' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    f.runAt("002", "2026/03/30");
    EXPECT_FALSE(seod_EOD010());
    EXPECT_EQ(gErrorMsg, "[EOD010] refused");
    // The first batch stays although the step as a whole reports failure.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKDailyCosts"), 100);
    EXPECT_EQ(f.audits("EOD010"), std::vector<std::string>{"002:5:[EOD010] refused"});

    // The insert lists all 31 days with the six costs in the order of the table, each day with the
    // same values.
    std::string cols, vals;
    for (int d = 1; d <= 31; ++d) {
        cols += ", [LastCost" + dd(d) + "], [BaseCost" + dd(d) + "], [AvgCost" + dd(d) + "], [BuyCost" + dd(d) +
                "], [RebLast" + dd(d) + "], [RebAvg" + dd(d) + "]";
        vals += ", '1.5', '0', '1.25', '2', '0.1', '0.05'";
    }
    // The update part names only days 30 and 31, as the run date is the 30th, and has its own
    // order of columns. The text is expected in both modes, so bound values must be written back
    // into it, with the quote doubled.
    const std::string want =
        "IF EXISTS ( SELECT [RecID] FROM STKDailyCosts WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '002' AND "
        "[StockCode] = 'Z''1' AND [LinkCode] = '' AND [Period] = '202603' ) UPDATE STKDailyCosts SET "
        "[LastCost30] = '1.5',[AvgCost30] = '1.25',[RebLast30] = '0.1',[RebAvg30] = '0.05',[BuyCost30] = '2',"
        "[BaseCost30] = '0',[LastCost31] = '1.5',[AvgCost31] = '1.25',[RebLast31] = '0.1',[RebAvg31] = '0.05',"
        "[BuyCost31] = '2',[BaseCost31] = '0' WHERE CO = '01' AND Branch = '002' AND StockCode = 'Z''1' AND "
        "LinkCode = '' AND Period = '202603' ELSE INSERT INTO STKDailyCosts ( [CO], [Branch], [StockCode], [LinkCode], "
        "[Period], [Description2]" + cols + " ) VALUES ( '01', '002', 'Z''1', '', '202603', ''" + vals + ") ;";
    // Opened as binary so that line ends are read as they were written.
    std::ifstream in(gEXEPath + "SQL/SQLError-Quenlar.TXT", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops the line ends after the statement. If nothing else were in the file, npos + 1 wraps to
    // 0 and the result is empty.
    EXPECT_EQ(saved.substr(0, saved.find_last_not_of("\r\n") + 1), want);
  }
}

// A head office writes each trading branch's items under that branch's stock
// branch: 001 uses the head office's stock, 002 its own.
TEST(DailyCosts, HeadOfficeKeysEachBranchByItsStockBranch) {
    DailyHistory f;
    f.item({.branch = "001", .code = "A", .link = "", .last = 4});
    f.item({.branch = "002", .code = "A", .link = "", .last = 5});
    // Branch 000 is the head office; one run from there covers the trading branches 001 and 002.
    f.runAt("000", "2026/03/31");
    ASSERT_TRUE(seod_EOD010()) << gErrorMsg;
    // The item of 001 appears under 000. Both rows are new, so day 1 is filled although the run is
    // on the 31st.
    EXPECT_EQ(f.rows("SELECT Branch || ':' || StockCode || ':' || LastCost31 || ':' || LastCost01 FROM STKDailyCosts "
                     "ORDER BY Branch"),
              (std::vector<std::string>{"000:A:4:4", "002:A:5:5"}));
    // The audit goes by trading branch and not by stock branch: 001 is named here although its row
    // was written under 000.
    EXPECT_EQ(f.audits("EOD010"), (std::vector<std::string>{"001:9:Update Daily Costs - Complete",
                                                            "002:9:Update Daily Costs - Complete"}));
}

TEST(DailyCosts, ARunDateInNoPeriodFailsWithoutRows) {
    DailyHistory f;
    f.item({.branch = "002", .code = "A", .link = "", .last = 4});
    f.runAt("002", "2027/03/15");
    EXPECT_FALSE(seod_EOD010());
    // The date is checked before anything is written, and the same text ends up in the error and
    // in the audit.
    EXPECT_EQ(gErrorMsg, "[EOD010] Run date 2027/03/15 lies in no accounting period");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKDailyCosts"), 0);
    EXPECT_EQ(f.audits("EOD010"), std::vector<std::string>{"002:5:[EOD010] Run date 2027/03/15 lies in no accounting period"});
}

// The on-hand of the run day and every later day, only in the rows of the
// company and stock branch in use (001 uses the head office's stock).
TEST(OnhandHistory, RunDayAndLaterDaysOfTheStockBranchOnly) {
    struct Case {
        const char* branch;
        const char* date;
        int day;
        const char* written;
    } cases[] = {{"002", "2026/03/15", 15, "002"}, {"001", "2026/03/31", 31, "000"}, {"002", "2026/03/01", 1, "002"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        DailyHistory f;
        f.balance("000", "A", 3);
        f.balance("002", "A", 5);
        f.balance("002", "B", -2.5);
        f.balance("002", "A", 9, "02");
        // Gives day 31 of every row a value of its own, so a row that was wrongly written, even
        // with 0, can be told from one left alone.
        f.execCompany("UPDATE STKBalance SET Onhand31 = '1' ;");
        f.runAt(c.branch, c.date);
        ASSERT_TRUE(seod_EOD011()) << gErrorMsg;

        std::string sel = "CO || ':' || Branch || ':' || StockCode";
        for (int d = 1; d <= 31; ++d) sel += " || ':' || CAST(Onhand" + dd(d) + " AS TEXT)";
        // Builds the expected line of one row. For branch 002 on the 15th, item B gives 14 times 0
        // and then 17 times -2.5; a row of another branch or company gives 30 times 0 and the
        // seeded 1.
        auto row = [&](const char* co, const char* branch, const char* code, double onhand) {
            std::string s = std::string(co) + ":" + branch + ":" + code;
            const bool mine = std::string(co) == "01" && std::string(branch) == c.written;
            char v[32];
            // "%g" prints no trailing zeros, so 5 becomes "5" and -2.5 stays "-2.5", as the column
            // reads when cast to text.
            std::snprintf(v, sizeof v, "%g", onhand);
            for (int d = 1; d <= 31; ++d) s += ":" + std::string(mine && d >= c.day ? v : d == 31 ? "1" : "0");
            return s;
        };
        EXPECT_EQ(f.rows("SELECT " + sel + " FROM STKBalance ORDER BY RecID"),
                  (std::vector<std::string>{row("01", "000", "A", 3), row("01", "002", "A", 5), row("01", "002", "B", -2.5),
                                            row("02", "002", "A", 9)}));
        EXPECT_EQ(f.audits("EOD011"), std::vector<std::string>{std::string(c.branch) + ":9:Update Onhand History - Completed"});
        std::vector<std::string> progress;
        for (const auto& m : f.messages())
            if (m.rfind("Processing Stock Balances", 0) == 0) progress.push_back(m);
        // One line for each day written: 17 from the 15th, 1 on the 31st, 31 from the 1st. It
        // stops the case if the count is wrong, as front() and back() need at least one entry.
        ASSERT_EQ(progress.size(), static_cast<size_t>(32 - c.day));
        EXPECT_EQ(progress.front(), "Processing Stock Balances - Days : " + dd(c.day) + "/31");
        EXPECT_EQ(progress.back(), "Processing Stock Balances - Days : 31/31");
    }
}

} // namespace
} // namespace qnl
