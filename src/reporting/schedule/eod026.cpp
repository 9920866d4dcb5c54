#include "reporting/schedule/eod026.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "common/text.h"
#include "platform/net/peers.h"
#include "platform/net/smtp.h"
#include "platform/os/folders.h"
#include "platform/os/formats.h"
#include "platform/os/stop.h"
#include "platform/ui/window.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "steps/eodsteps.h"

namespace qnl {

namespace {

namespace fs = std::filesystem;

const StepInfo kStep{"EOD026", "Process Auto-Reports", StepAuditStyle::Bracketed, "", "seod_EOD026"};
const char* const kDataUnit = "uqnlEOD026";

// What went wrong in this run of the step, for its result and audit row.
// mailOnly: every due report was made and each mail that did not go kept its
// blank row, so a later run's re-send can finish the night.
struct RunProblems {
    int reports = 0;
    bool mailOnly = true;
    bool stopTold = false;
    std::vector<std::string> reasons;
    void add(const std::string& code, const std::string& why, bool mail = false) {
        reasons.push_back(trimmed(code) + ": " + why);
        if (!mail) mailOnly = false;
    }
};
RunProblems gProblems;

// The audit notes of a night that failed only in mail that a later run can
// send; the re-send completes such a row once its date's mail has all gone.
const char* const kNotesMailLeft = "Processing Auto Reports Status - Failed: mail left for a later run";

// The server date of this run of the step, read once when its audit row
// opened: the PDF names, the mail rows, the already-sent check, the report
// log rows and the date tokens all follow it, also past midnight. Blank
// outside a run: the server's date is asked.
std::string gRunDay;

std::string serverDay(int xAddDays) {
    int y, m, d;
    if (gRunDay.empty() || !os::parseDate(gRunDay, y, m, d)) return sfg_Date(xAddDays);
    os::addDays(y, m, d, xAddDays);
    return os::formatDate(y, m, d);
}

std::string today() { return serverDay(0); }

// Holds the run's server date for the step and its PDFs; let go on every exit.
struct RunDayHold {
    explicit RunDayHold(const std::string& day) {
        gRunDay = day;
        sr_PDFDate = day;
    }
    ~RunDayHold() {
        gRunDay.clear();
        sr_PDFDate.clear();
    }
};

// "the run was stopped by SIGTERM: ..." once, when a stop arrives between two reports.
bool stoppedBeforeReport() {
    if (!os::stopRequested()) return false;
    static const char* const kLeft = "the scheduled reports not yet made are not made in this run (a run on the same "
                                     "server date makes them; a later day's run does not: their dates would be "
                                     "another night's)";
    if (!gProblems.stopTold) {
        gProblems.stopTold = true;
        syss_WriteMemo("[EOD026] " + os::stopText() + ": " + kLeft, lmtWarning, ldIn);
        gProblems.add("schedule", os::stopText() + ": " + kLeft);
    }
    return true;
}

// The last date of the branch's list of run dates ("" when none is listed).
// Reports read what the day end writes, so a catch-up makes and mails them
// once, after its last date's steps.
std::string lastListedRunDate() {
    std::string last;
    for (int row = 1; row < grdEODDates.rowCount(); ++row)
        if (!trimmed(grdEODDates.cell(0, row)).empty()) last = grdEODDates.cell(0, row);
    return last;
}

// Weekday of a date "yyyy/mm/dd": 1 Sunday .. 7 Saturday; 0 when not a date.
int weekdayOf(const std::string& date) {
    int y, m, d;
    if (!os::parseDate(date, y, m, d)) return 0;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                                          std::chrono::day{unsigned(d)}};
    return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{ymd}}.c_encoding()) + 1;
}

bool lastDayOfMonth(const std::string& date) {
    int y, m, d;
    if (!os::parseDate(date, y, m, d)) return false;
    os::addDays(y, m, d, 1);
    return d == 1;
}

std::string scheduleSQL(const std::string& frequency) {
    std::string s;
    s += "SELECT * FROM SysAutoRepCriteria WITH (NOLOCK)\r\n";
    s += " WHERE CO = " + sqlQuoted(gCO) + "\r\n";
    s += " AND Branch = " + sqlQuoted(gBranch) + "\r\n";
    s += " AND RunAtTime = " + sqlQuoted("E") + "\r\n";
    s += " AND Frequency = " + sqlQuoted(frequency) + "\r\n";
    return s;
}

