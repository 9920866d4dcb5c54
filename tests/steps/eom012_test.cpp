/*
 * Runs the stock month-end step against a seeded company database and checks what it leaves
 * behind: the STKBalHist snapshot of the period, the SvrTrig rows and the audit row. Each test
 * builds a fixture, seeds it, calls seom_EOM012 and reads the tables back as joined text. Globals
 * such as gBRCategory and gAP are changed only after the fixture exists, because its constructor
 * logs in and sets gAP to 202603. The failure cases check how much of the work is kept when a
 * write is refused.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/globals.h"
#include "platform/os/clock.h"
#include "steps/costs_monthend.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Balances of branches 001 (two rows) and 002, and an old March snapshot of 001.
void seed(test::MonthEndFixture& f) {
    // The OLD row sits in period 202603, the one being closed, so a run that only added rows would
    // leave it in the snapshot. A2 has a negative balance and an empty LinkCode and must be copied
    // as it is. The row of company 02 must not turn up among those of company 01.
    f.execCompany(
        "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, Onhand, PurOrder, LastSupplier, BinLoc1, Onhand05, "
        "Onhand31) VALUES ('01','001','A1','L1','W1','12','3','SUP1','B-7','11','12'),"
        "('01','001','A2','','W1','-2','0','','','0','-2'), ('01','002','A1','L1','W1','40','0','','','40','40'),"
        "('02','001','A1','L1','W1','5','0','','','0','0') ;"
        "INSERT INTO STKBalHist (CO, Branch, StockCode, WH, AP, Onhand) VALUES ('01','001','OLD','W1','202603','1') ;");
}

// DTOMacID and DTOUser tell the rows written by the step (EOM012, SYSTEM) from the seeded OLD row,
// where both are empty.
std::vector<std::string> history(test::MonthEndFixture& f, const std::string& branch) {
    return f.rows("SELECT StockCode, LinkCode, WH, Onhand, PurOrder, Lastsupplier, Binloc1, Onhand05, Onhand31, DTOMacID, "
                  "DTOUser FROM STKBalHist WHERE CO = '01' AND Branch = '" + branch + "' AND AP = 202603 ORDER BY StockCode");
}

// The period travels in the StockCode column: 001|STKBLH|202603|0 is branch, type, period and
// status.
std::vector<std::string> triggers(test::MonthEndFixture& f) {
    return f.rows("SELECT Branch, TxTp, StockCode, Status FROM SvrTrig ORDER BY RecID");
}

const std::vector<std::string> kSnapshot001 = {"A1|L1|W1|12|3|SUP1|B-7|11|12|EOM012|SYSTEM",
                                               "A2||W1|-2|0|||0|-2|EOM012|SYSTEM"};

TEST(MonthEndStockHistory, SnapshotOnceAndTriggerByCategory) {
    struct Case {
        const char* category;
        std::vector<std::string> triggers;
    };
    const Case cases[] = {
        {"B", {}},
        {"C", {"001|STKBLH|202603|0"}},
        {"R", {"001|STKBLH|202603|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        test::MonthEndFixture f;
        seed(f);
        gBRCategory = c.category;
        ASSERT_TRUE(seom_EOM012()) << gErrorMsg;
        ASSERT_TRUE(seom_EOM012()) << gErrorMsg;   // a repeated month end replaces, never doubles
        EXPECT_EQ(history(f, "001"), kSnapshot001);
        EXPECT_TRUE(history(f, "002").empty());
        // Triggers add up where the snapshot is replaced: two runs leave two equal rows for C and
        // R, and none for B.
        std::vector<std::string> twice = c.triggers;
        twice.insert(twice.end(), c.triggers.begin(), c.triggers.end());
        EXPECT_EQ(triggers(f), twice);
        EXPECT_EQ(f.audit("EOM012", "001"), "9|STOCK Month-End Process - Completed");
    }
}

// On the first day of a month the trigger carries the period before today's.
TEST(MonthEndStockHistory, TriggerPeriodOnTheFirstOfAMonth) {
    test::MonthEndFixture f;
    seed(f);
    gBRCategory = "R";
    const auto first = os::localTimePoint(2026, 4, 1, 1, 0, 0);
    os::setClockOverride([first] { return first; });
    gAP = 202604;
    ASSERT_TRUE(seom_EOM012()) << gErrorMsg;
    EXPECT_EQ(triggers(f), std::vector<std::string>({"001|STKBLH|202603|0"}));
}

TEST(MonthEndStockHistory, HeadOfficeWritesEveryTradingBranch) {
    test::MonthEndFixture f(test::LoginFixture::kHeadOffice);
    seed(f);
    ASSERT_EQ(gBRCategory, "H");
    ASSERT_TRUE(seom_EOM012()) << gErrorMsg;
    EXPECT_EQ(history(f, "001"), kSnapshot001);
    EXPECT_EQ(history(f, "002").size(), 1u);
    EXPECT_TRUE(triggers(f).empty());
    EXPECT_EQ(f.audit("EOM012", "001"), "9|STOCK Month-End Process - Completed");
    EXPECT_EQ(f.audit("EOM012", "002"), "9|STOCK Month-End Process - Completed");
    // Head office's own branch 000 gets no audit row; the rows stand under the branches that were
    // written.
    EXPECT_EQ(f.audit("EOM012", "000"), "");
}

TEST(MonthEndStockHistory, FailuresAreNotComplete) {
    struct Case {
        const char* name;
        std::function<void(test::MonthEndFixture&)> arrange;
        const char* status;
        const char* reason;
        std::vector<std::string> snapshot;   // STKBalHist of 001 afterwards
    };
    const std::vector<std::string> old = {"OLD||W1|1|0|||0|0||"};
    const Case cases[] = {
        // The DELETE and the INSERT are one transaction: the old snapshot stays whole.
        {"insert refused after the delete", [](auto& f) { f.refuse("STKBalHist", "NEW.StockCode = 'A2'"); }, "5",
         "SQL Error on Table: STKBalHist (001, 202603)", old},
        {"trigger refused",
         [](auto& f) {
             // Category R writes a trigger, so there is an insert to refuse, and the condition "1"
             // holds for every row. The snapshot is already in place by then, hence status 2
             // together with the new rows.
             gBRCategory = "R";
             f.refuse("SvrTrig", "1");
         },
         "2", "Error Writing Trigger : ", kSnapshot001},
        {"opening audit row refused", [](auto& f) { f.refuse("SysEODAudit", "NEW.FormCode = 'EOM012'"); }, "",
         "[EOM012] Audit Write SQL Error", old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonthEndFixture f;
        seed(f);
        c.arrange(f);
        EXPECT_FALSE(seom_EOM012());
        EXPECT_NE(gErrorMsg.find(c.reason), std::string::npos) << gErrorMsg;
        const std::string row = f.audit("EOM012", "001");
        // Without an audit row the text is empty, find gives npos and substr gives "", which is
        // the status expected when the opening row is refused.
        EXPECT_EQ(row.substr(0, row.find('|')), c.status) << row;
        EXPECT_EQ(history(f, "001"), c.snapshot);
    }
}

} // namespace
} // namespace qnl
