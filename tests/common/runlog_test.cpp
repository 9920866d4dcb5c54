/*
 * Writes lines to the run log and the report log under a frozen clock, then checks their text, the
 * buffer each one lands in and the table rows made from them. The first tests need no database:
 * they compare formatted lines and look at gEODLogs, gZQRLogs and the scripted window. The
 * LogTables tests log in first, call the functions that store the logs, and read the rows back
 * with plain SELECT statements. The buffers, gErrorMsg and the clock are globals that outlive a
 * test, so they are emptied or reset around each use.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/runlog.h"
#include "platform/os/clock.h"
#include "support/login_fixture.h"

namespace qnl {
namespace {

// Holds the clock still for one scope. The destructor also runs when a failed ASSERT leaves the
// test early, so the frozen time cannot leak into the next test. It removes the override
// altogether and does not bring back an earlier one, so two of these must not be nested.
struct ClockAt {
    ClockAt(int y, int mo, int d, int h, int mi, int s) {
        auto t = os::localTimePoint(y, mo, d, h, mi, s);
        // The time is captured by value because the lambda is called long after the constructor's
        // local has gone.
        os::setClockOverride([t] { return t; });
    }
    ~ClockAt() { os::setClockOverride(nullptr); }
};

TEST(RunLogLine, MarksAndStampFollowTheFixedFormat) {
    ClockAt clock(2026, 12, 31, 23, 59, 58);
    // The mark is empty for information, "?" for a warning and "!" for an error. Then come two
    // blanks without a direction, or " <- " or " -> " with one. A plain line thus starts with two
    // blanks, while an outgoing information line starts with " -> ". The message is not trimmed: a
    // single blank gives three blanks after the bracket.
    struct Case {
        TLogMessageType type;
        TLogDirection dir;
        std::string msg, expected;
    } cases[] = {
        {lmtInformation, ldNone, "Started", "  [12/31-23:59:58]  Started"},
        {lmtWarning, ldIn, "reply", "? <- [12/31-23:59:58]  reply"},
        {lmtError, ldOut, "sent", "! -> [12/31-23:59:58]  sent"},
        {lmtInformation, ldOut, "x", " -> [12/31-23:59:58]  x"},
        {lmtError, ldNone, "x", "!  [12/31-23:59:58]  x"},
        {lmtInformation, ldNone, " ", "  [12/31-23:59:58]   "},
    };
    for (const auto& c : cases) EXPECT_EQ(syss_FormatMemoLine(c.msg, c.type, c.dir), c.expected);
}

TEST(RunLogLine, JustAfterMidnightCarriesTheNewDay) {
    // The stamp has no year, so two seconds after the time used above the line goes from 12/31 to
    // 01/01; the hour is printed as 00.
    ClockAt clock(2027, 1, 1, 0, 0, 1);
    EXPECT_EQ(syss_FormatMemoLine("tick", lmtInformation, ldNone), "  [01/01-00:00:01]  tick");
}

TEST(RunLogWriters, WholeRunLogAndReportLogKeepTheirOwnLines) {
    ClockAt clock(2026, 3, 15, 9, 5, 7);
    ui::ScopedScriptedWindow w;
    gEODLogs.clear();
    gZQRLogs.clear();
    syss_WriteMemo("one");
    syss_ZQRWriteMemo("report line", lmtWarning);
    syss_WriteMemo("two", lmtError, ldIn);

    ASSERT_EQ(gEODLogs.count(), 2);
    EXPECT_EQ(gEODLogs.line(0), "  [03/15-09:05:07]  one");
    EXPECT_EQ(gEODLogs.line(1), "! <- [03/15-09:05:07]  two");
    ASSERT_EQ(gZQRLogs.count(), 1);
    EXPECT_EQ(gZQRLogs.line(0), "?  [03/15-09:05:07]  report line");
    // The window receives the lines of both logs in the order they were written, so the report
    // line stands at index 1 between the two run-log lines.
    ASSERT_EQ(w->lines.size(), 3u);
    EXPECT_EQ(w->lines[1], gZQRLogs.line(0));
    // One event pump per written line keeps the window responsive during a long run.
    EXPECT_EQ(w->eventPumps, 3);
    // The last line ends with a line break too. The stored LogData columns are compared with text
    // built this way.
    EXPECT_EQ(gEODLogs.text(), "  [03/15-09:05:07]  one\r\n! <- [03/15-09:05:07]  two\r\n");

    syss_Clear_ZQRLog();
    EXPECT_TRUE(gZQRLogs.empty());
    EXPECT_EQ(gEODLogs.count(), 2);
    gEODLogs.clear();
}

// Gives each test a logged-in company and two empty log buffers.
class LogTables : public ::testing::Test {
protected:
    test::LoginFixture fx;
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test works on a company
        // that is not logged in.
        ASSERT_TRUE(fx.logIn()) << gErrorMsg;
        gEODLogs.clear();
        gZQRLogs.clear();
        gPCName = "TESTPC";
    }
    void TearDown() override {
        gEODLogs.clear();
        gZQRLogs.clear();
    }
};

TEST_F(LogTables, EODLogInsertsAMissingRowThenOnlyReplacesItsLog) {
    // An earlier date's lines (the window's log is emptied per date) stay out of the row.
    syss_WriteMemo("line of an earlier date");
    // This empties only the window's log; gEODLogs keeps the line, which the last two checks of
    // this block rely on.
    fx.window().clearLog();
    syss_WriteMemo("first line");
    ASSERT_TRUE(syss_Update_SysEODLog("2026/03/14", "N"));
    // Company, branch and run date together identify the row. The text starts with a blank because
    // it is appended to each SELECT list.
    const std::string key = " FROM SYSEODLog WHERE CO = '01' AND Branch = '001' AND RunDate = '2026/03/14'";
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key), 1);
    EXPECT_EQ(fx.companyValue("SELECT Status" + key), "1");
    EXPECT_EQ(fx.companyValue("SELECT MonthEnd" + key), "N");
    // The start stamp comes from the clock and not from the argument: run date 2026/03/14 is
    // stored beside start date 2026/03/15.
    EXPECT_EQ(fx.companyValue("SELECT StartDate" + key), "2026/03/15");
    EXPECT_EQ(fx.companyValue("SELECT StartTime" + key), "10:20:30");
    EXPECT_EQ(fx.companyValue("SELECT EndDate" + key), "");
    EXPECT_EQ(fx.companyValue("SELECT DTOUser" + key), "SYSTEM");
    EXPECT_EQ(fx.companyValue("SELECT DTOMacID" + key), "TESTPC");
    EXPECT_EQ(fx.companyValue("SELECT LogData" + key), fx.window().logText());
    EXPECT_EQ(fx.window().logText().find("earlier date"), std::string::npos);
    EXPECT_NE(gEODLogs.text().find("earlier date"), std::string::npos) << "the whole-run log keeps every line";

    // Values that the function would not write itself show whether the second call touches these
    // columns.
    fx.execCompany("UPDATE SYSEODLog SET Status = '9', DTOUser = 'OTHER' WHERE RunDate = '2026/03/14'");
    // The quote has to be doubled inside the SQL literal, otherwise it would end the text early
    // and the batch would fail.
    syss_WriteMemo("second line with a quote ' in it");
    ASSERT_TRUE(syss_Update_SysEODLog("2026/03/14", "Y"));
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key), 1);
    EXPECT_EQ(fx.companyValue("SELECT Status" + key), "9");
    // The second call passed "Y", but an existing row keeps its first month-end flag because the
    // update sets LogData alone.
    EXPECT_EQ(fx.companyValue("SELECT MonthEnd" + key), "N");
    EXPECT_EQ(fx.companyValue("SELECT DTOUser" + key), "OTHER");
    EXPECT_EQ(fx.companyValue("SELECT LogData" + key), fx.window().logText());
}

TEST_F(LogTables, ReportLogInsertsEmptyThenUpdatesAndRunsWhatIsPending) {
    const std::string key = " FROM SysAutoRepLogs WHERE CO = '01' AND Branch = '001' AND RepName = 'RPS004'";
    // The first call only creates the row. The status "0" passed here is not stored, as the empty
    // Status below shows.
    ASSERT_TRUE(syss_Update_SysAutoRepLogs("RPS004", "0", "2026/03/14"));
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key), 1);
    EXPECT_EQ(fx.companyValue("SELECT Status" + key), "");
    EXPECT_EQ(fx.companyValue("SELECT EndDate" + key), "");
    EXPECT_EQ(fx.companyValue("SELECT RunDate" + key), "2026/03/14");

    syss_ZQRWriteMemo("mailed");
    // A statement the caller left pending runs in the same batch.
    sfg_AddSQL("UPDATE SysCompany SET COFax = 'pending' WHERE CO = '01'", "NEW");
    ASSERT_TRUE(syss_Update_SysAutoRepLogs("RPS004", "9", "2026/03/14"));
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key), 1);
    EXPECT_EQ(fx.companyValue("SELECT Status" + key), "9");
    // The report row takes its text from gZQRLogs and not from the window, and storing it leaves
    // the buffer filled.
    EXPECT_EQ(fx.companyValue("SELECT LogData" + key), gZQRLogs.text());
    EXPECT_EQ(fx.companyValue("SELECT EndDate" + key), "2026/03/15");
    EXPECT_EQ(fx.companyValue("SELECT EndTime" + key), "10:20:30");
    EXPECT_EQ(fx.companyValue("SELECT DTOMacID" + key), "TESTPC");
    EXPECT_EQ(fx.companyValue("SELECT COFax FROM SysCompany WHERE CO = '01'"), "pending");
}

TEST_F(LogTables, MailLogOfOneReportUserAndAddressIsOneRowPerDay) {
    const std::string key = " FROM SysAutoRepEMailLogs WHERE RepName = 'RPS004' AND UserCode = 'U1'";
    // A pending statement is discarded by the mail log's new batch.
    sfg_AddSQL("UPDATE SysCompany SET COFax = 'lost' WHERE CO = '01'", "NEW");
    ASSERT_TRUE(syss_Write_SysAutoRepEMailLogs("RPS004", "U1", "a@example.com", ""));
    // Same report, user, address and day: the row is found again and only its status moves from
    // empty to "9".
    ASSERT_TRUE(syss_Write_SysAutoRepEMailLogs("RPS004", "U1", "a@example.com", "9"));
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key), 1);
    EXPECT_EQ(fx.companyValue("SELECT Status" + key), "9");
    EXPECT_EQ(fx.companyValue("SELECT RunDate" + key), "2026/03/15");
    EXPECT_EQ(fx.companyValue("SELECT DTOUser" + key), "SYSTEM");
    EXPECT_NE(fx.companyValue("SELECT COFax FROM SysCompany WHERE CO = '01'"), "lost");

    // Another address makes a second row. The key above leaves the address out, so the count
    // covers both.
    ASSERT_TRUE(syss_Write_SysAutoRepEMailLogs("RPS004", "U1", "b@example.com", ""));
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key), 2);
}

TEST_F(LogTables, AFailedWriteReturnsFalseWithTheServersReason) {
    fx.execCompany("DROP TABLE SysAutoRepEMailLogs");
    EXPECT_FALSE(syss_Write_SysAutoRepEMailLogs("RPS004", "U1", "a@example.com", ""));
    EXPECT_FALSE(gErrorMsg.empty());
}

TEST_F(LogTables, EODLogStatementHasItsFixedForm) {
    fx.window().clearLog();
    // Appending straight to the window skips the stamp, so the stored text is exactly "a" and a
    // line break.
    fx.window().appendLog("a");
    // Without the table the batch must fail, and a failed batch is saved to a file. That is how
    // the test gets to see the statement.
    fx.execCompany("DROP TABLE SYSEODLog");
    EXPECT_FALSE(syss_Update_SysEODLog("2026/03/14", "Y"));
    // Binary mode keeps the line breaks as written, so the comparison covers every byte.
    std::ifstream f(gEXEPath + "SQL/SQLError-Quenlar.TXT", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string where = " WHERE [CO] = '01' AND [Branch] = '001' AND [RunDate] = '2026/03/14'";
    // One statement decides between update and insert on the server. The same condition serves the
    // existence test and the update, so both mean the same row.
    EXPECT_EQ(ss.str(), "IF EXISTS ( SELECT [RecID] FROM SYSEODLog WITH (NOLOCK) " + where +
                            " ) UPDATE SYSEODLog SET [LogData] = 'a\r\n'" + where +
                            " ELSE INSERT INTO SYSEODLog ( [CO], [Branch], [RunDate], [MonthEnd], [StartDate], "
                            "[StartTime], [EndDate],  [EndTime], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Status], "
                            "[LogData]    ) VALUES ( '01','001','2026/03/14','Y','2026/03/15','10:20:30','','',"
                            "'2026/03/15','10:20:30','SYSTEM','TESTPC','1','a\r\n') ;\r\n");
}

} // namespace
} // namespace qnl
