#pragma once
// One day end at a time per suite: an advisory lock on a file in the program
// home's Session folder, named after the common database of the configuration.
// The operating system releases it when the process ends, however it ends.
#include <string>

namespace qnl {

// The lock file of the suite that gSysReg names.
std::string eod_RunLockFile();
// Takes the lock for the rest of the process. False when another process holds
// it, or when the lock file cannot be opened; the reason is in gErrorMsg.
bool eod_AcquireRunLock();
// Gives the lock back (tests; a run keeps it until it ends).
void eod_ReleaseRunLock();

} // namespace qnl
