/*
 * Follows one audit row from start to finish or fail; the first failure reason kept on the way
 * decides how it closes.
 */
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
    // An empty reason is stored as "failed", because anyFailed takes an empty text to mean no
    // failure.
    if (firstFailure_.empty()) firstFailure_ = reason.empty() ? std::string("failed") : reason;
}

bool StepRun::finish(const std::string& doneNotes, const std::string& doneStatus) {
    if (anyFailed()) return fail(firstFailure_);
    open_ = false;
    return step_EndAudit(info_, doneStatus, doneNotes);
}

bool StepRun::fail(const std::string& reason, const std::string& status) {
    failed(reason);
    // An earlier reason wins: failed("A") followed by fail("B") reports "A".
    const std::string why = firstFailure_;
    if (!open_) return step_Fail(info_.code, why);
    open_ = false;
    return step_FailAudit(info_, why, why, status);
}

bool step_RoundFinite(double value, int decimals, double& out) {
    if (!std::isfinite(value)) return false;
    out = sfg_RoundTo(value, decimals);
    // Checked again because rounding a huge finite value can overflow.
    return std::isfinite(out);
}

} // namespace qnl
