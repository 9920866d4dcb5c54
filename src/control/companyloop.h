#pragma once
// The company loop: server-category or company mode, the services to process,
// their database settings, the log-in, the run dates of each company and their
// day-end log rows, and the control sequence of each date. The routines use
// the fields of the main window (frmMAIN000).
#include <string>

namespace qnl {

// The period of the last listed run date and its first and last dates.
inline int gEODAP = 0;
inline std::string gEODAPFrom, gEODAPTo;

// The last closed run date found by Load_EOD_RunDates ("" when the branch has none).
inline std::string gEODLastClosed;

// Set when an error ended the run (the window stays open without btnClose).
inline bool gRunEndedByError = false;

// The run that the start timer starts; catches what a routine raises, shows the
// standard error box and ends the run.
void Start_End_of_Day();
// True when the run may close the program.
bool Run_by_SvrCategory();
bool Run_by_CompanyBranch();
// True when the service's settings row was found (sRunDBRecID).
bool GetDBSettings();
// True when the company was processed.
bool Process_Company();
// The open business days of gCO, gBranch into grdEODDates; false when its query failed.
bool Load_EOD_RunDates();
// Lists every run date in SYSEODLog with status "0"; false when the batch failed.
[[nodiscard]] bool Write_EODLogs();
// Runs every listed date, then the cloud upload.
void Process_DayEnds();

// Assigns Start_End_of_Day to the start timer's hook.
void companyloop_Install();

// Clears the state above (tests).
void resetCompanyLoopState();

} // namespace qnl