// Runs every row of one schedule; a failed read skips that schedule only.
void runSchedule(const std::string& sql, bool keepError) {
    Dataset rows;
    try {
        // In the order the rows were made, so a schedule runs the same way every night.
        rows = gData.Quenlar.query(sql + " ORDER BY RecID");
    } catch (const std::exception& e) {
        syss_WriteMemo(std::string("SQL Error reading SysAutoRepCriteria") + "\r" + e.what(), lmtError, ldIn);
        if (keepError) gErrorMsg = e.what();
        gProblems.add("schedule", std::string("SQL Error reading SysAutoRepCriteria: ") + e.what());
        return;
    }
    if (rows.isEmpty()) {
        syss_WriteMemo("NO Reports Found To Process", lmtWarning, ldIn);
        return;
    }
    syss_WriteMemo(std::to_string(rows.recordCount()) + " Reports Found...", lmtInformation, ldOut);
    for (rows.first(); !rows.eof(); rows.next()) {
        if (stoppedBeforeReport()) return;
        seod_EOD026_RepName = rows.fieldByName("RepName").asString();
        seod_EOD026_GenerateReport(seod_EOD026_RepName);
    }
}

// ---- criteria ---------------------------------------------------------------

// FieldValue01..10 of the report's criteria row; false (reason in why) when
// the read failed.
bool readReportCriteria(const std::string& code, std::vector<std::string>& fields, std::string& why) {
    fields.assign(10, "");
    std::string s;
    s += "SELECT FieldValue01, FieldValue02, FieldValue03, FieldValue04, FieldValue05, \r\n";
    s += "FieldValue06, FieldValue07, FieldValue08, FieldValue09, FieldValue10\r\n";
    s += " FROM SysAutoRepCriteria WITH (NOLOCK)\r\n";
    s += " WHERE CO = " + sqlQuoted(gCO) + "\r\n";
    s += " AND Branch = " + sqlQuoted(gBranch) + "\r\n";
    s += " AND RepName = " + sqlQuoted(code) + "\r\n";
    s += " ORDER BY RecID";
    Dataset q;
    try {
        q = gData.Quenlar.query(s);
    } catch (const std::exception& e) {
        syss_WriteMemo(std::string("SQL Error reading SysAutoRepCriteria") + "\r" + e.what(), lmtError, ldIn);
        gErrorMsg = e.what();
        why = std::string("SQL Error reading SysAutoRepCriteria: ") + e.what();
        return false;
    }
    q.first();
    if (q.eof()) {
        syss_WriteMemo("NO Report Criteria Found To Process", lmtWarning, ldIn);
        return true;
    }
    for (int i = 0; i < 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FieldValue%02d", i + 1);
        fields[static_cast<size_t>(i)] = q.fieldByName(name).asString();
    }
    return true;
}

