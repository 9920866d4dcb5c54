// The cloud day-end log upload.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "control/cloudlog.h"
#include "control/companyloop.h"
#include "control/mainwindow.h"
#include "control/startup.h"
#include "control_fixture.h"
#include "platform/os/clock.h"

#include <chrono>
#include <memory>

namespace qnl::test {
namespace {

using Rows = std::vector<std::string>;

// Branch 001 after its last run date, 2026/03/14.
struct CloudRun : ControlFixture {
    // Sets by hand the globals that the upload reads for its row. The empty month-end times stand
    // for a date without a month end. EXPECT is used because a fatal ASSERT returns from its
    // function, which a constructor does not allow.
    CloudRun() {
        EXPECT_TRUE(logIn());
        gEODRunDate = "2026/03/14";
        gEODStart = "10:00:01";
        gEODEnd = "10:05:02";
        gEOMStart.clear();
        gEOMEnd.clear();
        gVersion = "1.12.16";
    }
    // Joins status, notes and return message of one audit row with bars, so that a test can
    // compare all three at once or take the first two characters for the status alone.
    std::string audit(const std::string& formCode) {
        return companyValue("SELECT [Status] || '|' || [Notes] || '|' || [ReturnMsg] FROM SysEODAudit WHERE [FormCode] = '" +
                            formCode + "' AND [Branch] = '001' AND [RunDate] = '2026/03/14'");
    }
};

TEST(CloudLog, UploadsOneRowAndRegistersTheCustomer) {
    CloudRun f;
    // The return value is true in the failing uploads further down as well. Whether the upload
    // worked is read from gRunStepFailed and the audit rows.
    EXPECT_TRUE(seodl_CloudLogs());
    // The list fixes the order of the steps: the connection is audited first, then the customer is
    // looked up, and only then is the log row written between the opening and the closing of its
    // own audit row.
    EXPECT_EQ(f.messagesFrom("Cloud Process: STARTED"),
              (Rows{"Cloud Process: STARTED", "Cloud Process: Connecting to Cloud", "Connected to Cloud Server",
                    "Cloud Process: Connected", "Cloud Process: EOD900 Audit Writted", "Cloud Process: Finding Customer",
                    "Cloud Process: Added New Customer Record", "Cloud Process: [EOD901] Updating EOD Logs.. Started",
                    "Cloud Process: [EOD901] Audit Written", "Cloud Process: DayEnd Log Written",
                    "Cloud Process: [EOD998] Audit Udated", "Cloud Process: COMPLETED"}));
    // TranDate is the day of the upload, EODTranDate the day that was closed. The three bars in a
    // row are the two empty month-end times between 10:05:02 and the version.
    EXPECT_EQ(f.cloudValue("SELECT [Account] || '|' || [TranDate] || '|' || [CO] || '|' || [Branch] || '|' || "
                           "[EODTranDate] || '|' || [EODStart] || '|' || [EODEnd] || '|' || [EOMStart] || '|' || "
                           "[EOMEnd] || '|' || [EODVersion] || '|' || [DBVersion] || '|' || [CustNo] FROM DayEndLog"),
              "ACC1|2026/03/15|01|001|2026/03/14|10:00:01|10:05:02|||1.12.16|" + gDBVersion + "|CN1");
    EXPECT_EQ(f.cloudValue("SELECT [Account] || '|' || [Name] || '|' || [CO] || '|' || [Branch] FROM CustomerMst"),
              "ACC1|Fixture Cloud|01|001");
    EXPECT_EQ(f.audit("EOD900"), "9|Connected to : [SQL Server] sqlite:" + f.folder() + "|Connected");
    EXPECT_EQ(f.audit("EOD998").substr(0, 2), "9|");
    // The cloud connection is opened for one upload and closed again by it.
    EXPECT_FALSE(gData.RemoteDB.isOpen());
    EXPECT_FALSE(gRunStepFailed);

    // A known customer is found, not added again; a second upload adds a second log row.
    gEOMStart = "10:06:00";
    gEOMEnd = "10:07:00";
    EXPECT_TRUE(seodl_CloudLogs());
    EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM CustomerMst"), "1");
    // Five lines follow this one, from the EOD901 start to COMPLETED, as they followed the "Added"
    // line of the first upload. That puts it sixth from the end.
    EXPECT_EQ(f.messages()[f.messages().size() - 6], "Cloud Process: Found");
    EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM DayEndLog"), "2");
    // Descending RecID puts the newest row first, and that is the row whose times are compared.
    EXPECT_EQ(f.cloudValue("SELECT [EOMStart] || '-' || [EOMEnd] FROM DayEndLog ORDER BY [RecID] DESC"),
              "10:06:00-10:07:00");
}

TEST(CloudLog, WithoutRegistrationNoCustomerIsLookedUp) {
    CloudRun f;
    // The settings are rewritten after the log-in in the constructor and still take effect, so the
    // upload does not depend on a value fixed at log-in.
    f.writeInstallation("[Installation]\nCloudAccount=ACC1\nCloudCustomerNumber=CN1\nCloudRegisterCustomer=N\n");
    EXPECT_TRUE(seodl_CloudLogs());
    for (const auto& m : f.messages()) EXPECT_NE(m, "Cloud Process: Finding Customer");
    EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM CustomerMst"), "0");
    // Leaving out the registration skips only the customer table; the day-end row is sent all the
    // same.
    EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM DayEndLog"), "1");
}

TEST(CloudLog, RegistrationValuesReadAsYesOrNo) {
    struct Case { const char* value; bool yes; };
    // Letter case and surrounding blanks do not matter here, as "yes" and " True " show. An empty
    // or unknown word counts as no, so a typing error cannot register a customer.
    for (const Case c : {Case{"Y", true}, Case{"yes", true}, Case{" True ", true}, Case{"1", true}, Case{"N", false},
                         Case{"", false}, Case{"maybe", false}}) {
        ControlFixture f;
        f.writeInstallation(std::string("[Installation]\nCloudRegisterCustomer=") + c.value + "\n");
        EXPECT_EQ(seodl_RegisterCustomer(), c.yes) << c.value;
    }
}

TEST(CloudLog, NoCloudServerSettings) {
    CloudRun f;
    // The server settings live in the common database. Without this row there is nothing to
    // connect to, and the upload ends after its first audit row.
    f.execCommon("DELETE FROM vcControl WHERE [Code] = 'CLOUDSVR' ;");
    EXPECT_TRUE(seodl_CloudLogs());
    // Status "5" marks the failed connection, where "9" marks a successful one.
    EXPECT_EQ(f.audit("EOD900"), "5|NO Cloud Server Settings Found|NO Cloud Server Settings Found");
    EXPECT_EQ(f.messages().back(), "Cloud Process: EOD900 Audit Writted");
    EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM DayEndLog"), "0");
    EXPECT_TRUE(gRunStepFailed) << "a failed upload fails the run";
}

TEST(CloudLog, AConnectionErrorFailsTheUploadOnly) {
    CloudRun f;
    // The folder does not exist, so the settings are found but opening the database fails. This
    // separates the case from missing settings.
    f.setCloudServer("sqlite:" + f.folder() + "/nowhere");
    EXPECT_TRUE(seodl_CloudLogs());
    const std::string a = f.audit("EOD900");
    // A search that may match only at position 0 is a test for the start of the text; the rest of
    // the note holds the server's folder and reason.
    EXPECT_EQ(a.rfind("5|Error Connecting to Cloud Server: [SQL Server] sqlite:", 0), 0u) << a;
    EXPECT_NE(a.find("Failed to connect to database [QuenlarControl]"), std::string::npos) << a;
    EXPECT_NE(a.find("|Cloud Updates FAILED"), std::string::npos) << a;
    EXPECT_EQ(a.find("cloud-secret"), std::string::npos);
    const Rows m = f.messagesFrom("Cloud Process: Connecting to Cloud");
    // Guards the two index accesses below: with fewer lines the test stops here and does not read
    // past the end.
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[1].rfind("Cloud Process: Error Connecting to Cloud Server: ", 0), 0u);
    EXPECT_EQ(m[2], "Cloud Process: Cloud Updates FAILED");
    EXPECT_FALSE(gData.RemoteDB.isOpen());
    EXPECT_TRUE(gRunStepFailed);
}

TEST(CloudLog, ACategoryRunGoesOnAfterACloudConnectionError) {
    ControlFixture f;
    f.setCloudServer("sqlite:" + f.folder() + "/nowhere");
    // Parameter 118 switches the upload on. All three branches of the category get it, so each of
    // them meets the dead server.
    for (const char* b : {"000", "001", "002"})
        f.execCompany(std::string("INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], "
                                  "[ParamValue]) VALUES ('01', '") + b + "', 'SYS', '', '118', 'Y') ;");
    f.commandLine("NIGHT");
    Start_End_of_Day();
    EXPECT_FALSE(gRunEndedByError);
    EXPECT_TRUE(f.window().closed);
    // One failed audit row per branch shows that the loop went on after the first failure and
    // tried the cloud again each time.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD900' AND [Status] = '5'"), 3);
    // The day end itself is closed with "9" although its upload failed; the failure is reported
    // through gRunStepFailed only.
    EXPECT_EQ(f.logRows("002"), (Rows{"2026/03/14:9"}));
    EXPECT_TRUE(gRunStepFailed);
}

// Branch 001 with its last date closed, the cloud upload switched on, and the
// company loop pointed at it.
void closedBranchWithUpload(ControlFixture& f) {
    // The end date makes 2026/03/14 a closed date. As it is also yesterday on the test clock, no
    // date is left to run and just the upload remains.
    f.seedLog("001", "2026/03/14", "2026/03/15", "9");
    // The parameter has to be stored before the log-in, after which its value is held in
    // gParam_SYS.
    f.execCompany("INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) VALUES "
                  "('01', '001', 'SYS', '', '118', 'Y') ;");
    ASSERT_TRUE(f.logIn());
    // These fields name the company that Process_Company works on. The tests call it directly, so
    // they fill in what the loop over the companies would have set.
    frmMAIN000.sRunDBRecID = ControlFixture::kRecIDBranch;
    frmMAIN000.sRunCO = "01";
    frmMAIN000.sRunBranch = "001";
    frmMAIN000.sRunDBName = ControlFixture::kCompanyDB;
}

// A run ended after the branch's last date closed and before its upload: the
// next run finds no open date, but still sends that date's row, once.
TEST(CloudLog, AClosedDateWhoseUploadWasMissedIsUploadedByTheNextRun) {
    ControlFixture f;
    closedBranchWithUpload(f);
    // The first pass sends the missed row. The second must find it sent already, so the count
    // stays at 1 both times.
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(Process_Company());
        EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM DayEndLog"), "1") << run;
    }
    EXPECT_EQ(f.cloudValue("SELECT [EODTranDate] || '|' || [EOMStart] FROM DayEndLog"), "2026/03/14|");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD998' AND [Status] = '9'"), 1);
    EXPECT_EQ(f.logRows("001"), (Rows{"2026/03/14:9"})) << "no date is run again";
}

