/*
 * Frames the steps of the end-of-day run: an audit row is opened, the work done, the row closed,
 * and a failure leaves its reason in gErrorMsg with a false result. step_StartAudit and
 * step_EndAudit share the global seod_ fields, so the end belongs to whichever row those fields
 * describe. step_Run and step_FanOut run the work under guarded, which turns an exception into a
 * failure and closes the rows still open with status "5". gOpenRows and gGuards carry that
 * bookkeeping across nested calls.
 */
#include "common/steppattern.h"

#include <algorithm>

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/raised_error.h"

namespace qnl {

namespace {

// Puts seod_ReturnMsg into gErrorMsg in the step's style. The result is false in all cases, so
// callers can return it directly; atStart only matters for StartUpdate.
bool auditFailed(const StepInfo& step, bool atStart) {
    switch (step.style) {
    case StepAuditStyle::Bracketed:
        gErrorMsg = "[" + step.code + "] " + seod_ReturnMsg;
        break;
    case StepAuditStyle::StartUpdate:
        gErrorMsg = std::string(atStart ? "EOD Audit Error [Start]: " : "EOD Audit Error [Update]: ") + seod_ReturnMsg;
        break;
    case StepAuditStyle::Dialog: {
        const std::string reason = seod_ReturnMsg;
        sfg_ErrorDlg("999999", step.dialogTitle + "\r" + reason, step.code, step.routine);
        // The dialog empties gErrorMsg; the control still logs why the step failed.
        gErrorMsg = "[" + step.code + "] " + reason;
        break;
    }
    }
    return false;
}

// The rows opened inside step_Run or a fan-out's branch and not yet closed,
// so that what a step throws still closes them. Rows opened outside (the
// control's own) are not kept: nothing would close them.
struct OpenRow {
    std::string co, branch, runDate, formCode, formDesc, startDate, startTime;
};
// Used as a stack: a guard remembers the size on entry, and what lies above it was opened inside.
std::vector<OpenRow> gOpenRows;
int gGuards = 0;

// Closes the rows opened since `depth` with "5" and the reason; the reason
// with the audit's own fault when a row could not be closed.
std::string abandonOpenRows(size_t depth, std::string reason) {
    while (gOpenRows.size() > depth) {
        const OpenRow r = gOpenRows.back();
        // Removed before the update, so a row that cannot be closed is not tried again and the
        // loop ends.
        gOpenRows.pop_back();
        seod_InitAuditFields();
        seod_CO = r.co;
        seod_Branch = r.branch;
        seod_RunDate = r.runDate;
        seod_FormCode = r.formCode;
        seod_FormDesc = r.formDesc;
        seod_StartDate = r.startDate;
        seod_StartTime = r.startTime;
        seod_EndDate = sfg_Date(0);
        seod_EndTime = sfg_Time();
        seod_Status = "5";
        seod_Notes = reason;
        seod_ReturnMsg = reason;
        try {
            if (!seod_Update_EODAudit()) reason += " / " + seod_ReturnMsg;
        } catch (const std::exception& e) {
            reason += " / " + std::string(e.what());
        }
    }
    return reason;
}

// Runs body with the open rows kept; what it throws closes them and fails
// with "[CODE] " + its text.
bool guarded(const std::string& code, const std::function<bool()>& body) {
    const size_t depth = gOpenRows.size();
    ++gGuards;
    try {
        const bool ok = body();
        --gGuards;
        // Rows left open by a normal return are forgotten, not closed. std::min is needed because
        // the body may have closed rows from before it, and resize must not add blank ones.
        gOpenRows.resize(std::min(depth, gOpenRows.size()));
        return ok;
    } catch (const std::exception& e) {
        // Statements the body left pending are dropped first, so they do not run with a later
        // batch.
        sfg_ClearSQL();
        const std::string why = abandonOpenRows(depth, e.what());
        --gGuards;
        return step_Fail(code, why);
    }
}

// The company's trading branches that are not head offices, in branch order.
bool readTradingBranches(const std::string& code, std::vector<std::string>& out) {
    out.clear();
    try {
        Dataset q = gData.Quenlar.query(step_TradingBranchSQL(gCO));
        for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldByName("Branch").asString());
        return true;
    } catch (const DbError& e) {
        const std::string reason = e.what();
        step_SQLErrorDlg(code, "Process_EOD", "SYSBranch", reason);
        // Reported as a failure, not as a finished step: no branch was worked on.
        gErrorMsg = "[" + code + "] SQL Error on Table: SYSBranch :- " + reason;
        return false;
    }
}

} // namespace

void step_SetAuditFields(const StepInfo& step, const std::string& branch, const std::string& runDate) {
    seod_InitAuditFields();
    seod_CO = gCO;
    seod_Branch = branch;
    seod_RunDate = runDate;
    seod_FormCode = step.code;
    seod_FormDesc = step.desc;
}

bool step_StartAudit(const StepInfo& step, const std::string& branch, const std::string& notes) {
    step_SetAuditFields(step, branch, gEODRunDate);
    seod_StartDate = sfg_Date(0);
    seod_StartTime = sfg_Time();
    seod_Status = "0";
    seod_Notes = notes;
    if (!seod_Write_Audit()) return auditFailed(step, true);
    if (gGuards > 0)
        gOpenRows.push_back({seod_CO, seod_Branch, seod_RunDate, seod_FormCode, seod_FormDesc, seod_StartDate,
                             seod_StartTime});
    return true;
}

