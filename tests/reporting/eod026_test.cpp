// The scheduled-report step against a real local SMTP server with STARTTLS:
// what is mailed to whom, what the log rows say, and how one report's or one
// recipient's failure stays contained.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/datamodules.h"
#include "common/config.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/os/clock.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "reporting/schedule/eod026.h"
#include "schedule_fixture.h"
#include "steps/eodsteps.h"
#include "support/https_stub.h"
#include "support/silent_server.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;
using test::SmtpStub;

class Eod026 : public test::ScheduleFixture {
protected:
    // Yesterday's summary and point-of-sale transactions of branch 001.
    void dailyReports() {
        schedule("RPS001", "D", {"001", "C", "C", "*ALL*", "", "Y - Print Profits", "N", "S"});
        schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
    }
    std::vector<std::string> logRows() {
        return rows("SELECT RepName, RunDate, Status FROM SysAutoRepLogs ORDER BY RecID");
    }
    std::vector<std::string> mailLog() {
        return rows("SELECT RepName, UserCode, Email, RunDate, Status FROM SysAutoRepEMailLogs ORDER BY RecID");
    }
    std::string audit() { return fx.companyValue("SELECT Status FROM SysEODAudit WHERE FormCode = 'EOD026'"); }
    // Schedule, recipients, log rows, audit rows and mail settings gone: a case of its own.
    void forgetNight() {
        fx.execCompany("DELETE FROM SysAutoRepCriteria; DELETE FROM SysAutoRepMail; DELETE FROM SysAutoRepLogs; "
                       "DELETE FROM SysAutoRepEMailLogs; DELETE FROM SysEODAudit; DELETE FROM SYSParameter "
                       "WHERE ParamNo IN ('56', '57', '58', '59', '60')");
    }
};

TEST_F(Eod026, MailsEachReportWithItsPdfAndARerunMailsNothingTwice) {
    startMail();
    dailyReports();
    recipient("RPS001", "OWNER", "owner@example.com; partner@example.com");
    recipient("RPS001", "MGR", "manager@example.com");
    recipient("RPS003", "MGR", "manager@example.com");
    logIn();

    ASSERT_TRUE(seod_EOD026()) << gErrorMsg;
    const auto mails = smtp->waitForMails(3);
    ASSERT_EQ(mails.size(), 3u);

    struct Expect {
        std::vector<std::string> rcpt;
        std::string subject, attachment;
        std::vector<std::string> figures;
    };
    const Expect expect[] = {
        // Cash sales 345.00 (two slips), returns negated, cash net of the till refund:
        // 115 + 57.50 + 100 - 23 - 10 = 239.50; a till disbursement of 5.00.
        {{"owner@example.com", "partner@example.com"}, "Daily Summary", "ZQR_RPS001-20260315.PDF",
         {"345.00", "57.50", "-23.00", "46.00", "100.00", "239.50", "230.00", "5.00", "-10.00"}},
        {{"manager@example.com"}, "Daily Summary", "ZQR_RPS001-20260315.PDF", {"345.00", "239.50"}},
        // One line per document, its sums without the hidden line; the cashier of its till.
        {{"manager@example.com"}, "Point Of Sale Transaction", "ZQR_RPS003-20260315.PDF",
         {"C0001", "C0002", "C0003", "R0001", "A0001", "115.00", "230.00", "57.50", "Cashier One", "40.00"}},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mails[i].rcpt, expect[i].rcpt);
        EXPECT_EQ(mails[i].subject, expect[i].subject);
        EXPECT_NE(mails[i].sender.find("Main Street"), std::string::npos) << mails[i].sender;
        EXPECT_NE(mails[i].sender.find("reports@example.com"), std::string::npos);
        ASSERT_EQ(mails[i].attachments.size(), 1u);
        EXPECT_EQ(mails[i].attachments[0].name, expect[i].attachment);
        EXPECT_EQ(mails[i].attachments[0].contentType, "application/pdf");
        const std::string text = pdfText(mails[i].attachments[0].savedPath);
        for (const auto& f : expect[i].figures) EXPECT_NE(text.find(f), std::string::npos) << f << "\n" << text;
        EXPECT_EQ(text.find("HIDDEN"), std::string::npos);
        EXPECT_EQ(text.find("C9001"), std::string::npos);  // another branch's slip
    }
    EXPECT_EQ(logRows(), (std::vector<std::string>{"RPS001|2026/03/15|9", "RPS003|2026/03/15|9"}));
    EXPECT_EQ(mailLog(), (std::vector<std::string>{
                             "RPS001|OWNER|owner@example.com; partner@example.com|2026/03/15|9",
                             "RPS001|MGR|manager@example.com|2026/03/15|9",
                             "RPS003|MGR|manager@example.com|2026/03/15|9"}));
    const std::string logData = fx.companyValue("SELECT LogData FROM SysAutoRepLogs WHERE RepName = 'RPS001'");
    EXPECT_NE(logData.find("Processing Daily Summary Report...COMPLETE"), std::string::npos);
    EXPECT_NE(logData.find("Email sent to 2 of 2 recipients"), std::string::npos);
    EXPECT_TRUE(logged("Email Sent Successfully..."));
    EXPECT_TRUE(logged("Report Sent To: OWNER"));
    EXPECT_EQ(audit(), "9");
    // The password goes to the server only.
    for (const auto& m : messages()) EXPECT_EQ(m.find(smtp->password()), std::string::npos) << m;

    // The same server date again (a re-run): both reports are made again, in
    // rows of their own, and nobody gets a second mail.
    ASSERT_TRUE(seod_EOD026()) << gErrorMsg;
    EXPECT_EQ(smtp->waitForMails(4, 1500).size(), 3u);
    EXPECT_EQ(logRows().size(), 4u);
    EXPECT_EQ(mailLog().size(), 3u);
    EXPECT_TRUE(logged("Report Already Sent Today To: OWNER"));
}

