// Copying a report definition from the cloud control database into the
// common catalogue: the copy, its one key, the failures that leave nothing
// half written, the window and the viewer's use of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "reporting/clouddownload.h"
#include "reporting/engine/engine.h"
#include "reporting/forms/clouddownload_form.h"
#include "reporting/reprequest.h"
#include "reporting/viewer.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// The label text is what the viewer test later searches for in the finished PDF, and the detail
// field Code matches the column returned by cloudRow's default SQL. Changing either one means
// changing its partner.
const char* kTemplate = R"({"format": "qnl-report", "version": 1, "name": "Cloud",
  "title": {"height": 8, "elements": [{"type": "label", "w": 100, "h": 5, "text": "FROM THE CLOUD"}]},
  "detail": {"height": 5, "elements": [{"type": "field", "field": "Code", "w": 30, "h": 4}]}})";

// Gives each test its own set of databases with a control database standing in for the cloud, and
// points the program's globals at them. Tests put a report into the control database with
// cloudRow, run the download, then read the common catalogue with commonRows.
class CloudDownload : public ::testing::Test {
public:
    test::TempSuite suite{{{"control", "QuenlarControl"}}};
    ui::ScriptedWindow window;
    std::string savedHome;

    void SetUp() override {
        // The fixed date ends up in PDF file names, where 15 March 2026 becomes 20260315.
        os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
        ui::setWindow(&window);
        test::setExampleContext();
        gSuite = "QUENLAR";
        savedHome = gEXEPath;
        // Moving the program's home under the suite's folder keeps the PDFs and the SQL error log
        // of a test out of the real one.
        gEXEPath = suite.folder() + "/home/";
        fs::create_directories(gEXEPath);
        cData.QuenlarCommon.open(suite.connectionString("common"));
        gData.Quenlar.open(suite.connectionString("company"));
        // This row is where the download finds the cloud: Details holds the connection to the
        // suite's folder. The failure cases below work by altering or deleting it.
        suite.common().execute("INSERT INTO vcControl (Suite, Code, Details, DBConnector, DBUser, DBPswd) VALUES ('QUENLAR', "
                               "'CLOUDSVR', " + sqlQuoted("sqlite:" + suite.folder()) + ", 'SQL Server', 'cloud', 'cloud-pw') ;");
    }
    // The globals outlive the fixture, so they are put back here even after a failed test. The
    // window pointer has to be cleared because the scripted window is a member and is destroyed
    // with the fixture.
    void TearDown() override {
        gEXEPath = savedHome;
        cData.QuenlarCommon.close();
        gData.Quenlar.close();
        // Closed here as well in case a failed test left the remote connection open.
        gData.CloseDB_Remote();
        ui::setWindow(nullptr);
        os::setClockOverride(nullptr);
        gSuite.clear();
        resetReportRequest();
    }
    // Takes the module before the report name, the reverse of rep_LoadCloudReport. The fixed DTO
    // values let a test tell a copied stamp from one written at download time.
    void cloudRow(const std::string& mod, const std::string& name, const std::string& tpl, const std::string& sql = "SELECT 'A' AS Code") {
        suite.control().execute(
            "INSERT INTO vcSysReports (Suite, ModCode, RepName, Template, Description, SQL01, OrderBy01, DesignSQL01, "
            "ReportTemplate, SysVersion, DTODate, DTOTime, DTOUser) VALUES ('QUENLAR', " + sqlQuoted(mod) + ", " +
            sqlQuoted(name) + ", 'cloud.json', 'Cloud description', " + sqlQuoted(sql) + ", 'Code', 'SELECT 1', " +
            sqlQuoted(tpl) + ", '7.1', '2026/01/02', '08:09:10', 'DESIGNER') ;");
    }
    // Selects by name alone and not by module, so a second row under another module would show up
    // in the count.
    Dataset commonRows(const std::string& name) {
        return suite.common().query("SELECT * FROM vcSysReports WHERE RepName = " + sqlQuoted(name) + " ORDER BY RecID");
    }
};

