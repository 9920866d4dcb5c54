/*
 * Formats the run's log lines and stores the run's progress in the log tables. A line goes into
 * gEODLogs or gZQRLogs and in both cases into the window's log, whose text syss_Update_SysEODLog
 * stores in the date's row. Each table writer builds SQL text from gCO, gBranch and its arguments,
 * hands it to sfg_AddSQL and returns what qnl_ExecSQL(1) reports. A date's row is opened with
 * status "0", started with "1" and closed with "9"; starting and closing only update, so the row
 * must exist by then.
 */
#include "common/runlog.h"

#include <cstdio>
#include <ctime>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"

namespace qnl {

// A warning coming in reads "? <- [03/05-14:20:31]  text"; an information line without direction
// starts with two blanks instead of marks.
std::string syss_FormatMemoLine(const std::string& xMessage, TLogMessageType xType, TLogDirection xDirection) {
    std::string line;
    switch (xType) {
    case lmtWarning: line = "? "; break;
    case lmtError: line = "! "; break;
    default: line = " "; break;
    }
    switch (xDirection) {
    case ldIn: line += "<- "; break;
    case ldOut: line += "-> "; break;
    default: line += " "; break;
    }
    // One reading of the clock for both the date and the time.
    const std::tm t = os::localNow();
    char stamp[32];
    // tm_mon counts from 0, hence the + 1. With two digits per field the stamp takes 18
    // characters, well within the buffer.
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d-%02d:%02d:%02d]  ", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                  t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    line += stamp;
    line += xMessage;
    return line;
}

void syss_WriteMemo(const std::string& xMessage, TLogMessageType LogMessageType, TLogDirection LogDirection) {
    const std::string line = syss_FormatMemoLine(xMessage, LogMessageType, LogDirection);
    gEODLogs.add(line);
    ui::window().appendLog(line);
    ui::window().processEvents();
}

void syss_ZQRWriteMemo(const std::string& xMessage, TLogMessageType LogMessageType, TLogDirection LogDirection) {
    const std::string line = syss_FormatMemoLine(xMessage, LogMessageType, LogDirection);
    // Kept apart from gEODLogs, yet the window's log gets the line too, so syss_Update_SysEODLog
    // stores report lines with the date.
    gZQRLogs.add(line);
    ui::window().appendLog(line);
    ui::window().processEvents();
}

void syss_Clear_ZQRLog() { gZQRLogs.clear(); }

namespace {

std::string eodLogWhere(const std::string& runDate) {
    // Identifies the row by company, branch and run date. The leading blank lets the callers
    // append it directly to their statement.
    return " WHERE [CO] = " + sqlQuoted(gCO) + " AND [Branch] = " + sqlQuoted(gBranch) +
           " AND [RunDate] = " + sqlQuoted(runDate);
}

bool stampSysEODLog(const std::string& runDate, const char* dateCol, const char* timeCol, const char* status,
                    const std::string& logData) {
    // The column names go into the statement unquoted, so they must be fixed names like those the
    // two callers pass. Without a matching row the UPDATE changes nothing and inserts nothing.
    sfg_AddSQL(std::string("UPDATE SysEODLog SET [") + dateCol + "] = " + sqlQuoted(sfg_Date(0)) + ", [" + timeCol +
                   "] = " + sqlQuoted(sfg_Time()) + ", [Status] = " + sqlQuoted(status) +
                   ", [LogData] = " + sqlQuoted(logData) + eodLogWhere(runDate),
               "NEW");
    return gData.qnl_ExecSQL(1);
}

} // namespace