// Killed after the cloud row went in and before its audit row was closed
// (or written): the next run finds the row, sends no second one and
// completes the audit.
TEST(CloudLog, AnUploadWhoseAuditWasNotClosedIsCompletedByTheNextRun) {
    // The second member is the SQL that turns a finished upload back into the state a killed run
    // leaves behind.
    struct Case {
        const char* name;
        const char* afterKill;
    };
    const Case cases[] = {
        {"audit row left open", "UPDATE SysEODAudit SET [Status] = '0', [EndDate] = '', [EndTime] = '' "
                                "WHERE [FormCode] = 'EOD998' ;"},
        {"no audit row", "DELETE FROM SysEODAudit WHERE [FormCode] = 'EOD998' ;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlFixture f;
        closedBranchWithUpload(f);
        // A complete run first puts the cloud row and its closed audit row in place; the statement
        // after it undoes the audit part only.
        EXPECT_TRUE(Process_Company());
        f.execCompany(c.afterKill);

        EXPECT_TRUE(Process_Company());
        EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM DayEndLog"), "1");
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD998'"), 1);
        // Completing means all of it: status "9", the closed date, and an end date and time that
        // are no longer empty.
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD998' AND [Status] = '9' "
                                 "AND [RunDate] = '2026/03/14' AND [EndDate] <> '' AND [EndTime] <> ''"),
                  1);
        // A third run finds everything finished and must not add another audit row.
        EXPECT_TRUE(Process_Company());
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD998'"), 1);
    }
}