// A catch-up makes and mails the branch's schedule once, on the last of its
// run dates, after that date's steps wrote what the reports read; the earlier
// dates only say so. A run that stops before the last date leaves the
// schedule to the next run, which lists the dates still open.
TEST_F(Eod026, ACatchUpMakesAndMailsTheScheduleOnItsLastRunDateOnly) {
    startMail();
    schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
    recipient("RPS003", "MGR", "manager@example.com");
    logIn();
    auto listDates = [](const std::vector<std::string>& dates) {
        sfg_ClearGrid(grdEODDates, false, false);
        grdEODDates.setRowCount(static_cast<int>(dates.size()) + 1);
        for (size_t i = 0; i < dates.size(); ++i) grdEODDates.setCell(0, static_cast<int>(i) + 1, dates[i]);
    };
    auto notes = [this] {
        return fx.companyValue("SELECT Status || '|' || Notes FROM SysEODAudit WHERE FormCode = 'EOD026' "
                               "ORDER BY RecID DESC LIMIT 1");
    };
    // Until the last date the day's documents are not there yet: a report made
    // now would find nothing.
    fx.execCompany("UPDATE DOCHeader SET TranDate = '2026/03/01'");
    struct Run {
        std::vector<std::string> listed;
        const char* date;
    };
    const Run waiting[] = {
        {{"2026/03/12", "2026/03/13", "2026/03/14"}, "2026/03/12"},
        {{"2026/03/12", "2026/03/13", "2026/03/14"}, "2026/03/13"},
        {{"2026/03/13", "2026/03/14"}, "2026/03/13"},   // the next run, after one that stopped
    };
    for (const auto& r : waiting) {
        SCOPED_TRACE(r.date);
        listDates(r.listed);
        gEODRunDate = r.date;
        ASSERT_TRUE(seod_EOD026()) << gErrorMsg;
        EXPECT_EQ(notes(), "9|Auto Reports wait for the last run date 2026/03/14");
        EXPECT_TRUE(logRows().empty());
        EXPECT_TRUE(mailLog().empty());
    }
    fx.execCompany("UPDATE DOCHeader SET TranDate = '2026/03/14'");
    gEODRunDate = "2026/03/14";
    ASSERT_TRUE(seod_EOD026()) << gErrorMsg;
    EXPECT_EQ(notes(), "9|Processing Auto Reports Status - Completed");
    const auto mails = smtp->waitForMails(1);
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    EXPECT_NE(pdfText(mails[0].attachments[0].savedPath).find("C0001"), std::string::npos);
    EXPECT_EQ(logRows(), std::vector<std::string>{"RPS003|2026/03/15|9"});
    EXPECT_EQ(smtp->waitForMails(2, 1000).size(), 1u);
}

TEST_F(Eod026, AStatusUpdateTouchesOnlyTheRowItsRunInserted) {
    startMail();
    schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
    recipient("RPS003", "MGR", "manager@example.com");
    // First run: nothing on the day, so no report (and no failure).
    fx.execCompany("UPDATE DOCHeader SET TranDate = '2026/03/01'");
    logIn();
    EXPECT_TRUE(seod_EOD026());
    fx.execCompany("UPDATE DOCHeader SET TranDate = '2026/03/14'");
    ASSERT_TRUE(seod_EOD026()) << gErrorMsg;
    EXPECT_EQ(logRows(), (std::vector<std::string>{"RPS003|2026/03/15|5", "RPS003|2026/03/15|9"}));
    EXPECT_NE(fx.companyValue("SELECT LogData FROM SysAutoRepLogs ORDER BY RecID LIMIT 1")
                  .find("Unable to Generate Point Of Sale Transaction Report"),
              std::string::npos);
    EXPECT_EQ(smtp->waitForMails(1).size(), 1u);
}

