// RDR010 Debtor Journal Transactions: the debit and credit journals of the
// debtors in debit and credit columns.
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Builds one SELECT over the debtor transactions, limited to the types DEBJCR and DEBJDR, and
// passes it to rep_PrintRequest. The amount goes into one of two columns according to the DRCR
// flag, not the type. Filters and criterion texts are added side by side, so the criteria list
// must be initialised before the builder runs.
std::string rep_RDR010_PrintReport() {
    std::string branchLine;
    if (!rep_IsAll(rep_RDR010_SourceBranch)) branchLine = rep_BranchCriterion(rep_RDR010_SourceBranch);
    std::string sql = " SELECT T0.TranDate, T0.DocNo, T0.Account, T1.[Name], ";
    sql += " T0.Reference, T0.Details, T0.[GLAccNo], ";
    // The amount keeps its sign and the other column gets 0: a D of 250 gives Credit 0 and Debit
    // 250.
    sql += " CASE WHEN T0.DRCR = " + rep_Q("C") + " THEN T0.Amount ELSE 0 END AS Credit, ";
    sql += " CASE WHEN T0.DRCR = " + rep_Q("D") + " THEN T0.Amount ELSE 0 END AS Debit ";
    sql += " FROM DEBTxan T0 WITH (NOLOCK) ";
    // A journal whose debtor has no master row is kept, with a NULL name.
    sql += " LEFT OUTER JOIN DEBMaster T1 WITH (NOLOCK) ";
    sql += " ON  T1.CO = T0.CO ";
    sql += " AND T1.Branch = T0.Branch ";
    sql += " AND T1.Account = T0.Account ";
    sql += " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RDR010_SourceBranch)) {
        sql += " AND T0.Branch = " + rep_Q(rep_RDR010_SourceBranch);
        sr_AddRepCriteria("Branch", branchLine);
    }
    // Each bound is inclusive, and a blank one leaves that side open.
    if (!trimmed(rep_RDR010_FromDate).empty()) {
        sql += " AND T0.TranDate >= " + rep_Q(rep_RDR010_FromDate);
        sr_AddRepCriteria("From Date", rep_RDR010_FromDate);
    }
    if (!trimmed(rep_RDR010_ToDate).empty()) {
        sql += " AND T0.TranDate <= " + rep_Q(rep_RDR010_ToDate);
        sr_AddRepCriteria("To Date", rep_RDR010_ToDate);
    }
    sql += " AND T0.TxTp IN (" + rep_Q("DEBJCR") + ", " + rep_Q("DEBJDR") + ") ";
    sql += " ORDER BY T0.TranDate, T0.DocNo";
    return sql;
}

} // namespace

bool rep_RDR010_Process() {
    sr_InitRepCriteria();
    sfg_SetCursor("BUSY");
    const std::string sql = rep_RDR010_PrintReport();
    sfg_SetCursor("RESET");
    return rep_PrintRequest("RPT", "RDR010", rep_RDR010_RepName, sql);
}

} // namespace qnl
