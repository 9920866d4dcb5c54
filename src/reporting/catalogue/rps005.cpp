// RPS005 Daily Sales Detail: every point-of-sale sales and return line of a
// date range, with its document's time and type name.
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "platform/raised_error.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// The till's name: from the live till master when the range ends today,
// else from the till's cash-up of the end date. Not found: the plain number.
void rep_RPS005_SetTillName() {
    // Stays empty when sfg_Date raises, so a filled-in end date then never counts as today.
    std::string today;
    try {
        today = sfg_Date(0);
    } catch (const RaisedError&) {
        // No server date: the history is read.
    }
    // This is a plain text comparison, so the end date must be written in the form sfg_Date
    // returns.
    const bool live = trimmed(rep_RPS005_ToDate) == today;
    const std::string table = live ? "POSTillMaster" : "POSTillHistory";
    std::string sql = "SELECT TillNo, [Name] FROM " + table + " WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                      " AND Branch = " + rep_Q(rep_RPS005_Sourcebranch) + " AND TillNo = " + rep_Q(rep_RPS005_TillNo);
    // The history is kept per cash-up, so it needs the date as well; the live master is read by
    // till alone.
    if (!live) sql += " AND CashUpDate = " + rep_Q(rep_RPS005_ToDate);
    Dataset q;
    // A failed query or an empty result leaves rep_RPS005_TillNo as it was, and the report still
    // prints with the plain number.
    if (!rep_OpenQuery(q, sql, table, "rep_RPS005_SetTillName")) return;
    if (q.isEmpty()) return;
    q.first();
    // Till 05 named Front becomes "05 - Front". From here on the variable is a caption and no
    // longer matches a TillNo column.
    rep_RPS005_TillNo = q.fieldByName("TillNo").asString() + " - " + q.fieldByName("Name").asString();
}

// Builds one row per document line with no grouping, so equal lines stay separate. The branch
// column is selected only when a single branch is chosen.
bool rep_RPS005_PrintReport() {
    const bool allBranches = rep_IsAll(rep_RPS005_Sourcebranch);
    std::string sql = "SELECT T0.CO, ";
    if (!allBranches) sql += "T0.SourceBranch, ";
    sql += "T0.TxTp, T0.DocNo, T0.TillNo, T0.StockCode, T0.LinkCode, T0.Description1";
    // Each value keeps its column name as alias, so Quantity comes out as Quantity after passing
    // through rep_SignedSQL.
    for (const char* v : {"Quantity", "LineVAT", "LineTotalExcl", "LineTotalIncl", "TotalCostExcl", "TotalCostIncl",
                          "Profit", "DiscountValue"})
        sql += ", " + rep_SignedSQL(std::string("T0.") + v) + " AS " + v;
    sql += ", " + rep_SignedSQL("T0.RebAmnt * T0.Quantity") + " AS RebAmnt";
    // The header supplies the time and is matched on branch, account, type, number and date
    // together. The type name comes through an outer join, so a type without a description keeps
    // its lines; a line whose item is not in the stock master drops out.
    sql += ", T1.TranTime, T2.TxTpDesc"
           " FROM DOCDetails T0 WITH (NOLOCK)"
           " INNER JOIN DOCHeader T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.SourceBranch = T0.SourceBranch"
           " AND T1.Account = T0.Account AND T1.TxTp = T0.TxTp AND T1.DocNo = T0.DocNo AND T1.TranDate = T0.TranDate"
           " LEFT OUTER JOIN SYSTxTp T2 WITH (NOLOCK) ON T2.TxTp = T0.TxTp"
           " INNER JOIN STKMaster T3 WITH (NOLOCK) ON T3.CO = T0.CO AND T3.Branch = T0.SourceBranch"
           " AND T3.StockCode = T0.StockCode AND T3.LinkCode = T0.LinkCode"
           " WHERE T0.CO = " + rep_Q(gCO);
    if (!allBranches) {
        sql += " AND T0.SourceBranch = " + rep_Q(rep_RPS005_Sourcebranch);
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS005_Sourcebranch));
    }
    // No validation runs before this, so a blank date leaves its end of the range open and prints
    // no criterion.
    if (!trimmed(rep_RPS005_Fromdate).empty()) {
        sql += " AND T0.TranDate >= " + rep_Q(rep_RPS005_Fromdate);
        sr_AddRepCriteria("Sales Start Date", rep_RPS005_Fromdate);
    }
    if (!trimmed(rep_RPS005_ToDate).empty()) {
        sql += " AND T0.TranDate <= " + rep_Q(rep_RPS005_ToDate);
        sr_AddRepCriteria("Sales End Date", rep_RPS005_ToDate);
    }
    if (!rep_IsAll(rep_RPS005_TillNo)) {
        // The filter must be appended before rep_RPS005_SetTillName replaces the number with its
        // caption; the other way round it would compare TillNo with "05 - Front" and find nothing.
        sql += " AND T0.TillNo = " + rep_Q(rep_RPS005_TillNo);
        rep_RPS005_SetTillName();
        sr_AddRepCriteria("Till", rep_RPS005_TillNo);
    }
    sql += " AND T0.TxTp IN ('POSCSH', 'POSASL', 'POSCSR', 'POSART') AND T3.StockType <> 'H'";
    // Only "N" removes types M and X; with other values they stay in the report.
    if (rep_Is(rep_RPS005_MiscItem, "N")) sql += " AND T3.StockType NOT IN ('M', 'X')";
    sql += " ORDER BY T0.TxTp, T0.DocNo, T0.Description1";
    gCdsSQL[0] = sql;
    sr_UseDS1 = true;
    return true;
}

} // namespace

bool rep_RPS005_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS005_PrintReport()) return false;
    return rep_PrintRequest("RPT", "RPS005", rep_RPS005_RepName, gCdsSQL[0]);
}

} // namespace qnl