bool syss_Update_SysEODLog(const std::string& xEODRunDate, const std::string& xEODRunMonthEnd) {
    const std::string where = eodLogWhere(xEODRunDate);
    // The date's own log, as its last update stores it: the row's end state is
    // the same, and a refresh costs the date's lines, not the whole run's so far.
    const std::string logs = ui::window().logText();
    std::string sql = "IF EXISTS ( ";
    sql += "SELECT [RecID] FROM SYSEODLog WITH (NOLOCK) ";
    sql += where + " ) ";
    // A present row only gets the new log; its status and stamps stay as they were.
    sql += "UPDATE SYSEODLog SET ";
    sql += "[LogData] = " + sqlQuoted(logs);
    sql += where;
    sql += " ELSE ";
    sql += "INSERT INTO SYSEODLog ( ";
    sql += "[CO], [Branch], [RunDate], [MonthEnd], [StartDate], [StartTime], [EndDate],  ";
    sql += "[EndTime], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Status], [LogData]   ";
    sql += " ) VALUES ( ";
    // Fourteen values in the order of the column list: a row made here counts as started now, with
    // blank end stamps and status "1".
    sql += sqlQuoted(gCO) + "," + sqlQuoted(gBranch) + "," + sqlQuoted(xEODRunDate) + "," +
           sqlQuoted(xEODRunMonthEnd) + "," + sqlQuoted(sfg_Date(0)) + "," + sqlQuoted(sfg_Time()) + "," +
           sqlQuoted("") + "," + sqlQuoted("") + "," + sqlQuoted(sfg_Date(0)) + "," + sqlQuoted(sfg_Time()) + "," +
           sqlQuoted(gUserCode) + "," + sqlQuoted(gPCName) + "," + sqlQuoted("1") + "," + sqlQuoted(logs);
    sql += ")";
    sfg_AddSQL(sql, "NEW");
    return gData.qnl_ExecSQL(1);
}

bool syss_Open_SysEODLogs(const std::vector<EODLogDate>& xDates) {
    // The buffer is emptied once, then each pass adds one statement, so the dates go out together
    // in a single execution.
    sfg_ClearSQL();
    const std::string blank = sqlQuoted("");
    for (const auto& d : xDates) {
        const std::string where = eodLogWhere(d.runDate);
        std::string s;
        s += "IF EXISTS ( SELECT [RecID] FROM SYSEODLog WITH (NOLOCK)" + where + " ) ";
        // Opening a date again wipes the start and end stamps and the log of its earlier run.
        s += "UPDATE SYSEODLog SET [StartDate] = " + blank + ", [StartTime] = " + blank + ", [EndDate] = " + blank +
             ", [EndTime] = " + blank + ", " + sfg_UpdateDTO() + ", [Status] = " + sqlQuoted("0") +
             ", [LogData] = " + blank + where;
        s += " ELSE ";
        s += "INSERT INTO SYSEODLog ( [CO], [Branch], [RunDate], [MonthEnd], [StartDate], [StartTime], [EndDate], "
             "[EndTime], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Status], [LogData] ) VALUES ( ";
        // sfg_Date asks the server in each pass and can raise; that leaves before the execution,
        // so no listed date is changed.
        s += sqlQuoted(gCO) + "," + sqlQuoted(gBranch) + "," + sqlQuoted(d.runDate) + "," + sqlQuoted(d.monthEnd) +
             "," + blank + "," + blank + "," + blank + "," + blank + "," + sqlQuoted(sfg_Date(0)) + "," +
             sqlQuoted(sfg_Time()) + "," + sqlQuoted(gUserCode) + "," + sqlQuoted(gPCName) + "," + sqlQuoted("0") +
             "," + blank + ")";
        sfg_AddSQL(s);
    }
    return gData.qnl_ExecSQL(1);
}

bool syss_Start_SysEODLog(const std::string& xEODRunDate, const std::string& xLogData) {
    // Sets the start stamp and leaves the end stamp alone; the stored log is replaced by xLogData,
    // not extended.
    return stampSysEODLog(xEODRunDate, "StartDate", "StartTime", "1", xLogData);
}

bool syss_Close_SysEODLog(const std::string& xEODRunDate, const std::string& xLogData) {
    return stampSysEODLog(xEODRunDate, "EndDate", "EndTime", "9", xLogData);
}

