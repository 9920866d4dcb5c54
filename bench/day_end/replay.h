#pragma once
// The work floor of a day end: the statements its run sent to the engine (a
// QNL_SQL_TRACE file of the SQLite backend) replayed straight through the C
// API on a copy of its data folder as it was before the run: each statement
// prepared once per session and run with the recorded values, in the same
// transactions. The seconds of the replay (the trace is read before the clock
// starts), and in `cpuSeconds` the processor time of the same stretch.
#include <string>

double replayTrace(const std::string& tracePath, const std::string& dataFolder, long long& statements,
                   double& cpuSeconds);

// User and system time in seconds: of this process, or of its children that
// have been waited for.
double processorSeconds(bool children);