// A server that fails as a whole (no STARTTLS, a certificate of an unknown
// CA, a greeting that never comes) or refuses the log-in is given up for the
// run after its first mail: the later reports are still produced and fail at
// once with its reason, every recipient it could not mail keeps a blank row
// for a later run, and the credentials never leave unprotected.
TEST_F(Eod026, RefusedMailServersFailTheirReportsOnly) {
    struct Case {
        const char* name;
        SmtpStub::Options options;
        bool wrongPassword;
        bool silent;
        size_t logIns;         // log-in attempts the server saw
        const char* notTried;  // how the second recipient is told
    };
    SmtpStub::Options noTls;
    noTls.tls = SmtpStub::Tls::None;
    SmtpStub::Options unknownCa;
    unknownCa.unknownCa = true;
    const Case cases[] = {
        {"server without STARTTLS", noTls, false, false, 0, " did not answer earlier in this run ("},
        {"certificate of an unknown CA", unknownCa, false, false, 0, " did not answer earlier in this run ("},
        {"server that never greets", {}, false, true, 0, " did not answer earlier in this run ("},
        {"wrong password", {}, true, false, 1, " refused the log-in of mailer earlier in this run ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetNight();
        startMail(c.options);
        if (c.wrongPassword)
            fx.execCompany("UPDATE SYSParameter SET ParamValue = 'not-the-password' WHERE ParamNo = '59'");
        test::SilentServer silent;
        if (c.silent) {
            fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + std::to_string(silent.port()) +
                           "' WHERE ParamNo = '57'");
            seod_EOD026_ConnectTimeoutMs = 300;
        }
        dailyReports();
        recipient("RPS001", "OWNER", "owner@example.com");
        recipient("RPS003", "MGR", "manager@example.com");
        logIn();

        EXPECT_FALSE(seod_EOD026());
        seod_EOD026_ConnectTimeoutMs = 15000;
        EXPECT_TRUE(smtp->mails().empty());
        EXPECT_EQ(logRows(), (std::vector<std::string>{"RPS001|2026/03/15|5", "RPS003|2026/03/15|5"}));
        EXPECT_EQ(mailLog(), (std::vector<std::string>{"RPS001|OWNER|owner@example.com|2026/03/15|",
                                                       "RPS003|MGR|manager@example.com|2026/03/15|"}));
        EXPECT_TRUE(logged("Failed to Send Email To: OWNER"));
        EXPECT_TRUE(logged("Failed to Send Email To: MGR"));
        EXPECT_FALSE(logged("Sending Report To: MGR"));
        bool notTried = false;
        for (const auto& m : messages())
            notTried |= m.rfind("not tried: the mail server 127.0.0.1:", 0) == 0 && m.find(c.notTried) != std::string::npos;
        EXPECT_TRUE(notTried);
        if (c.silent) {
            EXPECT_EQ(silent.connections(), 1);
        }
        EXPECT_FALSE(logged("Email Sent Successfully..."));
        EXPECT_TRUE(logged("Email sent to 0 of 1 recipients"));
        EXPECT_EQ(audit(), "5");
        EXPECT_EQ(gErrorMsg.rfind("[EOD026] ", 0), 0u) << gErrorMsg;
        EXPECT_EQ(smtp->authAttempts().size(), c.logIns);
        for (const auto& m : messages()) EXPECT_EQ(m.find(smtp->password()), std::string::npos) << m;
        EXPECT_EQ(gErrorMsg.find(smtp->password()), std::string::npos);
        fx.window().allLines.clear();
    }
}

// The mail server is down for a night and well the next (a run that finds no
// open date): every recipient of the first night gets that night's PDF once,
// its row becomes "9", and a third run mails nothing.
TEST_F(Eod026, WhatANightCouldNotMailGoesWithTheNextRun) {
    startMail();
    const std::string port = std::to_string(smtp->port());
    fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + std::to_string(test::unusedLocalPort()) +
                   "' WHERE ParamNo = '57'");
    dailyReports();
    recipient("RPS001", "OWNER", "owner@example.com");
    recipient("RPS001", "MGR", "manager@example.com");
    recipient("RPS003", "MGR", "manager@example.com");
    // This program's first mail was on 2026/02/10: a row that an earlier program
    // left blank before it, and one of ours beyond the look-back, are never mailed.
    fx.execCompany("INSERT INTO SysAutoRepLogs ( CO, Branch, RunDate, Status, LogData, RepName ) VALUES "
                   "( '01', '001', '2026/02/10', '5', 'Email sent to 0 of 1 recipients', 'RPS001' )");
    fx.execCompany("INSERT INTO SysAutoRepEMailLogs ( CO, Branch, RepName, UserCode, Email, Status, RunDate ) VALUES "
                   "( '01', '001', 'RPS001', 'OLD', 'old@example.com', '', '2026/01/05' ), "
                   "( '01', '001', 'RPS001', 'OLDER', 'older@example.com', '', '2026/02/10' )");
    logIn();
    EXPECT_FALSE(seod_EOD026());
    EXPECT_TRUE(smtp->mails().empty());

    // The next night: the server is back.
    os::setClockOverride([] { return os::localTimePoint(2026, 3, 16, 2, 0, 0); });
    fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + port + "' WHERE ParamNo = '57'");
    logIn();
    EXPECT_TRUE(seod_EOD026_SendPending());
    const auto mails = smtp->waitForMails(3);
    ASSERT_EQ(mails.size(), 3u);
    std::vector<std::string> got;
    for (const auto& m : mails) {
        ASSERT_EQ(m.attachments.size(), 1u);
        got.push_back(m.rcpt.at(0) + " " + m.attachments[0].name + " " + m.subject);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"owner@example.com ZQR_RPS001-20260315.PDF Daily Summary",
                                             "manager@example.com ZQR_RPS001-20260315.PDF Daily Summary",
                                             "manager@example.com ZQR_RPS003-20260315.PDF Point Of Sale Transaction"}));
    EXPECT_EQ(rows("SELECT UserCode, RunDate, Status FROM SysAutoRepEMailLogs ORDER BY RunDate, RecID"),
              (std::vector<std::string>{"OLD|2026/01/05|", "OLDER|2026/02/10|", "OWNER|2026/03/15|9",
                                        "MGR|2026/03/15|9", "MGR|2026/03/15|9"}));
    EXPECT_TRUE(logged("Report Sent To: OWNER (RPS001 of 2026/03/15)"));

    logIn();
    EXPECT_TRUE(seod_EOD026_SendPending());
    EXPECT_EQ(smtp->waitForMails(4, 1000).size(), 3u);
}

