#include <gtest/gtest.h>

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

} // namespace
} // namespace qnl