bool step_EndAudit(const StepInfo& step, const std::string& status, const std::string& notes) {
    // Relies on the key fields still being those of step_StartAudit; another audit in between must
    // have set them back. The step argument itself only shapes the error report.
    seod_EndDate = sfg_Date(0);
    seod_EndTime = sfg_Time();
    seod_Status = status;
    seod_Notes = notes;
    // Closed or not, the row is no longer this run's to close.
    for (size_t i = gOpenRows.size(); i-- > 0;) {
        const OpenRow& r = gOpenRows[i];
        if (r.co == seod_CO && r.branch == seod_Branch && r.runDate == seod_RunDate && r.formCode == seod_FormCode) {
            gOpenRows.erase(gOpenRows.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (!seod_Update_EODAudit()) return auditFailed(step, false);
    return true;
}

bool step_SettleEarlierAudit(const StepInfo& step, const std::string& runDate, const std::string& status,
                             const std::string& notes) {
    // Overwrites the shared seod_ fields, so it must not come between a step's start and end. A
    // failure stays in seod_ReturnMsg; gErrorMsg is not set here.
    step_SetAuditFields(step, gBranch, runDate);
    seod_EndDate = sfg_Date(0);
    seod_EndTime = sfg_Time();
    seod_Status = status;
    seod_Notes = notes;
    return seod_Update_EODAudit();
}

bool step_Fail(const std::string& code, const std::string& reason) {
    gErrorMsg = "[" + code + "] " + reason;
    return false;
}

bool step_FailAudit(const StepInfo& step, const std::string& reason, const std::string& notes,
                    const std::string& status) {
    seod_ReturnMsg = reason;
    // When the closing fails too, seod_ReturnMsg holds the audit's fault and is appended.
    // step_Fail writes gErrorMsg last, over what step_EndAudit put there.
    if (step_EndAudit(step, status, notes)) return step_Fail(step.code, reason);
    return step_Fail(step.code, reason + " / " + seod_ReturnMsg);
}

void step_SQLErrorDlg(const std::string& program, const std::string& routine, const std::string& table,
                      const std::string& serverMessage, const std::string& errorNo) {
    sqlErrorDlg(errorNo, table, serverMessage, program, routine);
}

std::string step_TradingBranchSQL(const std::string& co) {
    std::string s;
    s += "SELECT [Branch], [BRName] \r\n";
    s += " FROM SYSBranch WITH (NOLOCK) \r\n";
    s += " WHERE [CO] = " + sqlQuoted(co) + "\r\n";
    s += "   AND [TradingBranch] = " + sqlQuoted("Y") + "\r\n";
    s += "   AND [BranchCategory] <> " + sqlQuoted("H") + "\r\n";
    s += " ORDER BY [Branch] ";
    return s;
}

bool step_FanOut(const std::string& code,
                 const std::function<BranchResult(const std::string& branch, bool headOffice)>& work,
                 const char* noBranches) {
    auto one = [&](const std::string& branch, bool headOffice) {
        BranchResult r = BranchResult::Ok;
        // After a false result r is still Ok only when work threw before returning a value; this
        // sets it apart from a reported Failed or Stop.
        if (!guarded(code, [&] { return (r = work(branch, headOffice)) == BranchResult::Ok; }) &&
            r == BranchResult::Ok)
            r = BranchResult::Failed;  // it threw
        return r;
    };
    if (gBRCategory != "H") return one(gBranch, false) == BranchResult::Ok;
    std::vector<std::string> branches;
    if (!readTradingBranches(code, branches)) return false;
    // With a null noBranches an empty list counts as success, since the loop below has nothing to
    // fail.
    if (branches.empty() && noBranches) {
        gErrorMsg = noBranches;
        return false;
    }
    bool allOk = true;
    std::string firstReason;
    for (const auto& b : branches) {
        const BranchResult r = one(b, true);
        if (r == BranchResult::Ok) continue;
        // Stop ends the loop with this branch's reason; after Failed the others still run. Failed,
        // Ok, Failed gives false with the first branch's reason, put back at the end because later
        // branches may overwrite gErrorMsg.
        if (r == BranchResult::Stop) return false;
        if (allOk) firstReason = gErrorMsg;
        allOk = false;
    }
    if (!allOk) gErrorMsg = firstReason;
    return allOk;
}

bool step_Run(const std::string& code, const std::function<bool()>& routine) { return guarded(code, routine); }

ShareBranches step_ShareBranches(const std::string& co, const std::string& branch) {
    // Each share defaults to the branch itself: for "03" with SHSTK "01" and the rest blank, stock
    // is "01", while creditor and debtor stay "03".
    ShareBranches out{branch, branch, branch};
    Dataset q = gData.Quenlar.query("SELECT [SHSTK], [SHCRD], [SHDEB] FROM SysBRShare WITH (NOLOCK)  WHERE [CO] = " +
                                    sqlQuoted(co) + " AND [Branch] = " + sqlQuoted(branch));
    if (q.isEmpty()) return out;
    q.first();
    auto pick = [&](const char* col, std::string& into) {
        const std::string v = q.fieldByName(col).asString();
        if (!v.empty()) into = v;
    };
    pick("SHSTK", out.stock);
    pick("SHCRD", out.creditor);
    pick("SHDEB", out.debtor);
    return out;
}

int step_DayOfMonth(const std::string& runDate) {
    if (runDate.size() < 2) return 0;
    const std::string dd = runDate.substr(runDate.size() - 2);
    // Both characters must be digits, which also keeps std::stoi from throwing: "2024/3/5" ends in
    // "/5" and gives 0. The month's length is not checked, so "2024/02/30" gives 30.
    if (dd.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int d = std::stoi(dd);
    return d >= 1 && d <= 31 ? d : 0;
}

} // namespace qnl
