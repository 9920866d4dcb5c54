// Expected sales: the daily statistics of a window that ends at the server's
// date (both ends included), whatever the history before it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/globals.h"
#include "common/params.h"
#include "steps/eodsteps.h"
#include "steps/step_fixture.h"

namespace qnl {
namespace {

TEST(ItemSalesStats, TheWindowHoldsItsEndsAndNoOtherDayOfTheHistory) {
    struct Case {
        const char* saleDays;
        const char* horizon;
        std::vector<std::string> avgSales; // TEA, TEA/P6, IDLE, TEA at the other branch
    } cases[] = {
        // 2026/03/05 to 2026/03/15: 3 + 2 over 10 days, for 7 days; the six-pack a sixth.
        {"10", "7", {"TEA//3.5", "TEA/P6/0.58", "IDLE//9", "TEA//9"}},
        // 2026/02/23 to 2026/03/15, across the month end: 4 + 6 + 3 + 2 over 20 days, for 8 days.
        // IDLE's sales of the longer window net to nothing.
        {"20", "8", {"TEA//6", "TEA/P6/1", "IDLE//0", "TEA//9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saleDays);
        test::StepFixture f;
        f.item({.branch = "002", .code = "TEA", .link = ""});
        f.item({.branch = "002", .code = "TEA", .link = "P6", .units = 6});
        f.item({.branch = "002", .code = "IDLE", .link = ""});
        f.item({.branch = "001", .code = "TEA", .link = ""});
        f.execCompany("UPDATE STKMaster SET AvgSalesQty = 9 ;");
        // The server's date is 2026/03/15.
        f.dailyStat("002", "TEA", 202503, 10, 100); // a year before
        f.dailyStat("002", "TEA", 202602, 22, 100); // the day before the longer window
        f.dailyStat("002", "TEA", 202602, 23, 4);
        f.dailyStat("002", "TEA", 202603, 1, 6);
        f.dailyStat("002", "TEA", 202603, 4, 0);
        f.dailyStat("002", "TEA", 202603, 5, 3);
        f.dailyStat("002", "TEA", 202603, 15, 2);
        f.dailyStat("002", "TEA", 202603, 16, 100); // after the server's date
        f.dailyStat("002", "IDLE", 202603, 1, 50);   // only in the longer window
        f.dailyStat("002", "IDLE", 202603, 2, -50);
        f.dailyStat("001", "TEA", 202603, 10, 100);  // another branch
        f.runAt("002", "2026/03/14");
        par_UpdateOrAddParamInDict("STK", 228, c.saleDays);
        par_UpdateOrAddParamInDict("STK", 229, c.horizon);
        ASSERT_TRUE(seod_EOD015()) << gErrorMsg;

        const std::vector<std::string>& expect = c.avgSales;
        EXPECT_EQ(f.rows("SELECT StockCode || '/' || LinkCode || '/' || AvgSalesQty FROM STKMaster "
                         "WHERE Branch = '002' ORDER BY StockCode DESC, LinkCode"),
                  (std::vector<std::string>{expect[0], expect[1], expect[2]}));
        EXPECT_EQ(f.rows("SELECT StockCode || '/' || LinkCode || '/' || AvgSalesQty FROM STKMaster WHERE Branch = '001'"),
                  std::vector<std::string>{expect[3]});
        EXPECT_EQ(f.audits("EOD015"), std::vector<std::string>{"002:9:Update Item Sales Stats - Completed"});
    }
}

TEST(ItemSalesStats, ParametersThatAreNoWholeNumberOfDaysFailTheStepWithTheirReason) {
    struct Case {
        const char* saleDays;
        const char* horizon;
        const char* reason;
    } cases[] = {
        {"", "7", "Parameter STK 228 (sale days) must be a whole number above 0, not ''"},
        {"0", "7", "Parameter STK 228 (sale days) must be a whole number above 0, not '0'"},
        {"10", "x", "Parameter STK 229 (horizon days) must be a whole number, not 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        test::StepFixture f;
        f.item({.branch = "002", .code = "TEA", .link = ""});
        f.execCompany("UPDATE STKMaster SET AvgSalesQty = 9 ;");
        f.dailyStat("002", "TEA", 202603, 10, 5);
        f.runAt("002", "2026/03/14");
        par_UpdateOrAddParamInDict("STK", 228, c.saleDays);
        par_UpdateOrAddParamInDict("STK", 229, c.horizon);
        EXPECT_FALSE(seod_EOD015());
        EXPECT_NE(gErrorMsg.find(c.reason), std::string::npos) << gErrorMsg;
        EXPECT_EQ(f.rows("SELECT AvgSalesQty FROM STKMaster"), std::vector<std::string>{"9"});
        const auto a = f.audits("EOD015");
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].substr(0, 6), "002:5:");
    }
}

} // namespace
} // namespace qnl