bool syss_Update_SysAutoRepLogs(const std::string& xRepName, const std::string& xStatus, const std::string& xRunDate,
                                const std::string& xRecID) {
    // With the RecID of the row a run inserted, only that run's row changes.
    const std::string where = !xRecID.empty()
                                  ? " WHERE RecID = " + sqlQuoted(xRecID)
                                  : " WHERE CO = " + sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(gBranch) +
                                        " AND RepName = " + sqlQuoted(xRepName) + " AND RunDate = " + sqlQuoted(xRunDate);
    std::string sql = "IF EXISTS ( ";
    sql += "SELECT RecID FROM SysAutoRepLogs WITH (NOLOCK)";
    sql += where + " ) ";
    sql += "UPDATE SysAutoRepLogs SET ";
    sql += "[Status] = " + sqlQuoted(xStatus) + ",";
    // Takes the buffer as it stands, so syss_Clear_ZQRLog must have emptied it before the report's
    // first line, or the lines of the report before are stored too.
    sql += "[LogData] = " + sqlQuoted(gZQRLogs.text()) + ",";
    sql += "[EndDate] = " + sqlQuoted(sfg_Date(0)) + ",";
    sql += "[EndTime] = " + sqlQuoted(sfg_Time()) + ",";
    sql += "[DTODate] = " + sqlQuoted(sfg_Date(0)) + ",";
    sql += "[DTOTime] = " + sqlQuoted(sfg_Time()) + ",";
    sql += "[DTOUser] = " + sqlQuoted(gUserCode) + ",";
    sql += "[DTOMacID] = " + sqlQuoted(gPCName);
    sql += where;
    sql += " ELSE ";
    sql += "INSERT INTO SysAutoRepLogs ( ";
    sql += "[CO], [Branch], [RunDate], [StartDate], [StartTime], [EndDate], [EndTime], [DTODate], ";
    sql += "[DTOTime], [DTOUser], [DTOMacID], [Status], [LogData], [RepName]   ";
    sql += " ) VALUES ( ";
    sql += sqlQuoted(gCO) + "," + sqlQuoted(gBranch) + "," + sqlQuoted(xRunDate);
    // Ten blanks fill StartDate to LogData: with the three values before and RepName after them,
    // that makes the fourteen columns listed.
    for (int i = 0; i < 10; ++i) sql += "," + sqlQuoted("");
    sql += "," + sqlQuoted(xRepName);
    sql += ")";
    // Appended to what is pending: the caller's statements run with it.
    sfg_AddSQL(sql, "");
    return gData.qnl_ExecSQL(1);
}

bool syss_Write_SysAutoRepEMailLogs(const std::string& xRepName, const std::string& xUserCode,
                                    const std::string& xEmail, const std::string& xStatus,
                                    const std::string& xRunDate) {
    // One value serves the test, the update and the inserted RunDate, so a change of day between
    // them cannot split the row's key.
    const std::string today = trimmed(xRunDate).empty() ? sfg_Date(0) : xRunDate;
    const std::string where = " WHERE CO = " + sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(gBranch) +
                              " AND RepName = " + sqlQuoted(xRepName) + " AND UserCode = " + sqlQuoted(xUserCode) +
                              " AND Email = " + sqlQuoted(xEmail) + " AND RunDate = " + sqlQuoted(today);
    std::string sql = "IF EXISTS ( ";
    sql += "SELECT RECID FROM SysAutoRepEMailLogs WITH (NOLOCK)";
    sql += where + " ) ";
    sql += "UPDATE SysAutoRepEMailLogs SET ";
    // Another attempt for the same report, user, address and date overwrites the status, so the
    // row shows the last one.
    sql += "[Status] = " + sqlQuoted(xStatus);
    sql += where;
    sql += " ELSE ";
    sql += "INSERT INTO SysAutoRepEMailLogs ( ";
    sql += "[CO], [Branch], [RepName], [UserCode], [Email], [DTODate], [DTOTime], [DTOUser],  ";
    sql += "[DTOMacID], [Status], [RunDate]   ";
    sql += " ) VALUES ( ";
    sql += sqlQuoted(gCO) + "," + sqlQuoted(gBranch) + "," + sqlQuoted(xRepName) + "," + sqlQuoted(xUserCode) + "," +
           sqlQuoted(xEmail) + "," + sqlQuoted(sfg_Date(0)) + "," + sqlQuoted(sfg_Time()) + "," +
           sqlQuoted(gUserCode) + "," + sqlQuoted(gPCName) + "," + sqlQuoted(xStatus) + "," + sqlQuoted(today);
    sql += ") ";
    sfg_AddSQL(sql, "NEW");
    return gData.qnl_ExecSQL(1);
}

} // namespace qnl