// A whole number, blanks around allowed.
bool wholeNumber(const std::string& text, int& out) {
    const std::string t = trimmed(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    if (i == t.size() || t.size() - i > 9) return false;
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    out = static_cast<int>(negative ? -v : v);
    return true;
}

// Hands the criteria to the member's globals; false (reason in why) for a
// criterion the member cannot take.
bool handOver(const CatalogueEntry& e, const std::string& code, const std::vector<std::string>& fields,
              std::string& why) {
    bool ok = true;
    for (const auto& c : e.criteria) {
        const std::string& value = fields[static_cast<size_t>(c.field - 1)];
        char label[16];
        std::snprintf(label, sizeof label, "FieldValue%02d", c.field);
        if (c.integer) {
            int n = 0;
            if (!wholeNumber(value, n)) {
                if (ok) why = std::string("the criterion ") + label + " \"" + value + "\" is not a whole number";
                ok = false;
                n = 0;
            }
            *c.integer = n;
            continue;
        }
        if (!c.text) continue;
        if (c.date) {
            bool bad = false;
            *c.text = seod_EOD026_GetDate(value, &bad);
            if (bad && ok) {
                why = std::string("the date criterion ") + label + " \"" + value + "\" has no digit after its \"" +
                      value.substr(0, 2) + "\"";
                ok = false;
            }
        } else {
            *c.text = value;
        }
    }
    if (e.repName) *e.repName = code;
    // Only a head office can ask for another layout of the daily summary.
    if (e.code == "RPS001") {
        if (trimmed(gBRCategory) != "H") rep_RPS_ReportType = "S";
        if (trimmed(rep_RPS_ReportType).empty()) rep_RPS_ReportType = "S";
    }
    return ok;
}

// ---- log rows ---------------------------------------------------------------

// Inserts the report's "0" row in a batch of its own; xRecID gets its RecID.
bool writeSysAutoRepLogs(const std::string& code, std::string& xRecID) {
    const std::string date = today();
    std::string sql = "INSERT INTO SysAutoRepLogs ( ";
    sql += "[CO], [Branch], [RunDate], [StartDate], [Starttime], [EndDate], [Endtime], [DTODate], [DTOTime], ";
    sql += "[DTOUser], [DTOMacID], [Status], [Logdata], [RepName]";
    sql += " ) VALUES ( ";
    sql += sqlQuoted(gCO) + "," + sqlQuoted(gBranch) + "," + sqlQuoted(date) + "," + sqlQuoted(date) + "," +
           sqlQuoted(sfg_Time());
    for (int i = 0; i < 6; ++i) sql += "," + sqlQuoted("");
    sql += "," + sqlQuoted("0") + "," + sqlQuoted(gZQRLogs.text()) + "," + sqlQuoted(code) + ")";
    sfg_AddSQL(sql, "NEW");
    const bool ok = gData.qnl_ExecSQL(1);
    sfg_ClearSQL();
    if (!ok) return false;
    // One run at a time per suite (the run lock): the newest row of the key is ours.
    try {
        Dataset q = gData.Quenlar.query("SELECT MAX(RecID) AS RecID FROM SysAutoRepLogs WITH (NOLOCK)\r\n WHERE CO = " +
                                        sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(gBranch) +
                                        " AND RepName = " + sqlQuoted(code) + " AND RunDate = " + sqlQuoted(date));
        q.first();
        xRecID = q.eof() ? "" : q.fieldByName("RecID").asString();
    } catch (const std::exception& e) {
        gErrorMsg = std::string("SQL Error reading SysAutoRepLogs: ") + e.what();
        return false;
    }
    if (xRecID.empty()) {
        gErrorMsg = "the report's log row was not found after its insert";
        return false;
    }
    return true;
}

bool updateSysAutoRepLogs(const std::string& code, const std::string& status, const std::string& recID) {
    sfg_ClearSQL();
    const bool ok = syss_Update_SysAutoRepLogs(code, status, today(), recID);
    sfg_ClearSQL();
    return ok;
}

// ---- mail -------------------------------------------------------------------

struct Recipient {
    std::string userCode, email;
};

struct MailTally {
    int recipients = 0, sent = 0, already = 0, failed = 0;
    int lost = 0;  // failed without a blank row: no later run sends them
    std::string firstFailure;
    bool readFailed = false;
    void fail(const std::string& why) {
        if (firstFailure.empty()) firstFailure = why;
        ++failed;
    }
};

// True when today's mail log says this report reached this recipient already.
bool alreadySent(const std::string& code, const Recipient& r, std::string& why) {
    try {
        Dataset q = gData.Quenlar.query(
            "SELECT COUNT(*) AS N FROM SysAutoRepEMailLogs WITH (NOLOCK)\r\n WHERE CO = " + sqlQuoted(gCO) +
            " AND Branch = " + sqlQuoted(gBranch) + " AND RepName = " + sqlQuoted(code) +
            " AND UserCode = " + sqlQuoted(r.userCode) + " AND Email = " + sqlQuoted(r.email) +
            " AND RunDate = " + sqlQuoted(today()) + " AND Status = " + sqlQuoted("9"));
        q.first();
        return !q.eof() && q.fieldByName("N").asInteger() > 0;
    } catch (const std::exception& e) {
        why = std::string("SQL Error reading SysAutoRepEMailLogs: ") + e.what();
        throw;
    }
}

// The company's mail server as its parameters set it.
struct MailServer {
    net::SmtpSettings smtp;
    std::string problem; // why nothing can be sent (a port that is not one); blank otherwise
    std::string peer;    // "the mail server host:port", the breaker's name of it
};

MailServer mailServer() {
    MailServer s;
    s.smtp.host = sfqnl_GetParam("CO", 56);
    s.smtp.user = sfqnl_GetParam("CO", 58);
    s.smtp.password = sfqnl_GetParam("CO", 59);
    s.smtp.connectTimeoutMs = seod_EOD026_ConnectTimeoutMs;
    s.smtp.replyTimeoutMs = seod_EOD026_ReplyTimeoutMs;
    s.smtp.totalTimeoutMs = seod_EOD026_TimeoutMs;
    const std::string portText = sfqnl_GetParam("CO", 57);
    if (!net::parsePort(portText, s.smtp.port))
        s.problem = "the mail port (company parameter 57) is not a port number: \"" + portText + "\"";
    s.peer = "the mail server " + trimmed(s.smtp.host) + ":" + std::to_string(s.smtp.port);
    return s;
}

// Why the server is not tried for this mail: a bad setting, the server failed
// earlier in the run, or it refused these credentials; blank when it is tried.
std::string notTriedReason(const MailServer& s) {
    if (!s.problem.empty()) return s.problem;
    std::string why = net::peerNotTried(s.peer);
    if (why.empty() && !trimmed(s.smtp.user).empty()) why = net::loginNotTried(s.peer, trimmed(s.smtp.user));
    return why;
}

// Sends the PDF to one recipient text through the run's breaker; false with
// the reason in why.
bool mailPdf(const MailServer& s, const std::string& subject, const std::string& pdf, const std::string& to,
             std::string& why, net::MailFault* xFault = nullptr) {
    std::error_code ec;
    if (pdf.empty() || !fs::is_regular_file(pdf, ec)) {
        why = "the report's PDF file is missing: " + pdf;
        return false;
    }
    net::MailMessage m;
    m.body = "\r\n\r\n\r\n\r\n\r\n\r\n";
    m.fromName = gBRName;
    m.fromAddress = seod_EOD026_FromEMailAddy;
    m.to = net::splitAddresses(to);
    m.subject = subject;
    m.attachments.push_back({pdf, fs::path(pdf).filename().string(), "application/pdf"});
    ui::window().processEvents();
    net::MailFault fault = net::MailFault::None;
    const bool sent = net::sendMail(s.smtp, m, why, &fault);
    if (fault == net::MailFault::Server) net::notePeerFailure(s.peer, why);
    if (fault == net::MailFault::LogIn) net::noteLoginRefused(s.peer, trimmed(s.smtp.user), why);
    if (xFault) *xFault = fault;
    return sent;
}

void setSender() {
    const std::string sender = sfqnl_GetParam("CO", 60);
    seod_EOD026_FromEMailAddy = trimmed(sender).empty() ? gCOEMail : sender;
}

// Writes the night's mail row of a recipient (blank: due, "9": sent) for the
// run's server date; a write that fails is a run-log line and false.
bool writeMailRow(const std::string& code, const Recipient& r, const std::string& status) {
    const bool ok = syss_Write_SysAutoRepEMailLogs(code, r.userCode, r.email, status, today());
    const std::string why = gErrorMsg;
    sfg_ClearSQL();
    if (!ok)
        syss_WriteMemo("The mail log row (SysAutoRepEMailLogs) of " + trimmed(code) + " for " + r.userCode + " of " +
                           today() + " could not be written" + (status.empty() ? " as due" : " as sent") + ": " + why,
                       lmtError, ldIn);
    return ok;
}

// After a stop: the recipients from `from` on get their blank row, so that a
// later run mails them from the kept PDF; those who have it already keep their row.
void leaveForNextRun(const std::string& code, const std::vector<Recipient>& list, size_t from, MailTally& t) {
    int left = 0;
    for (size_t i = from; i < list.size(); ++i) {
        std::string why;
        try {
            if (alreadySent(code, list[i], why)) {
                ++t.already;
                continue;
            }
        } catch (const std::exception&) {
            syss_WriteMemo(why, lmtError, ldIn);
            ++t.lost;
            t.fail(list[i].userCode + ": " + why);
            continue;
        }
        if (writeMailRow(code, list[i], "")) ++left;
        else ++t.lost;
        t.fail(os::stopText());
    }
    syss_WriteMemo(trimmed(code) + ": " + os::stopText() + " before its mail to " + std::to_string(left) +
                       " recipient(s): left for the next run, which mails them from the kept PDF",
                   lmtWarning, ldIn);
}

MailTally readEmailAddresses(const CatalogueEntry& e, const std::string& code) {
    MailTally t;
    std::vector<Recipient> list;
    try {
        Dataset q = gData.Quenlar.query("SELECT UserCode, Email FROM SysAutoRepMail WITH (NOLOCK)\r\n WHERE CO = " +
                                        sqlQuoted(gCO) + "\r\n AND Branch = " + sqlQuoted(gBranch) +
                                        "\r\n AND RepName = " + sqlQuoted(code) + "\r\n ORDER BY RecID");
        for (q.first(); !q.eof(); q.next())
            list.push_back({q.fieldByName("UserCode").asString(), q.fieldByName("Email").asString()});
    } catch (const std::exception& ex) {
        sqlErrorDlg("999999", "SysAutoRepMail", ex.what(), kDataUnit, "sysZQR_Read_EmailAddresses");
        t.readFailed = true;
        t.firstFailure = std::string("SQL Error on Table: SysAutoRepMail :- ") + ex.what();
        return t;
    }
    t.recipients = static_cast<int>(list.size());
    if (list.empty()) return t;

    seod_EOD026_PDFLocation = sr_PDFLocation;
    setSender();
    const MailServer server = mailServer();
    const std::string subject = slc_GetReportDesc(gSuite, e.modCode, trimmed(code));

    for (size_t i = 0; i < list.size(); ++i) {
        const Recipient& r = list[i];
        // A stop between two mails: the rest waits for the next run.
        if (os::stopRequested()) {
            leaveForNextRun(code, list, i, t);
            break;
        }
        seod_EOD026_SendAddress = r.email;
        std::string why;
        try {
            if (alreadySent(code, r, why)) {
                syss_WriteMemo("Report Already Sent Today To: " + r.userCode, lmtInformation, ldOut);
                ++t.already;
                continue;
            }
        } catch (const std::exception&) {
            // Unknown whether it went out: rather no mail than a second one.
            syss_WriteMemo("Failed to Send Email To: " + r.userCode, lmtError, ldIn);
            syss_WriteMemo(why, lmtError, ldIn);
            ++t.lost;
            t.fail(r.userCode + ": " + why);
            continue;
        }
        // Blank until sent, also when not tried: a later run mails every blank row.
        // Without it the mail still goes, but counts as failed.
        const bool due = writeMailRow(code, r, "");
        why = notTriedReason(server);
        bool sent = false;
        if (why.empty()) {
            syss_WriteMemo("Sending Report To: " + r.userCode, lmtInformation, ldOut);
            sent = mailPdf(server, subject, trimmed(seod_EOD026_PDFLocation), seod_EOD026_SendAddress, why);
        }
        if (sent) {
            const bool recorded = writeMailRow(code, r, "9");
            syss_WriteMemo("Report Sent To: " + r.userCode, lmtInformation, ldOut);
            ++t.sent;
            // Sent, but its rows do not say so: a blank row left behind is mailed again by a later run.
            if (!due || !recorded) t.fail(r.userCode + ": the mail went, but its mail log row could not be written");
            continue;
        }
        syss_WriteMemo("Failed to Send Email To: " + r.userCode, lmtError, ldIn);
        syss_WriteMemo(why, lmtError, ldIn);
        if (!due) ++t.lost;
        t.fail(r.userCode + ": " + why);
    }
    return t;
}

// ---- one report -------------------------------------------------------------

bool processReport(const CatalogueEntry& e, const std::string& code) {
    std::vector<std::string> fields;
    std::string problem;
    const bool criteriaRead = readReportCriteria(code, fields, problem);
    if (e.kind == CatalogueEntryKind::CriteriaOnly) return true;

    if (criteriaRead) handOver(e, code, fields, problem);
    const std::string failTitle = e.failTitle.empty() ? e.title : e.failTitle;

    syss_Clear_ZQRLog();
    ui::window().processEvents();
    syss_ZQRWriteMemo("Processing " + e.title + " Report...START", lmtInformation, ldOut);
    std::string recID;
    if (!writeSysAutoRepLogs(code, recID)) {
        const std::string why = gErrorMsg.empty() ? "the report's log row could not be written" : gErrorMsg;
        syss_WriteMemo("Unable to Generate " + failTitle + " Report", lmtError, ldIn);
        syss_WriteMemo(trimmed(code) + ": " + why, lmtError, ldIn);
        gProblems.add(code, why);
        return false;
    }

    bool produced = false;
    if (problem.empty()) {
        sr_PDFLocation.clear();
        gErrorMsg.clear();
        rep_NothingToPrint = false;
        try {
            produced = e.process();
            if (produced && trimmed(sr_PDFLocation).empty()) {
                produced = false;
                if (gErrorMsg.empty()) gErrorMsg = "no PDF was produced";
            }
        } catch (const std::exception& ex) {
            produced = false;
            gErrorMsg = ex.what();
        }
        sfg_ClearSQL();
        if (!produced) problem = gErrorMsg.empty() ? "the report could not be produced" : gErrorMsg;
    }

    syss_Clear_ZQRLog();
    if (!produced) {
        syss_ZQRWriteMemo("Unable to Generate " + failTitle + " Report", lmtError, ldIn);
        syss_ZQRWriteMemo(trimmed(code) + ": " + problem, lmtError, ldIn);
        // An empty selection (a quiet day) is no failure of the night.
        if (!rep_NothingToPrint) {
            gProblems.add(code, problem);
            syss_WriteMemo(trimmed(code) + ": the report was not made, and a later run does not make it for this "
                                           "night: its dates would be another night's",
                           lmtWarning, ldIn);
        }
        if (!updateSysAutoRepLogs(code, "5", recID)) {
            if (e.code == "RPS003") syss_WriteMemo("Unable to Update SysAutoRepLogs", lmtError, ldIn);
            else syss_ZQRWriteMemo("Unable to Update SysAutoRepLogs", lmtError, ldIn);
        }
        return false;
    }

    syss_ZQRWriteMemo("Processing " + e.title + " Report...COMPLETE", lmtInformation, ldOut);
    if (!updateSysAutoRepLogs(code, "9", recID)) {
        syss_ZQRWriteMemo("Unable to Update SysAutoRepLogs", lmtError, ldIn);
        gProblems.add(code, "Unable to Update SysAutoRepLogs");
        return false;
    }
    syss_WriteMemo("Extracting Email Recipients...", lmtInformation, ldOut);
    const MailTally t = readEmailAddresses(e, code);

    // The report's log row tells what the mail did.
    std::string status = "9";
    bool ok = true;
    if (t.readFailed) {
        syss_ZQRWriteMemo("Unable to read the report's recipients: nothing was mailed", lmtError, ldIn);
        status = "5";
        ok = false;
    } else if (t.recipients == 0) {
        syss_ZQRWriteMemo("No Email Recipients Found: the report was not mailed", lmtWarning, ldIn);
    } else if (t.failed == 0) {
        if (t.sent > 0) syss_WriteMemo("Email Sent Successfully...", lmtInformation, ldOut);
        syss_ZQRWriteMemo("Email sent to " + std::to_string(t.sent) + " of " + std::to_string(t.recipients) +
                              " recipients" +
                              (t.already ? ", " + std::to_string(t.already) + " had it already today" : std::string()),
                          lmtInformation, ldOut);
    } else {
        syss_ZQRWriteMemo("Email sent to " + std::to_string(t.sent) + " of " + std::to_string(t.recipients) +
                              " recipients" +
                              (t.already ? ", " + std::to_string(t.already) + " had it already today" : std::string()),
                          lmtError, ldIn);
        if (t.sent + t.already == 0) status = "5";
        ok = false;
    }
    if (!ok)
        gProblems.add(code, t.firstFailure.empty() ? "the report was not mailed" : t.firstFailure,
                      !t.readFailed && t.lost == 0);
    if (!updateSysAutoRepLogs(code, status, recID)) syss_ZQRWriteMemo("Unable to Update SysAutoRepLogs", lmtError, ldIn);
    return ok;
}

} // namespace