// A run that crosses midnight keeps the server date its step started with:
// the PDF, the blank row and the "9" row all carry it, so the next day's
// re-send finds the PDF and mails nothing twice.
TEST_F(Eod026, ARunThatCrossesMidnightKeepsOneServerDate) {
    struct Case {
        const char* name;
        bool serverUp;  // the night's own mailing reaches the server
        bool afterPdf;  // midnight right after the PDF (else after the first mail went)
    };
    const Case cases[] = {
        {"midnight between the PDF and the blank row", false, true},
        {"midnight between the blank row and the \"9\" row", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetNight();
        fs::remove_all(gEXEPath + "PDF");
        fs::create_directories(gEXEPath + "PDF");
        startMail();
        const std::string port = std::to_string(smtp->port());
        if (!c.serverUp)
            fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + std::to_string(test::unusedLocalPort()) +
                           "' WHERE ParamNo = '57'");
        schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
        recipient("RPS003", "MGR", "manager@example.com");
        recipient("RPS003", "OWNER", "owner@example.com");
        logIn();
        // 23:59:59 until the moment of the case, then the next day.
        const std::string pdf = gEXEPath + "PDF/ZQR_RPS003-20260315.PDF";
        bool past = false;
        test::SmtpStub* mail = smtp.get();
        os::setClockOverride([&] {
            if (!past) past = c.afterPdf ? fs::exists(pdf) : !mail->mails().empty();
            return past ? os::localTimePoint(2026, 3, 16, 0, 0, 5) : os::localTimePoint(2026, 3, 15, 23, 59, 59);
        });
        EXPECT_EQ(seod_EOD026(), c.serverUp) << gErrorMsg;
        EXPECT_TRUE(past);
        EXPECT_EQ(mailLog(), (std::vector<std::string>{
                                 "RPS003|MGR|manager@example.com|2026/03/15|" + std::string(c.serverUp ? "9" : ""),
                                 "RPS003|OWNER|owner@example.com|2026/03/15|" + std::string(c.serverUp ? "9" : "")}));
        EXPECT_EQ(logRows(), std::vector<std::string>{"RPS003|2026/03/15|" + std::string(c.serverUp ? "9" : "5")});

        // The next day, with the server up.
        os::setClockOverride([] { return os::localTimePoint(2026, 3, 16, 10, 0, 0); });
        fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + port + "' WHERE ParamNo = '57'");
        logIn();
        EXPECT_TRUE(seod_EOD026_SendPending());
        const auto mails = smtp->waitForMails(3, 1500);
        ASSERT_EQ(mails.size(), 2u);
        for (const auto& m : mails) EXPECT_EQ(m.attachments.at(0).name, "ZQR_RPS003-20260315.PDF");
        for (const auto& m : messages()) EXPECT_EQ(m.find(" is gone"), std::string::npos) << m;
        EXPECT_EQ(mailLog(), (std::vector<std::string>{"RPS003|MGR|manager@example.com|2026/03/15|9",
                                                       "RPS003|OWNER|owner@example.com|2026/03/15|9"}));
        os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
        fx.window().allLines.clear();
    }
}

