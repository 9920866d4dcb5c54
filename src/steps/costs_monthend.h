#pragma once
// What the global-cost, supplier-budget and month-end steps share: one audit
// row followed from its opening to its close, with the failures met on the way.
#include <functional>
#include <string>

#include "common/steppattern.h"
#include "steps/eodsteps.h"

namespace qnl {

class StepRun {
public:
    explicit StepRun(StepInfo info) : info_(std::move(info)) {}

    const StepInfo& info() const { return info_; }
    const std::string& code() const { return info_.code; }
    bool auditOpen() const { return open_; }

    // Writes the opening audit row (status "0"); false with the reason in the step's style.
    bool start(const std::string& branch, const std::string& notes);
    // Remembers a failure and lets the step go on; the first reason is the step's.
    void failed(const std::string& reason);
    bool anyFailed() const { return !firstFailure_.empty(); }
    const std::string& firstFailure() const { return firstFailure_; }
    // Closes the row: "9" with doneNotes when nothing failed; otherwise "5" with
    // the first reason in the notes and ReturnMsg, and false with
    // gErrorMsg "[CODE] " + reason.
    bool finish(const std::string& doneNotes, const std::string& doneStatus = "9");
    // Fails at once: the row, when open, gets the status ("5" unless told) and
    // the reason; false with gErrorMsg "[CODE] " + reason.
    bool fail(const std::string& reason, const std::string& status = "5");

private:
    StepInfo info_;
    bool open_ = false;
    std::string firstFailure_;
};

// sfg_RoundTo for finite values; false (and v untouched) for infinity or NaN.
bool step_RoundFinite(double value, int decimals, double& out);

} // namespace qnl