std::string seod_EOD026_GetDate(const std::string& xToken, bool* xBad) {
    if (xBad) *xBad = false;
    if (xToken == "C") return serverDay(-1);
    if (xToken == "P") return serverDay(-2);
    if (xToken == "BOM" || xToken == "EOM") {
        int y, m, d;
        if (!os::parseDate(serverDay(0), y, m, d)) return xToken;
        if (xToken == "BOM") return os::formatDate(y, m, 1);
        os::addDays(y, m, d, 1);
        while (d != 1) os::addDays(y, m, d, 1);
        os::addDays(y, m, d, -1);
        return os::formatDate(y, m, d);
    }
    if (xToken.size() >= 2 && (xToken[0] == 'C' || xToken[0] == 'P') && xToken[1] == '<') {
        const char digit = xToken.size() >= 3 ? xToken[2] : '\0';
        if (digit < '0' || digit > '9') {
            if (xBad) *xBad = true;
            return xToken;
        }
        seod_EOD026_LessDays = std::string(1, digit);
        return serverDay(-((digit - '0') + (xToken[0] == 'C' ? 1 : 2)));
    }
    return xToken;
}

bool seod_EOD026_GenerateReport(const std::string& xRepName) {
    const CatalogueEntry* e = rep_CatalogueEntry(xRepName);
    if (!e) {
        // A typo in the schedule is said, not failed: the night goes on as before.
        syss_WriteMemo(trimmed(xRepName) + " is no report of this program: the row is skipped", lmtWarning, ldIn);
        return true;
    }
    if (e->kind == CatalogueEntryKind::Nothing) return true;
    if (e->kind == CatalogueEntryKind::Report) ++gProblems.reports;
    try {
        return processReport(*e, xRepName);
    } catch (const std::exception& ex) {
        // Whatever a report raises fails that report only.
        sfg_ClearSQL();
        syss_WriteMemo(trimmed(xRepName) + ": " + ex.what(), lmtError, ldIn);
        gProblems.add(xRepName, ex.what());
        return false;
    }
}

