#include <gtest/gtest.h>

#include <functional>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "platform/db/backend.h"
#include "steps/costs_monthend.h"
#include "steps/monthend_fixture.h"
#include "support/bind_shapes.h"

namespace qnl {
namespace {

// Creditors of the creditor branch 000: SUP1 (trade) with a budget, SUP2
// (not trade), E0111 (income only). Branches 001 and 002 sold SUP1's item in
// March: 300 and 100; SUP1's claims of the year: debits 1,500, credits 300.
void seed(test::MonthEndFixture& f) {
    f.execCompany(
        "INSERT INTO SysBudgetPeriods (CO, ModCode, BudYear, FromAP, ToAP) VALUES ('01','CRD','2026','202601','202612') ;"
        "INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade) VALUES ('01','000','SUP1','Supplier One','Y'),"
        "('01','000','SUP2','Supplier Two','N'), ('01','000','E0111','Estate','N') ;"
        "INSERT INTO CRDBudgetHdr (CO, BudYear, Account) VALUES ('01','2026','SUP1'), ('01','2026','SUP2'),"
        "('01','2026','E0111'), ('01','2025','SUP1') ;"
        "INSERT INTO STKMaster (CO, Branch, StockCode, Supplier) VALUES ('01','000','A1','SUP1'), ('01','000','B1','SUP2') ;"
        "INSERT INTO STKDailyStats (CO, Branch, StockCode, Period, Dayno, SaleExcl, SaleCostEx, RebateExcl) VALUES "
        "('01','001','A1','202603','2','200','120','6'), ('01','001','A1','202603','9','100','80','4'),"
        "('01','002','A1','202603','3','100','100','0'), ('01','001','A1','202602','3','999','1','0'),"
        "('01','001','B1','202603','3','40','30','0') ;"
        "INSERT INTO CRDTxans (CO, Branch, Account, AP, Amount, DrCr, ClaimRsn) VALUES "
        "('01','000','SUP1','202602','1000','D','REB'), ('01','000','SUP1','202603','500','D','MKT'),"
        "('01','000','SUP1','202603','300','C','REB'), ('01','000','SUP1','202603','7000','C',''),"
        "('01','000','SUP1','202512','50','D','REB'), ('01','000','E0111','202603','80','D','FEE') ;"
        // SUP2's own rows keep their figures; branch 002 of SUP1 had a row already.
        "INSERT INTO CRDBudgetDetl (CO, Branch, Account, BudYear, Period, CySales, CyIncome, BdSales) VALUES "
        "('01','001','SUP2','2026','202603','77','5','10'), ('01','002','SUP1','2026','202603','55','42','20') ;");
}

// "Sales|Cost|Profit|gp|Income|Rebates" of a detail row of March 2026.
std::string detail(test::MonthEndFixture& f, const std::string& branch, const std::string& account) {
    auto r = f.rows("SELECT CySales, CyCost, CyProfit, Cygp, CyIncome, CyRebates FROM CRDBudgetDetl WHERE CO = '01' AND "
                    "Branch = '" + branch + "' AND Account = '" + account + "' AND BudYear = '2026' AND Period = 202603");
    return r.empty() ? "" : r[0];
}

std::string header(test::MonthEndFixture& f, const std::string& account) {
    auto r = f.rows("SELECT CYSales, CYCost, CYProfit, CYgp, CYIncome, CYRebates, CYnetgp, BDSales, CYExtDate FROM "
                    "CRDBudgetHdr WHERE CO = '01' AND BudYear = '2026' AND Account = '" + account + "'");
    return r.empty() ? "" : r[0];
}

// Puts the stand-ins back after a test replaced one.
struct ProcedureGuard {
    ~ProcedureGuard() { registerSupplierProcedures(); }
};

TEST(SupplierBudgets, SalesIncomeSharesAndHeaders) {
    test::MonthEndFixture f;
    seed(f);
    ASSERT_TRUE(seod_EOD016()) << gErrorMsg;
    struct Case { const char* branch; const char* account; const char* row; };
    const Case cases[] = {
        // 300 and 100 of 400 sold: 75 % and 25 % of 1,200, in month 3 a third of it.
        {"001", "SUP1", "300|200|100|33.3333|300|10"},
        {"002", "SUP1", "100|100|0|0|100|0"},     // no profit: margin 0 after a branch with one
        {"001", "XXXXXX", "40|30|10|25|0|0"},      // the non-trade creditor's sales
        {"002", "XXXXXX", "0|0|0|0|0|0"},
        {"001", "SUP2", "77|0|0|0|0|0"},           // its own sales stay; no income this year
        {"000", "E0111", "0|0|0|0|80|0"},          // income only, at the creditor branch
    };
    for (const auto& c : cases) EXPECT_EQ(detail(f, c.branch, c.account), c.row) << c.branch << " " << c.account;
    EXPECT_EQ(header(f, "SUP1"), "400|300|100|25|400|10|125|20|2026/03/15");
    EXPECT_EQ(header(f, "SUP2"), "77|0|0|0|0|0|0|10|2026/03/15");
    EXPECT_EQ(f.audit("EOD016", "001"), "9|Daily Budget Extract - Completed");

    // Running the date again gives the same rows.
    ASSERT_TRUE(seod_EOD016()) << gErrorMsg;
    EXPECT_EQ(detail(f, "001", "SUP1"), "300|200|100|33.3333|300|10");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM CRDBudgetDetl"), 6);
}

// A creditor kept at every branch is one creditor: its budget rows are those
// of a creditor kept once, and its sales are asked once per branch.
TEST(SupplierBudgets, CreditorKeptPerBranchIsProcessedOnce) {
    auto budgetRows = [](test::MonthEndFixture& f) {
        auto rows = f.rows("SELECT Branch, Account, BudYear, Period, CySales, CyCost, CyProfit, Cygp, CyIncome, "
                           "CyRebates, BdSales FROM CRDBudgetDetl ORDER BY Branch, Account, BudYear, Period");
        for (const auto& h : f.rows("SELECT Account, BudYear, CYSales, CYCost, CYProfit, CYgp, CYIncome, CYRebates, "
                                    "CYnetgp, BDSales, CYExtDate FROM CRDBudgetHdr ORDER BY Account, BudYear"))
            rows.push_back(h);
        return rows;
    };
    std::vector<std::string> once;
    {
        test::MonthEndFixture f;
        seed(f);
        ASSERT_TRUE(seod_EOD016()) << gErrorMsg;
        once = budgetRows(f);
    }
    ProcedureGuard restore;
    int salesCalls = 0;
    StoredProcedure real = *findStoredProcedure("SupplierSalesStats");
    registerStoredProcedure("SupplierSalesStats", [real, &salesCalls](Connection& c, const std::vector<std::string>& a) {
        ++salesCalls;
        return real(c, a);
    });
    test::MonthEndFixture f;
    seed(f);
    f.execCompany("INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade) VALUES ('01','001','SUP1','Supplier One','Y'),"
                  "('01','002','SUP1','Supplier One','Y'), ('01','001','SUP2','Supplier Two','N'),"
                  "('01','002','SUP2','Supplier Two','N') ;");
    ASSERT_TRUE(seod_EOD016()) << gErrorMsg;
    EXPECT_EQ(budgetRows(f), once);
    EXPECT_EQ(salesCalls, 4);  // SUP1 and SUP2 at branches 001 and 002
}

// The step's sales come from one read of each branch and supplier: its rows
// are those of a call per branch and creditor. Four trading branches; items
// sold only at some; an item whose supplier differs by branch (it counts for
// both); an item nobody supplies; codes cased and padded apart from the
// stock master's; fractions whose sums depend on the order they are added in;
// a branch with nothing sold; another period's sales.
TEST(SupplierBudgets, SalesReadOnceGiveTheRowsOfACallPerBranch) {
    auto run = [](bool once) {
        test::BindShapes ways(once);
        test::MonthEndFixture f;
        seed(f);
        f.execCompany(
            "INSERT INTO SysBranch (CO, Branch, BRName, BranchCategory, TradingBranch) VALUES "
            "('01','003','Quay','B','Y'), ('01','004','Depot','B','N') ;"
            "INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade) VALUES ('01','000','SUP3','Supplier Three','Y') ;"
            "INSERT INTO CRDBudgetHdr (CO, BudYear, Account) VALUES ('01','2026','SUP3') ;"
            "INSERT INTO STKMaster (CO, Branch, StockCode, Supplier) VALUES ('01','001','C1','SUP1'),"
            "('01','002','C1','SUP3'), ('01','003','D1','SUP3'), ('01','001','E1','') ;"
            "INSERT INTO STKDailyStats (CO, Branch, StockCode, Period, Dayno, SaleExcl, SaleCostEx, RebateExcl) VALUES "
            "('01','001','C1','202603','1','0.1','0.07','0.01'), ('01','001','c1 ','202603','2','0.2','0.11','0.02'),"
            "('01','001','C1','202603','3','0.3','0.13','0.03'), ('01','002','C1','202603','4','1e16','1','0'),"
            "('01','002','C1','202603','5','1','0.5','0'), ('01','002','C1','202603','6','-1e16','0','0'),"
            "('01','003','d1','202603','1','12.34','10','1.5'), ('01','003','E1','202603','1','5','4','0'),"
            "('01','003','A1','202603','2','7.7','6.6','0.5'), ('01','003','B1','202604','1','9','9','9') ;");
        EXPECT_TRUE(seod_EOD016()) << gErrorMsg;
        auto rows = f.rows("SELECT * FROM CRDBudgetDetl ORDER BY RecID");
        for (const auto& h : f.rows("SELECT * FROM CRDBudgetHdr ORDER BY RecID")) rows.push_back(h);
        return rows;
    };
    const auto once = run(true);
    const auto each = run(false);
    EXPECT_EQ(once, each);
    ASSERT_EQ(once.size(), 19u);
    // C1 is SUP1's at 001 and SUP3's at 002: its sales count for both at every branch.
    EXPECT_NE(once[3].find("|001|SUP1|2026|202603|"), std::string::npos) << once[3];
    EXPECT_NE(once[3].find("|300.6|200.31|100.29|33.3633|"), std::string::npos) << once[3];
    EXPECT_NE(once[10].find("|001|SUP3|2026|202603|"), std::string::npos) << once[10];
    EXPECT_NE(once[10].find("|0.6|0.31|0.29|48.3333|"), std::string::npos) << once[10];
}

TEST(SupplierBudgets, NoBudgetHeaderForTheYear) {
    test::MonthEndFixture f;
    f.execCompany("INSERT INTO SysBudgetPeriods (CO, ModCode, BudYear, FromAP, ToAP) VALUES ('01','CRD','2026','202601','202612') ;");
    EXPECT_TRUE(seod_EOD016());
    EXPECT_EQ(gErrorMsg, "No Creditors : Found to Process");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM CRDBudgetDetl"), 0);
}

// A company that keeps no budgets is not failing: the sales and the headers
// are written, the income is left as stored and one line says why.
TEST(SupplierBudgets, WithoutBudgetPeriodsSalesAreWrittenAndTheStepEnds9) {
    test::MonthEndFixture f;
    seed(f);
    f.execCompany("DELETE FROM SysBudgetPeriods WHERE ModCode = 'CRD' ;");
    gEODLogs.clear();
    EXPECT_TRUE(seod_EOD016()) << gErrorMsg;
    EXPECT_EQ(f.audit("EOD016", "001"), "9|Daily Budget Extract - Completed");
    EXPECT_EQ(detail(f, "001", "SUP1"), "300|200|100|33.3333|0|10");
    EXPECT_EQ(detail(f, "002", "SUP1"), "100|100|0|0|42|0");
    EXPECT_EQ(detail(f, "000", "E0111"), "");
    EXPECT_EQ(header(f, "SUP1"), "400|300|100|25|42|10|35.5|20|2026/03/15");
    const std::string log = gEODLogs.text();
    const std::string line = "[EOD016] No CRD budget periods for 2026: sales are written, the creditors' income is not extracted";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "one line, not one per creditor";
}

// What fails leaves its stored rows alone and fails the step with the reason.
TEST(SupplierBudgets, FailuresLeaveStoredFigures) {
    struct Case {
        const char* name;
        std::function<void(test::MonthEndFixture&)> arrange;
        bool result;
        const char* reason;        // part of gErrorMsg ("" for success)
        const char* sup1At001;
        const char* sup1At002;
    };
    const Case cases[] = {
        {"sales procedure fails at 002",
         [](auto&) {
             StoredProcedure real = *findStoredProcedure("SupplierSalesStats");
             registerStoredProcedure("SupplierSalesStats", [real](Connection& c, const std::vector<std::string>& a) {
                 if (a.at(1) == "002") throw DbError("deadlock victim");
                 return real(c, a);
             });
         },
         false, "SupplierSalesStats (SUP1, branch 002) :- deadlock victim", "300|200|100|33.3333|0|10", "55|0|0|0|42|0"},
        // A branch of category "T" asks the local procedure.
        {"local sales procedure fails at 002",
         [](auto&) {
             gBRCategory = "T";
             StoredProcedure real = *findStoredProcedure("LocalSupplierSalesStats");
             registerStoredProcedure("LocalSupplierSalesStats", [real](Connection& c, const std::vector<std::string>& a) {
                 if (a.at(1) == "002") throw DbError("offline");
                 return real(c, a);
             });
         },
         false, "LocalSupplierSalesStats (SUP1, branch 002) :- offline", "300|200|100|33.3333|0|10", "55|0|0|0|42|0"},
        {"income procedure fails on the credits",
         [](auto&) {
             StoredProcedure real = *findStoredProcedure("SupplierIncome");
             registerStoredProcedure("SupplierIncome", [real](Connection& c, const std::vector<std::string>& a) {
                 if (a.at(1) == "SUP1" && a.at(4) == "C") throw DbError("timeout");
                 return real(c, a);
             });
         },
         false, "SupplierIncome (SUP1, C) :- timeout", "300|200|100|33.3333|0|10", "100|100|0|0|42|0"},
        // A period without a month number: the split is passed over, nothing divided by 0.
        {"period 0", [](auto&) { gAP = 0; }, true, "", "300|200|100|33.3333|0|10", "100|100|0|0|42|0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcedureGuard restore;
        test::MonthEndFixture f;
        seed(f);
        c.arrange(f);
        EXPECT_EQ(seod_EOD016(), c.result);
        if (!c.result) {
            EXPECT_NE(gErrorMsg.find(c.reason), std::string::npos) << gErrorMsg;
            EXPECT_EQ(gErrorMsg.rfind("[EOD016] ", 0), 0u) << gErrorMsg;
            EXPECT_EQ(f.audit("EOD016", "001").substr(0, 2), "5|");
        }
        EXPECT_EQ(detail(f, "001", "SUP1").rfind(c.sup1At001, 0), 0u) << detail(f, "001", "SUP1");
        EXPECT_EQ(detail(f, "002", "SUP1"), c.sup1At002);
    }
}

} // namespace
} // namespace qnl
