#include "common/steppattern.h"

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/raised_error.h"

namespace qnl {

namespace {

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

} // namespace

bool step_StartAudit(const StepInfo& step, const std::string& branch, const std::string& notes) {
    seod_InitAuditFields();
    seod_CO = gCO;
    seod_Branch = branch;
    seod_RunDate = gEODRunDate;
    seod_FormCode = step.code;
    seod_FormDesc = step.desc;
    seod_StartDate = sfg_Date(0);
    seod_StartTime = sfg_Time();
    seod_Status = "0";
    seod_Notes = notes;
    if (!seod_Write_Audit()) return auditFailed(step, true);
    return true;
}

bool step_EndAudit(const StepInfo& step, const std::string& status, const std::string& notes) {
    seod_EndDate = sfg_Date(0);
    seod_EndTime = sfg_Time();
    seod_Status = status;
    seod_Notes = notes;
    if (!seod_Update_EODAudit()) return auditFailed(step, false);
    return true;
}

bool step_Fail(const std::string& code, const std::string& reason) {
    gErrorMsg = "[" + code + "] " + reason;
    return false;
}

void step_SQLErrorDlg(const std::string& program, const std::string& routine, const std::string& table,
                      const std::string& serverMessage, const std::string& errorNo) {
    sfg_ErrorDlg(errorNo, "SQL Error on Table: " + table + " :-" + "\r" + serverMessage, program, routine);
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

bool step_ReadTradingBranches(const std::string& code, std::vector<TradingBranch>& out) {
    out.clear();
    try {
        Dataset q = gData.Quenlar.query(step_TradingBranchSQL(gCO));
        for (q.first(); !q.eof(); q.next())
            out.push_back({q.fieldByName("Branch").asString(), q.fieldByName("BRName").asString()});
        return true;
    } catch (const DbError& e) {
        const std::string reason = e.what();
        step_SQLErrorDlg(code, "Process_EOD", "SYSBranch", reason);
        // Reported as a failure, not as a finished step: no branch was worked on.
        gErrorMsg = "[" + code + "] SQL Error on Table: SYSBranch :- " + reason;
        return false;
    }
}

bool step_ForEachBranch(const std::string& code,
                        const std::function<bool(const std::string& branch, const std::string& name)>& work,
                        bool goOnAfterFailure) {
    if (gBRCategory != "H") return work(gBranch, "");
    std::vector<TradingBranch> branches;
    if (!step_ReadTradingBranches(code, branches)) return false;
    bool allOk = true;
    std::string firstReason;
    for (const auto& b : branches) {
        if (work(b.branch, b.name)) continue;
        if (!goOnAfterFailure) return false;
        if (allOk) firstReason = gErrorMsg;
        allOk = false;
    }
    if (!allOk) gErrorMsg = firstReason;
    return allOk;
}

bool step_FanOut(const std::string& code,
                 const std::function<BranchResult(const std::string& branch, bool headOffice)>& work) {
    if (gBRCategory != "H") return work(gBranch, false) == BranchResult::Ok;
    std::vector<TradingBranch> branches;
    if (!step_ReadTradingBranches(code, branches)) return false;
    bool allOk = true;
    std::string firstReason;
    for (const auto& b : branches) {
        const BranchResult r = work(b.branch, true);
        if (r == BranchResult::Ok) continue;
        if (r == BranchResult::Stop) return false;
        if (allOk) firstReason = gErrorMsg;
        allOk = false;
    }
    if (!allOk) gErrorMsg = firstReason;
    return allOk;
}

bool step_Guarded(const std::string& code, const std::function<bool()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        return step_Fail(code, e.what());
    }
}

ShareBranches step_ShareBranches(const std::string& co, const std::string& branch) {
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
    if (dd.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int d = std::stoi(dd);
    return d >= 1 && d <= 31 ? d : 0;
}

} // namespace qnl
