/*
 * Checks the step that derives MinQty and MaxQty of stock items from past sales, creditor by
 * creditor. The seed sets the creditor parameters and gives each item a reason to be set, zeroed
 * or left alone; a case then changes one thing, runs seom_EOM013 and reads the levels, the audit
 * row or the run log. Parameters are process-wide globals, so seed must run before a case's
 * arrange, which may overwrite them. Failing runs must leave A1 at its seeded levels.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/globals.h"
#include "common/params.h"
#include "steps/costs_monthend.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Trade creditors SUP1 and SUP4 and the non-trade SUP3 at the creditor branch
// 000; items at the stock branch 000; A1 sold 30 a month from January to March.
void seed(test::MonthEndFixture& f) {
    gParam_CRD[20] = "45";
    gParam_CRD[25] = "3";
    gParam_CRD[26] = "50";
    gParam_CRD[27] = "150";
    // February is split into 20 and 10, so the days of a period have to be summed. The 500 of
    // 202604 lies after the window and the 70 belongs to branch 001; counting either would change
    // A1's levels. The -1 in MinQty and MaxQty shows later which rows the step did not write.
    f.execCompany(
        "INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade) VALUES ('01','000','SUP1','One','Y'),"
        "('01','000','SUP3','Three','N'), ('01','000','SUP4','Four','Y'), ('01','001','SUP9','Elsewhere','Y') ;"
        "INSERT INTO STKMaster (CO, Branch, StockCode, Supplier, StockType, Status, MinQty, MaxQty) VALUES "
        "('01','000','A1','SUP1','S','','-1','-1'), ('01','000','A2','SUP1','S','','-1','-1'),"
        "('01','000','A3','SUP1','C','','-1','-1'), ('01','000','X1','SUP3','S','','-1','-1'),"
        "('01','000','D1','SUP4','S','X','-1','-1') ;"
        "INSERT INTO STKDailyStats (CO, Branch, StockCode, Period, Dayno, LinkQty) VALUES "
        "('01','000','A1','202601','5','30'), ('01','000','A1','202602','5','20'), ('01','000','A1','202602','6','10'),"
        "('01','000','A1','202603','5','30'), ('01','000','A1','202604','5','500'), ('01','001','A1','202603','5','70'),"
        "('01','000','X1','202603','5','30') ;");
}

std::vector<std::string> levels(test::MonthEndFixture& f) {
    return f.rows("SELECT StockCode, MinQty, MaxQty FROM STKMaster ORDER BY StockCode");
}

TEST(MonthEndMinMax, LevelsFromTheSalesWindow) {
    struct Case {
        const char* name;
        std::function<void(test::MonthEndFixture&)> arrange;
        const char* a1;   // "A1|min|max"
    };
    // The expected levels fit the cover less the rounded minimum share of a month's sales, and the
    // cover plus the rounded maximum share. At 30 a month, or 1 a day, 45 days need 45: 45 - 15 =
    // 30 and 45 + 45 = 90. At 15 a month the cover is 22.5: 22.5 - 8 = 14.5 and 22.5 + 22 = 44.5.
    // With 10 days' cover, 10 - 15 = -5 and 10 + 45 = 55.
    const Case cases[] = {
        // 90 sold over 3 months, 45 days' cover, 50 % and 150 %: 30 and 90.
        {"parameters", [](auto&) {}, "A1|30|90"},
        {"override of 0 keeps the parameter",
         [](auto& f) { f.execCompany("INSERT INTO CRDBranchInfo (CO, Branch, Account) VALUES ('01','001','SUP1') ;"); },
         "A1|30|90"},
        // Six months asked, three periods there: the window starts at the oldest,
        // the average still divides by six (15 a month, 0.5 a day; 7.5 and 22.5 round to even).
        {"six months",
         [](auto& f) {
             // The override stands at the log-in branch 001, although the creditor itself is kept
             // at 000.
             f.execCompany("INSERT INTO CRDBranchInfo (CO, Branch, Account, SalesMonths) VALUES ('01','001','SUP1','6') ;");
         },
         "A1|14.5|44.5"},
        // Short cover: the minimum goes below 0 and is written as it is.
        {"short cover", [](auto&) { gParam_CRD[20] = "10"; }, "A1|-5|55"},
        {"factors with blanks, sign and exponent", [](auto&) { gParam_CRD[26] = " 5e1 "; gParam_CRD[27] = "+1.5E2"; },
         "A1|30|90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonthEndFixture f;
        seed(f);
        c.arrange(f);
        ASSERT_TRUE(seom_EOM013()) << gErrorMsg;
        const auto l = levels(f);
        // This has to stop the test on a mismatch, since the lines below index five rows.
        ASSERT_EQ(l.size(), 5u);
        EXPECT_EQ(l[0], c.a1);
        EXPECT_EQ(l[1], "A2|0|0");     // nothing sold in the window
        EXPECT_EQ(l[2], "A3|-1|-1");   // case rows are not set
        EXPECT_EQ(l[3], "D1|-1|-1");   // SUP4 has no listed item
        EXPECT_EQ(l[4], "X1|-1|-1");   // not a trade creditor
        EXPECT_EQ(f.audit("EOM013", "001"), "9|STOCK Min/Max Levels - Completed");
    }
}

TEST(MonthEndMinMax, RunLogLines) {
    test::MonthEndFixture f;
    seed(f);
    ASSERT_TRUE(seom_EOM013()) << gErrorMsg;
    std::vector<std::string> lines;
    // Text before the tag is cut off, so only the step's own wording is compared. SUP4 counts
    // among the two creditors found but gets no line, as its only item D1 is not listed. A3 counts
    // as listed although its levels are not set.
    for (const auto& l : f.window().allLines)
        if (l.find("[EOM013]") != std::string::npos) lines.push_back(l.substr(l.find("[EOM013]")));
    EXPECT_EQ(lines, std::vector<std::string>({"[EOM013] Trade Creditors Found : 2",
                                               "[EOM013] Processing Creditor : [1/2] SUP1                 Items Listed: 3",
                                               "[EOM013] Processing Creditors...DONE"}));
}

TEST(MonthEndMinMax, FailuresWriteNoLevels) {
    struct Case {
        const char* name;
        std::function<void(test::MonthEndFixture&)> arrange;
        const char* reason;
    };
    // The C library's strtod accepts both 0x10 and inf, so refusing them takes a stricter check
    // than a plain conversion.
    const Case cases[] = {
        {"months not a number", [](auto&) { gParam_CRD[25] = "three"; },
         "[EOM013] Creditor parameter 25 (sales months) is not a number: \"three\""},
        {"hex factor", [](auto&) { gParam_CRD[26] = "0x10"; },
         "[EOM013] Creditor parameter 26 (minimum factor) is not a number: \"0x10\""},
        {"infinite factor", [](auto&) { gParam_CRD[27] = "inf"; }, "[EOM013] Creditor parameter 27 (maximum factor)"},
        {"blank factor", [](auto&) { gParam_CRD[27] = ""; }, "[EOM013] Creditor parameter 27 (maximum factor)"},
        {"months below 1", [](auto&) { gParam_CRD[25] = "-2"; }, "[EOM013] Sales months of SUP1 is -2: at least 1 is needed"},
        {"no trade creditor", [](auto& f) { f.execCompany("UPDATE CRDMaster SET Trade = 'N' ;"); },
         "[EOM013] NO Trade Creditors FOUND"},
        // The window of every creditor unreadable (its first period cannot be
        // read back): no creditor is given another's window.
        {"window unreadable",
         [](auto& f) {
             // SQLite's abs raises an integer overflow error for the smallest 64-bit integer. The
             // view therefore fails only when the AP of period 202601 is evaluated, and the other
             // periods stay readable.
             f.company().executeNative("ALTER TABLE SYSAP RENAME TO SYSAP_rows");
             f.company().executeNative("CREATE VIEW SYSAP AS SELECT RecID, CO, CASE WHEN AP = 202601 THEN "
                                       "abs(-9223372036854775807 - 1) ELSE AP END AS AP, FromDate, ToDate, APActive, "
                                       "APOpen FROM SYSAP_rows");
         },
         "[EOM013] SQL Error on Table: SYSAP (SUP1)"},
        {"sales unreadable",
         [](auto& f) { f.company().executeNative("ALTER TABLE STKDailyStats RENAME COLUMN LinkQty TO LinkQtyGone"); },
         "[EOM013] SQL Error on Table: STKDailyStats (A1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonthEndFixture f;
        seed(f);
        c.arrange(f);
        EXPECT_FALSE(seom_EOM013());
        // With position 0, rfind matches only at the start, so the reason must open the message;
        // text after it, such as a database error, is free.
        EXPECT_EQ(gErrorMsg.rfind(c.reason, 0), 0u) << gErrorMsg;
        EXPECT_EQ(f.audit("EOM013", "001").substr(0, 2), "5|");
        // A good run gives A1 30 and 90, so -1 shows that nothing was written for it.
        EXPECT_EQ(levels(f)[0], "A1|-1|-1");
    }
}

TEST(MonthEndMinMax, HeadOfficeDoesNothing) {
    test::MonthEndFixture f(test::LoginFixture::kHeadOffice);
    seed(f);
    // Head office counts as success, yet neither an audit row nor a level is written.
    EXPECT_TRUE(seom_EOM013());
    EXPECT_EQ(f.audit("EOM013", "000"), "");
    EXPECT_EQ(levels(f)[0], "A1|-1|-1");
}

} // namespace
} // namespace qnl