// A mail row that cannot be written is a line and a failed mail (the step
// fails, the night ends 8); the mail itself still goes once.
TEST_F(Eod026, AMailRowThatCannotBeWrittenFailsTheMail) {
    struct Case {
        const char* name;
        const char* trigger;
        const char* line;
        const char* rows;
    };
    const Case cases[] = {
        {"blank row refused",
         "CREATE TRIGGER NoDueRow BEFORE INSERT ON SysAutoRepEMailLogs WHEN length(NEW.Status) = 0 "
         "BEGIN SELECT RAISE(ABORT, 'mail log refused'); END",
         "could not be written as due: ", "RPS003|MGR|manager@example.com|2026/03/15|9"},
        {"\"9\" row refused",
         "CREATE TRIGGER NoSentRow BEFORE UPDATE ON SysAutoRepEMailLogs WHEN NEW.Status = '9' "
         "BEGIN SELECT RAISE(ABORT, 'mail log refused'); END",
         "could not be written as sent: ", "RPS003|MGR|manager@example.com|2026/03/15|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetNight();
        startMail();
        schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
        recipient("RPS003", "MGR", "manager@example.com");
        fx.company().executeNative(c.trigger);
        logIn();
        EXPECT_FALSE(seod_EOD026());
        EXPECT_EQ(smtp->waitForMails(2, 1000).size(), 1u);
        bool told = false;
        for (const auto& m : messages())
            told |= m.rfind("The mail log row (SysAutoRepEMailLogs) of RPS003 for MGR of 2026/03/15 " +
                                std::string(c.line),
                            0) == 0 &&
                    m.find("mail log refused") != std::string::npos;
        EXPECT_TRUE(told);
        EXPECT_EQ(audit(), "5");
        EXPECT_NE(gErrorMsg.find("MGR: the mail went, but its mail log row could not be written"), std::string::npos)
            << gErrorMsg;
        EXPECT_EQ(mailLog(), std::vector<std::string>{c.rows});
        fx.company().executeNative("DROP TRIGGER IF EXISTS NoDueRow");
        fx.company().executeNative("DROP TRIGGER IF EXISTS NoSentRow");
        fx.window().allLines.clear();
    }
}

// Rows older than this program's first mail on the company are an earlier
// program's, also inside the 31 days: never sent. Ours of that first date are.
TEST_F(Eod026, RowsBeforeTheFirstOwnMailAreNeverSent) {
    startMail();
    os::setClockOverride([] { return os::localTimePoint(2026, 3, 16, 2, 0, 0); });
    fx.execCompany("INSERT INTO SysAutoRepLogs ( CO, Branch, RunDate, Status, LogData, RepName ) VALUES "
                   "( '01', '001', '2026/03/10', '5', 'Email sent to 0 of 1 recipients', 'RPS003' )");
    fx.execCompany("INSERT INTO SysAutoRepEMailLogs ( CO, Branch, RepName, UserCode, Email, Status, RunDate ) VALUES "
                   "( '01', '001', 'RPS003', 'THEIRS', 'theirs@example.com', '', '2026/03/05' ), "
                   "( '01', '001', 'RPS003', 'OURS', 'ours@example.com', '', '2026/03/10' )");
    for (const char* day : {"20260305", "20260310"})
        std::ofstream(gEXEPath + "PDF/ZQR_RPS003-" + day + ".PDF") << "%PDF-1.4\n";
    logIn();
    EXPECT_TRUE(seod_EOD026_SendPending());
    const auto mails = smtp->waitForMails(2, 1500);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcpt, std::vector<std::string>{"ours@example.com"});
    EXPECT_EQ(rows("SELECT UserCode, Status FROM SysAutoRepEMailLogs ORDER BY RunDate"),
              (std::vector<std::string>{"THEIRS|", "OURS|9"}));
    os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
}

// Mail down on the first night, up on the second: the night's EOD026 row
// turns "9" once everything its date left was mailed, but not when one of
// its reports was not made.
TEST_F(Eod026, TheAuditRowOfANightCompletesWhenALaterRunMailedAll) {
    struct Case {
        const char* name;
        bool unmadeReport;
        const char* status;
    };
    const Case cases[] = {{"every report made", false, "9"}, {"a report not made", true, "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetNight();
        startMail();
        const std::string port = std::to_string(smtp->port());
        fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + std::to_string(test::unusedLocalPort()) +
                       "' WHERE ParamNo = '57'");
        dailyReports();
        recipient("RPS001", "OWNER", "owner@example.com");
        recipient("RPS003", "MGR", "manager@example.com");
        if (c.unmadeReport) schedule("RPS060", "D", {"001", "C", "C", "N", "ten"});
        logIn();
        EXPECT_FALSE(seod_EOD026());
        EXPECT_EQ(audit(), "5");

        os::setClockOverride([] { return os::localTimePoint(2026, 3, 16, 2, 0, 0); });
        fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + port + "' WHERE ParamNo = '57'");
        logIn();
        EXPECT_TRUE(seod_EOD026_SendPending());
        EXPECT_EQ(smtp->waitForMails(2).size(), 2u);
        EXPECT_EQ(audit(), c.status);
        EXPECT_EQ(logged("[EOD026] the Auto Reports of 2026/03/14 (server date 2026/03/15) are complete: their mail "
                         "went with a later run"),
                  !c.unmadeReport);
        os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
        fx.window().allLines.clear();
    }
}

// A recipient the server keeps refusing: each retry says since when it waits
// and how to end it; the row settled by hand ends the retries, and a
// corrected address in the schedule does not reach the waiting mail.
TEST_F(Eod026, ARefusedMailIsRetriedUntilItsRowIsSettledByHand) {
    SmtpStub::Options o;
    o.refuseRcpt = {"nobody@example.com"};
    startMail(o);
    schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
    recipient("RPS003", "GONE", "nobody@example.com");
    logIn();
    EXPECT_FALSE(seod_EOD026());
    fx.execCompany("UPDATE SysAutoRepMail SET Email = 'somebody@example.com' WHERE UserCode = 'GONE'");
    const std::string recID = fx.companyValue("SELECT RecID FROM SysAutoRepEMailLogs");

    os::setClockOverride([] { return os::localTimePoint(2026, 3, 16, 2, 0, 0); });
    logIn();
    EXPECT_FALSE(seod_EOD026_SendPending());
    EXPECT_TRUE(smtp->mails().empty());
    EXPECT_TRUE(logged("GONE (RPS003 of 2026/03/15): refused, and waiting since the night of 2026/03/15: every run "
                       "tries it again up to 31 days after that night. To end the retries set [Status] of the "
                       "SysAutoRepEMailLogs row with RecID " + recID + " to '5' (a corrected address in "
                       "SysAutoRepMail does not reach this mail: the row keeps the address it was due to)"));

    fx.execCompany("UPDATE SysAutoRepEMailLogs SET Status = '5' WHERE RecID = " + recID);
    fx.window().allLines.clear();
    logIn();
    EXPECT_TRUE(seod_EOD026_SendPending());
    EXPECT_FALSE(logged("Sending Report To: GONE (RPS003 of 2026/03/15)"));
    EXPECT_EQ(smtp->connections(), 2);
    os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
}

