// RDR009 Debtors Payments: debtor receipts of a period, by transaction or by
// creation date, with or without the bank transfers.
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Builds one SELECT over the debtor transactions, joined to the debtor master for the name and to
// the document header for payment date and notes. A single choice, rep_RDR009_UsePostDate, picks
// between DTODATE and TRANDATE for both the filter and the sort. The criteria list is initialised
// first, then the range is checked, and only then is the SQL built, adding its criteria on the
// way. A failed range returns false without a print request.
bool rep_RDR009_Validation() { return rep_DateRangeValid(rep_RDR009_Fromdate, rep_RDR009_Todate); }

// Appends to SQL that already has its WHERE clause, as every piece starts with AND. The column is
// passed without its alias; T0 is added here. Both bounds are inclusive, and a blank one is left
// out together with its criterion.
void dateFilter(std::string& xSql, const std::string& xColumn) {
    if (!trimmed(rep_RDR009_Fromdate).empty()) {
        xSql += " AND T0." + xColumn + " >= " + rep_Q(rep_RDR009_Fromdate);
        sr_AddRepCriteria("From Date", rep_RDR009_Fromdate);
    }
    if (!trimmed(rep_RDR009_Todate).empty()) {
        xSql += " AND T0." + xColumn + " <= " + rep_Q(rep_RDR009_Todate);
        sr_AddRepCriteria("To Date", rep_RDR009_Todate);
    }
}

std::string rep_RDR009_PrintReport() {
    const bool postDate = rep_Is(rep_RDR009_UsePostDate, "Y");
    std::string sql = " SELECT T0.TranDate As Date, T0.DTODate, T0.DocNo AS ReceiptNo, T0.ACCOUNT, ";
    sql += " T2.NAME, T0.REFERENCE,  ";
    sql += " CASE WHEN T0.DRCR = " + rep_Q("C") + " THEN T0.DISCOUNT ELSE T0.DISCOUNT * -1 END AS DISCOUNT, ";
    // Credits count as received and anything else is turned round: a receipt of 500 flagged C
    // shows 500, and a 500 flagged D shows -500, so the two cancel in a total.
    sql += " CASE WHEN T0.DRCR = " + rep_Q("C") + " THEN T0.AMOUNT ELSE T0.AMOUNT * -1 END AS AMOUNT, ";
    sql += " T0.DETAILS, ";
    sql += postDate ? "T0.TRANDATE As Date," : "T0.DTODATE As Date,";
    sql += rep_Is(rep_RDR009_PrtDetls, "Y") ? " 1 As Det," : " 0 As Det,";
    sql += " T3.PAYMENTDATE, T3.NOTES ";
    sql += " FROM DEBTXAN T0 WITH (NOLOCK)";
    sql += " LEFT OUTER JOIN DEBMASTER T2 WITH (NOLOCK)  ON T2.CO = T0.CO AND T2.BRANCH = T0.BRANCH"
           " AND T2.ACCOUNT = T0.ACCOUNT";
    // The header is matched on type as well as number, so a document of another type with the same
    // number is not picked up. Receipts without a header stay, with NULL payment date and notes.
    sql += " LEFT OUTER JOIN DOCHEADER T3 WITH (NOLOCK)  ON T3.CO = T0.CO AND T3.BRANCH = T0.BRANCH"
           " AND T3.DOCNO = T0.DOCNO AND T3.TXTP = T0.TXTP";
    sql += " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RDR009_Sourcebranch)) {
        const std::string line = rep_BranchCriterion(rep_RDR009_Sourcebranch);
        sql += " AND T0.SOURCEBRANCH = " + rep_Q(rep_RDR009_Sourcebranch);
        sr_AddRepCriteria("Branch", line);
    }
    if (!trimmed(rep_RDR009_FromAccount).empty()) sql += " AND T0.ACCOUNT >= " + rep_Q(rep_RDR009_FromAccount);
    if (!trimmed(rep_RDR009_ToAccount).empty()) sql += " AND T0.ACCOUNT <= " + rep_Q(rep_RDR009_ToAccount);
    if (postDate) {
        dateFilter(sql, "DTODATE");
        sr_AddRepCriteria("Date Type", "Create Date");
    } else if (rep_Is(rep_RDR009_UsePostDate, "N")) {
        dateFilter(sql, "TRANDATE");
        sr_AddRepCriteria("Date Type", "Transaction Date");
    }
    // DEBPMR and DEBPXR are in all three lists. The choice only decides whether DEBPMT, DEBPMX or
    // both join them.
    if (rep_IsAll(rep_RDR009_BankTransfersOnly)) {
        sql += " AND T0.TXTP IN (" + QuotedStrArray({"DEBPMX", "DEBPMT", "DEBPMR", "DEBPXR"}) + ")";
    } else if (rep_Is(rep_RDR009_BankTransfersOnly, "Y")) {
        sql += " AND T0.TXTP IN (" + QuotedStrArray({"DEBPMX", "DEBPMR", "DEBPXR"}) + ")";
        sr_AddRepCriteria("Bank Transfers", "Yes");
    } else {
        sql += " AND T0.TXTP IN (" + QuotedStrArray({"DEBPMT", "DEBPMR", "DEBPXR"}) + ")";
        sr_AddRepCriteria("Bank Transfers", "No");
    }
    // Sorts by the same date that "Y" selects for the filter.
    sql += postDate ? " ORDER BY T0.DTODATE" : " ORDER BY T0.TRANDATE";
    return sql;
}

} // namespace

bool rep_RDR009_Process() {
    sr_InitRepCriteria();
    if (!rep_RDR009_Validation()) return false;
    return rep_PrintRequest("RPT", "RDR009", rep_RDR009_RepName, rep_RDR009_PrintReport());
}

} // namespace qnl