bool seod_EOD026() {
    if (!step_StartAudit(kStep, gBranch, "Process Auto-Reports")) return false;
    gProblems = RunProblems{};
    // The date the audit row was opened with is the run's one server date.
    const std::string date = trimmed(seod_StartDate);
    int y, m, d;
    if (!os::parseDate(date, y, m, d))
        return step_FailAudit(kStep, "the server date could not be read: \"" + date + "\"",
                              "Processing Auto Reports Status - Failed");
    const RunDayHold hold(date);

    const std::string last = lastListedRunDate();
    if (!last.empty() && gEODRunDate != last) {
        const std::string note = "Auto Reports wait for the last run date " + last;
        syss_WriteMemo(note, lmtInformation, ldOut);
        return step_EndAudit(kStep, "9", note);
    }

    syss_WriteMemo("Starting Auto Reports....", lmtInformation, ldOut);
    runSchedule(scheduleSQL("D"), true);

    if (!stoppedBeforeReport()) {
        syss_WriteMemo("Extracting Weekly Reports....", lmtInformation, ldOut);
        runSchedule(scheduleSQL("W") + " AND DayOfWeek = " + sqlQuoted(std::to_string(weekdayOf(date))) + "\r\n",
                    false);
    }

    if (lastDayOfMonth(date) && !stoppedBeforeReport()) {
        syss_WriteMemo("Extracting Monthly Reports....", lmtInformation, ldOut);
        runSchedule(scheduleSQL("M"), false);
    }

    if (!gProblems.reasons.empty()) {
        std::string why = std::to_string(gProblems.reasons.size()) + " problem(s) in " +
                          std::to_string(gProblems.reports) + " scheduled report(s): ";
        for (size_t i = 0; i < gProblems.reasons.size(); ++i) why += (i ? "; " : "") + gProblems.reasons[i];
        return step_FailAudit(kStep, why, gProblems.mailOnly ? kNotesMailLeft : "Processing Auto Reports Status - Failed");
    }
    return step_EndAudit(kStep, "9", "Processing Auto Reports Status - Completed");
}