// A typo in the schedule is named and skipped; the step ends well.
TEST_F(Eod026, AnUnknownReportCodeIsNamedAndSkipped) {
    startMail();
    schedule("XXX999", "D", {});
    logIn();
    EXPECT_TRUE(seod_EOD026()) << gErrorMsg;
    EXPECT_TRUE(logged("XXX999 is no report of this program: the row is skipped"));
    EXPECT_TRUE(logRows().empty());
    EXPECT_EQ(audit(), "9");
}

// A PDF removed before the re-send is named once, marked "5" and left alone
// by the runs after; the other reports of the night still go.
TEST_F(Eod026, AReportWhosePdfIsGoneIsNamedOnce) {
    startMail();
    const std::string port = std::to_string(smtp->port());
    fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + std::to_string(test::unusedLocalPort()) +
                   "' WHERE ParamNo = '57'");
    dailyReports();
    recipient("RPS001", "OWNER", "owner@example.com");
    recipient("RPS003", "MGR", "manager@example.com");
    logIn();
    EXPECT_FALSE(seod_EOD026());
    const std::string pdf = gEXEPath + "PDF/ZQR_RPS003-20260315.PDF";
    ASSERT_TRUE(fs::remove(pdf));

    fx.execCompany("UPDATE SYSParameter SET ParamValue = '" + port + "' WHERE ParamNo = '57'");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        fx.window().allLines.clear();
        logIn();
        EXPECT_EQ(seod_EOD026_SendPending(), run == 2);
        int named = 0;
        for (const auto& m : messages()) named += m.find(pdf + " is gone") != std::string::npos;
        EXPECT_EQ(named, run == 1 ? 1 : 0);
        EXPECT_EQ(smtp->waitForMails(2, 500).size(), 1u);
        EXPECT_EQ(mailLog(), (std::vector<std::string>{"RPS001|OWNER|owner@example.com|2026/03/15|9",
                                                       "RPS003|MGR|manager@example.com|2026/03/15|5"}));
    }
}

// A recipient refused at RCPT and a message refused after DATA cost those
// two mails only; a first connection dropped before the greeting costs
// nothing. Each unsent mail keeps its blank row.
TEST_F(Eod026, ARefusalCostsOneMessageAndADropCostsNothing) {
    SmtpStub::Options o;
    o.refuseRcpt = {"nobody@example.com"};
    o.refuseData = {"full@example.com"};
    o.dropFirst = 1;
    startMail(o);
    dailyReports();
    recipient("RPS001", "GONE", "nobody@example.com");
    recipient("RPS001", "OWNER", "owner@example.com");
    recipient("RPS003", "FULL", "full@example.com");
    recipient("RPS003", "MGR", "manager@example.com");
    logIn();
    EXPECT_FALSE(seod_EOD026());
    const auto mails = smtp->waitForMails(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].rcpt, std::vector<std::string>{"owner@example.com"});
    EXPECT_EQ(mails[1].rcpt, std::vector<std::string>{"manager@example.com"});
    EXPECT_EQ(smtp->connections(), 5);
    EXPECT_EQ(mailLog(), (std::vector<std::string>{"RPS001|GONE|nobody@example.com|2026/03/15|",
                                                   "RPS001|OWNER|owner@example.com|2026/03/15|9",
                                                   "RPS003|FULL|full@example.com|2026/03/15|",
                                                   "RPS003|MGR|manager@example.com|2026/03/15|9"}));
    for (const auto& m : messages()) EXPECT_EQ(m.find("not tried"), std::string::npos) << m;
    bool rcpt = false, data = false;
    for (const auto& m : messages()) {
        rcpt |= m.find("(server reply 550)") != std::string::npos;
        data |= m.find("(server reply 552)") != std::string::npos;
    }
    EXPECT_TRUE(rcpt);
    EXPECT_TRUE(data);
}

// A wrong password is tried once a run per user: every later mail with the
// same credentials fails at once with its reason, and the next run tries once more.
TEST_F(Eod026, AWrongPasswordIsTriedOncePerRun) {
    startMail();
    fx.execCompany("UPDATE SYSParameter SET ParamValue = 'not-the-password' WHERE ParamNo = '59'");
    dailyReports();
    recipient("RPS001", "OWNER", "owner@example.com");
    recipient("RPS001", "MGR", "manager@example.com");
    recipient("RPS003", "MGR", "manager@example.com");
    for (size_t run = 1; run <= 2; ++run) {
        logIn();
        EXPECT_FALSE(seod_EOD026());
        EXPECT_EQ(smtp->authAttempts().size(), run);
    }
    EXPECT_TRUE(smtp->mails().empty());
    int told = 0;
    for (const auto& m : messages())
        told += m.rfind("not tried: the mail server 127.0.0.1:" + std::to_string(smtp->port()) +
                            " refused the log-in of mailer earlier in this run (",
                        0) == 0;
    EXPECT_EQ(told, 4);  // two recipients of two runs
}

