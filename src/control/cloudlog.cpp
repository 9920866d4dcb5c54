/*
 * Sends the day-end log row of the current company and branch to the cloud database and records
 * the attempt in local audit rows. seodl_CloudLogs drives an upload: connect under EOD900,
 * optionally register the customer, then insert the log row under EOD998. Failures there set
 * gRunStepFailed instead of stopping the run. A second path serves recovery: seodl_CloudLogState
 * looks for a date's cloud row, and seodl_CompleteFoundUpload settles the local audit when it is
 * there. All of them work through the shared gData connections, the seod_ audit fields and
 * gErrorMsg.
 */
#include "control/cloudlog.h"

#include <cctype>
#include <exception>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "common/text.h"
#include "control/startup.h"
#include "platform/raised_error.h"
#include "platform/text.h"

namespace qnl {

namespace {

// Closes the cloud connection on every way out of the upload.
struct RemoteCloser {
    // Runs during stack unwinding too, where an exception leaving a destructor would end the
    // program, so whatever the close throws is swallowed.
    ~RemoteCloser() {
        try {
            gData.remLoadQuery1.clear();
            gData.CloseDB_Remote();
        } catch (...) {
        }
    }
};

} // namespace

bool seodl_RegisterCustomer() {
    std::string v;
    // White space is dropped inside the value as well as at its ends, so " y es " becomes "YES"
    // and counts as yes.
    for (char c : inst_Settings().CloudRegisterCustomer)
        if (!asciiSpace(c)) v += asciiUpper(c);
    return v == "Y" || v == "YES" || v == "1" || v == "TRUE";
}

bool seodl_CloudLogs() {
    logLine("Cloud Process: STARTED");
    // Declared before the connect so that a failed connect, an exception and the normal return all
    // pass through the close.
    RemoteCloser closer;
    // A failed upload is a failed step of the run; the next company still runs.
    if (!seodl_CloudConnect()) {
        gRunStepFailed = true;
        return true;
    }
    try {
        // The result of the customer lookup is not used: the log row is attempted even when the
        // customer row could be neither found nor added.
        if (seodl_RegisterCustomer()) seod1_Find_Customer();
        if (!seodl_Update_EODLogs()) gRunStepFailed = true;
    } catch (const std::exception& e) {
        // The cloud is reached over a network: losing it after the connect fails this
        // upload only, as a failed connect does.
        gErrorMsg = e.what();
        logLine("Cloud Process: FAILED: " + gErrorMsg);
        gRunStepFailed = true;
        return true;
    }
    gData.CloseDB_Remote();
    logLine("Cloud Process: COMPLETED");
    return true;
}

bool seodl_CloudConnect() {
    logLine("Cloud Process: Connecting to Cloud");
    // The EOD900 row is opened before any connection is tried; if it cannot be written, the cloud
    // is not contacted at all.
    if (!step_StartAudit({"EOD900", "Connecting to Cloud", StepAuditStyle::Bracketed, "", "seodl_CloudConnect"},
                         gBranch, "Connecting to Cloud - Start"))
        return false;
    seod_ReturnMsg = "Connected";

    bool result = false;
    if (slc_GetControlSettings("CLOUDSVR")) {
        // The settings come back in the shared gSParam globals, which other lookups also fill (the
        // period lookup uses gSParam1 and gSParam2), so they are copied before anything else runs.
        const std::string server = gSParam1, connector = gSParam2, user = gSParam3, pswd = gSParam4;
        bool connected = false;
        std::string reason;
        try {
            // Cleared first so that the reason read after a refused connect belongs to this
            // attempt and not to an earlier step. A thrown error supplies its own text instead.
            gErrorMsg.clear();
            connected = gData.ConnectDB_Remote(connector, server, "QuenlarControl", user, pswd, "N");
            reason = gErrorMsg;
        } catch (const std::exception& e) {
            // A failed cloud connection fails this upload only; the run goes on.
            connected = false;
            reason = e.what();
        }
        if (connected) {
            logLine("Connected to Cloud Server");
            seod_Notes = "Connected to : [" + connector + "] " + server;
            seod_Status = "9";
            result = true;
        } else {
            seod_Notes = "Error Connecting to Cloud Server: [" + connector + "] " + server + " (" + reason + ")";
            seod_ReturnMsg = "Cloud Updates FAILED";
            seod_Status = "5";
            logLine("Cloud Process: " + seod_Notes);
        }
    } else {
        logLine("NO Cloud Server Settings Found");
        seod_Notes = "NO Cloud Server Settings Found";
        seod_ReturnMsg = "NO Cloud Server Settings Found";
        seod_Status = "5";
    }
    logLine("Cloud Process: " + seod_ReturnMsg);

    seod_EndDate = sfg_Date(0);
    seod_EndTime = sfg_Time();
    // Success and failure both reach this update, which stores the notes and status chosen above.
    // If it fails, the function returns false even with the connection open; the caller then skips
    // the upload and its RemoteCloser disconnects.
    if (!seod_Update_EODAudit()) {
        gErrorMsg = "[EOD900] " + seod_ReturnMsg;
        return false;
    }
    logLine("Cloud Process: EOD900 Audit Writted");
    return result;
}

// Missing is returned only when the query ran and found no row. Absent settings, a refused connect
// or a read error all give Unknown, because the caller uploads again on Missing and a guess could
// insert the same date twice.
CloudLogState seodl_CloudLogState(const std::string& xRunDate) {
    if (!slc_GetControlSettings("CLOUDSVR")) return CloudLogState::Unknown;
    const std::string server = gSParam1, connector = gSParam2, user = gSParam3, pswd = gSParam4;
    RemoteCloser closer;
    try {
        if (!gData.ConnectDB_Remote(connector, server, "QuenlarControl", user, pswd, "N")) return CloudLogState::Unknown;
        const Dataset q = gData.RemoteDB.query(
            "SELECT [EODTranDate] FROM DayEndLog WITH (NOLOCK) WHERE [Account] = " +
            sqlQuoted(inst_Settings().CloudAccount) + " AND [CO] = " + sqlQuoted(gCO) + " AND [Branch] = " +
            sqlQuoted(gBranch) + " AND [EODTranDate] = " + sqlQuoted(xRunDate));
        return q.isEmpty() ? CloudLogState::Missing : CloudLogState::Present;
    } catch (const std::exception& e) {
        logLine("Cloud Process: the cloud day-end log could not be checked: " + std::string(e.what()));
        return CloudLogState::Unknown;
    }
}

bool seodl_CompleteFoundUpload(const std::string& xRunDate) {
    bool open = false;
    try {
        Dataset q = gData.Quenlar.query("SELECT [Status] FROM SysEODAudit WITH (NOLOCK) WHERE [CO] = " + sqlQuoted(gCO) +
                                        " AND [Branch] = " + sqlQuoted(gBranch) + " AND [RunDate] = " +
                                        sqlQuoted(xRunDate) + " AND [FormCode] = " + sqlQuoted("EOD998"));
        for (q.first(); !q.eof(); q.next()) {
            // One row at "9" settles the matter and nothing is written. Any other status only
            // marks that a row exists, so rows at "0" or "5" lead to an update, and no rows at all
            // lead to a new one.
            if (trimmed(q.fieldByName("Status").asString()) == "9") return true;
            open = true;
        }
    } catch (const std::exception& e) {
        logLine("Cloud Process: the EOD998 audit could not be read: " + std::string(e.what()));
        return false;
    }
    // The fields still hold whatever the last audit used, so they are cleared and then filled with
    // the key of the wanted row: company, branch, the earlier run date and form code. The run date
    // is xRunDate rather than gEODRunDate, which may name another date.
    seod_InitAuditFields();
    seod_CO = gCO;
    seod_Branch = gBranch;
    seod_RunDate = xRunDate;
    seod_FormCode = "EOD998";
    seod_FormDesc = "Updating Cloud EOD Logs";
    seod_Notes = "Updating Cloud EOD Logs - found written by an earlier run";
    // The real times of the earlier upload are not known here, so start and end both get the
    // present moment.
    seod_StartDate = seod_EndDate = sfg_Date(0);
    seod_StartTime = seod_EndTime = sfg_Time();
    seod_Status = "9";
    const bool ok = open ? seod_Update_EODAudit() : seod_Write_Audit();
    if (ok) logLine("Cloud Process: [EOD998] DayEnd Log of " + xRunDate + " found written by an earlier run; Audit Udated");
    else logLine("Cloud Process: [EOD998] " + seod_ReturnMsg);
    return ok;
}

bool seod1_Find_Customer() {
    logLine("Cloud Process: Finding Customer");
    const auto& inst = inst_Settings();
    const std::string sql = "SELECT * FROM CustomerMst WITH (NOLOCK) \r\n"
                            " WHERE Account = " + sqlQuoted(inst.CloudAccount) + "\r\n" +
                            " AND CO = " + sqlQuoted(gCO) + "\r\n" +
                            " AND Branch = " + sqlQuoted(gBranch);
    try {
        gData.remLoadQuery1 = gData.RemoteDB.query(sql);
    } catch (const std::exception&) {
        // An unreadable table is not taken for a missing customer: returning here keeps the insert
        // below from adding a second row for one that may exist.
        gData.remLoadQuery1.clear();
        return false;
    }
    if (!gData.remLoadQuery1.isEmpty()) {
        logLine("Cloud Process: Found");
        return true;
    }
    gData.remLoadQuery1.clear();
    sfg_AddSQL("INSERT INTO CustomerMst ( [Account], [Name], [CO], [Branch]    ) VALUES ( " +
                   sqlQuoted(inst.CloudAccount) + "," + sqlQuoted(inst.CloudCustomerName) + "," + sqlQuoted(gCO) +
                   "," + sqlQuoted(gBranch) + ")",
               "NEW");
    const bool ok = gData.rem_ExecSQL(1);
    logLine("Cloud Process: Added New Customer Record");
    return ok;
}

bool seodl_Update_EODLogs() {
    logLine("Cloud Process: [EOD901] Updating EOD Logs.. Started");
    if (!step_StartAudit({"EOD998", "Updating Cloud EOD Logs", StepAuditStyle::Bracketed, "", "seodl_Update_EODLogs"},
                         gBranch, "Updating Cloud EOD Logs")) {
        gErrorMsg = "[EOD901] " + seod_ReturnMsg;
        return false;
    }
    logLine("Cloud Process: [EOD901] Audit Written");

    const auto& inst = inst_Settings();
    // The values must stay in the order of the column list in the INSERT below. Run date, start
    // and end times are read from the globals, so the caller has to have them set for the date
    // being uploaded; the company loop restores them from its snapshot when a later date stopped
    // the run.
    const std::string values = sqlQuoted(inst.CloudAccount) + "," + sqlQuoted(sfg_Date(0)) + "," + sqlQuoted(gCO) +
                               "," + sqlQuoted(gBranch) + "," + sqlQuoted(gEODRunDate) + "," + sqlQuoted(gEODStart) +
                               "," + sqlQuoted(gEODEnd) + "," + sqlQuoted(gEOMStart) + "," + sqlQuoted(gEOMEnd) + "," +
                               sqlQuoted(gVersion) + "," + sqlQuoted(gDBVersion) + "," +
                               sqlQuoted(inst.CloudCustomerNumber);
    sfg_AddSQL("INSERT INTO DayEndLog ( [Account], [TranDate], [CO], [Branch], [EODTranDate], [EODStart], [EODEnd],  "
               "[EOMStart], [EOMEnd], [EODVersion], [DBVersion], [CustNo]  ) VALUES ( " +
                   values + ")",
               "NEW");
    const bool inserted = gData.rem_ExecSQL(1);
    // Kept aside because the audit update that follows may overwrite gErrorMsg; it is put back at
    // the end so the caller sees why the insert failed.
    const std::string reason = gErrorMsg;
    if (inserted) logLine("Cloud Process: DayEnd Log Written");
    else logLine("Cloud Process: DayEnd Log NOT Written: " + reason);

    seod_EndDate = sfg_Date(0);
    seod_EndTime = sfg_Time();
    // The status moves to "9" only after a successful insert. seodl_CompleteFoundUpload treats
    // every other value as a row still to be completed.
    if (inserted) seod_Status = "9";
    // When this update fails the result is false even though the cloud row may already be in
    // place. A later run can then find that row through seodl_CloudLogState and complete the audit
    // without inserting again.
    if (!seod_Update_EODAudit()) {
        gErrorMsg = "[EOD998] " + seod_ReturnMsg;
        return false;
    }
    logLine("Cloud Process: [EOD998] Audit Udated");
    if (!inserted) gErrorMsg = reason;
    return inserted;
}

} // namespace qnl