namespace {

// The server date of this program's first mail of the company's reports: its
// report log rows end with the mail's tally, an earlier program's do not.
// Blank when there is none.
std::string firstOwnMailDate() {
    Dataset q = gData.Quenlar.query("SELECT MIN(RunDate) AS D FROM SysAutoRepLogs WITH (NOLOCK)\r\n WHERE CO = " +
                                    sqlQuoted(gCO) + " AND LogData LIKE " + sqlQuoted("%Email sent to % of %"));
    q.first();
    return q.eof() ? std::string() : trimmed(q.fieldByName("D").asString());
}

bool setMailRowStatus(const std::string& recID, const std::string& status) {
    sfg_ClearSQL();
    sfg_AddSQL("UPDATE SysAutoRepEMailLogs SET [Status] = " + sqlQuoted(status) + ", [DTODate] = " +
                   sqlQuoted(sfg_Date(0)) + ", [DTOTime] = " + sqlQuoted(sfg_Time()) + ", [DTOUser] = " +
                   sqlQuoted(gUserCode) + ", [DTOMacID] = " + sqlQuoted(gPCName) + " WHERE RecID = " + sqlQuoted(recID),
               "NEW");
    const bool ok = gData.qnl_ExecSQL(1);
    sfg_ClearSQL();
    return ok;
}

// Completes the EOD026 audit rows of the branch that failed only in mail a
// later run could send (kNotesMailLeft), once no mail of their server date is
// left: every mail row of that date is "9".
void settleNightsMailed(const std::string& from) {
    std::vector<std::pair<std::string, std::string>> nights;  // run date, server date
    try {
        // One read: the nights whose server date holds no mail row that is not "9".
        Dataset q = gData.Quenlar.query(
            "SELECT DISTINCT A.RunDate, A.StartDate FROM SysEODAudit A WITH (NOLOCK)\r\n WHERE A.CO = " +
            sqlQuoted(gCO) + " AND A.Branch = " + sqlQuoted(gBranch) + " AND A.FormCode = " + sqlQuoted(kStep.code) +
            " AND A.Status = " + sqlQuoted("5") + " AND A.Notes = " + sqlQuoted(kNotesMailLeft) +
            " AND A.StartDate >= " + sqlQuoted(from) +
            "\r\n AND NOT EXISTS ( SELECT M.RecID FROM SysAutoRepEMailLogs M WITH (NOLOCK) WHERE M.CO = A.CO"
            " AND M.Branch = A.Branch AND M.RunDate = A.StartDate AND M.Status <> " + sqlQuoted("9") + " )");
        for (q.first(); !q.eof(); q.next())
            nights.emplace_back(q.fieldByName("RunDate").asString(), trimmed(q.fieldByName("StartDate").asString()));
    } catch (const std::exception& e) {
        syss_WriteMemo(std::string("Report mail left by earlier runs: SQL Error reading SysEODAudit: ") + e.what(),
                       lmtError, ldIn);
        return;
    }
    for (const auto& [runDate, serverDate] : nights) {
        if (step_SettleEarlierAudit(kStep, runDate, "9",
                                    "Processing Auto Reports Status - Completed: its mail went with a later run"))
            syss_WriteMemo("[EOD026] the Auto Reports of " + runDate + " (server date " + serverDate +
                               ") are complete: their mail went with a later run",
                           lmtInformation, ldOut);
        else
            syss_WriteMemo("[EOD026] the audit row of " + runDate + " could not be completed: " + seod_ReturnMsg,
                           lmtError, ldIn);
    }
}

} // namespace

