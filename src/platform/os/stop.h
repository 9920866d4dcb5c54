#pragma once
// Stop signals. SIGTERM, SIGINT and SIGHUP only raise a flag: the run reads it
// at its safe points and ends there. SIGPIPE is ignored, so a reader of
// standard output that goes away costs the output, never the run.
#include <string>

namespace qnl::os {

void installStopSignals();
// The signal that asked the run to stop, 0 when none did.
int stopSignal();
inline bool stopRequested() { return stopSignal() != 0; }
// "SIGTERM", "SIGINT", "SIGHUP" (or "signal N"); "" when none arrived.
std::string stopSignalName();
// Says which signal stopped the work, for a step's failure reason.
std::string stopText();
// Tests: raises or clears the flag as a signal would.
void requestStop(int signo);
void clearStopRequest();

} // namespace qnl::os
