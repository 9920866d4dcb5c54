#pragma once
// One day end at a time per suite. A run takes an advisory lock on a file in
// the program home's Session folder and one where the suite's data is: on the
// embedded databases a file beside the common database, on SQL Server an
// application lock held by the common database's connection. The operating
// system (or the server, when the connection drops) releases them when the
// process ends, however it ends.
#include <functional>
#include <string>

#include "platform/db/dataset.h"

namespace qnl {

// After a refused acquire: true when another run holds a lock, false when the
// lock could not be taken at all (the reason is in gErrorMsg either way).
inline bool gRunLockBusy = false;

// The lock file of the suite that gSysReg names, in the program home.
std::string eod_RunLockFile();
// The lock file beside the embedded common database; "" on SQL Server.
std::string eod_SuiteLockFile();
// Takes the file locks for the rest of the process, before anything is connected.
bool eod_AcquireRunLock();
// On SQL Server, takes the application lock on the open common connection
// (true at once on the embedded databases, whose lock is a file).
bool eod_AcquireServerLock();
// The statement that asks SQL Server for the suite's lock, answering one row
// with column Result (sp_getapplock's return value).
std::string eod_ServerLockStatement();
// The statement that asks SQL Server who holds the suite's lock (columns
// Process, Host, Since); it needs the right to view the server's state.
std::string eod_ServerLockHolderStatement();
// Sends the statement through query and reads its answer: true when granted.
// A refusal for a held lock names the holder where the server tells it.
bool eod_TakeServerLock(const std::function<Dataset(const std::string&)>& query);
// Gives the file locks back (tests; a run keeps them until it ends).
void eod_ReleaseRunLock();

} // namespace qnl
