#include "steps/costs_monthend.h"

#include <cmath>

#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/routines.h"

namespace qnl {

bool StepRun::start(const std::string& branch, const std::string& notes) {
    open_ = false;
    firstFailure_.clear();
    if (!step_StartAudit(info_, branch, notes)) return false;
    open_ = true;
    return true;
}

void StepRun::failed(const std::string& reason) {
    if (firstFailure_.empty()) firstFailure_ = reason.empty() ? std::string("failed") : reason;
}

bool StepRun::finish(const std::string& doneNotes, const std::string& doneStatus) {
    if (anyFailed()) return fail(firstFailure_);
    open_ = false;
    return step_EndAudit(info_, doneStatus, doneNotes);
}

bool StepRun::fail(const std::string& reason, const std::string& status) {
    failed(reason);
    const std::string why = firstFailure_;
    if (open_) {
        open_ = false;
        seod_ReturnMsg = why;
        step_EndAudit(info_, status, why);
    }
    return step_Fail(info_.code, why);
}

bool step_Guarded(StepRun& run, const std::function<bool()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        const std::string why = e.what();
        try {
            return run.fail(why);
        } catch (const std::exception& e2) {
            // Not even the audit row could be closed.
            return step_Fail(run.code(), why + " / " + e2.what());
        }
    }
}

bool step_RoundFinite(double value, int decimals, double& out) {
    if (!std::isfinite(value)) return false;
    out = sfg_RoundTo(value, decimals);
    return std::isfinite(out);
}

} // namespace qnl