TEST(CloudLog, SeveralDatesGiveOneRowWithTheLastDateAndItsMonthEnd) {
    ControlFixture f;
    f.seedLog("001", "2026/02/26", "2026/02/26", "9");
    f.execCompany("INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) VALUES "
                  "('01', '001', 'SYS', '', '118', 'Y') ;");
    // A clock that ticks a second per reading, so that the times differ.
    auto t = std::make_shared<os::SystemTime>(os::localTimePoint(2026, 3, 15, 10, 0, 0));
    // The shared pointer lets copies of this lambda advance one common time. Each reading moves it
    // on by a second, so two times taken one after the other can never be equal.
    os::setClockOverride([t] { *t += std::chrono::seconds(1); return *t; });
    ASSERT_TRUE(f.logIn());
    ASSERT_TRUE(Load_EOD_RunDates());
    // Keep the first two dates, so that the last one run is a month end.
    while (grdEODDates.rowCount() > 3) grdEODDates.setRowCount(grdEODDates.rowCount() - 1);
    // The grid has one row more than it has dates, so cutting it to three rows leaves two dates.
    // 2026/02/28 ends a period and carries "Y".
    ASSERT_EQ(ControlFixture::listedDates(), (Rows{"2026/02/27/N", "2026/02/28/Y"}));
    Process_DayEnds();
    // The upload runs once after the last date and not once per date.
    EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM DayEndLog"), "1");
    EXPECT_EQ(f.cloudValue("SELECT [EODTranDate] FROM DayEndLog"), "2026/02/28");
    const std::string eom = f.cloudValue("SELECT [EOMStart] || '-' || [EOMEnd] FROM DayEndLog");
    // Two times of eight characters and the dash make 17, so neither month-end time is empty.
    EXPECT_EQ(eom.size(), 17u) << eom;
    EXPECT_LT(f.cloudValue("SELECT [EODStart] FROM DayEndLog"), f.cloudValue("SELECT [EODEnd] FROM DayEndLog"));
    // The times have a fixed width, so comparing them as text compares them as times. The day end
    // must be over before the month end starts.
    EXPECT_EQ(f.cloudValue("SELECT [EODEnd] < [EOMStart] FROM DayEndLog"), "1");
}

