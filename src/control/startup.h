#pragma once
// Hooks and exit codes of the program's start-up.
#include <functional>
#include <string>

namespace qnl {

// The run that the start timer's first tick starts. The company loop assigns
// its Start_End_of_Day here; while it is empty the tick only shows btnClose.
inline std::function<void()> gStartEndOfDay;

// Exit codes of the program. With a display the window waits where a headless
// run exits with 2 or 3; 6, 7, 8 and 9 are given with and without a display.
enum ExitCode : int {
    kExitClosedItself = 0,     // the program closed itself (or an operator closed the window)
    kExitTerminated = 1,       // ended from the error dialog or by an unexpected failure
    kExitRunStopped = 2,       // headless: the run stopped and would wait at the Close button
    kExitRaisedError = 3,      // headless: an error ended the run; the window would stay open
    kExitNoConfiguration = 4,  // no configuration file (error 500001)
    kExitNoCommonDB = 5,       // the common database was not connected
    kExitIncomplete = 6,       // the run ended, but a company was skipped or a date was not run
    kExitLocked = 7,           // another day end of the same suite holds the run lock; nothing was run
    kExitStepFailed = 8,       // every listed date was done, but a step returned false
    kExitStopped = 9,          // SIGTERM, SIGINT or SIGHUP ended the run at a safe point
};

// Set when a listed company was skipped (no log-in, no run dates, an error on
// its database) or a listed date could not be run; the program still closes
// itself, but its exit code says so.
inline bool gRunIncomplete = false;

// Set when a stop signal ended the run at one of its safe points (the run log
// says where); the date it was at and the later ones stay open.
inline bool gRunStopped = false;

// True when a stop signal has arrived. The first call that sees it writes the
// run-log line that names the signal and `where` ("after EOD014 of 2026/12/01").
bool eod_Stopping(const std::string& where);

// Set when a step of the control sequence returned false (its "...ERROR" line):
// a scheduler must not read such a night as a success.
inline bool gRunStepFailed = false;

} // namespace qnl