// A quiet day leaves the reports that print nothing without rows unmade, as
// their log rows say, and the step itself ends well.
TEST_F(Eod026, AnEmptySelectionIsNoFailureOfTheNight) {
    startMail();
    schedule("RPS003", "D", {"001", "2020/01/01", "2020/01/01", "*ALL*", "A", "S", "I", "Y"});
    schedule("RPS008", "D", {"001", "2020/01/01", "2020/01/01", "*ALL*", "Y", "Y", "*ALL*", "Y"});
    recipient("RPS003", "MGR", "manager@example.com");
    recipient("RPS008", "MGR", "manager@example.com");
    logIn();
    EXPECT_TRUE(seod_EOD026()) << gErrorMsg;
    EXPECT_EQ(audit(), "9");
    EXPECT_EQ(logRows(), (std::vector<std::string>{"RPS003|2026/03/15|5", "RPS008|2026/03/15|5"}));
    EXPECT_TRUE(logged("Unable to Generate Point Of Sale Transaction Report"));
    EXPECT_TRUE(logged("RPS008: No department sales for the selection"));
    EXPECT_TRUE(mailLog().empty());
}

TEST_F(Eod026, AReportWhoseSqlFailsLeavesTheReportsAroundItMailed) {
    startMail();
    // The daily summary reads the till refunds from a table that is gone.
    fx.execCompany("ALTER TABLE DEBTxan RENAME TO DEBTxanGone");
    schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
    schedule("RPS001", "D", {"001", "C", "C", "*ALL*", "", "Y", "N", "S"});
    // A second transaction report under its own schedule name (a leading blank).
    schedule(" RPS003", "D", {"001", "C", "C", "*ALL*", "B", "D", "I", "Y"});
    recipient("RPS003", "MGR", "manager@example.com");
    recipient("RPS001", "OWNER", "owner@example.com");
    recipient(" RPS003", "OWNER", "owner@example.com");
    logIn();

    EXPECT_FALSE(seod_EOD026());
    const auto mails = smtp->waitForMails(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].rcpt, std::vector<std::string>{"manager@example.com"});
    EXPECT_EQ(mails[1].rcpt, std::vector<std::string>{"owner@example.com"});
    // The second one lists cash sales only, line by line.
    const std::string detail = pdfText(mails[1].attachments.at(0).savedPath);
    EXPECT_NE(detail.find("ITEM1"), std::string::npos);
    EXPECT_EQ(detail.find("R0001"), std::string::npos);
    EXPECT_EQ(logRows(), (std::vector<std::string>{"RPS003|2026/03/15|9", "RPS001|2026/03/15|5",
                                                   " RPS003|2026/03/15|9"}));
    EXPECT_TRUE(logged("Unable to Generate Daily Summary Report"));
    EXPECT_NE(gErrorMsg.find("RPS001: SQL Error on Table: DEBTxan :-"), std::string::npos) << gErrorMsg;
    ASSERT_EQ(fx.window().dialogs.size(), 1u);
    EXPECT_EQ(fx.window().dialogs[0].error.routine, "rep_RPS001_GetCashRefunds");
}

TEST_F(Eod026, AReportWithoutRecipientsIsMadeButNotCalledSent) {
    startMail();
    schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
    logIn();
    ASSERT_TRUE(seod_EOD026()) << gErrorMsg;
    EXPECT_EQ(logRows(), std::vector<std::string>{"RPS003|2026/03/15|9"});
    EXPECT_TRUE(mailLog().empty());
    EXPECT_TRUE(logged("Extracting Email Recipients..."));
    EXPECT_TRUE(logged("No Email Recipients Found: the report was not mailed"));
    EXPECT_FALSE(logged("Email Sent Successfully..."));
    EXPECT_TRUE(fs::exists(gEXEPath + "PDF/ZQR_RPS003-20260315.PDF"));
    EXPECT_TRUE(smtp->mails().empty());
}

// Criteria that a report cannot take fail that report with the reason; the
// mail settings are read only once a report was produced.
TEST_F(Eod026, BadCriteriaAndSettingsFailTheReportWithTheirReason) {
    struct Case {
        const char* repName;
        std::vector<std::string> fields;
        const char* port;
        const char* status;
        const char* reason;
    };
    const Case cases[] = {
        {"RPS003", {"001", "C<x", "C", "*ALL*", "A", "S", "I", "Y"}, "587", "5",
         "the date criterion FieldValue02 \"C<x\" has no digit after its \"C<\""},
        {"RPS060", {"001", "C", "C", "N", "ten"}, "587", "5",
         "the criterion FieldValue05 \"ten\" is not a whole number"},
        {"RPS003", {"001", "P", "C<9", "*ALL*", "A", "S", "I", "Y"}, "587", "5",
         "The report needs a from date and a to date, the from date not after the to date"},
        {"RPS003", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"}, "smtp", "5",
         "the mail port (company parameter 57) is not a port number: \"smtp\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        fx.execCompany("DELETE FROM SysAutoRepCriteria; DELETE FROM SysAutoRepMail; DELETE FROM SysAutoRepLogs; "
                       "DELETE FROM SYSParameter WHERE ParamNo IN ('56', '57', '58', '59', '60')");
        companyParam(56, "127.0.0.1");
        companyParam(57, c.port);
        companyParam(60, "reports@example.com");
        schedule(c.repName, "D", c.fields);
        recipient(c.repName, "MGR", "manager@example.com");
        logIn();
        EXPECT_FALSE(seod_EOD026());
        EXPECT_EQ(logRows(), std::vector<std::string>{std::string(c.repName) + "|2026/03/15|" + c.status});
        EXPECT_NE(gErrorMsg.find(c.reason), std::string::npos) << gErrorMsg;
        bool seen = false;
        for (const auto& m : messages()) seen = seen || m.find(c.reason) != std::string::npos;
        EXPECT_TRUE(seen);
    }
}

