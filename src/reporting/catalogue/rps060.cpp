// RPS060 Sales Analysis By GP: point-of-sale sales per item (and rebate per
// unit), kept when their net gross-profit percentage passes the comparison of
// the schedule.
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

struct Comparison {
    const char* letter;
    const char* caption;
    const char* op;
};
const Comparison kComparisons[] = {{"A", "Net GP >", "> "},
                                   {"B", "Net GP <", "< "},
                                   {"C", "Net GP =", "= "},
                                   {"D", "Net GP >=", ">= "},
                                   {"E", "Net GP <=", "<= "}};

const Comparison* comparison(const std::string& xLetter) {
    for (const auto& c : kComparisons)
        if (rep_Is(xLetter, c.letter)) return &c;
    return nullptr;
}

// A filter letter other than A to E has no comparison to build: the report is
// refused rather than run with a HAVING clause the server rejects. The caption
// is set afresh on every run, so a refused run leaves none behind.
bool rep_RPS060_Validation() {
    rep_RPS060_GPCaption.clear();
    if (!rep_DateRangeValid(rep_RPS060_FromDate, rep_RPS060_ToDate)) return false;
    const Comparison* c = comparison(rep_RPS060_NetGPFilter);
    if (!c) return false;
    rep_RPS060_GPCaption = c->caption;
    return true;
}

// x as the sale counts it: debit lines as they are, credit lines negated.
std::string signedSum(const std::string& x) {
    return "SUM(CASE WHEN T0.DRCR = " + rep_Q("D") + " THEN " + x + " ELSE -(" + x + ") END)";
}

bool rep_RPS060_PrintReport() {
    sr_InitRepCriteria();
    const std::string net = "T0.Profit + T0.RebAvgAmnt * T0.Quantity";
    const std::string sales = "NULLIF(" + signedSum("T0.LineTotalExcl") + ", 0)";
    const std::string netGP = "ROUND(CAST(" + signedSum(net) + " AS float) / " + sales + ", 4) * 100";
    std::string sql =
        "SELECT T0.TxTp, T0.StockCode, T0.LinkCode, T0.Description1, T1.Supplier, T2.[Name], T1.[Status], "
        "T1.DeptCode, T1.Food, T3.[Description] AS DeptName, T4.[Description] AS FoodName, T1.Units, "
        "ROUND(" + signedSum("T0.Quantity") + ", 2) AS Quantity, "
        "ROUND(" + signedSum("T0.LineTotalExcl") + ", 2) AS SalesExcl, "
        "ROUND(" + signedSum("T0.LineTotalIncl") + ", 2) AS SalesIncl, "
        "ROUND(" + signedSum("T0.TotalCostExcl") + ", 2) AS CostExcl, "
        "ROUND(" + signedSum("T0.TotalCostIncl") + ", 2) AS CostIncl, "
        "ROUND(" + signedSum("T0.Profit") + ", 2) AS Profit, "
        "ROUND(CAST(" + signedSum("T0.Profit") + " AS float) / " + sales + ", 4) * 100 AS GP, "
        "T0.RebAvgAmnt, "
        "ROUND(" + signedSum(net) + ", 2) AS NetProfit, " +
        netGP + " AS NetGP"
        " FROM DOCDetails T0 WITH (NOLOCK)"
        " LEFT OUTER JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.SourceBranch"
        " AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode"
        // A creditor has a master row per creditor branch: read the one branch.
        " LEFT OUTER JOIN CRDMaster T2 WITH (NOLOCK) ON T2.CO = T1.CO AND T2.Branch = " + rep_Q(gCrdBranch) +
        " AND T2.Account = T1.Supplier"
        // Departments are kept per stock branch.
        " LEFT OUTER JOIN STKDept T3 WITH (NOLOCK) ON T3.CO = T1.CO AND T3.Branch = " + rep_Q(gStkBranch) +
        " AND T3.DeptCode = T1.DeptCode"
        " LEFT OUTER JOIN STKCategory0 T4 WITH (NOLOCK) ON T4.CO = T1.CO AND T4.Category0 = T1.Food"
        " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS060_SourceBranch)) sql += " AND T0.SourceBranch = " + rep_Q(rep_RPS060_SourceBranch);
    sql += " AND T0.TxTp IN (" + QuotedStrArray({"POSCSH", "POSASL"}) + ")";
    sql += " AND T0.TranDate >= " + rep_Q(rep_RPS060_FromDate);
    sql += " AND T0.TranDate <= " + rep_Q(rep_RPS060_ToDate);
    sql += " GROUP BY T0.TxTp, T0.StockCode, T0.LinkCode, T0.Description1, T1.Supplier, T2.[Name], T1.[Status], "
           "T1.DeptCode, T1.Food, T3.[Description], T4.[Description], T1.Units, T0.RebAvgAmnt";
    // The percentage is a whole number from the schedule, written bare.
    sql += " HAVING " + netGP + " " + comparison(rep_RPS060_NetGPFilter)->op + std::to_string(rep_RPS060_GP);
    // An item's rows (per type and link code) stand together in its supplier's group.
    sql += " ORDER BY T1.Supplier, T0.StockCode, T0.LinkCode, T0.TxTp";

    if (!rep_IsAll(rep_RPS060_SourceBranch))
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS060_SourceBranch));
    sr_AddRepCriteria("From Date", rep_RPS060_FromDate);
    sr_AddRepCriteria("To Date", rep_RPS060_ToDate);
    sr_AddRepCriteria("Filter By Net GP", rep_RPS060_GPCaption);
    sr_AddRepCriteria(rep_RPS060_GPCaption, std::to_string(rep_RPS060_GP));
    return rep_PrintRequest("RPT", "RPS060", rep_RPS060_RepName, sql);
}

} // namespace

bool rep_RPS060_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS060_Validation()) return false;
    return rep_RPS060_PrintReport();
}

} // namespace qnl