TEST(CloudLog, OnlyAnExactYSwitchesTheUploadOn) {
    // Neither letter case nor blanks are forgiven here, unlike the yes-or-no setting for the
    // registration.
    for (const char* v : {"y", " Y", "N"}) {
        ControlFixture f;
        f.execCompany(std::string("INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], "
                                  "[ParamValue]) VALUES ('01', '001', 'SYS', '', '118', '") + v + "') ;");
        ASSERT_TRUE(f.logIn());
        // Proves that the value arrived unchanged, so it is the comparison that keeps the upload
        // off and not a parameter that failed to load.
        ASSERT_EQ(gParam_SYS[118], v);
        ASSERT_TRUE(Load_EOD_RunDates());
        Process_DayEnds();
        for (const auto& m : f.messages()) EXPECT_EQ(m.find("Cloud"), std::string::npos) << v << ": " << m;
    }
}

// The cloud server stops answering after the connect (here: another session holds
// the database, so the upload's transaction cannot start).
TEST(CloudLog, ACloudFailureAfterTheConnectFailsTheUploadOnly) {
    CloudRun f;
    f.cloud().startTransaction();
    EXPECT_TRUE(seodl_CloudLogs());
    // The lock has to go before the checks below read the cloud database.
    f.cloud().rollback();
    const Rows m = f.messagesFrom("Cloud Process: Finding Customer");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().rfind("Cloud Process: FAILED: ", 0), 0u) << m.back();
    // The connection did succeed and its audit row stays at "9"; the failure shows only in the
    // message and in gRunStepFailed.
    EXPECT_EQ(f.audit("EOD900").substr(0, 2), "9|");
    EXPECT_FALSE(gData.RemoteDB.isOpen());
    EXPECT_EQ(f.cloudValue("SELECT COUNT(*) FROM DayEndLog"), "0");
    EXPECT_TRUE(gRunStepFailed);
}

TEST(CloudLog, AFailedInsertIsReportedAndKeepsItsAuditRowOpen) {
    CloudRun f;
    // Connecting and registering the customer still work without this table, so the failure falls
    // exactly on the insert.
    f.cloud().execute("DROP TABLE DayEndLog ;");
    EXPECT_TRUE(seodl_CloudLogs());
    const Rows m = f.messagesFrom("Cloud Process: [EOD901] Audit Written");
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[1].rfind("Cloud Process: DayEnd Log NOT Written: ", 0), 0u) << m[1];
    for (const auto& s : m) EXPECT_NE(s, "Cloud Process: DayEnd Log Written");
    // The audit row is opened with "0" before the insert and closed only after it succeeds. Left
    // open, it shows that this date's upload is unfinished.
    EXPECT_EQ(f.audit("EOD998").substr(0, 2), "0|");
    EXPECT_FALSE(gData.RemoteDB.isOpen());
    EXPECT_TRUE(gRunStepFailed);
    // The failed batch, as the cloud server received it.
    std::ifstream in(f.folder() + "/SQL/SQLError-RemoteDB.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The whole saved file is compared, so it must hold this one batch and nothing else.
    EXPECT_EQ(text.str(),
              "INSERT INTO DayEndLog ( [Account], [TranDate], [CO], [Branch], [EODTranDate], [EODStart], [EODEnd],  "
              "[EOMStart], [EOMEnd], [EODVersion], [DBVersion], [CustNo]  ) VALUES ( 'ACC1','2026/03/15','01','001',"
              "'2026/03/14','10:00:01','10:05:02','','','1.12.16','" + gDBVersion + "','CN1') ;\r\n");
}

} // namespace
} // namespace qnl::test
