// RST033 GRV/Supplier Return Summary: goods-received and supplier-return
// documents of a date range, with their creditor's name.
#include "common/globals.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Replaces a criterion by its printed text: the text of its trimmed value in
// the table, blank for any other value.
void replaceByText(std::string& xCriterion, std::initializer_list<std::pair<const char*, const char*>> xTexts) {
    // The value is copied before the criterion is cleared, since the lookup still needs it.
    const std::string v = trimmed(xCriterion);
    xCriterion.clear();
    for (const auto& [value, text] : xTexts)
        if (v == value) xCriterion = text;
}

// "S" prints as "S - Supplier Account No."; the letter stays in front so that the choice can be
// recognised.
void rep_RST033_SetRepSeqDetails() {
    replaceByText(rep_RST033_RepSeq, {{"S", "S - Supplier Account No."}, {"D", "D - Document No."}});
}

void rep_RST033_SetDocTypeDetails() {
    replaceByText(rep_RST033_DocType,
                  {{"A", "A - All Documents"}, {"G", "G - GRVs [Stock Receipts]"}, {"R", "R - Supplier Returns"}});
}

// The letters differ from those of the document type: here "A" means authorised and "B" means all,
// while there "A" means all.
void rep_RST033_DocStatusDetails() {
    replaceByText(rep_RST033_DocStatus, {{"A", "A - Authorised Documents"},
                                         {"B", "B - All Documents"},
                                         {"U", "U - Unauthorised Documents"},
                                         {"X", "X - Parked Documents"}});
}

// Tests the criteria as bare letters, so it has to run before they are replaced by their printed
// texts.
std::string rep_RST033_ExecuteReport() {
    sr_InitRepCriteria();
    // The outer join keeps a document whose account has no creditor row; its Name is then null.
    std::string s = "SELECT T0.*, T1.Name FROM STKGRVHead T0 WITH (NOLOCK)";
    // The creditors of this branch are those of its creditor branch.
    s += " LEFT OUTER JOIN CRDMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = " + rep_Q(gCrdBranch) +
         " AND T1.Account = T0.Account";
    s += " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RST033_SourceBranch)) s += " AND T0.Branch = " + rep_Q(rep_RST033_SourceBranch);
    // Any other letter, "A" included, adds no condition on the type.
    if (rep_Is(rep_RST033_DocType, "G")) s += " AND T0.TxTp = " + rep_Q("STKGRV");
    else if (rep_Is(rep_RST033_DocType, "R")) s += " AND T0.TxTp = " + rep_Q("STKRTD");
    // The criterion letters are not the stored ones: "U" selects status O and "A" selects status
    // C, while "X" is the same in both. "B" adds no condition and so lists every status.
    if (rep_Is(rep_RST033_DocStatus, "U")) s += " AND T0.GRVStatus = " + rep_Q("O");
    else if (rep_Is(rep_RST033_DocStatus, "A")) s += " AND T0.GRVStatus = " + rep_Q("C");
    else if (rep_Is(rep_RST033_DocStatus, "X")) s += " AND T0.GRVStatus = " + rep_Q("X");
    // Both end dates are included.
    s += " AND T0.GRVDate >= " + rep_Q(rep_RST033_FromDate) + " AND T0.GRVDate <= " + rep_Q(rep_RST033_ToDate);
    // With any other sequence letter the statement has no ORDER BY, and the server is free to
    // return the rows in any order.
    if (rep_Is(rep_RST033_RepSeq, "D")) s += " ORDER BY T0.TxTp, T0.GRVNo";
    else if (rep_Is(rep_RST033_RepSeq, "S")) s += " ORDER BY T0.Account, T0.TxTp, T0.GRVNo";
    return s;
}

} // namespace

bool rep_RST033_Process() {
    sr_InitRepCriteria();
    // The statement is complete before the three calls below overwrite the letters. Run after
    // them, its filters would compare with texts such as "G - GRVs [Stock Receipts]".
    const std::string sql = rep_RST033_ExecuteReport();
    sr_AddRepCriteria("Selected Branch", rep_IsAll(rep_RST033_SourceBranch)
                                             ? std::string("*ALL* - All Branches")
                                             : rep_BranchCriterion(rep_RST033_SourceBranch));
    sr_AddRepCriteria("Date Range", rep_RST033_FromDate + " - " + rep_RST033_ToDate);
    // From here on the three criteria hold printed text, which is what the lines below add to the
    // report.
    rep_RST033_SetRepSeqDetails();
    rep_RST033_SetDocTypeDetails();
    rep_RST033_DocStatusDetails();
    sr_AddRepCriteria("Report Sequence", rep_RST033_RepSeq);
    sr_AddRepCriteria("Document Type", rep_RST033_DocType);
    sr_AddRepCriteria("Document Status", rep_RST033_DocStatus);
    return rep_PrintRequest("RPT", "RST033", rep_RST033_RepName, sql);
}

} // namespace qnl
