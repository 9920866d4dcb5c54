// RDR008 Document Summary By Salesrep: the point-of-sale documents of a period
// with their totals, sales signed and returns negated, and the sales rep.
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Builds the document list as a single SELECT whose columns are put together by three small
// helpers: signed values, 0/1 counters and per-type totals. The helpers end each column with a
// comma, so a column without one has to close the list. Validation comes before the builder, which
// uses both dates without testing for blanks. The sales rep lookup changes the global that the
// filter reads, which fixes the order of the last steps in the builder.
const char* const kUnit = "RepRDR008";

bool rep_RDR008_Validation() { return rep_DateRangeValid(rep_RDR008_Fromdate, rep_RDR008_Todate); }

// Code and name of the sales rep; the criterion global takes the same text.
std::string rep_RDR008_GetSalesrep() {
    const std::string sql = "SELECT RepCode, RepName FROM SysSalesReps WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                            " AND Branch = " + rep_Q(gBranch) + " AND RepCode = " + rep_Q(rep_RDR008_Salesrep);
    Dataset q;
    // A failed read is shown in the error dialog and yields a blank criterion; the report itself
    // goes on and the global keeps the bare code.
    try {
        q = gData.Quenlar.query(sql);
    } catch (const std::exception& e) {
        sqlErrorDlg("800017", "SysSalesReps", e.what(), kUnit, "rep_RDR008_GetSalesrep");
        return "";
    }
    if (q.isEmpty()) return "";
    q.first();
    // From here on the global holds code and name, for example "R1 - Counter", and no longer works
    // as a filter value.
    rep_RDR008_Salesrep = q.fieldByName("RepCode").asString() + " - " + q.fieldByName("RepName").asString();
    return rep_RDR008_Salesrep;
}

// POSCSH and POSASL keep their sign and any other type is negated: a return with TOTALINCL 230
// comes out as -230. The result keeps the column's own name.
std::string sale(const std::string& xColumn) {
    return " CASE WHEN T0.TXTP IN (" + QuotedStrArray({"POSCSH", "POSASL"}) + ") THEN T0." + xColumn + " ELSE T0." +
           xColumn + " * -1 END AS " + xColumn + ", ";
}
// Yields 1 or 0 per document, so that adding up the column counts the documents of the given
// types.
std::string oneIf(const std::vector<std::string>& xTypes, const std::string& xAs) {
    return " CASE WHEN T0.TXTP IN (" + QuotedStrArray(xTypes) + ") THEN 1 ELSE 0 END AS " + xAs + ", ";
}
// Unlike sale, this keeps the stored sign: a POSCSR of 230 shows 230 in CASHRET but -230 in
// TOTALINCL.
std::string totalIf(const std::string& xType, const std::string& xAs) {
    return " CASE WHEN T0.TXTP = " + rep_Q(xType) + " THEN T0.TOTALINCL ELSE 0 END AS " + xAs + ", ";
}

std::string rep_RDR008_PrintReport() {
    std::string sql = " SELECT T0.TRANDATE, T0.ACCOUNT, T0.[NAME], T0.DOCNO, T1.REPNAME, ";
    sql += sale("DOCDISCOUNT") + sale("TOTALVAT") + sale("TOTALINCL") + sale("PROFIT") + sale("TOTALEXCL");
    sql += oneIf({"POSCSH", "POSASL"}, "CNTINV") + oneIf({"POSCSR", "POSART"}, "CNTCRED");
    sql += totalIf("POSCSH", "CASHSALES") + totalIf("POSASL", "ACCSALES") + totalIf("POSCSR", "CASHRET") +
           totalIf("POSART", "ACCRET");
    // The two print options travel as constant columns on every row. Anything other than "Y"
    // becomes "N".
    sql += " " + rep_Q(rep_Is(rep_RDR008_Details, "Y") ? "Y" : "N") + " AS Details, ";
    sql += " " + rep_Q(rep_Is(rep_RDR008_PrtPrfts, "Y") ? "Y" : "N") + " AS PRNTPROF ";
    sql += " FROM DOCHEADER T0 WITH (NOLOCK)";
    // A document without a matching sales rep stays in the list with a NULL REPNAME.
    sql += " LEFT OUTER JOIN SYSSALESREPS T1 WITH (NOLOCK)";
    sql += " ON  (T1.CO = T0.CO) ";
    sql += " AND (T1.BRANCH = T0.BRANCH) ";
    sql += " AND (T1.REPCODE = T0.SALESREP) ";
    sql += " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RDR008_Sourcebranch)) {
        const std::string line = rep_BranchCriterion(rep_RDR008_Sourcebranch);
        sql += " AND T0.SOURCEBRANCH = " + rep_Q(rep_RDR008_Sourcebranch);
        sr_AddRepCriteria("Branch", line);
    }
    if (!trimmed(rep_RDR008_FromAccount).empty()) sql += " AND T0.ACCOUNT >= " + rep_Q(rep_RDR008_FromAccount);
    if (!trimmed(rep_RDR008_ToAccount).empty()) sql += " AND T0.ACCOUNT <= " + rep_Q(rep_RDR008_ToAccount);
    sql += " AND T0.TRANDATE >= " + rep_Q(rep_RDR008_Fromdate);
    sr_AddRepCriteria("From Date", rep_RDR008_Fromdate);
    sql += " AND T0.TRANDATE <= " + rep_Q(rep_RDR008_Todate);
    sr_AddRepCriteria("To Date", rep_RDR008_Todate);
    if (rep_Is(rep_RDR008_DocType, "I")) {
        sql += " AND T0.TXTP IN (" + rep_Q("POSCSH") + "," + rep_Q("POSASL") + ")";
        sr_AddRepCriteria("Doc Type", "Invoices");
    } else if (rep_Is(rep_RDR008_DocType, "C")) {
        // Credit notes are the two return types.
        sql += " AND T0.TXTP IN (" + rep_Q("POSCSR") + "," + rep_Q("POSART") + ")";
        sr_AddRepCriteria("Doc Type", "Credit Notes");
    } else {
        // Without a document type choice the list is still limited to the four point-of-sale
        // types, and no Doc Type criterion is added.
        sql += " AND T0.TXTP IN (" + rep_Q("POSCSR") + "," + rep_Q("POSART") + "," + rep_Q("POSCSH") + "," +
               rep_Q("POSASL") + ")";
    }
    if (!rep_IsAll(rep_RDR008_Salesrep)) {
        // The filter must be appended before the lookup on the next line, which overwrites the
        // global. In the other order the SQL would compare SALESREP with "R1 - Counter" instead of
        // "R1".
        sql += " AND T0.SALESREP = " + rep_Q(rep_RDR008_Salesrep);
        sr_AddRepCriteria("Sales Rep", rep_RDR008_GetSalesrep());
    }
    sql += " ORDER BY T0.TRANDATE, T0.DOCNO ";
    return sql;
}

} // namespace

bool rep_RDR008_Process() {
    sr_InitRepCriteria();
    if (!rep_RDR008_Validation()) return false;
    sfg_SetCursor("BUSY");
    const std::string sql = rep_RDR008_PrintReport();
    sfg_SetCursor("RESET");
    return rep_PrintRequest("RPT", "RDR008", rep_RDR008_RepName, sql);
}

} // namespace qnl
