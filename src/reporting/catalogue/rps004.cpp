// RPS004 Daily Sales Summary: the point-of-sale sales of each item over a date
// range, optionally only the items sold below cost or below nett cost.
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

#include "common/globals.h"

namespace qnl {

namespace {

// The branch and both dates must hold more than blanks, otherwise the run ends before any SQL is
// built.
bool rep_RPS004_Validation() {
    return !trimmed(rep_RPS004_Sourcebranch).empty() && !trimmed(rep_RPS004_Fromdate).empty() &&
           !trimmed(rep_RPS004_ToDate).empty();
}

// Both arguments go into the statement unquoted, so they must be SQL text and not user input; the
// callers pass literals only.
std::string sumSigned(const std::string& xValue, const std::string& xAs) {
    return "SUM(" + rep_SignedSQL(xValue) + ") AS " + xAs;
}

// Clauses are appended in the order SQL demands, and each optional filter adds its printed
// criterion beside it, so the criteria shown match the rows selected.
bool rep_RPS004_PrintReport() {
    // The CASE gives a line with zero quantity a unit cost of 0, which avoids a division by zero;
    // the cast to FLOAT keeps the fraction. The inner join drops lines whose item is not in the
    // branch's stock master.
    std::string sql =
        "SELECT T0.CO, T0.SourceBranch, T0.StockCode, T0.LinkCode, T0.Description1, T0.PriceExcl, T0.PriceIncl, " +
        sumSigned("T0.Quantity", "Qty") + ", " + sumSigned("T0.DiscountValue", "DiscVAL") + ", " +
        sumSigned("T0.RebAmnt", "RebateAmnt") + ", " + sumSigned("T0.LineTotalExcl", "TotExcl") + ", " +
        sumSigned("T0.LineTotalIncl", "TotIncl") + ", " + sumSigned("T0.LineVAT", "VAT") + ", " +
        sumSigned("T0.TotalCostExcl", "TotCostEx") + ", " + sumSigned("T0.TotalCostIncl", "TotCostIn") + ", " +
        "SUM(CASE WHEN T0.Quantity <> 0 THEN " + rep_SignedSQL("CAST(T0.TotalCostExcl AS FLOAT) / T0.Quantity") +
        " ELSE 0 END) AS UnitCostEx, " + sumSigned("(T0.TotalCostExcl - T0.RebAvgAmnt)", "NettCost") +
        " FROM DOCDetails T0 WITH (NOLOCK)"
        " INNER JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.SourceBranch"
        " AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode"
        " WHERE T0.CO = " + rep_Q(gCO) +
        " AND T0.TxTp IN ('POSCSH', 'POSASL', 'POSCSR', 'POSART')";
    if (!rep_IsAll(rep_RPS004_Sourcebranch)) {
        sql += " AND T0.SourceBranch = " + rep_Q(rep_RPS004_Sourcebranch);
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS004_Sourcebranch));
    }
    // Validation has already refused blank dates, so through rep_RPS004_Process both date bounds
    // are applied.
    if (!trimmed(rep_RPS004_Fromdate).empty()) {
        sql += " AND T0.TranDate >= " + rep_Q(rep_RPS004_Fromdate);
        sr_AddRepCriteria("Sales Start Date", rep_RPS004_Fromdate);
    }
    if (!trimmed(rep_RPS004_ToDate).empty()) {
        sql += " AND T0.TranDate <= " + rep_Q(rep_RPS004_ToDate);
        sr_AddRepCriteria("Sales End Date", rep_RPS004_ToDate);
    }
    sql += " AND T1.StockType <> 'H'";
    if (rep_Is(rep_RPS004_MiscItem, "Y")) sql += " AND T1.StockType NOT IN ('M', 'X')";
    // Prices are part of the group: an item sold 3 at 10.00 and 2 at 9.00 gives two rows. The
    // company test in HAVING repeats the WHERE, but it lets either optional test below start with
    // AND.
    sql += " GROUP BY T0.CO, T0.SourceBranch, T0.StockCode, T0.LinkCode, T0.Description1, T0.PriceExcl, T0.PriceIncl"
           " HAVING T0.CO = " + rep_Q(gCO);
    // These two compare the raw line sums, returns unsigned.
    if (rep_Is(rep_RPS004_BelowCost, "Y")) {
        // With cost 120, rebate 30 and sales 100 a row passes this test, but not the nett one, as
        // 90 is not above 100. With both options on, a row must pass both.
        sql += " AND SUM(T0.TotalCostExcl) > SUM(T0.LineTotalExcl)";
        sr_AddRepCriteria("Below Cost", rep_RPS004_BelowCost);
    }
    if (rep_Is(rep_RPS004_NettCost, "Y")) {
        sql += " AND SUM(T0.TotalCostExcl - T0.RebAvgAmnt) > SUM(T0.LineTotalExcl)";
        sr_AddRepCriteria("Below Nett Cost", rep_RPS004_NettCost);
    }
    sql += " ORDER BY T0.StockCode";
    // rep_RPS004_Process prints from this slot, so the statement has to be stored before it goes
    // on.
    gCdsSQL[0] = sql;
    sr_UseDS1 = true;
    return true;
}

} // namespace

bool rep_RPS004_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS004_Validation()) return false;
    if (!rep_RPS004_PrintReport()) return false;
    return rep_PrintRequest("RPT", "RPS004", rep_RPS004_RepName, gCdsSQL[0]);
}

} // namespace qnl
