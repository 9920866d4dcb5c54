#include <gtest/gtest.h>

#include "common/text.h"
#include "support/fixture.h"

namespace qnl {
namespace {

// The stand-ins refuse what the server would refuse, with its kind of text.
TEST(SupplierProcedures, RefuseBadArguments) {
    test::TempSuite suite;
    Connection& co = suite.company();
    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        {"EXEC SupplierSalesStats '01','001','SUP1'", "expects 4 parameters"},
        {"EXEC LocalSupplierSalesStats '01','001','SUP1','2026x'", "converting the varchar value '2026x'"},
        {"EXEC SupplierIncome '01','SUP1','202601','202612','X'", "must be 'D' or 'C'"},
        {"EXEC SupplierIncome '01','SUP1','','202612','D'", "converting the varchar value ''"},
    };
    for (const auto& c : cases) {
        try {
            co.query(c.call);
            ADD_FAILURE() << c.call << " was accepted";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.call << ": " << e.what();
        }
    }
    // Nothing on the side asked: one row of 0.
    Dataset d = co.query("EXEC SupplierIncome '01','SUP1','202601','202612','C'");
    ASSERT_EQ(d.recordCount(), 1);
    EXPECT_EQ(d.fieldByName("AMOUNT").asFloat(), 0);
}

// A branch's period figures per item of the supplier: an item stocked at
// several branches counts once, codes match as the server compares them (case
// and trailing blanks aside), and other suppliers, branches and periods stay out.
TEST(SupplierProcedures, SalesStatsSumEachItemOfTheSupplierOnce) {
    test::TempSuite suite;
    Connection& co = suite.company();
    co.execute(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Supplier) VALUES "
        "('01','001','A1','','SUP1'),('01','002','A1','','SUP1'),('01','001','A1','6','SUP1'),"
        "('01','001','b2 ','','SUP1'),('01','001','C3','','SUP2'),('02','001','D4','','SUP1')");
    co.execute(
        "INSERT INTO STKDailyStats (CO, Branch, StockCode, LinkCode, Period, Dayno, SaleExcl, SaleCostEx, RebateExcl) "
        "VALUES ('01','001','A1','',202603,1,10,6,1),('01','001','a1','6',202603,2,20.5,12,0),"
        "('01','001','B2','',202603,1,7,3,0.5),('01','001','C3','',202603,1,100,50,5),"
        "('01','002','A1','',202603,1,1000,1,1),('01','001','A1','',202602,1,1000,1,1),"
        "('02','001','D4','',202603,1,1000,1,1),('01','001','A1','',202603,3,0.25,0.5,0)");
    Dataset d = co.query("EXEC SupplierSalesStats '01','001','sup1','202603'");
    struct Expect { const char* code; double sales, cost, rebates; };
    const Expect expected[] = {{"A1", 30.75, 18.5, 1}, {"B2", 7, 3, 0.5}};
    ASSERT_EQ(d.recordCount(), 2);
    d.first();
    for (const auto& e : expected) {
        EXPECT_STRCASEEQ(trimmed(d.fieldByName("StockCode").asString()).c_str(), e.code);
        EXPECT_DOUBLE_EQ(d.fieldByName("SalesExcl").asFloat(), e.sales) << e.code;
        EXPECT_DOUBLE_EQ(d.fieldByName("CostExcl").asFloat(), e.cost) << e.code;
        EXPECT_DOUBLE_EQ(d.fieldByName("RebateExcl").asFloat(), e.rebates) << e.code;
        d.next();
    }
}

} // namespace
} // namespace qnl
