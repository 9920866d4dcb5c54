#pragma once
// Shared program state: the log-in state, the run state and the last error,
// read by every part of the program. Single-threaded by design, so plain globals.
// Units that own further state declare it in their own header.
#include <string>

namespace qnl {

// Log-in state.
inline std::string gCO;           // current company
inline std::string gBranch;       // current branch
inline std::string gBRCategory;   // branch category, "H" for a head office
inline std::string gStkBranch;    // branch whose stock data this branch shares
inline std::string gCrdBranch;    // ... creditor data
inline std::string gDebBranch;    // ... debtor data
inline int gAP = 0;               // current accounting period yyyymm
inline std::string gUserCode = "ENDOFDAY";
inline std::string gSuite;

// Run state.
inline std::string gEODRunDate;     // "yyyy/mm/dd"
inline std::string gEODRunMonthEnd; // "Y" when the run date ends its period
inline std::string gEODStart, gEODEnd, gEOMStart, gEOMEnd;

// Reason of the last failure.
inline std::string gErrorMsg;

// Server session number of the company connection (temporary-table names).
inline std::string gDBSPID;

// Clears the state above (tests).
inline void resetSharedGlobals() {
    gCO.clear(); gBranch.clear(); gBRCategory.clear(); gStkBranch.clear(); gCrdBranch.clear();
    gDebBranch.clear(); gAP = 0; gUserCode = "ENDOFDAY"; gSuite.clear();
    gEODRunDate.clear(); gEODRunMonthEnd.clear(); gEODStart.clear(); gEODEnd.clear();
    gEOMStart.clear(); gEOMEnd.clear(); gErrorMsg.clear(); gDBSPID.clear();
}

} // namespace qnl
