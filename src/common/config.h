#pragma once
// Start-up state: configuration file, machine identity, program version,
// working folders and the hidden buffers and work tables of the run.
#include <string>
#include <utility>
#include <vector>

#include "common/memo.h"
#include "common/worktable.h"

namespace qnl {

// Program identity and folders. gEXEPath ends with "/".
inline std::string gEXEPath;
inline std::string gEXEName;
inline std::string gEXETitle;
inline std::string gModCode;
inline std::string gPCName;
inline std::string gMACAddress;
inline std::string gVersion = "0.0.0";
inline std::string gPDFPath;
inline std::string gReportPath;
inline std::string gImagePath;
inline std::string gDBVersion = "0.0.0";

// Error texts beside gErrorMsg (globals.h).
inline std::string gErrorComment;   // suggestion text of a stored error message
inline std::string gErrorLogMsg;    // extra text shown once by the error dialog

// Hidden buffers.
inline Memo gEODLogs;   // run log of the whole run, never cleared
inline Memo gZQRLogs;   // log of the current scheduled report
inline Memo gSQL;       // SQL batch buffer 1
inline Memo gSQL2;      // SQL batch buffer 2 (nothing appends to it)
inline Memo gMemo;      // scratch text

// Hidden work tables.
inline WorkTable grdEODDates;
inline WorkTable grdPostGL;

// Values of the configuration file, as stored.
struct SysRegValues {
    std::string systemFormat = "A";
    // [Common]
    std::string commonConnector, commonHost, commonUser, commonPswd, commonDBName, commonOnAzure = "N", commonSvrCat;
    // [Local]
    std::string localConnector, localHost, localUser, localPswd, localDBName, localStandAloneTill = "Y", localOnAzure = "N";
    // [Till]
    std::string tillCompany, tillBranch;
    // Set by the reading when the file has no [Common] section, or no Host in it;
    // the same for [Local].
    bool commonSectionMissing = false, commonHostMissing = false;
    bool localSectionMissing = false, localHostMissing = false;
    // Every key read, in reading order: section, key, value (the keys with no effect too).
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> all;
    // The value read for a section and key ("" when not read).
    std::string value(const std::string& section, const std::string& key) const;
};
inline SysRegValues gSysReg;
// The configuration file found by sfg_ReadSysReg and its folder ("" before).
inline std::string gConfigFile;
inline std::string gConfigFolder;
// Why the configuration file that sfg_ReadSysReg found cannot be read
// ("... cannot be read: Permission denied"); "" when it was read or is missing.
inline std::string gConfigProblem;
// Why the account cannot read a file that is there (the system's reason, or
// "it is not a file"); "" when it can.
std::string sfg_UnreadableReason(const std::string& file);

// Fills the start-up globals, creates the working folders and empties the buffers.
void sfg_InitGlobalVars();
// Says once in the run log each of the program home and its working folders
// that nothing may be written into (see os::folderProblem); false when any.
bool sfg_ReportUnsafeFolders();
// Creates the hidden work tables.
void sfqnl_InitSystem();
// Finds and reads the configuration file; false when it is missing (nothing is read).
bool sfg_ReadSysReg();
// Connection string of a database (provider and Azure flag are not used).
std::string sfg_BuildUNIConnectionStr(const std::string& xServer, const std::string& xDBase, const std::string& xUser,
                                      const std::string& xPswd, const std::string& xProvider,
                                      const std::string& xIsAzure);
// Reads the company database's version into gDBVersion; true.
bool slic_CheckDBVersions();

// Resets the state of this header (tests).
void resetConfigGlobals();

} // namespace qnl
