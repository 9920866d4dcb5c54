#include <gtest/gtest.h>

#include <functional>

#include "common/globals.h"
#include "common/params.h"
#include "steps/eodsteps.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Branch 001 with warehouses W1, W2 and W9 (W9 is left alone, branch
// parameter 3), balances with earlier PurOrder figures, and orders open ("O",
// "P"), completed ("C") and of another branch.
void seed(test::MonthEndFixture& f) {
    par_UpdateOrAddParamInDict("BRANCH", 3, "W9");
    f.execCompany(
        "INSERT INTO SYSWH (CO, BRANCH, WH) VALUES ('01','001','W1'), ('01','001','W2'), ('01','001','W9'),"
        "('01','002','W1') ;"
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, PurOrder) VALUES "
        "('01','001','CASES','W1','1'), ('01','001','DONE','W1','5'), ('01','001','OVER','W1','9'),"
        "('01','001','CASES','W2','0'), ('01','001','KEPT','W9','7'), ('01','002','CASES','W1','4') ;"
        "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Status) VALUES "
        "('01','001','SUP1','PO1','O'), ('01','001','SUP2','PO1','P'), ('01','001','SUP1','PO2','C'),"
        "('01','002','SUP1','PO1','O') ;"
        "INSERT INTO PUROrdDet (CO, Branch, Account, OrderNo, StockCode, WH, Quantity, RecvQty, Units) VALUES "
        // 10 cases of 12, 4 received: 72 outstanding; a second order of the same item adds 5.
        "('01','001','SUP1','PO1','CASES','W1','10','4','12'), ('01','001','SUP2','PO1','CASES','W1','5','0','1'),"
        // Received beyond the order: counts 0, the other line's 3 stay.
        "('01','001','SUP1','PO1','OVER','W1','2','5','1'), ('01','001','SUP2','PO1','OVER','W1','3','0','1'),"
        "('01','001','SUP1','PO2','DONE','W1','8','0','1'),"         // completed order only: back to 0
        "('01','001','SUP1','PO1','CASES','W2','2','0','6'),"
        "('01','001','SUP1','PO1','NOBAL','W1','4','0','1'),"        // no balance row: none is made
        "('01','001','SUP1','PO1','KEPT','W9','50','0','1'),"        // the warehouse left alone
        "('01','002','SUP1','PO1','CASES','W1','9','0','1') ;");
}

std::vector<std::string> purOrders(test::MonthEndFixture& f) {
    return f.rows("SELECT Branch, StockCode, WH, PurOrder FROM STKBalance ORDER BY Branch, WH, StockCode");
}

const std::vector<std::string> kAfter = {"001|CASES|W1|77", "001|DONE|W1|0",   "001|OVER|W1|3",
                                         "001|CASES|W2|12", "001|KEPT|W9|7",   "002|CASES|W1|4"};

TEST(PurchaseOrderQuantities, OutstandingPerWarehouseAndRerunGivesTheSame) {
    test::MonthEndFixture f;
    seed(f);
    ASSERT_TRUE(seod_EOD019()) << gErrorMsg;
    EXPECT_EQ(purOrders(f), kAfter);
    ASSERT_TRUE(seod_EOD019()) << gErrorMsg;
    EXPECT_EQ(purOrders(f), kAfter);
    EXPECT_EQ(f.audit("EOD019", "001"), "9|ReCalc P/Order Qty on STKBalance Complete");
}

TEST(PurchaseOrderQuantities, Failures) {
    struct Case {
        const char* name;
        std::function<void(test::MonthEndFixture&)> arrange;
        const char* reason;
        const char* status;
        std::vector<std::string> balances;
    };
    const std::vector<std::string> before = {"001|CASES|W1|1", "001|DONE|W1|5", "001|OVER|W1|9",
                                             "001|CASES|W2|0", "001|KEPT|W9|7", "002|CASES|W1|4"};
    const Case cases[] = {
        {"no warehouse", [](auto& f) { f.execCompany("DELETE FROM SYSWH WHERE BRANCH = '001' ;"); },
         "[EOD019] No warehouses defined for branch 001", "5", before},
        // The reset and the new figures are one transaction: W1 keeps its old
        // figures rather than 0, and W2 is still done.
        {"new figures refused",
         [](auto& f) { f.refuse("STKBalance", "NEW.StockCode = 'OVER' AND NEW.PurOrder > 0", true); },
         "[EOD019] SQL Error on Table: STKBalance (warehouse W1)", "5",
         {"001|CASES|W1|1", "001|DONE|W1|5", "001|OVER|W1|9", "001|CASES|W2|12", "001|KEPT|W9|7", "002|CASES|W1|4"}},
        {"opening audit row refused", [](auto& f) { f.refuse("SysEODAudit", "NEW.FormCode = 'EOD019'"); },
         "[EOD019] Audit Error [Start]: ", "", before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonthEndFixture f;
        seed(f);
        c.arrange(f);
        EXPECT_FALSE(seod_EOD019());
        EXPECT_EQ(gErrorMsg.rfind(c.reason, 0), 0u) << gErrorMsg;
        const std::string row = f.audit("EOD019", "001");
        EXPECT_EQ(row.substr(0, row.find('|')), c.status) << row;
        EXPECT_EQ(purOrders(f), c.balances);
    }
}

} // namespace
} // namespace qnl
