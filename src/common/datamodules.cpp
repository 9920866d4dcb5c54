/*
 * Opens and closes the common, company, remote and till databases and runs SQL on them. Statements
 * are gathered with sfg_AddSQL in a shared buffer; a batch method takes the text, empties the
 * buffer and executes it, and on failure saves the batch to a file and returns false. The common
 * and till objects keep their connection string so that a lost connection can be reopened once,
 * which the company and remote ones do not do. Failures to connect are thrown as RaisedError with
 * the password masked. Since the buffers are global, a batch must be run before the next one is
 * started.
 */
#include "common/datamodules.h"

#include <cctype>
#include <cstdio>

#include "common/config.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/text.h"
#include "platform/os/folders.h"
#include "platform/ui/window.h"
#include "platform/text.h"

namespace qnl {

namespace {

// "%s" placeholders filled in order.
std::string formatText(const std::string& fmt, std::initializer_list<std::string> args) {
    // Arguments are copied in without being scanned again, so a "%s" inside a driver's message
    // stays as text. A placeholder without an argument gives nothing, spare arguments are dropped,
    // and other percent signs are copied.
    std::string out;
    auto it = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's') {
            if (it != args.end()) out += *it++;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

// Used on clean-up paths, where an error from closing must not hide the one being handled.
void closeQuietly(Connection& c) {
    try {
        if (c.isOpen()) c.close();
    } catch (...) {
    }
}

// Any number other than 1 selects the second buffer.
Memo& buffer(int xMemoNo) { return xMemoNo == 1 ? gSQL : gSQL2; }

// After a lost connection there may be no transaction left, hence the question first. An error of
// the rollback is dropped so that the batch's own error is the one reported.
void rollbackQuietly(Connection& c) {
    try {
        if (c.inTransaction()) c.rollback();
    } catch (...) {
    }
}

// One reconnection after a lost connection (the common and till connections
// have local failover). False when the connection was not lost or cannot be reopened.
bool reconnect(Connection& c, const std::string& connStr) {
    // An ordinary SQL error leaves the connection alive and ends here with false, so a faulty
    // statement is not run twice. An empty string means that no connection was attempted before.
    if (connStr.empty() || !c.connectionLost()) return false;
    try {
        closeQuietly(c);
        c.open(connStr);
        return c.isOpen();
    } catch (...) {
        return false;
    }
}

// Saves a failed batch. A file that cannot be written is said once per run, so
// that a missing or read-only home is not found out only when a batch is looked for.
void saveFailureFile(const std::string& file, const std::string& batch) {
    // The write is tried on each failure; the flag silences just the message. A later batch can
    // therefore still be saved once the folder is writable again.
    if (os::writeTextFile(file, batch) || gFailureFileReported) return;
    gFailureFileReported = true;
    syss_WriteMemo("-->> ERROR : The SQL failure file " + file +
                       " could not be written (is the program home there and writable?)",
                   lmtError, ldNone);
}

// A batch failure on the company or cloud database: failure file, reason, modal box.
void reportBatchFailure(const std::string& file, const std::string& batch, const std::string& reason) {
    // The file is written before the modal box opens, so the batch is already on disk while the
    // box waits for an answer.
    saveFailureFile(file, batch);
    gErrorMsg = reason;
    ui::window().messageBox("SQL Error\r" + reason, "Error", ui::MessageIcon::Error);
}

} // namespace

// ---- common ----

bool TcData::ConnectDB_Common() {
    const std::string pswd = gSysReg.commonPswd;
    // Said plainly, rather than as the driver's note about a missing server name.
    const std::string file = gConfigFile.empty() ? std::string("MSHelp16.cnf") : gConfigFile;
    // The two flags are set by sfg_ReadSysReg. A Host that is present but blank is caught by the
    // trimmed test below, so the driver is not called without a server name.
    if (gSysReg.commonSectionMissing)
        throw RaisedError("DataUCMN.CommonConnect - The configuration file " + file +
                          " has no [Common] section: the common database is not known");
    if (gSysReg.commonHostMissing || trimmed(gSysReg.commonHost).empty())
        throw RaisedError("DataUCMN.CommonConnect - The configuration file " + file +
                          " has no Host in its [Common] section: the common database is not known");
    try {
        if (QuenlarCommon.isOpen()) QuenlarCommon.close();
        // Kept in the object because reconnectCommon opens the same database with it later.
        connStr_ = sfg_BuildUNIConnectionStr(gSysReg.commonHost, gSysReg.commonDBName, gSysReg.commonUser, pswd,
                                             gSysReg.commonConnector, gSysReg.commonOnAzure);
        QuenlarCommon.open(connStr_);
        return QuenlarCommon.isOpen();
    } catch (const std::exception& e) {
        // The driver's text may quote the connection string, so the password is masked before the
        // message leaves here.
        throw RaisedError(formatText("%s.CommonConnect - Failed to connect to database [%s]. Reason: %s",
                                     {"DataUCMN", gSysReg.commonDBName, maskSecret(e.what(), pswd)}));
    }
}

bool TcData::reconnectCommon() {
    // Three outcomes: false when the connection was not lost or did not reopen, true when work may
    // go on, and RaisedError when the onReconnected hook refuses. The hook has to leave its reason
    // in gErrorMsg.
    if (!reconnect(QuenlarCommon, connStr_)) return false;
    if (onReconnected && !onReconnected()) throw RaisedError("DataUCMN.CommonConnect - " + gErrorMsg);
    return true;
}

void TcData::Close_Query_Common() {
    for (Dataset* d : {&vcUpdSQL, &vcLoadQuery1, &vcQuery1, &vcQuery2, &vcQuery3, &qryServices, &vcImages,
                       &vcUpdTemplate})
        d->clear();
}

void TcData::CloseDB_Common() { closeQuietly(QuenlarCommon); }

Dataset TcData::query(const std::string& sql) {
    try {
        return QuenlarCommon.query(sql);
    } catch (const DbError&) {
        // Lost while opening: reconnect, and the interrupted query still fails.
        reconnectCommon();
        throw;
    }
}

bool TcData::cmn_ExecSQL() {
    // Taken and emptied before anything can fail, so the next batch starts clean whatever happens
    // to this one.
    const std::string batch = gSQL.text();
    gSQL.clear();
    try {
        QuenlarCommon.startTransaction();
        // The retry covers the execution alone. A connection lost at the commit is not retried,
        // because the server may already have stored the batch and a second run would write it
        // twice.
        try {
            QuenlarCommon.execute(batch);
        } catch (const DbError&) {
            // Lost while executing: reconnect and execute once more.
            if (!reconnectCommon()) throw;
            // The first transaction went with the lost connection, so the whole batch runs again
            // in a new one. A second failure goes to the handlers below.
            QuenlarCommon.startTransaction();
            QuenlarCommon.execute(batch);
        }
        QuenlarCommon.commit();
        return true;
    } catch (const DbError&) {
        rollbackQuietly(QuenlarCommon);
        // Unlike the company batches, no box is shown and gErrorMsg is not set here; the caller
        // gets false and the file.
        saveFailureFile(gEXEPath + "CMNSQLError.TXT", batch);
        return false;
    } catch (const RaisedError&) {
        // The run may not go on (its lock went with the connection).
        rollbackQuietly(QuenlarCommon);
        // Thrown on instead of returning false, so that a caller cannot take it for an ordinary
        // failed batch and carry on.
        throw;
    } catch (const std::exception&) {
        rollbackQuietly(QuenlarCommon);
        saveFailureFile(gEXEPath + "CMNSQLError.TXT", batch);
        return false;
    }
}

// ---- company and cloud ----

static bool connectCompanyLike(Connection& c, const std::string& cs, const std::string& xDBase,
                               const std::string& xPswd) {
    // Shared by the company and remote databases, so the text of the error is the same for both
    // and the database name in it tells them apart.
    try {
        if (c.isOpen()) c.close();
        c.open(cs);
        return c.isOpen();
    } catch (const std::exception& e) {
        throw RaisedError(formatText("%s.QuenlarConnect - Failed to connect to database [%s]. Reason: %s",
                                     {"DataUQNL", xDBase, maskSecret(e.what(), xPswd)}));
    }
}

// The embedded engine chooses a join's order from the statistics of its indexes;
// without them it may walk a whole table once per item (a server keeps its own).
// Sampled, so the cost does not grow with the data, and given up at once when
// another program holds the database: the run then only plans less well.
static void refreshPlannerStatistics(Connection& c) {
    if (c.backendKind() != "sqlite") return;
    std::string wait;
    try {
        Dataset q = c.queryNative("PRAGMA busy_timeout");
        if (q.isEmpty()) return;
        q.first();
        // Remembered before it is changed. If this read fails, wait stays empty and the timeout is
        // neither changed nor put back.
        wait = std::to_string(q.fieldByName("timeout").asInteger());
        // With no waiting time, a database locked by another program makes ANALYZE fail at once,
        // and the handler lets the connection go on without new statistics.
        c.executeNative("PRAGMA busy_timeout = 0");
        c.executeNative("PRAGMA analysis_limit = 400; ANALYZE");
    } catch (const std::exception&) {
    }
    // In a try of its own so that the old waiting time is put back after a failed ANALYZE too.
    // Otherwise later statements would fail at the first lock they meet.
    try {
        if (!wait.empty()) c.executeNative("PRAGMA busy_timeout = " + wait);
    } catch (const std::exception&) {
    }
}

bool TgData::ConnectDB_QNL(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                           const std::string& xUser, const std::string& xPswd, const std::string& xAzure) {
    const std::string cs = sfg_BuildUNIConnectionStr(xHost, xDBase, xUser, xPswd, xDBConnector, xAzure);
    if (!connectCompanyLike(Quenlar, cs, xDBase, xPswd)) return false;
    refreshPlannerStatistics(Quenlar);
    // Needs the open connection. The remote database gets neither the statistics nor a session
    // number.
    gDBSPID = QNL_GetSPID();
    return true;
}

bool TgData::ConnectDB_Remote(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                              const std::string& xUser, const std::string& xPswd, const std::string& xAzure) {
    const std::string cs = sfg_BuildUNIConnectionStr(xHost, xDBase, xUser, xPswd, xDBConnector, xAzure);
    return connectCompanyLike(RemoteDB, cs, xDBase, xPswd);
}

void TgData::Close_Query_QNL() {
    for (Dataset* d : {&vLoadQuery1, &vLoadQuery2, &vQuery1, &vQuery2, &vQuery3, &vQuery4, &vQuery5, &vQuery6,
                       &vQuery7, &vQuery8, &vQuery9, &vQuery10, &vQuery11, &vQuery12, &vQuery13, &vQuery14,
                       &vQuery15, &vMstQuery1, &vMstQuery2, &vQryTrig, &vDebMstQuery, &vDebBalQuery, &qryCO,
                       &qryBranch, &qryPostGL, &qryBulk, &qryPreAudit, &qryPostAudit, &qryImages, &qryInfinity,
                       &cds01, &cds02, &cds03, &cds04, &cds05})
        d->clear();
}

void TgData::CloseDB_QNL() { closeQuietly(Quenlar); }
void TgData::CloseDB_Remote() { closeQuietly(RemoteDB); }

std::string TgData::QNL_GetSPID() {
    try {
        Dataset q = Quenlar.query("SELECT @@SPID AS SPID");
        // No row gives an empty session number; a database error is reported and thrown on, which
        // makes ConnectDB_QNL fail with it.
        if (q.isEmpty()) return "";
        q.first();
        return q.fieldByName("SPID").asString();
    } catch (const DbError& e) {
        sqlErrorDlg("999999", "SPID", e.what(), "DataUQNL", "QNL_GetSPID");
        throw;
    }
}

bool TgData::qnl_ExecSQL(int xMemoNo) {
    gErrorMsg.clear();
    Memo& m = buffer(xMemoNo);
    // An empty buffer counts as success and opens no transaction.
    if (m.empty()) return true;
    const std::string batch = m.text();
    m.clear(); // a failed batch is not retried by the next call
    Quenlar.startTransaction(); // an error here goes to the caller
    try {
        vUpdSQL.clear();
        Quenlar.execute(batch);
        Quenlar.commit();
        return true;
    } catch (const std::exception& e) {
        // Rolled back before the report, so the transaction holds no locks while the modal box
        // waits.
        rollbackQuietly(Quenlar);
        reportBatchFailure(gEXEPath + "SQL/SQLError-Quenlar.TXT", batch, e.what());
        return false;
    }
}

bool TgData::qnl_ExecShaped(const StatementShape& xShape, const std::vector<std::vector<std::string>>& xRows) {
    // Values are bound when gBindShapes is on and the embedded engine is in use; otherwise the
    // rows are rendered as text and take the ordinary batch path. Both ways clear gSQL first, so
    // statements still waiting there are lost and must be run beforehand.
    if (!gBindShapes || Quenlar.backendKind() != "sqlite") {
        gSQL.clear();
        for (const auto& r : xRows) sfg_AddSQL(xShape.render(r));
        return qnl_ExecSQL(1);
    }
    gErrorMsg.clear();
    gSQL.clear();
    if (xRows.empty()) return true;
    Quenlar.startTransaction(); // an error here goes to the caller
    try {
        vUpdSQL.clear();
        // The rows share one transaction: if the third of five fails, the first two are undone as
        // well.
        for (const auto& r : xRows) Quenlar.executeShaped(xShape, r);
        Quenlar.commit();
        return true;
    } catch (const std::exception& e) {
        rollbackQuietly(Quenlar);
        // The bound rows are rendered as text just for the failure file, with the same " ;" ending
        // that sfg_AddSQL gives, so the file can be read like that of a text batch.
        Memo batch;
        for (const auto& r : xRows) batch.add(xShape.render(r) + " ;");
        reportBatchFailure(gEXEPath + "SQL/SQLError-Quenlar.TXT", batch.text(), e.what());
        return false;
    }
}

// Neither begins nor ends a transaction. A caller that has one open must commit or roll it back
// itself, also after false.
bool TgData::qnl_ExecSQL_NoTrans(int xMemoNo) {
    gErrorMsg.clear();
    Memo& m = buffer(xMemoNo);
    if (m.empty()) return true;
    const std::string batch = m.text();
    m.clear();
    try {
        Quenlar.execute(batch);
        return true;
    } catch (const std::exception& e) {
        reportBatchFailure(gEXEPath + "SQL/SQLError-Quenlar.TXT", batch, e.what());
        return false;
    }
}

// Draws on the same two buffers as the company batches, so the caller decides by the method it
// calls where the gathered text goes. The failure file has its own name and does not overwrite the
// company one.
bool TgData::rem_ExecSQL(int xMemoNo) {
    gErrorMsg.clear();
    Memo& m = buffer(xMemoNo);
    if (m.empty()) return true;
    const std::string batch = m.text();
    m.clear();
    RemoteDB.startTransaction();
    try {
        remUpdSQL.clear();
        RemoteDB.execute(batch);
        RemoteDB.commit();
        return true;
    } catch (const std::exception& e) {
        rollbackQuietly(RemoteDB);
        reportBatchFailure(gEXEPath + "SQL/SQLError-RemoteDB.TXT", batch, e.what());
        return false;
    }
}

// ---- till ----

bool TtData::ConnectDB_TIL() {
    const std::string pswd = gSysReg.localPswd;
    // Said plainly, rather than as the driver's note about a missing server name.
    const std::string file = gConfigFile.empty() ? std::string("MSHelp16.cnf") : gConfigFile;
    // Stays null when the file names a host; otherwise it holds the part of the message that tells
    // a missing section from a missing or blank Host.
    const char* missing = nullptr;
    if (gSysReg.localSectionMissing) missing = " has no [Local] section";
    else if (gSysReg.localHostMissing || trimmed(gSysReg.localHost).empty()) missing = " has no Host in its [Local] section";
    if (missing)
        throw RaisedError(formatText("%s.ConnectDB_TIL - Failed to connect to database [%s].\r: %s",
                                     {"DataUTIL", gSysReg.localDBName,
                                      "The configuration file " + file + missing + ": the till database is not known"}));
    try {
        if (QuenlarTILL.isOpen()) QuenlarTILL.close();
        // Kept for the reconnection in query and execute below.
        connStr_ = sfg_BuildUNIConnectionStr(gSysReg.localHost, gSysReg.localDBName, gSysReg.localUser, pswd,
                                             gSysReg.localConnector, gSysReg.localOnAzure);
        QuenlarTILL.open(connStr_);
        return QuenlarTILL.isOpen();
    } catch (const std::exception& e) {
        throw RaisedError(formatText("%s.ConnectDB_TIL - Failed to connect to database [%s].\r: %s",
                                     {"DataUTIL", gSysReg.localDBName, maskSecret(e.what(), pswd)}));
    }
}

void TtData::CloseDB_TIL() { closeQuietly(QuenlarTILL); }

Dataset TtData::query(const std::string& sql) {
    try {
        return QuenlarTILL.query(sql);
    } catch (const DbError&) {
        // Reopens for the next call; this query still fails, whether or not that worked.
        reconnect(QuenlarTILL, connStr_);
        throw;
    }
}

void TtData::execute(const std::string& batch) {
    try {
        QuenlarTILL.execute(batch);
    } catch (const DbError&) {
        // Inside a transaction the earlier statements were lost with the connection, and running
        // this batch alone would store half the work. So the error goes to the caller, who must
        // start over; outside one the batch is tried once more.
        if (QuenlarTILL.inTransaction() || !reconnect(QuenlarTILL, connStr_)) throw;
        QuenlarTILL.execute(batch);
    }
}

// ---- batch buffer and stamps ----

bool sfg_AddSQL(const std::string& xSQL, const std::string& xFunction) {
    // "NEW" in upper or lower case starts a fresh batch. Adding A with "NEW" and then B without it
    // leaves "A ;" and "B ;" in the buffer, whatever was there before.
    const std::string f = upper(xFunction);
    if (f == "NEW") gSQL.clear();
    gSQL.add(xSQL + " ;");
    return true;
}

void sfg_ClearSQL() { gSQL.clear(); }

// The two extra bytes are for the enclosing quotes; a value with characters that need escaping may
// make the string grow further.
std::string sqlQuoted(const std::string& v) {
    std::string out;
    out.reserve(v.size() + 2);
    appendSqlQuoted(out, v);
    return out;
}

// A piece of a SET list without a comma at either end, so the caller places the commas around it.
std::string sfg_UpdateDTO() {
    return "[DTODate]  = " + sqlQuoted(sfg_Date(0)) + "," + "[DTOTime]  = " + sqlQuoted(sfg_Time()) + "," +
           "[DTOUser]  = " + sqlQuoted(gUserCode) + "," + "[DTOMacID] = " + sqlQuoted(gPCName);
}

std::string sfg_AddDTO() {
    // Ends with the bracket that closes the caller's VALUES list. The stamps must therefore be the
    // last columns of the INSERT, in the order date, time, user, machine.
    return sqlQuoted(sfg_Date(0)) + "," + sqlQuoted(sfg_Time()) + "," + sqlQuoted(gUserCode) + "," +
           sqlQuoted(gPCName) + ")";
}

} // namespace qnl