TEST_F(CloudDownload, CopiesTheRowAndTemplateAndClosesTheCloud) {
    cloudRow("RPT", "CLD001", kTemplate);
    EXPECT_TRUE(rep_LoadCloudReport("CLD001", "RPT")) << gErrorMsg;
    EXPECT_FALSE(gData.RemoteDB.isOpen());
    Dataset d = commonRows("CLD001");
    ASSERT_EQ(d.recordCount(), 1);
    d.first();
    const std::pair<const char*, const char*> expected[] = {
        {"Suite", "QUENLAR"}, {"ModCode", "RPT"}, {"Template", "cloud.json"}, {"Description", "Cloud description"},
        {"SQL01", "SELECT 'A' AS Code"}, {"OrderBy01", "Code"}, {"DesignSQL01", "SELECT 1"}, {"SysVersion", "7.1"},
        {"DTODate", "2026/01/02"}, {"DTOTime", "08:09:10"}, {"DTOUser", "DESIGNER"}, {"ReportTemplate", kTemplate}};
    // The column name is added to the message because one loop checks them all, and a bare
    // mismatch would not say which column differed.
    for (auto& [c, v] : expected) EXPECT_EQ(d.fieldByName(c).asString(), v) << c;
    EXPECT_TRUE(window.dialogs.empty());
}

TEST_F(CloudDownload, AnExistingRowUnderAnotherModuleIsOverwrittenNotDoubled) {
    // Same report name but module COF, while the cloud row below has RPT. The single row expected
    // afterwards must carry RPT, so the match is made without the module and the module itself is
    // overwritten.
    suite.common().execute("INSERT INTO vcSysReports (Suite, ModCode, RepName, Description, ReportTemplate) VALUES "
                           "('QUENLAR', 'COF', 'CLD002', 'Old', 'old template') ;");
    cloudRow("RPT", "CLD002", kTemplate);
    EXPECT_TRUE(rep_LoadCloudReport("CLD002", "RPT")) << gErrorMsg;
    Dataset d = commonRows("CLD002");
    ASSERT_EQ(d.recordCount(), 1);
    d.first();
    EXPECT_EQ(d.fieldByName("ModCode").asString(), "RPT");
    EXPECT_EQ(d.fieldByName("Description").asString(), "Cloud description");
    EXPECT_EQ(d.fieldByName("ReportTemplate").asString(), kTemplate);
}

TEST_F(CloudDownload, AFailedTemplateWriteLeavesNoHalfRow) {
    cloudRow("RPT", "CLD003", kTemplate);
    // The trigger refuses only updates of ReportTemplate, so inserting the row still succeeds and
    // the failure comes at the later template write. That is the moment at which a row without its
    // template could be left behind.
    suite.common().executeNative("CREATE TRIGGER refuse_template BEFORE UPDATE OF ReportTemplate ON vcSysReports "
                                 "BEGIN SELECT RAISE(ABORT, 'template write refused'); END;");
    EXPECT_FALSE(rep_LoadCloudReport("CLD003", "RPT"));
    EXPECT_NE(gErrorMsg.find("template write refused"), std::string::npos) << gErrorMsg;
    // No row at all is expected, which means the insert that had already succeeded was undone.
    EXPECT_EQ(commonRows("CLD003").recordCount(), 0);
    EXPECT_TRUE(fs::exists(gEXEPath + "CMNSQLError.TXT"));
    EXPECT_FALSE(gData.RemoteDB.isOpen());
}

