/*
 * Checks the two end-of-day steps that set promotion statuses: seod_EOD024 works out branch
 * headers from their dates, and seod_EOD025 carries global statuses over to branch headers. The
 * tests loop over maint_PromotionKinds, which supplies the table and column names, so a new kind
 * is covered without changing them. Rows are seeded in a fixed order and read back by RecID, which
 * lets results be compared by position.
 */
#include <gtest/gtest.h>

#include "common/globals.h"
#include "steps/eodsteps.h"
#include "steps/maintenance.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Server date of the fixture: 2026/03/15.
struct Header {
    const char* from;
    const char* to;
    const char* before;
    const char* after;
};
// The statuses follow the server date and not the fixture's run date of 2026/03/31, by which all
// of these promotions would be over. For instance, 03/01 to 03/15 is still active on its last day,
// while 03/01 to 03/14 has ended and goes from A to E.
const Header kHeaders[] = {
    {"2026/03/01", "2026/03/14", "A", "E"},
    {"2026/03/01", "2026/03/15", "F", "A"},
    {"2026/03/15", "2026/03/15", "F", "A"},   // one day, today: active
    {"2026/03/15", "2026/03/20", "", "A"},    // starts today
    {"2026/03/16", "2026/03/20", "A", "F"},
    {"2026/03/01", "2026/03/14", "D", "D"},   // withdrawn: never evaluated
    {"2026/03/20", "2026/03/10", "X", "X"},   // dates the wrong way round: kept
};

std::vector<std::string> statuses(test::MonthEndFixture& f, const std::string& table) {
    return f.rows("SELECT Status FROM " + table + " ORDER BY RecID");
}

void seedBranchHeaders(test::MonthEndFixture& f) {
    // Each kind gets the same seven headers, all under number P1, so they differ only in dates and
    // status and one list of expected values serves every kind.
    for (const auto& k : maint_PromotionKinds())
        for (const auto& h : kHeaders)
            f.execCompany(std::string("INSERT INTO ") + k.branchTable + " (CO, Branch, " + k.numberColumn +
                          ", FromDate, ToDate, Status) VALUES ('01','001','P1','" + h.from + "','" + h.to + "','" +
                          h.before + "') ;");
}

TEST(PromotionStatuses, BranchHeadersFollowTheirDates) {
    test::MonthEndFixture f;
    seedBranchHeaders(f);
    ASSERT_TRUE(seod_EOD024()) << gErrorMsg;
    std::vector<std::string> expected;
    for (const auto& h : kHeaders) expected.push_back(h.after);
    for (const auto& k : maint_PromotionKinds()) EXPECT_EQ(statuses(f, k.branchTable), expected) << k.branchTable;
    EXPECT_EQ(f.audit("EOD024", "001"), "9|Promotion Status Flag Updates - Completed");
}

TEST(PromotionStatuses, HeadOfficeSkipsTheBranchStep) {
    test::MonthEndFixture f(test::LoginFixture::kHeadOffice);
    seedBranchHeaders(f);
    ASSERT_TRUE(seod_EOD024());
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE FormCode = 'EOD024'"), 0);
    // The first header ended on 03/14 and would be E had the step run; A shows that it was left
    // alone.
    EXPECT_EQ(statuses(f, "STKCprHdr")[0], "A");
}

TEST(PromotionStatuses, UnreadableKindFailsTheStepAfterTheKindsBefore) {
    test::MonthEndFixture f;
    seedBranchHeaders(f);
    // The missing table belongs to a kind in the middle of the order, so there is one kind before
    // it to keep its result and one after it that must not start.
    f.execCompany("DROP TABLE STKVarPromHdr ;");
    EXPECT_FALSE(seod_EOD024());
    EXPECT_EQ(gErrorMsg.rfind("[EOD024] SQL Error on Table: [STKVarPromHdr] :- ", 0), 0u) << gErrorMsg;
    EXPECT_EQ(f.audit("EOD024", "001").substr(0, 2), "5|");
    EXPECT_EQ(statuses(f, "STKCprHdr")[0], "E");     // the standard kind is committed
    EXPECT_EQ(statuses(f, "STKComboHdr")[0], "A");   // the combo kind never ran
    ASSERT_EQ(f.dialogs().size(), 1u);
    // The dialog and gErrorMsg report the same error in different forms: the dialog has carriage
    // returns and no step tag.
    EXPECT_EQ(f.dialogs()[0], "999999: \rSQL Error on Table: [STKVarPromHdr] :-\rno such table: STKVarPromHdr");
}

// A global promotion's status goes onto every branch header of its number,
// whatever the branch header's own dates or status; a withdrawn global one is
// left alone with its branch headers.
TEST(PromotionStatuses, GlobalPromotionsOverTheBranchHeaders) {
    test::MonthEndFixture f;
    for (const auto& k : maint_PromotionKinds()) {
        const std::string no = k.numberColumn;
        // G1 is running on 03/15, so it turns from F to A and takes both its branch headers along,
        // even the one for April and the withdrawn one of branch 002. G2 is withdrawn, so its
        // branch header keeps the A that its own dates earned. OWN has no global promotion and
        // ends as E.
        f.execCompany(std::string("INSERT INTO ") + k.globalTable + " (" + no + ", FromDate, ToDate, Status) VALUES "
                      "('G1','2026/03/10','2026/03/31','F'), ('G2','2026/01/01','2026/01/31','D') ;"
                      "INSERT INTO " + k.branchTable + " (CO, Branch, " + no + ", FromDate, ToDate, Status) VALUES "
                      "('01','001','G1','2026/04/01','2026/04/30','F'), ('01','002','G1','2026/01/01','2026/01/02','D'),"
                      "('01','001','G2','2026/03/01','2026/03/31','F'), ('01','001','OWN','2026/01/01','2026/01/02','A') ;");
    }
    // The order matters: run last, EOD024 would judge the G1 header of branch 001 by its April
    // dates and turn it back to F.
    ASSERT_TRUE(seod_EOD024()) << gErrorMsg;
    ASSERT_TRUE(seod_EOD025()) << gErrorMsg;
    for (const auto& k : maint_PromotionKinds()) {
        SCOPED_TRACE(k.globalTable);
        EXPECT_EQ(statuses(f, k.globalTable), std::vector<std::string>({"A", "D"}));
        EXPECT_EQ(statuses(f, k.branchTable), std::vector<std::string>({"A", "A", "A", "E"}));
    }
    EXPECT_EQ(f.audit("EOD025", "001"), "9|Processing Promotion Status - Completed");
}

} // namespace
} // namespace qnl
