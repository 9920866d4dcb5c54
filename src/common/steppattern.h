#pragma once
// The pattern that every day-end and month-end step follows: its audit row
// (opened before the work, closed after it), the fan-out over the trading
// branches of a head office, and the forms in which a step reports failure.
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

// Clears the audit fields and writes the step's opening row (status "0") for
// the branch worked on. False when the row was not written: gErrorMsg (or the
// dialog) then carries the reason in the step's style.
bool step_StartAudit(const StepInfo& step, const std::string& branch, const std::string& notes);
// Sets the end date and time, the status and the notes and updates the rows
// of the current audit fields. False (reason as above) when the update failed.
bool step_EndAudit(const StepInfo& step, const std::string& status, const std::string& notes);

// gErrorMsg := "[CODE] " + reason; false.
bool step_Fail(const std::string& code, const std::string& reason);

// The numbered error dialog of a step's own query: "SQL Error on Table: " +
// table + " :-" + CR + the server's message.
void step_SQLErrorDlg(const std::string& program, const std::string& routine, const std::string& table,
                      const std::string& serverMessage, const std::string& errorNo = "999999");

struct TradingBranch {
    std::string branch;
    std::string name;
};

// The company's trading branches that are not head offices, in branch order.
// A read error shows error 999999 (routine "Process_EOD") and returns false
// with the reason in gErrorMsg, prefixed with the step code.
bool step_ReadTradingBranches(const std::string& code, std::vector<TradingBranch>& out);

// Runs work once per branch: at a head office (gBRCategory "H") for every
// trading branch, elsewhere for gBranch only. A failing branch ends the fan-out
// with false unless goOnAfterFailure; then the result is false when any failed.
bool step_ForEachBranch(const std::string& code,
                        const std::function<bool(const std::string& branch, const std::string& name)>& work,
                        bool goOnAfterFailure = false);

// One branch of a fan-out: done, failed (the fan-out goes on with the next
// branch), or failed so that the fan-out stops (an audit row not written).
enum class BranchResult { Ok, Failed, Stop };

// Like step_ForEachBranch, with the work told whether it runs for a head
// office; a failed branch does not stop the others unless it says Stop. The
// result is false with the first reason when any branch failed.
bool step_FanOut(const std::string& code,
                 const std::function<BranchResult(const std::string& branch, bool headOffice)>& work);

// The SELECT of the trading branches (kept in one place).
std::string step_TradingBranchSQL(const std::string& co);

// Runs a step's body so that nothing it throws ends the run: an exception
// fails the step with "[CODE] " + its text.
bool step_Guarded(const std::string& code, const std::function<bool()>& body);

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