TEST_F(CloudDownload, FailuresShowTheirDialogAndCopyNothing) {
    struct Case {
        const char* what;
        // Receives the fixture so that a case can change its databases just before the download is
        // tried.
        std::function<void(CloudDownload&)> arrange;
        const char* dialogNo;     // "" for the plain message box
        const char* dialogText;   // the start of its text
    };
    // The cases run in this order against the same databases and their changes pile up. The row is
    // added before its table is dropped, and the control row is redirected before it is deleted,
    // since an update after the delete would touch nothing. A new case has to fit the state left
    // by those before it.
    const Case cases[] = {
        {"report not in the cloud", [](CloudDownload&) {}, "999-02", "Report Template: CLD009 NOT ON Cloud"},
        {"template in another format",
         [](CloudDownload& t) { t.cloudRow("RPT", "CLD009", "TPF0\x01binary report of another engine"); }, "999-03",
         "Report Template: CLD009 on the Cloud is not a report template of this program"},
        {"cloud table unreadable", [](CloudDownload& t) { t.suite.control().execute("DROP TABLE vcSysReports ;"); }, "",
         "SQL Error on Target Table: vcSysReports "},
        {"cloud not reachable",
         [](CloudDownload& t) {
             // A folder that does not exist makes the connection itself fail, unlike the case
             // before, where the cloud opens but its table is gone.
             t.suite.common().execute("UPDATE vcControl SET Details = " +
                                      sqlQuoted("sqlite:" + t.suite.folder() + "/no/such/folder") + " ;");
         },
         "999-02", "Error Connecting to Cloud"},
        {"no cloud settings", [](CloudDownload& t) { t.suite.common().execute("DELETE FROM vcControl ;"); }, "999-01",
         "Cloud Server Settings NOT Defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the dialogs of earlier cases would add up and the count of one below would
        // fail from the second case on.
        window.dialogs.clear();
        c.arrange(*this);
        EXPECT_FALSE(rep_LoadCloudReport("CLD009", "RPT"));
        EXPECT_FALSE(gErrorMsg.empty());
        // The connection password must not reach the user, neither in gErrorMsg nor in the dialog
        // text checked further down.
        EXPECT_EQ(gErrorMsg.find("cloud-pw"), std::string::npos);
        ASSERT_EQ(window.dialogs.size(), 1u);
        // An empty dialogNo starts with the terminating zero, so the kind expected is "message"
        // and the title is left unchecked; "999-02" expects "error" with that number as its title.
        EXPECT_EQ(window.dialogs[0].kind, *c.dialogNo ? "error" : "message");
        if (*c.dialogNo) {
            EXPECT_EQ(window.dialogs[0].title, c.dialogNo);
        }
        EXPECT_NE(window.dialogs[0].text.find(c.dialogText), std::string::npos) << window.dialogs[0].text;
        EXPECT_EQ(window.dialogs[0].text.find("cloud-pw"), std::string::npos);
        EXPECT_EQ(commonRows("CLD009").recordCount(), 0);
        EXPECT_FALSE(gData.RemoteDB.isOpen());
    }
}

TEST_F(CloudDownload, TheViewerPrintsAReportOnlyTheCloudHad) {
    cloudRow("RPT", "CLD004", kTemplate);
    // The viewer reaches the download through this global hook. It is cleared again before the
    // first assertion, because a failing ASSERT leaves the test at once and would leave the hook
    // set for later tests.
    gLoadCloudReport = rep_LoadCloudReport;
    sr_InitRepCriteria();
    sr_RepTitle = "ZQR";
    sr_DocNo = "CLD004";
    sr_ReportType = "P";
    sr_PrintReport("RPT", "CLD004");
    gLoadCloudReport = nullptr;
    // The name is made of the title ZQR, the report CLD004 and the overridden clock's date.
    ASSERT_EQ(sr_PDFLocation, gEXEPath + "PDF/ZQR_CLD004-20260315.PDF") << gErrorMsg;
    // Needs the pdftotext tool on the machine. Finding the label proves that the PDF was laid out
    // with the downloaded template, not merely that a file was written.
    EXPECT_NE(test::run("pdftotext -layout '" + sr_PDFLocation + "' -").find("FROM THE CLOUD"), std::string::npos);
}

TEST_F(CloudDownload, TheWindowDownloadsAfterItsTimerAndEscCancels) {
    // Qt widgets cannot be created before an application object exists.
    report::ensureGuiApplication();
    cloudRow("RPT", "CLD005", kTemplate);
    {
        TfrmREP999 form;
        form.xRepName = "CLD005";
        TfrmREP999View view(form);
        EXPECT_EQ(view.windowTitle(), "Downloading Report Template from Quenlar Cloud");
        // A zero delay runs this as soon as exec starts its event loop, well inside the form's own
        // 1000 ms, so Esc arrives before the download has begun.
        QTimer::singleShot(0, &view, [&] {
            EXPECT_TRUE(view.timer1()->isActive());
            EXPECT_EQ(view.timer1()->interval(), 1000);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers the key directly, within this call, without going through the
            // event queue.
            QCoreApplication::sendEvent(&view, &esc);
        });
        view.exec();
        EXPECT_FALSE(form.xReturn);
        // The cloud row is there to be copied, so an empty catalogue shows that cancelling stopped
        // the timer's work. The second half relies on this too, as it expects exactly one row.
        EXPECT_EQ(commonRows("CLD005").recordCount(), 0);
        EXPECT_FALSE(gData.RemoteDB.isOpen());
    }
    {
        TfrmREP999 form;
        form.xRepName = "CLD005";
        TfrmREP999View view(form);
        // Nothing is pressed this time, so exec returns only after the one-second timer has fired
        // and the download is done. If the form failed to close itself, the test would hang here.
        view.exec();   // the timer fires and the form closes itself
        EXPECT_TRUE(form.xReturn) << gErrorMsg;
        EXPECT_NE(view.memMessage()->toPlainText().toStdString().find("Downloading Report Template : CLD005"),
                  std::string::npos);
        EXPECT_EQ(commonRows("CLD005").recordCount(), 1);
        EXPECT_FALSE(gData.RemoteDB.isOpen());
    }
}

} // namespace
} // namespace qnl
