// RPS006 Sales Representative Summary: sales, returns, discounts, profit and
// commission of each sales rep over a date range.
#include "common/globals.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// The order is checked on the dates as stored.
bool rep_RPS006_Validation() { return rep_DateRangeValid(rep_RPS006_Fromdate, rep_RPS006_Todate); }

// Lines of other types add 0, so a rep without that type shows 0. The value is summed as stored,
// without rep_SignedSQL, so returns have a column of their own here and are netted in NettSales.
std::string sumOfType(const std::string& xValue, const char* xTxTp) {
    return "ISNULL(SUM(CASE WHEN T0.TxTp = '" + std::string(xTxTp) + "' THEN " + xValue + " ELSE 0 END), 0)";
}

// Counts rows of DOCDetails, not documents: a cash sale with three selected lines adds 3.
std::string countOfType(const char* xTxTp) {
    return "SUM(CASE WHEN T0.TxTp = '" + std::string(xTxTp) + "' THEN 1 ELSE 0 END)";
}

bool rep_RPS006_PrintReport() {
    const bool forComm = rep_Is(rep_RPS006_RepsForComm, "Y");
    sr_AddRepCriteria("Sales Rep(s)", forComm ? "Marked for Commission" : "ALL Salesreps");
    // Anything but "E" selects inclusive values. The choice changes the sales, returns, nett sales
    // and cost columns; profit, commission and GP do not follow it, since the two fragments below
    // use fixed columns.
    const bool excl = rep_Is(rep_RPS006_ReportType, "E");
    const std::string v = excl ? "T0.LineTotalExcl" : "T0.LineTotalIncl";
    const std::string c = excl ? "T0.TotalCostExcl" : "T0.TotalCostIncl";
    const std::string profit = "SUM(" + rep_SignedSQL("T0.Profit") + ")";
    const std::string sales = "SUM(" + rep_SignedSQL("T0.LineTotalExcl") + ")";
    // Commission is paid on the profit above BaseLimit: with sales only, an earning rep with
    // profit 1500, limit 1000 and TargetPerc 5 gets (1500 - 1000) * 0.05 = 25, while a profit of
    // exactly 1000 gives 0. TotalGP is profit over exclusive sales, so 30 on 120 gives 25; the
    // CASE returns 0 when either is zero and so prevents a division by zero.
    std::string sql =
        "SELECT T0.SourceBranch, T2.BRName, T0.SalesRep AS [RepCode], T1.RepName, " +
        sumOfType(v, "POSCSH") + " AS [CashSales], " + sumOfType(v, "POSCSR") + " AS [CashReturns], " +
        sumOfType(v, "POSASL") + " AS [AccSales], " + sumOfType(v, "POSART") + " AS [AccReturns], " +
        "ISNULL(SUM(" + rep_SignedSQL(v) + "), 0) AS [NettSales], " +
        "ISNULL(SUM(" + rep_SignedSQL(c) + "), 0) AS [TotalCost], " +
        "T1.BaseLimit AS [MinSalesValue], T1.TargetPerc AS [CommissionPerc], " +
        // The test counts a sale's profit negated when the rep earns no commission.
        "CASE WHEN SUM(CASE WHEN T0.TxTp IN ('POSCSH', 'POSASL') AND T1.EarnComm = 'Y' THEN T0.Profit"
        " ELSE T0.Profit * -1 END) > T1.BaseLimit THEN (" + profit +
        " - T1.BaseLimit) * (CAST(T1.TargetPerc AS FLOAT) / 100) ELSE 0 END AS [EarnedCommission], " +
        "SUM(" + rep_SignedSQL("T0.LineDiscount") + ") AS [TotalLineDiscount], " +
        "SUM(" + rep_SignedSQL("T0.TotalDiscount") + ") AS TotalDiscount, " + profit + " AS [TotalProfit], " +
        "CASE WHEN " + profit + " <> 0 AND " + sales + " <> 0 THEN ISNULL(ROUND(CAST(" + profit + " AS FLOAT) / " +
        sales + " * 100, 2), 0) ELSE 0 END AS TotalGP, " + countOfType("POSCSH") + " AS [CashSaleCnt], " +
        countOfType("POSCSR") + " AS [CashReturnsCnt], " + countOfType("POSASL") + " AS [AccSalesCnt], " +
        countOfType("POSART") + " AS [AccReturnsCnt]"
        " FROM DOCDetails T0 WITH (NOLOCK)";
    // The inner join removes lines of reps not marked for commission. The outer join keeps lines
    // whose rep code has no master record; their BaseLimit is NULL, the commission test is then
    // not true, and the result is 0.
    if (forComm)
        sql += " INNER JOIN SysSalesReps T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.SourceBranch"
               " AND T1.RepCode = T0.SalesRep AND T1.EarnComm = 'Y'";
    else
        sql += " LEFT OUTER JOIN SysSalesReps T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.SourceBranch"
               " AND T1.RepCode = T0.SalesRep";
    // A missing branch record only leaves BRName empty, but a line without a stock master record
    // is dropped, because the type filters below read T3.
    sql += " LEFT OUTER JOIN SysBranch T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = T0.SourceBranch"
           " INNER JOIN STKMaster T3 WITH (NOLOCK) ON T3.CO = T0.CO AND T3.Branch = T0.SourceBranch"
           " AND T3.StockCode = T0.StockCode AND T3.LinkCode = T0.LinkCode"
           " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS006_Sourcebranch)) {
        sql += " AND T0.SourceBranch = " + rep_Q(rep_RPS006_Sourcebranch);
        sr_AddRepCriteria("Branch(s)", rep_BranchCriterion(rep_RPS006_Sourcebranch));
    }
    if (!trimmed(rep_RPS006_Fromdate).empty()) {
        sql += " AND T0.TranDate >= " + rep_Q(rep_RPS006_Fromdate);
        sr_AddRepCriteria("Sales Start Date", rep_RPS006_Fromdate);
    }
    if (!trimmed(rep_RPS006_Todate).empty()) {
        sql += " AND T0.TranDate <= " + rep_Q(rep_RPS006_Todate);
        sr_AddRepCriteria("Sales End Date", rep_RPS006_Todate);
    }
    sql += " AND T0.TxTp IN ('POSCSH', 'POSCSR', 'POSASL', 'POSART') AND T3.StockType <> 'H'";
    if (rep_Is(rep_RPS006_MiscItem, "N")) sql += " AND T3.StockType NOT IN ('M', 'X')";
    // RepName, BaseLimit and TargetPerc are selected outside an aggregate, so SQL Server requires
    // them in the grouping. A rep selling in two branches gets a row for each, and the limit
    // applies to each row separately.
    sql += " GROUP BY T0.SourceBranch, T2.BRName, T0.SalesRep, T1.RepName, T1.BaseLimit, T1.TargetPerc"
           " ORDER BY T2.BRName, T0.SalesRep";
    // The statement is passed on through this global, so rep_RPS006_Process must build it before
    // it calls rep_PrintRequest.
    gCdsSQL[0] = sql;
    sr_UseDS1 = true;
    return true;
}

} // namespace

// A date range that fails validation ends the run before criteria are added or SQL is built.
bool rep_RPS006_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS006_Validation()) return false;
    if (!rep_RPS006_PrintReport()) return false;
    return rep_PrintRequest("RPT", "RPS006", rep_RPS006_RepName, gCdsSQL[0]);
}

} // namespace qnl
