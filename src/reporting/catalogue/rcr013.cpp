// RCR013 Creditor Journal Transactions: the debit and credit journals of the
// creditors, signed as the creditor sees them (credits positive).
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Turns the chosen branch, dates, journal type and print sequence into one SELECT over the
// creditor transactions and passes it to rep_PrintRequest. The sign of each value is settled in
// SQL by creditPositive, from the DRCR flag and not from the transaction type. Each filter is
// appended next to the criterion text that describes it, so the two must be changed together. The
// criteria list has to be initialised before the SQL is built, because the builder only adds to
// it.
std::string creditPositive(const std::string& xValue, const std::string& xAs) {
    return " CASE WHEN T0.DRCR = " + rep_Q("C") + " THEN " + xValue + " ELSE (" + xValue + ") * -1 END AS " + xAs + ", ";
}

std::string rep_RCR013_PrintReport() {
    std::string branchLine;
    if (!rep_IsAll(rep_RCR013_SourceBranch)) branchLine = rep_BranchCriterion(rep_RCR013_SourceBranch);
    std::string sql = " SELECT T1.Account, T1.[Name], T0.DocNo, T0.TxTp, T0.TranDate, ";
    sql += " T0.Reference, T0.Details,  ";
    sql += creditPositive("T0.Amount", "Total");
    sql += creditPositive("T0.VATAmount", "Vat");
    // The parentheses in creditPositive matter for this difference. A debit of 115 with VAT of 15
    // gives (115 - 15) * -1 = -100; without them it would be 115 - 15 * -1 = 130.
    sql += creditPositive("T0.Amount - T0.VATAmount", "Nett");
    sql += " CASE WHEN T0.TXTP = " + rep_Q("CRDJDR") + " THEN " + rep_Q("Debit Journal") + " ELSE " +
           rep_Q("Credit Journal") + " END AS TXTPDesc ";
    sql += " FROM CRDTxans T0 WITH (NOLOCK)";
    // The outer join keeps a journal whose creditor has no master row; its name is then NULL.
    sql += " LEFT OUTER JOIN CRDMaster T1 WITH (NOLOCK)";
    sql += " ON  (T0.CO = T1.CO) ";
    sql += " AND (T0.Branch = T1.Branch) ";
    sql += " AND (T0.Account = T1.Account) ";
    sql += " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RCR013_SourceBranch)) {
        sql += " AND T0.SourceBranch = " + rep_Q(rep_RCR013_SourceBranch);
        sr_AddRepCriteria("Branch", branchLine);
    }
    // A blank date leaves that side of the period open and adds no criterion.
    if (!trimmed(rep_RCR013_FromDate).empty()) {
        sql += " AND T0.TranDate >= " + rep_Q(rep_RCR013_FromDate);
        sr_AddRepCriteria("From Date", rep_RCR013_FromDate);
    }
    if (!trimmed(rep_RCR013_ToDate).empty()) {
        sql += " AND T0.TranDate <= " + rep_Q(rep_RCR013_ToDate);
        sr_AddRepCriteria("To Date", rep_RCR013_ToDate);
    }
    if (rep_IsAll(rep_RCR013_DrCr)) {
        sql += " AND T0.TxTp IN (" + rep_Q("CRDJDR") + "," + rep_Q("CRDJCR") + ") ";
        sr_AddRepCriteria("DEB/CRD", "ALL");
    } else if (rep_Is(rep_RCR013_DrCr, "C")) {
        sql += " AND T0.TxTp = " + rep_Q("CRDJCR");
        sr_AddRepCriteria("DEB/CRD", "Credit Journals");
    } else if (rep_Is(rep_RCR013_DrCr, "D")) {
        sql += " AND T0.TxTp = " + rep_Q("CRDJDR");
        sr_AddRepCriteria("DEB/CRD", "Debit Journals");
    }
    // Rows without a creditor master drop out here as well, since a NULL Consolidate never
    // satisfies the comparison.
    if (rep_Is(rep_RCR013_Consolidate, "Y")) sql += " AND T1.Consolidate <> " + rep_Q("Y");
    if (rep_Is(rep_RCR013_UnAllocated, "Y")) {
        sql += " AND T0.Balance > 0 ";
        sr_AddRepCriteria("Unallocated Only", "Y");
    }
    // The type always leads, so credit journals (CRDJCR) come before debit journals (CRDJDR), and
    // the chosen sequence orders only within each type.
    sql += " ORDER BY T0.TxTp";
    if (rep_Is(rep_RCR013_PrtSeq, "D")) sql += " ,T0.TranDate ";
    else if (rep_Is(rep_RCR013_PrtSeq, "A")) sql += " ,T0.Account ";
    else if (rep_Is(rep_RCR013_PrtSeq, "N")) sql += " ,T1.[Name] ";   // the name is the creditor master's; the transactions carry none
    return sql;
}

} // namespace

bool rep_RCR013_Process() {
    sr_InitRepCriteria();
    sfg_SetCursor("BUSY");
    const std::string sql = rep_RCR013_PrintReport();
    sfg_SetCursor("RESET");
    return rep_PrintRequest("RPT", "RCR013", rep_RCR013_RepName, sql);
}

} // namespace qnl
