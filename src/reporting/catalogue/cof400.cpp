// COF400 Cash Office: Till Disbursments: the cash-office payouts of a period
// by payout code and cash-office till.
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

const char* const kUnit = "RepCOF400";

// A blank branch is refused, while "*ALL*" passes. The dates are compared as stored, blanks
// included, because the third argument keeps its default.
bool rep_COF400_Validation() {
    if (trimmed(rep_COF400_SourceBranch).empty()) return false;
    return rep_DateRangeValid(rep_COF400_FromDate, rep_COF400_ToDate);
}

// Reads a look-up; a failed read shows "300016" and gives an empty result.
bool lookUp(Dataset& xQuery, const std::string& xSql, const std::string& xTable, const std::string& xRoutine) {
    try {
        xQuery = gData.Quenlar.query(xSql);
        return true;
    } catch (const std::exception& e) {
        // The error stops here: the caller gets false and prints an empty caption, so a failed
        // look-up costs a name but not the report.
        sfg_ErrorDlg("300016", "Error Reading " + xTable + "\r" + e.what(), kUnit, xRoutine);
        return false;
    }
}

std::string rep_COF400_SetCOFTillNoValues() {
    std::string sql = "SELECT COFTillNo, [Name] FROM POSCOFTillMst WITH (NOLOCK) WHERE CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_COF400_SourceBranch)) sql += " AND Branch = " + rep_Q(rep_COF400_SourceBranch);
    sql += " AND COFTillNo = " + rep_Q(rep_COF400_COFTillNo);
    Dataset q;
    // The failed read is tested first, so isEmpty is asked only of a query that opened. A till
    // that is not found gives the same empty caption as a failed read.
    if (!lookUp(q, sql, "POSCOFTillMst", "rep_COF400_SetCOFTillNoValues") || q.isEmpty()) return "";
    q.first();
    return q.fieldByName("COFTillNo").asString() + " - " + q.fieldByName("Name").asString();
}

std::string rep_COF400_SetDisbursementValues() {
    const std::string sql = "SELECT [Description] FROM SysCodeMaster WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                            " AND CodeType = " + rep_Q("POSCPC") + " AND Code = " + rep_Q(rep_COF400_PayoutCode);
    Dataset q;
    if (!lookUp(q, sql, "SysCodeMaster", "rep_COF400_SetDisbursementValues")) return "";
    std::string description;
    // Unlike the till caption, a code without a row keeps its place: P1 becomes "P1 - ". Only a
    // failed read loses the code.
    if (!q.isEmpty()) {
        q.first();
        description = q.fieldByName("Description").asString();
    }
    return rep_COF400_PayoutCode + " - " + description;
}

// Returns the SELECT and, on the way, adds the selection lines and rewrites two criteria globals.
// The SQL must be complete before that rewriting starts.
std::string rep_COF400_PrintReport() {
    sr_InitRepCriteria();
    std::string sql = "SELECT * FROM POSCOFPayOuts WITH (NOLOCK) WHERE CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_COF400_SourceBranch)) sql += " AND Branch = " + rep_Q(rep_COF400_SourceBranch);
    sql += " AND PayDate >= " + rep_Q(rep_COF400_FromDate);
    sql += " AND PayDate <= " + rep_Q(rep_COF400_ToDate);
    if (!rep_IsAll(rep_COF400_COFTillNo)) sql += " AND COFTillNo = " + rep_Q(rep_COF400_COFTillNo);
    if (!rep_IsAll(rep_COF400_PayoutCode)) sql += " AND PayOutCode = " + rep_Q(rep_COF400_PayoutCode);
    sql += " ORDER BY PayOutCode, COFTillNo";

    // No name for all branches: the line reads "*ALL* - ".
    const std::string branchLine = rep_IsAll(rep_COF400_SourceBranch) ? rep_COF400_SourceBranch + " - "
                                                                      : rep_BranchCriterion(rep_COF400_SourceBranch);
    // From here the till and payout globals hold captions instead of codes. Till T1 named Front
    // becomes "T1 - Front", and "*ALL*" becomes "*ALL* - All Tills", which rep_IsAll no longer
    // accepts. A filter built below this point would search for the caption, and a second call
    // needs the globals filled again first.
    if (!rep_IsAll(rep_COF400_COFTillNo)) rep_COF400_COFTillNo = rep_COF400_SetCOFTillNoValues();
    else rep_COF400_COFTillNo += " - All Tills";
    if (!rep_IsAll(rep_COF400_PayoutCode)) rep_COF400_PayoutCode = rep_COF400_SetDisbursementValues();
    else rep_COF400_PayoutCode += " - All Disbursements";

    sr_AddRepCriteria("Selected Branch", branchLine);
    sr_AddRepCriteria("Date Range", rep_COF400_FromDate + " - " + rep_COF400_ToDate);
    sr_AddRepCriteria("Till Number", rep_COF400_COFTillNo);
    sr_AddRepCriteria("Disbursement Code", rep_COF400_PayoutCode);
    return sql;
}

} // namespace

bool rep_COF400_Process() {
    sr_InitRepCriteria();
    if (!rep_COF400_Validation()) return false;
    sfg_SetCursor("BUSY");
    const std::string sql = rep_COF400_PrintReport();
    // The busy cursor covers the look-ups only; it is reset before the viewer is called.
    sfg_SetCursor("RESET");
    return rep_PrintRequest("COF", "COF400", rep_COF400_RepName, sql);
}

} // namespace qnl
