#pragma once
// The run log: lines shown in the window's log and kept in the hidden buffers
// gEODLogs (the whole run) and gZQRLogs (the scheduled report being produced),
// and the writers of the log rows SYSEODLog, SysAutoRepLogs and SysAutoRepEMailLogs.
#include <string>
#include <vector>

namespace qnl {

enum TLogMessageType { lmtInformation, lmtWarning, lmtError };
enum TLogDirection { ldNone, ldIn, ldOut };

// The line as written: type mark, direction mark, "[mm/dd-hh:nn:ss]  ", message.
// The date and time are the machine's, now.
std::string syss_FormatMemoLine(const std::string& xMessage, TLogMessageType xType, TLogDirection xDirection);

// One line to gEODLogs and the window's log; pumps the window once.
void syss_WriteMemo(const std::string& xMessage, TLogMessageType LogMessageType = lmtInformation,
                    TLogDirection LogDirection = ldNone);
// An information line, the plain form of syss_WriteMemo.
inline void logLine(const std::string& xMessage) { syss_WriteMemo(xMessage); }
// One line to gZQRLogs and the window's log (not gEODLogs); pumps the window once.
void syss_ZQRWriteMemo(const std::string& xMessage, TLogMessageType LogMessageType = lmtInformation,
                       TLogDirection LogDirection = ldNone);
// Empties gZQRLogs.
void syss_Clear_ZQRLog();

// Stores the date's log (the window's log, emptied at the start of each date)
// in the SYSEODLog row of gCO, gBranch and the date
// (inserts the row with status "1" when it is missing). Batch executor's result.
[[nodiscard]] bool syss_Update_SysEODLog(const std::string& xEODRunDate, const std::string& xEODRunMonthEnd);
// The dates listed for the run, each with its month-end flag: a new SYSEODLog
// row with status "0", or an existing one emptied back to "0", in one batch.
struct EODLogDate {
    std::string runDate, monthEnd;
};
[[nodiscard]] bool syss_Open_SysEODLogs(const std::vector<EODLogDate>& xDates);
// The date's row started ("1", start stamp) or closed ("9", end stamp), with
// the date's log so far. Batch executor's result.
[[nodiscard]] bool syss_Start_SysEODLog(const std::string& xEODRunDate, const std::string& xLogData);
[[nodiscard]] bool syss_Close_SysEODLog(const std::string& xEODRunDate, const std::string& xLogData);
// Status, report log and end stamp of a scheduled report's SysAutoRepLogs row.
// Runs with whatever is pending in buffer 1. With xRecID the row of that
// RecID is updated; without it every row of the report and run date.
bool syss_Update_SysAutoRepLogs(const std::string& xRepName, const std::string& xStatus, const std::string& xRunDate,
                                const std::string& xRecID = "");
// The mail log row of one report, user and address for the server date
// xRunDate (blank: today's, read once). Batch executor's result.
bool syss_Write_SysAutoRepEMailLogs(const std::string& xRepName, const std::string& xUserCode,
                                    const std::string& xEmail, const std::string& xStatus,
                                    const std::string& xRunDate = "");

} // namespace qnl
