#include "control/companyloop.h"

#include <exception>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/login.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "control/cloudlog.h"
#include "control/eodcontrol.h"
#include "control/mainwindow.h"
#include "control/startup.h"
#include "platform/net/peers.h"
#include "platform/os/formats.h"
#include "platform/os/stop.h"
#include "platform/raised_error.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "reporting/schedule/eod026.h"
#include "common/text.h"

namespace qnl {

namespace {

TfrmMAIN000& form() { return frmMAIN000; }

std::string servicesSelect() { return "SELECT * FROM vcServices WITH (NOLOCK)\r\n"; }

// What a date's run leaves for the cloud upload.
struct DateSnapshot {
    std::string runDate, monthEnd, eodStart, eodEnd, eomStart, eomEnd;
    int ap = 0;
};

DateSnapshot takeSnapshot() {
    return {gEODRunDate, gEODRunMonthEnd, gEODStart, gEODEnd, gEOMStart, gEOMEnd, gAP};
}

void restoreSnapshot(const DateSnapshot& s) {
    gEODRunDate = s.runDate;
    gEODRunMonthEnd = s.monthEnd;
    gEODStart = s.eodStart;
    gEODEnd = s.eodEnd;
    gEOMStart = s.eomStart;
    gEOMEnd = s.eomEnd;
    gAP = s.ap;
}

// The earliest last closed date taken: the same day ten years before today.
std::string runDateBound(const std::string& today) {
    int y = 0, m = 0, d = 0;
    if (!os::parseDate(today, y, m, d)) return "";
    if (m == 2 && d == 29) d = 28;
    return os::formatDate(y - 10, m, d);
}

std::string logRowWhere(const std::string& runDate) {
    return " WHERE [CO] = " + sqlQuoted(gCO) + " AND [Branch] = " + sqlQuoted(gBranch) +
           " AND [RunDate] = " + sqlQuoted(runDate);
}

// A run ended after a branch's last date closed and before its upload leaves
// no open date: the upload of that date is made up for here, or, when the
// upload was made and the run ended before its audit row, that row is completed.
void uploadMissedCloudLog() {
    const std::string date = gEODLastClosed;
    const CloudLogState state = seodl_CloudLogState(date);
    if (state == CloudLogState::Present) seodl_CompleteFoundUpload(date);
    if (state != CloudLogState::Missing) return;
    Dataset row;
    try {
        row = gData.Quenlar.query("SELECT [MonthEnd], [StartTime], [EndTime] FROM SYSEODLog WITH (NOLOCK)" +
                                  logRowWhere(date));
    } catch (const DbError&) {
        return;
    }
    if (row.isEmpty()) return;
    row.first();
    gEODRunDate = date;
    gEODRunMonthEnd = trimmed(row.fieldByName("MonthEnd").asString());
    // The date's own start and end stand for the times of its steps.
    gEODStart = row.fieldByName("StartTime").asString();
    gEODEnd = row.fieldByName("EndTime").asString();
    const bool monthEnd = gEODRunMonthEnd == "Y";
    gEOMStart = monthEnd ? gEODEnd : std::string();
    gEOMEnd = monthEnd ? gEODEnd : std::string();
    seodl_CloudLogs();
}

// The report mail that earlier runs could not deliver goes before the
// branch's new dates, and also when none is open.
void sendPendingReportMail() {
    if (trimmed(gParam_SYS[125]) != "Y") return;
    if (!seod_EOD026_SendPending()) gRunStepFailed = true;
}

// The common database answered the connect but not a read: the run ends as
// for one that cannot be opened, with its reason in the run log.
void endOnUnreadableCommon(const std::string& table) {
    syss_WriteMemo("-->> ERROR : The common database " + gSysReg.commonDBName + " cannot be read (" + table +
                       "): " + cData.QuenlarCommon.lastError() + ": the day end cannot run",
                   lmtError, ldNone);
    form().exitCode = kExitNoCommonDB;
    ui::exitApplication(kExitNoCommonDB);
}

// A stop noticed before a branch's dates start: the line says where, and a
// second line names the first open date that is left for the next run.
bool stoppedBeforeTheDates(const std::string& where) {
    if (!eod_Stopping(where)) return false;
    const std::string first = trimmed(grdEODDates.cell(0, 1));
    if (!first.empty()) logLine("-->> STOPPED : " + first + " and the later dates are left open for the next run");
    return true;
}

} // namespace

bool eod_Stopping(const std::string& where) {
    if (!os::stopRequested()) return false;
    if (!gRunStopped) {
        gRunStopped = true;
        syss_WriteMemo("-->> STOPPED : " + os::stopSignalName() + " stopped the run " + where, lmtError, ldNone);
    }
    return true;
}

void Start_End_of_Day() {
    auto& w = ui::window();
    gRunEndedByError = false;
    net::forgetPeerFailures();
    try {
        const std::string category = trimmed(form().sParamSvrCatCode);
        if (!category.empty()) {
            if (!slc_Validate_SvrCategory(form().sParamSvrCatCode)) {
                if (!cData.QuenlarCommon.lastError().empty()) return endOnUnreadableCommon("vcSvrCategory");
                logLine("Server Category Code is NOT FOUND on File: " + form().sParamSvrCatCode);
                w.setCloseButtonVisible(true);
            } else if (!Run_by_SvrCategory()) {
                w.setCloseButtonVisible(true);
            }
        } else if (!trimmed(form().sParamCO).empty() && !trimmed(form().sParamBranch).empty()) {
            if (Run_by_CompanyBranch()) w.closeMain();
            else w.setCloseButtonVisible(true);
        } else {
            logLine("NO Company/Branch Parameter Found : " + form().sParamCO + " - " + form().sParamBranch);
            logLine("Start it as qnlEOD @CAT (a server category) or qnlEOD CO BR (a company and a branch); "
                    "qnlEOD --help tells more");
            w.setCloseButtonVisible(true);
        }
        // A stop that came after the last safe point (the last company's upload,
        // a branch without open dates) still ends the run as stopped, whichever
        // company came last; only one after this line came "after the run".
        eod_Stopping(form().sRunCO.empty() ? std::string("at the end of the run, before any company was processed")
                                           : "at the end of the run, after Company/Branch " + form().sRunCO + " / " +
                                                 form().sRunBranch);
    } catch (const std::exception& e) {
        // The standard error box; the run ends here and the window stays open
        // without its Close button. The date being processed stays at "1".
        gRunEndedByError = true;
        const std::string text = e.what();
        syss_WriteMemo("-->> ERROR : " + text, lmtError, ldNone);
        w.messageBox(text, gEXETitle.empty() ? "Error" : gEXETitle, ui::MessageIcon::Error);
    }
}

bool Run_by_SvrCategory() {
    auto& w = ui::window();
    const std::string category = form().sParamSvrCatCode;
    const std::string sql = servicesSelect() + " WHERE [Suite] = " + sqlQuoted("QUENLAR") + "\r\n" +
                            "   AND [SvrCatCode] = " + sqlQuoted(category) + "\r\n" +
                            " ORDER BY [DefCO], [DefBranch]";
    try {
        cData.qryServices = cData.query(sql);
    } catch (const DbError& e) {
        w.messageBox(sqlErrorText("vsServices", e.what()), "", ui::MessageIcon::Error);
        cData.qryServices.clear();
        endOnUnreadableCommon("vcServices");
        return false;
    }
    // The loop walks its own copy: nothing the companies run may move it.
    Dataset services = cData.qryServices;
    cData.qryServices.clear();
    if (services.isEmpty()) {
        logLine("-->> ERROR : No Companies found for Server Category : " + category);
        return false;
    }
    w.setLabelVisible("lblProcessing", true);
    logLine("-- Start Day-End: Server Category: " + category);
    const int total = services.recordCount();
    int n = 0;
    for (services.first(); !services.eof(); services.next()) {
        form().sRunSvrCatCode = services.fieldByName("SvrCatCode").asString();
        form().sRunDBName = services.fieldByName("LocDBDBase").asString();
        form().sRunCO = services.fieldByName("DefCO").asString();
        form().sRunBranch = services.fieldByName("DefBranch").asString();
        if (eod_Stopping("before Company/Branch " + form().sRunCO + " / " + form().sRunBranch)) return false;
        if (!GetDBSettings()) {
            gRunIncomplete = true;
            return false;
        }
        ++n;
        w.setLabelText("lblProcessing", "Processing : " + std::to_string(n) + "/" + std::to_string(total));
        w.processEvents();
        // A company that fails is skipped, and so is one whose database fails
        // under it (locked by another program, damaged): the next one runs.
        try {
            if (!Process_Company()) gRunIncomplete = true;
        } catch (const std::exception& e) {
            gRunIncomplete = true;
            syss_WriteMemo("-->> ERROR : Company/Branch " + form().sRunCO + " / " + form().sRunBranch +
                               " FAILED on database " + form().sRunDBName + ": " + e.what(),
                           lmtError, ldNone);
            gData.Close_Query_QNL();
            gData.CloseDB_QNL();
        }
    }
    w.closeMain();
    return true;
}

bool Run_by_CompanyBranch() {
    auto& w = ui::window();
    const std::string sql = servicesSelect() + " WHERE [SvrName] = " + sqlQuoted(gUserCode) + "\r\n" +
                            "   AND [DefCO] = " + sqlQuoted(form().sParamCO) + "\r\n" +
                            "   AND [DefBranch] = " + sqlQuoted(form().sParamBranch);
    Dataset services;
    try {
        services = cData.query(sql);
    } catch (const DbError& e) {
        w.messageBox(sqlErrorText("vsServices", e.what()), "", ui::MessageIcon::Error);
        throw;
    }
    if (services.isEmpty()) {
        logLine("-->> ERROR : No Day-End Services Set up for...");
        logLine("-->> ERROR : User : ENDOFDAY - Company/Branch : " + form().sParamCO + " / " + form().sParamBranch);
        return false;
    }
    services.first();
    form().sRunSvrCatCode = services.fieldByName("SvrCatCode").asString();
    form().sRunDBName = services.fieldByName("LocDBDBase").asString();
    form().sRunCO = services.fieldByName("DefCO").asString();
    form().sRunBranch = services.fieldByName("DefBranch").asString();
    if (!GetDBSettings()) return false;
    return Process_Company();
}

bool GetDBSettings() {
    auto& w = ui::window();
    form().sRunDBRecID = 0;
    const std::string sql = "SELECT [RecID] FROM vcSettings WITH (NOLOCK) \r\n"
                            " WHERE [DBDBase] = " + sqlQuoted(form().sRunDBName) + "\r\n" +
                            "   AND [SvrCatCode] = " + sqlQuoted(form().sRunSvrCatCode) + "\r\n" +
                            "   AND [DefCO] = " + sqlQuoted(form().sRunCO) + "\r\n" +
                            "   AND [DefBranch] = " + sqlQuoted(form().sRunBranch);
    Dataset q;
    try {
        q = cData.query(sql);
    } catch (const DbError& e) {
        w.messageBox(sqlErrorText("vcSettings", e.what()), "", ui::MessageIcon::Error);
        throw;
    }
    if (q.isEmpty()) {
        w.messageBox("Database Settings NOT FOUND for : " + form().sRunDBName, "", ui::MessageIcon::Error);
        logLine("-->> ERROR : Database Settings NOT FOUND FOR : " + form().sRunDBName);
        return false;
    }
    q.first();
    form().sRunDBRecID = static_cast<int>(q.fieldByName("RecID").asInteger());
    return true;
}

bool Process_Company() {
    auto& w = ui::window();
    if (!seli_LogIn("SYSTEM", inst_DayEndPassword(), form().sRunDBRecID, form().sRunCO, form().sRunBranch,
                    form().sRunDBName)) {
        // The company is skipped; say which and why, whatever the log-in showed.
        logLine("-->> ERROR : Log-in FAILED for Company/Branch: " + form().sRunCO + " / " + form().sRunBranch +
                " on database " + form().sRunDBName + (gErrorMsg.empty() ? std::string() : " - " + gErrorMsg));
        return false;
    }
    logLine("-- Start Day-End: Company/Branch: " + form().sRunCO + " / " + form().sRunBranch);
    w.setLabelText("lblCompany", "Company [" + gCO + "] - " + gCOName);
    w.setLabelText("lblBranch", "Branch [" + gBranch + "] - " + gBRName);
    w.setLabelVisible("lblGlobal", gBRCategory == "H");
    w.processEvents();

    if (!Load_EOD_RunDates()) return false;

    // A stop before, between or inside the two re-sends leaves the branch's
    // open dates as they are (not yet listed at "0"); the next run takes them.
    const std::string of = " of " + gCO + " / " + gBranch;
    if (stoppedBeforeTheDates("after the log-in" + of)) return true;
    sendPendingReportMail();
    if (stoppedBeforeTheDates("after the re-send of earlier report mail (EOD026)" + of)) return true;
    // What earlier nights could not send to the loyalty platform goes first.
    seodc_Deliver_Earlier_Loyalty(gEODLastClosed);
    if (stoppedBeforeTheDates("after the delivery of earlier loyalty dates (EOD027)" + of)) return true;

    const bool nothingOpen = trimmed(grdEODDates.cell(0, 1)).empty();
    // A quiet branch says so, so that a night without work reads as one.
    if (nothingOpen)
        logLine("nothing open for " + gBranch + " (last closed " +
                (gEODLastClosed.empty() ? std::string("never") : gEODLastClosed) + ")");
    if (!nothingOpen) {
        w.pause(500);
        Process_DayEnds();
        gData.Close_Query_QNL();
        gData.CloseDB_QNL();
    } else if (gParam_SYS[118] == "Y" && !gEODLastClosed.empty()) {
        uploadMissedCloudLog();
    }
    return true;
}

bool Load_EOD_RunDates() {
    sfg_ClearGrid(grdEODDates, false, false);
    const std::string endDate = sfg_Date(-1);

    const std::string sql = "SELECT MAX([RunDate]) AS RunDate, COUNT(*) AS Closed \r\n"
                            " FROM SYSEODLog WITH (NOLOCK) \r\n"
                            " WHERE [CO] = " + sqlQuoted(gCO) + "\r\n" +
                            "   AND [Branch] = " + sqlQuoted(gBranch) + "\r\n" +
                            "   AND [EndDate] > " + sqlQuoted("");
    std::string last;
    long long closedRows = 0;
    try {
        gData.vLoadQuery1 = gData.Quenlar.query(sql);
        if (!gData.vLoadQuery1.isEmpty()) {
            gData.vLoadQuery1.first();
            last = gData.vLoadQuery1.fieldByName("RunDate").asString();
            closedRows = gData.vLoadQuery1.fieldByName("Closed").asInteger();
        }
        gData.vLoadQuery1.clear();
    } catch (const DbError& e) {
        gData.vLoadQuery1.clear();
        // The box is on standard error without a display; the run log says it too.
        syss_WriteMemo("-->> ERROR : SQL Error on Table: SYSEODLog of " + gCO + " / " + gBranch + ": " + e.what() +
                           ": the branch is skipped",
                       lmtError, ldNone);
        sqlErrorDlg("999999", "SYSEODLog", e.what(), "DataUQNL", "Load_EOD_RunDates");
        return false;
    }
    // A stored date that cannot be right skips the branch with the reason,
    // rather than queueing tens of thousands of days or never running again.
    const std::string today = sfg_Date(0);
    const std::string which = " of " + gCO + " / " + gBranch;
    auto skip = [&](const std::string& why) {
        syss_WriteMemo("-->> ERROR : The last closed Day-End date " + why + ": the branch is skipped", lmtError, ldNone);
        return false;
    };
    gEODLastClosed.clear();
    // Closed rows without a date were not written by a day end: taking the branch
    // for a new one would leave its open dates behind unseen.
    if (trimmed(last).empty() && closedRows > 0)
        return skip(which.substr(1) + " is missing (" + std::to_string(closedRows) + " closed SYSEODLog row" +
                    (closedRows == 1 ? "" : "s") + " without a RunDate)");
    gEODLastClosed = trimmed(last).empty() ? std::string() : last;
    if (trimmed(last).empty()) last = sfg_Date(-2);
    int y = 0, m = 0, d = 0;
    if (!os::parseDate(last, y, m, d)) return skip("'" + last + "'" + which + " is not a valid date");
    if (last > today) return skip(last + which + " lies after today (" + today + ")");
    const std::string bound = runDateBound(today);
    if (last < bound) return skip(last + which + " lies more than ten years back (before " + bound + ")");

    while (os::formatDate(y, m, d) < endDate) {
        os::addDays(y, m, d, 1);
        const std::string date = os::formatDate(y, m, d);
        int row = 1;
        if (!trimmed(grdEODDates.cell(0, 1)).empty()) {
            row = grdEODDates.rowCount();
            grdEODDates.setRowCount(row + 1);
        }
        grdEODDates.setCell(0, row, date);
        grdEODDates.setCell(1, row, "");
        grdEODDates.setCell(2, row, "");
        // An unreadable period table lists the date as no month end; the
        // control then fails the date with the reason.
        try {
            gEODAP = sld_GetPeriod(date);
            gEODAPFrom = gSParam1;
            gEODAPTo = gSParam2;
        } catch (const RaisedError&) {
            gEODAP = 0;
            gEODAPFrom.clear();
            gEODAPTo.clear();
        }
        gEODRunMonthEnd = (date == gEODAPTo) ? "Y" : "N";
        grdEODDates.setCell(1, row, gEODRunMonthEnd);
    }
    return true;
}

bool Write_EODLogs() {
    std::vector<EODLogDate> dates;
    for (int row = 1; row < grdEODDates.rowCount(); ++row) {
        const std::string date = grdEODDates.cell(0, row);
        if (!trimmed(date).empty()) dates.push_back({date, grdEODDates.cell(1, row)});
    }
    return syss_Open_SysEODLogs(dates);
}

void Process_DayEnds() {
    auto& w = ui::window();
    w.setLabelVisible("lblEODDay", true);
    if (!Write_EODLogs()) {
        logLine("-->> ERROR : The Day-End log rows were not written: " + gErrorMsg);
        logLine("-->> ERROR : No date is processed; the dates are listed again by the next run");
        gRunIncomplete = true;
        return;
    }

    bool anyDone = false;
    bool stopped = false;
    DateSnapshot lastDone;
    for (int row = 1; row < grdEODDates.rowCount(); ++row) {
        const std::string date = grdEODDates.cell(0, row);
        if (trimmed(date).empty()) continue;
        // Dates not started keep their "0" rows: the next run lists them again.
        if (eod_Stopping("before the date " + date + " of " + gCO + " / " + gBranch)) {
            logLine("-->> STOPPED : " + date + " and the later dates are left open for the next run");
            stopped = true;
            break;
        }
        gEODRunDate = date;
        gEODRunMonthEnd = grdEODDates.cell(1, row);
        w.setLabelText("lblEODDay", "Processing Date : " + date);
        w.setLabelVisible("lblMonthEnd", gEODRunMonthEnd == "Y");

        w.clearLog();
        logLine("Processing Day End for : " + date);
        if (gEODRunMonthEnd == "Y") logLine(">> Month-End will run after Day-End");
        logLine(" ");

        // A date that does not start, does not end its sequence or does not close
        // stays open (no EndDate) so that the next run lists it again. Later
        // dates wait too, or closing them would hide it.
        auto leaveOpen = [&](const std::string& what) {
            logLine("-->> ERROR : " + what + date + " - " + gErrorMsg);
            logLine("-->> ERROR : The date and the later dates are left open for the next run");
            if (!syss_Update_SysEODLog(date, gEODRunMonthEnd))
                logLine("-->> ERROR : The Day-End log of " + date + " was not stored: " + gErrorMsg);
            stopped = true;
            gRunIncomplete = true;
        };
        if (!syss_Start_SysEODLog(date, w.logText())) {
            leaveOpen("Day End NOT started (its log row was not updated) for : ");
            break;
        }

        const bool controlled = seodc_EOD_Control();

        if (!seodc_Started) {
            leaveOpen("Day End NOT started for : ");  // no step ran
            break;
        }
        if (gRunStopped) {
            // The steps done so far are kept; the date runs again from its start.
            logLine("-->> STOPPED : " + date + " and the later dates are left open for the next run");
            if (!syss_Update_SysEODLog(date, gEODRunMonthEnd))
                logLine("-->> ERROR : The Day-End log of " + date + " was not stored: " + gErrorMsg);
            stopped = true;
            break;
        }
        if (!controlled) {
            leaveOpen("Day End NOT closed (its closing audit row was not written) for : ");
            break;
        }
        if (!syss_Close_SysEODLog(date, w.logText())) {
            leaveOpen("Day End NOT closed (its log row was not updated) for : ");
            break;
        }
        anyDone = true;
        lastDone = takeSnapshot();
    }

    // A stopped run ends without the upload; the next run makes it for its last date.
    if (anyDone && gParam_SYS[118] == "Y" && !gRunStopped) {
        if (stopped) restoreSnapshot(lastDone);
        seodl_CloudLogs();
    }
    if (stopped) return;
    logLine(" ");
    logLine("*****   Day End Process COMPLETE   *****");
    logLine(" ");
}

void companyloop_Install() { gStartEndOfDay = &Start_End_of_Day; }

void resetCompanyLoopState() {
    gEODAP = 0;
    gEODLastClosed.clear();
    gEODAPFrom.clear();
    gEODAPTo.clear();
    gRunEndedByError = false;
    gRunIncomplete = false;
    gRunStepFailed = false;
    gRunStopped = false;
    seodc_Started = false;
}

} // namespace qnl
