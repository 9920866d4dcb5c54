// RST037 IBT Status: inter-branch transfers out (or in) of a date range, with
// the short names of both branches.
#include "common/globals.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Lists inter-branch transfer documents through a single SELECT, built clause by clause. Each
// choice adds its filter and its printed criterion side by side, so the two stay in step. Both
// dates must be given and in order; they are compared as text, which suits zero-padded dates with
// the year first.
bool rep_RST037_Validation() {
    const std::string from = trimmed(rep_RST037_FromDate), to = trimmed(rep_RST037_ToDate);
    return !from.empty() && !to.empty() && from <= to;
}

std::string rep_RST037_PrintReport() {
    // Two inner joins to the same table, one per side: a transfer is listed only if both its
    // branches exist in SysBranch.
    std::string s = "SELECT T0.*, T1.ShortName AS FromBranchName, T2.ShortName AS ToBranchName"
                    " FROM STKDocHdr T0 WITH (NOLOCK)"
                    " INNER JOIN SysBranch T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.FromBranch"
                    " INNER JOIN SysBranch T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = T0.ToBranch";
    s += " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RST037_Branch)) {
        s += " AND T0.FromBranch = " + rep_Q(rep_RST037_Branch);
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RST037_Branch));
    }
    // "I" selects transfers in; any other value, blank included, is treated as out.
    if (rep_Is(rep_RST037_DocType, "I")) {
        s += " AND T0.TxTp = " + rep_Q("STKIBI");
        sr_AddRepCriteria("Document Type", "Inter-Branch Transfer IN");
    } else {
        s += " AND T0.TxTp = " + rep_Q("STKIBO");
        sr_AddRepCriteria("Document Type", "Inter-Branch Transfer OUT");
    }
    s += " AND T0.TranDate >= " + rep_Q(rep_RST037_FromDate) + " AND T0.TranDate <= " + rep_Q(rep_RST037_ToDate);
    sr_AddRepCriteria("From Date", rep_RST037_FromDate);
    sr_AddRepCriteria("To Date", rep_RST037_ToDate);
    // Status 9 counts as authorised and anything else as unauthorised. A letter other than B, A or
    // U adds neither filter nor criterion.
    if (rep_Is(rep_RST037_DocStatus, "B")) {
        sr_AddRepCriteria("STATUS", "All Documents");
    } else if (rep_Is(rep_RST037_DocStatus, "A")) {
        s += " AND T0.Status = " + rep_Q("9");
        sr_AddRepCriteria("STATUS", "Authorised");
    } else if (rep_Is(rep_RST037_DocStatus, "U")) {
        s += " AND T0.Status <> " + rep_Q("9");
        sr_AddRepCriteria("STATUS", "UnAuthorised");
    }
    return s;
}

} // namespace

bool rep_RST037_Process() {
    // Needed ahead of the builder, which adds criteria while it writes the statement.
    sr_InitRepCriteria();
    if (!rep_RST037_Validation()) return false;
    const std::string sql = rep_RST037_PrintReport();
    return rep_PrintRequest("RPT", "RST037", rep_RST037_RepName, sql);
}

} // namespace qnl