// What stops one report: its criteria that cannot be read, its template
// that is missing. The report is "5" with the reason; nothing is mailed.
TEST_F(Eod026, AReportThatCannotBeMadeIsFailedWithItsReason) {
    struct Case {
        const char* name;
        const char* breakIt;
        const char* reason;
    };
    const Case cases[] = {
        {"template missing", nullptr, "RPS003"},
        {"criteria unreadable", "ALTER TABLE SysAutoRepCriteria DROP COLUMN FieldValue10",
         "SQL Error reading SysAutoRepCriteria"},
    };
    startMail();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.execCompany("DELETE FROM SysAutoRepCriteria; DELETE FROM SysAutoRepMail; DELETE FROM SysAutoRepLogs");
        schedule("RPS003", "D", {"001", "C", "C", "*ALL*", "A", "S", "I", "Y"});
        recipient("RPS003", "MGR", "manager@example.com");
        if (c.breakIt) fx.execCompany(c.breakIt);
        else fx.execCommon("DELETE FROM vcSysReports WHERE RepName = 'RPS003'");
        logIn();
        EXPECT_FALSE(seod_EOD026());
        EXPECT_EQ(logRows(), std::vector<std::string>{"RPS003|2026/03/15|5"});
        const std::string logData = fx.companyValue("SELECT LogData FROM SysAutoRepLogs");
        EXPECT_NE(logData.find("Unable to Generate Point Of Sale Transaction Report"), std::string::npos);
        EXPECT_NE(logData.find(c.reason), std::string::npos) << logData;
        EXPECT_NE(gErrorMsg.find(c.reason), std::string::npos) << gErrorMsg;
    }
    EXPECT_TRUE(smtp->mails().empty());
}

TEST_F(Eod026, DateTokensFollowTheServerDate) {
    struct Case {
        int y, m, d;
        const char* token;
        const char* date;
        bool bad;
    };
    const Case cases[] = {
        {2026, 3, 1, "C", "2026/02/28", false},     {2026, 3, 1, "P", "2026/02/27", false},
        {2026, 3, 15, "P<3", "2026/03/10", false},  {2026, 3, 15, "C<0", "2026/03/14", false},
        {2026, 3, 15, "C<12", "2026/03/13", false}, {2026, 3, 15, "BOM", "2026/03/01", false},
        {2026, 3, 15, "EOM", "2026/03/31", false},  {2024, 2, 10, "EOM", "2024/02/29", false},
        {2026, 3, 15, "", "", false},               {2026, 3, 15, "2026/01/05", "2026/01/05", false},
        {2026, 3, 15, "c", "c", false},             {2026, 3, 15, " C", " C", false},
        {2026, 3, 15, "C<", "C<", true},            {2026, 3, 15, "P<a", "P<a", true},
    };
    logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        os::setClockOverride([&] { return os::localTimePoint(c.y, c.m, c.d, 10, 0, 0); });
        bool bad = false;
        EXPECT_EQ(seod_EOD026_GetDate(c.token, &bad), c.date);
        EXPECT_EQ(bad, c.bad);
    }
    os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
}

// Which schedules run on a server date: daily always, weekly on its weekday,
// monthly on the month's last day. Unknown codes run nothing and succeed.
TEST_F(Eod026, SchedulesOfTheServerDate) {
    schedule("XXX001", "D", {});
    schedule("rps001", "D", {});
    schedule("XXX002", "W", {}, "3");
    schedule("XXX003", "W", {}, "2");
    schedule("XXX004", "M", {});
    schedule("XXX005", "D", {}, "", "002");
    logIn();
    struct Case {
        int day;
        bool monthly;
    };
    for (const Case c : {Case{31, true}, Case{30, false}}) {
        SCOPED_TRACE(c.day);
        fx.window().allLines.clear();
        // 2026/03/31 is a Tuesday (3), 2026/03/30 a Monday (2).
        os::setClockOverride([&] { return os::localTimePoint(2026, 3, c.day, 10, 0, 0); });
        ASSERT_TRUE(seod_EOD026()) << gErrorMsg;
        std::vector<std::string> schedule;
        for (const auto& m : messages())
            if (m.find("Report") != std::string::npos) schedule.push_back(m);
        if (c.monthly)
            EXPECT_EQ(schedule, (std::vector<std::string>{"Starting Auto Reports....", "2 Reports Found...",
                                                          "Extracting Weekly Reports....", "1 Reports Found...",
                                                          "Extracting Monthly Reports....", "1 Reports Found..."}));
        else
            EXPECT_EQ(schedule, (std::vector<std::string>{"Starting Auto Reports....", "2 Reports Found...",
                                                          "Extracting Weekly Reports....", "1 Reports Found..."}));
    }
    EXPECT_TRUE(logRows().empty());
    os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
}

} // namespace
} // namespace qnl
