#pragma once
// The pattern that every day-end and month-end step follows: its audit row
// (opened before the work, closed after it), the fan-out over the trading
// branches of a head office, the catch around a step, and the forms in which
// a step reports failure.
#include <functional>
#include <string>
#include <vector>

namespace qnl {

// How a step turns a failed audit write into its result.
enum class StepAuditStyle {
    Bracketed,    // gErrorMsg := "[CODE] " + ReturnMsg
    StartUpdate,  // gErrorMsg := "EOD Audit Error [Start]: " / "EOD Audit Error [Update]: " + ReturnMsg
    Dialog,       // error dialog 999999 with a title line and ReturnMsg, then "[CODE] " + ReturnMsg
};

struct StepInfo {
    std::string code;         // "EOD010"
    std::string desc;         // FormDesc, "Update Daily Costs"
    StepAuditStyle style = StepAuditStyle::Bracketed;
    std::string dialogTitle;  // title line of the Dialog style ("EOM Audit Error")
    std::string routine;      // routine named in the dialogs
};

// Clears the audit fields and sets those that name the step's row of the run
// date for the branch: company, branch, run date, form code and description.
void step_SetAuditFields(const StepInfo& step, const std::string& branch, const std::string& runDate);
// Clears the audit fields and writes the step's opening row (status "0") for
// the branch worked on. False when the row was not written: gErrorMsg (or the
// dialog) then carries the reason in the step's style.
[[nodiscard]] bool step_StartAudit(const StepInfo& step, const std::string& branch, const std::string& notes);
// Sets the end date and time, the status and the notes and updates the rows
// of the current audit fields. False (reason as above) when the update failed.
[[nodiscard]] bool step_EndAudit(const StepInfo& step, const std::string& status, const std::string& notes);

// A later run settles the step's rows of an earlier run date of the current
// company and branch: end date and time now, the status and the notes.
// False with the reason in seod_ReturnMsg.
[[nodiscard]] bool step_SettleEarlierAudit(const StepInfo& step, const std::string& runDate, const std::string& status,
                                           const std::string& notes);

// gErrorMsg := "[CODE] " + reason; false.
[[nodiscard]] bool step_Fail(const std::string& code, const std::string& reason);

// A step that fails after its row was opened: the row gets the status and
// the notes, ReturnMsg the reason; false with gErrorMsg "[CODE] " + reason,
// and the audit's own fault added when the row could not be closed.
[[nodiscard]] bool step_FailAudit(const StepInfo& step, const std::string& reason, const std::string& notes,
                                  const std::string& status = "5");

// The numbered error dialog of a step's own query: sqlErrorDlg (errordlg.h)
// with the step's arguments in their order.
void step_SQLErrorDlg(const std::string& program, const std::string& routine, const std::string& table,
                      const std::string& serverMessage, const std::string& errorNo = "999999");

// One branch of a fan-out: done, failed (the fan-out goes on with the next
// branch), or failed so that the fan-out stops (an audit row not written).
enum class BranchResult { Ok, Failed, Stop };

// Runs work once per branch: at a head office (gBRCategory "H") for every
// trading branch that is not a head office, in branch order, told so,
// elsewhere for gBranch only. An unreadable branch list shows error 999999
// (routine "Process_EOD") and fails with "[CODE] " + the reason. A failed branch does
// not stop the others unless it says Stop; what a branch throws fails that
// branch (its open audit rows get "5"). The result is false with the first
// reason when any branch failed. With noBranches, a head office without
// trading branches fails with that text as gErrorMsg.
[[nodiscard]] bool step_FanOut(const std::string& code,
                               const std::function<BranchResult(const std::string& branch, bool headOffice)>& work,
                               const char* noBranches = nullptr);

// The SELECT of the trading branches (kept in one place).
std::string step_TradingBranchSQL(const std::string& co);

// Runs a step so that nothing it throws ends the run: an exception fails the
// step with "[CODE] " + its text, and every audit row that the step opened and
// left open is closed with "5" and that text.
[[nodiscard]] bool step_Run(const std::string& code, const std::function<bool()>& routine);

// The branches whose stock and creditor data a branch uses (SysBRShare, the
// branch itself where no row or a blank column says otherwise). Raises DbError
// on a read error.
struct ShareBranches {
    std::string stock, creditor, debtor;
};
ShareBranches step_ShareBranches(const std::string& co, const std::string& branch);

// Day of the month of a run date "yyyy/mm/dd" (its last two characters); 0
// when they are not a day number 1..31.
int step_DayOfMonth(const std::string& runDate);

} // namespace qnl