bool seod_EOD026_SendPending() {
    struct Row {
        std::string recID, code, userCode, email, runDate;
    };
    std::vector<Row> rows;
    std::string from;
    try {
        const std::string first = firstOwnMailDate();
        if (first.empty()) return true;
        from = std::max(first, sfg_Date(-seod_EOD026_PendingDays));
        Dataset q = gData.Quenlar.query(
            "SELECT RecID, RepName, UserCode, Email, RunDate FROM SysAutoRepEMailLogs WITH (NOLOCK)\r\n WHERE CO = " +
            sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(gBranch) + " AND Status = " + sqlQuoted("") +
            " AND RunDate >= " + sqlQuoted(from) + " AND RunDate <= " + sqlQuoted(sfg_Date(0)) +
            "\r\n ORDER BY RunDate, RecID");
        for (q.first(); !q.eof(); q.next())
            rows.push_back({q.fieldByName("RecID").asString(), q.fieldByName("RepName").asString(),
                            q.fieldByName("UserCode").asString(), q.fieldByName("Email").asString(),
                            trimmed(q.fieldByName("RunDate").asString())});
    } catch (const std::exception& e) {
        syss_WriteMemo(std::string("Report mail left by earlier runs: SQL Error reading SysAutoRepEMailLogs: ") +
                           e.what(),
                       lmtError, ldIn);
        return false;
    }
    if (rows.empty()) {
        settleNightsMailed(from);
        return true;
    }

    syss_WriteMemo("Report mail left by earlier runs: " + std::to_string(rows.size()) + " to send", lmtInformation,
                   ldOut);
    setSender();
    const MailServer server = mailServer();
    int sent = 0;
    bool ok = true;
    for (const Row& r : rows) {
        // A stop between two mails: the rows left stay blank for the next run.
        if (os::stopRequested()) {
            syss_WriteMemo("Report mail left by earlier runs: " + os::stopText() + ": " +
                               std::to_string(rows.size() - static_cast<size_t>(&r - rows.data())) +
                               " left for the next run",
                           lmtWarning, ldIn);
            ok = false;
            break;
        }
        const std::string what = trimmed(r.code) + " of " + r.runDate;
        const std::string pdf = sr_ScheduledPDFPath(r.code, r.runDate);
        std::error_code ec;
        if (!fs::is_regular_file(pdf, ec)) {
            // Named once: the row leaves the blank ones.
            syss_WriteMemo("Failed to Send Email To: " + r.userCode + " (" + what + "): its PDF " + pdf +
                               " is gone; marked \"5\" in SysAutoRepEMailLogs and not tried again",
                           lmtError, ldIn);
            if (!setMailRowStatus(r.recID, "5"))
                syss_WriteMemo("The mail log row of " + what + " for " + r.userCode + " was not updated: " + gErrorMsg,
                               lmtError, ldIn);
            ok = false;
            continue;
        }
        const CatalogueEntry* e = rep_CatalogueEntry(r.code);
        const std::string subject = slc_GetReportDesc(gSuite, e ? e->modCode : std::string("RPT"), trimmed(r.code));
        seod_EOD026_SendAddress = r.email;
        std::string why = notTriedReason(server);
        net::MailFault fault = net::MailFault::None;
        if (why.empty()) {
            syss_WriteMemo("Sending Report To: " + r.userCode + " (" + what + ")", lmtInformation, ldOut);
            if (mailPdf(server, subject, pdf, r.email, why, &fault)) {
                if (!setMailRowStatus(r.recID, "9"))
                    syss_WriteMemo("The mail log row of " + what + " for " + r.userCode +
                                       " was not updated: the next run may mail it again",
                                   lmtError, ldIn);
                syss_WriteMemo("Report Sent To: " + r.userCode + " (" + what + ")", lmtInformation, ldOut);
                ++sent;
                continue;
            }
        }
        syss_WriteMemo("Failed to Send Email To: " + r.userCode + " (" + what + ")", lmtError, ldIn);
        syss_WriteMemo(why, lmtError, ldIn);
        // A refusal of this very mail (a reply code) is no outage: it comes
        // back every run until the row is settled by hand.
        if (fault == net::MailFault::Message)
            syss_WriteMemo(r.userCode + " (" + what + "): refused, and waiting since the night of " + r.runDate +
                               ": every run tries it again up to " + std::to_string(seod_EOD026_PendingDays) +
                               " days after that night. To end the retries set [Status] of the SysAutoRepEMailLogs "
                               "row with RecID " + r.recID + " to '5' (a corrected address in SysAutoRepMail does "
                               "not reach this mail: the row keeps the address it was due to)",
                           lmtError, ldIn);
        ok = false;
    }
    syss_WriteMemo("Report mail left by earlier runs: " + std::to_string(sent) + " of " + std::to_string(rows.size()) +
                       " sent",
                   ok ? lmtInformation : lmtError, ok ? ldOut : ldIn);
    settleNightsMailed(from);
    return ok;
}

} // namespace qnl
