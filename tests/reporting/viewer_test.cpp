// Report requests through the viewer: definition look-up order, the stored
// SQL and its clauses, the template rules, the three outputs and their failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/temptables.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "reporting/engine/engine.h"
#include "reporting/reprequest.h"
#include "reporting/viewer.h"
#include "catalogue_env.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// Runs report requests from the stored definition to the finished output. A test stores a
// definition in the company table SysReports or the common table vcSysReports, fills the sr_
// globals and calls sr_PrintReport. The outcome is then read from sr_PDFLocation, gErrorMsg,
// gEODLogs, the preview pages and the dialogs the window recorded. Because the request lives in
// globals, it is normally reset by sr_InitRepCriteria before its values are set. The test of the
// SQL clauses goes one level lower and calls Read_Local_Report and BuildSQL on the form itself.
const char* kSmallTemplate = R"({"format": "qnl-report", "version": 1, "name": "Small",
  "title": {"height": 8, "elements": [{"type": "label", "w": 100, "h": 5, "text": "%TITLE%"},
                                        {"type": "expression", "x": 100, "w": 80, "h": 5, "expression": "ReportName"}]},
  "detail": {"height": 5, "elements": [{"type": "field", "field": "Code", "w": 30, "h": 4},
                                         {"type": "field", "x": 40, "field": "Amount", "w": 30, "h": 4, "format": {"decimals": 2}}]}})";

// Gives each definition its own title, so the text of the PDF shows which definition was printed.
// The title goes into the JSON unescaped and must hold no quote or backslash.
std::string smallTemplate(const std::string& title) {
    std::string t = kSmallTemplate;
    // 7 is the length of %TITLE%, which occurs once in the template.
    t.replace(t.find("%TITLE%"), 7, title);
    return t;
}

// Adds a small source table and helpers that store definitions to the catalogue environment. The
// base class must be set up first, since the company connection used here comes from it, and is
// torn down last.
class Viewer : public test::CatalogueEnv {
protected:
    void SetUp() override {
        test::CatalogueEnv::SetUp();
        // With this global empty the tests find their PDFs under gEXEPath + "PDF/".
        gReportPath.clear();
        // The rows go in as B, A, C, so a result that starts with A shows that an ascending ORDER
        // BY was really applied.
        suite.company().execute(
            "CREATE TABLE ReportSrc (RecID INTEGER PRIMARY KEY, Code TEXT NOT NULL DEFAULT '', Amount NUMERIC NOT NULL DEFAULT 0) ;"
            "INSERT INTO ReportSrc (Code, Amount) VALUES ('B', '2.5') ;"
            "INSERT INTO ReportSrc (Code, Amount) VALUES ('A', '1.25') ;"
            "INSERT INTO ReportSrc (Code, Amount) VALUES ('C', '7') ;");
    }
    void TearDown() override {
        // The preview pages are a global and would otherwise stay in memory for the next test.
        gLastPreviewPages.clear();
        test::CatalogueEnv::TearDown();
    }
    // tpl goes into ReportTemplate and file into Template. Both may be filled; the length of tpl
    // then decides which of them is printed.
    void defineCompany(const std::string& name, const std::string& tpl, const std::string& sql = "SELECT * FROM ReportSrc",
                       const std::string& orderBy = "", const std::string& groupBy = "", const std::string& file = "") {
        suite.company().execute("INSERT INTO SysReports (CO, RepName, Description, Template, ReportTemplate, SQL01, OrderBy01, GroupBy01) VALUES ('01', " +
                                sqlQuoted(name) + ", 'Company definition', " + sqlQuoted(file) + ", " + sqlQuoted(tpl) + ", " +
                                sqlQuoted(sql) + ", " + sqlQuoted(orderBy) + ", " + sqlQuoted(groupBy) + ") ;");
    }
    // Has no parameters for sorting, grouping or a template file; the tests need those on company
    // definitions only.
    void defineCommon(const std::string& name, const std::string& tpl, const std::string& sql = "SELECT * FROM ReportSrc") {
        suite.common().execute("INSERT INTO vcSysReports (Suite, ModCode, RepName, Description, ReportTemplate, SQL01) VALUES ('Q', 'RPT', " +
                               sqlQuoted(name) + ", 'Common definition', " + sqlQuoted(tpl) + ", " + sqlQuoted(sql) + ") ;");
    }
    // The closing "-" makes pdftotext write to standard output, which is the text returned. The
    // tool has to be installed where the tests run.
    std::string pdfText(const std::string& path) { return test::run("pdftotext -layout '" + path + "' -"); }
    // The reset comes first because it would wipe the title and report type set after it. Title
    // and document number both end up in the file name.
    void requestPdf(const std::string& title = "ZQR", const std::string& docNo = "RPS900") {
        sr_InitRepCriteria();
        sr_RepTitle = title;
        sr_DocNo = docNo;
        sr_ReportType = "P";
    }
};

TEST_F(Viewer, ScheduledReportFromAWorkTable) {
    // The catalogue's way: a work table on the company connection, read through cds01.
    std::string table = sfg_TempTable("RPS900");
    // The table is named first, then its fields are declared one by one, and only
    // stt_CreateTempTable creates it.
    stt_TempTable(table);
    stt_AddField("Branch", "C", 10);
    stt_AddField("BranchName", "C", 80);
    stt_AddField("DocNo", "C", 20);
    stt_AddField("TxDate", "C", 10);
    stt_AddField("Notes", "X", 0);
    stt_AddField("Qty", "I", 0);
    stt_AddField("Amount", "F", 0);
    stt_AddField("Flag", "C", 1);
    ASSERT_TRUE(stt_CreateTempTable()) << gErrorMsg;
    // Statements gather through sfg_AddSQL until qnl_ExecSQL is called, so leftovers of an earlier
    // batch are cleared before the first one.
    sfg_ClearSQL();
    for (auto& r : test::exampleRows())
        sfg_AddSQL("INSERT INTO " + table + " ([Branch], [BranchName], [DocNo], [TxDate], [Notes], [Qty], [Amount], [Flag]) VALUES (" +
                   sqlQuoted(r.branch) + ", " + sqlQuoted(r.branchName) + ", " + sqlQuoted(r.docNo) + ", " + sqlQuoted(r.date) + ", " +
                   sqlQuoted(r.notes) + ", " + sqlQuoted(std::to_string(r.qty)) + ", " + sqlQuoted(test::money(r.amount)) + ", " +
                   sqlQuoted(r.flag) + ")");
    ASSERT_TRUE(gData.qnl_ExecSQL(1)) << gErrorMsg;
    // The stored SQL is empty on purpose: the rows reach the report through the shared data set,
    // not through the definition.
    defineCompany("RPS900", test::readFile(test::reportData("example.json")), "");

    requestPdf();
    sr_ReportType = "p";   // any case
    // Makes the report read cds01 as its master data, here filled from the query in gCdsSQL[0].
    // Both are set after requestPdf, which resets the request.
    sr_UseDS1 = true;
    gCdsSQL[0] = "SELECT * FROM " + table;
    sr_PrintReport("RPT", "RPS900");
    // The name is built from title, document number and server date: ZQR, RPS900 and 2026/03/15.
    std::string want = gEXEPath + "PDF/ZQR_RPS900-20260315.PDF";
    EXPECT_EQ(sr_PDFLocation, want);
    ASSERT_TRUE(fs::exists(want));
    std::string text = pdfText(want);
    EXPECT_NE(text.find("01 - Demo Trading"), std::string::npos);
    EXPECT_NE(text.find("(RPS900) - Company definition"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("Total for 003 (22 documents)"), std::string::npos);
    EXPECT_TRUE(gData.cds01.isEmpty()) << "the shared data set is closed with the form";
    EXPECT_TRUE(window.dialogs.empty());
    // A second run the same day overwrites the file of the first.
    std::ofstream(want, std::ios::trunc) << "old";
    // The flag is set again but gCdsSQL[0] is not. As cds01 was left empty by the first run, the
    // second finds its rows only because the query text is still there.
    sr_UseDS1 = true;
    sr_ReportType = "P";
    sr_RepTitle = "ZQR";
    sr_DocNo = "RPS900";
    sr_PrintReport("RPT", "RPS900");
    EXPECT_EQ(sr_PDFLocation, want);
    // The file held just the word "old" before this run, so finding the total proves that it was
    // written anew.
    EXPECT_NE(pdfText(want).find("Total for 003 (22 documents)"), std::string::npos);
    EXPECT_TRUE(stt_DropTempTable(table));
}

TEST_F(Viewer, DefinitionLookUpOrder) {
    // R1 exists in both tables and must print the company's template, R2 exists only in the common
    // one, and R3 has a common row with an empty template. R404, used further down, is in neither.
    defineCompany("R1", smallTemplate("COMPANY TEMPLATE"));
    defineCommon("R1", smallTemplate("COMMON TEMPLATE"));
    defineCommon("R2", smallTemplate("COMMON TEMPLATE"));
    defineCommon("R3", "");
    struct Case { const char* code; const char* text; } cases[] = {
        {"R1", "COMPANY TEMPLATE"},
        {"R2", "COMMON TEMPLATE"},
    };
    for (auto& c : cases) {
        requestPdf("Sales", c.code);
        sr_Account = "ACC1";
        sr_PrintReport("RPT", c.code);
        // A filled sr_Account is put in front of the title, giving for example
        // ACC1_Sales_R1-20260315.PDF.
        EXPECT_EQ(sr_PDFLocation, gEXEPath + "PDF/ACC1_Sales_" + c.code + "-20260315.PDF");
        EXPECT_NE(pdfText(sr_PDFLocation).find(c.text), std::string::npos) << c.code;
    }
    // An empty common template counts as missing; without the cloud copy the request fails.
    for (const char* code : {"R3", "R404"}) {
        // Cleared on each pass, so the count below covers one report code only.
        window.dialogs.clear();
        requestPdf("ZQR", code);
        sr_PrintReport("RPT", code);
        EXPECT_EQ(sr_PDFLocation, "");
        ASSERT_EQ(window.dialogs.size(), 1u) << code;
        EXPECT_EQ(window.dialogs[0].text, std::string("Load Cloud Report Failed: ") + code);
    }
    // A cloud copy that arrives is read again from the common table.
    gLoadCloudReport = [](const std::string& code, const std::string&) {
        // Updates the row that defineCommon stored for R3. For a code without a row, such as R404,
        // the same statement would change nothing.
        cData.QuenlarCommon.execute("UPDATE vcSysReports SET ReportTemplate = " + sqlQuoted(smallTemplate("FROM THE CLOUD")) +
                                    " WHERE RepName = " + sqlQuoted(code) + " ;");
        return true;
    };
    requestPdf("ZQR", "R3");
    sr_PrintReport("RPT", "R3");
    // The hook is a global. It is taken out before the first ASSERT, which could leave the test
    // and pass the hook on to later ones.
    gLoadCloudReport = nullptr;
    ASSERT_NE(sr_PDFLocation, "");
    EXPECT_NE(pdfText(sr_PDFLocation).find("FROM THE CLOUD"), std::string::npos);
}

TEST_F(Viewer, SqlErrorOnTheCompanyTableFallsBackToTheCommonOne) {
    defineCommon("R2", smallTemplate("COMMON TEMPLATE"));
    // A missing table makes the query itself fail, which is a different case from a query that
    // finds no row: it is reported in a dialog.
    suite.company().execute("DROP TABLE SysReports ;");
    requestPdf("ZQR", "R2");
    sr_PrintReport("RPT", "R2");
    ASSERT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.dialogs[0].error.errorNo, "REP000-02");
    EXPECT_NE(window.dialogs[0].error.message.find("SQL Error on Table: SysReports\r"), std::string::npos);
    EXPECT_EQ(window.dialogs[0].error.routine, "Get_Local_Report");
    // The error dialog does not end the request; the report is still printed from the common
    // definition.
    EXPECT_NE(pdfText(sr_PDFLocation).find("COMMON TEMPLATE"), std::string::npos);

    // With the common table failing too, the cloud copy is tried next.
    window.dialogs.clear();
    suite.common().execute("DROP TABLE vcSysReports ;");
    requestPdf("ZQR", "R2");
    sr_PrintReport("RPT", "R2");
    EXPECT_EQ(sr_PDFLocation, "");
    // One dialog per step in the order tried: company table, common table, cloud copy.
    ASSERT_EQ(window.dialogs.size(), 3u);
    EXPECT_EQ(window.dialogs[1].error.errorNo, "REP000-03");
    EXPECT_NE(window.dialogs[1].error.message.find("SQL Error on Table: vcSysReports\r"), std::string::npos);
    EXPECT_EQ(window.dialogs[1].error.routine, "Read_Common_Report");
    EXPECT_EQ(window.dialogs[2].text, "Load Cloud Report Failed: R2");
}

TEST_F(Viewer, TemplateFromTheBlobOrFromItsFile) {
    std::string file = suite.folder() + "/small.json";
    std::ofstream(file) << smallTemplate("FROM THE FILE");
    // Neither string is a template; they differ only in length. Up to 50 characters the stored
    // text is passed over for the file named in Template, from 51 on it is taken as the template
    // although a file is named too.
    std::string fifty(50, 'x'), fiftyOne(51, 'x');
    defineCompany("F50", fifty, "SELECT * FROM ReportSrc", "", "", file);
    defineCompany("F51", fiftyOne, "SELECT * FROM ReportSrc", "", "", file);
    requestPdf("ZQR", "F50");
    sr_PrintReport("RPT", "F50");
    ASSERT_NE(sr_PDFLocation, "");
    EXPECT_NE(pdfText(sr_PDFLocation).find("FROM THE FILE"), std::string::npos);
    // 51 bytes are the template itself, here not one of ours: refused, no file, no crash.
    requestPdf("ZQR", "F51");
    sr_PrintReport("RPT", "F51");
    EXPECT_EQ(sr_PDFLocation, "");
    EXPECT_NE(gErrorMsg.find("not in the qnlEOD report format"), std::string::npos) << gErrorMsg;
    // The refusal is written to the log as well, with the report code in brackets, so an
    // unattended run shows which report failed.
    EXPECT_NE(gEODLogs.text().find("[F51] Report template is not in the qnlEOD report format"), std::string::npos);
    EXPECT_FALSE(fs::exists(gEXEPath + "PDF/ZQR_F51-20260315.PDF"));
}

TEST_F(Viewer, StoredSqlAndItsClauses) {
    struct Case { const char* in; const char* out; } names[] = {
        {"SELECT * FROM #tmp_X", "SELECT * FROM ##tmp_X"},
        {"SELECT * FROM ##tmp_X", "SELECT * FROM ##tmp_X"},
        {"SELECT * FROM ###tmp_X", "SELECT * FROM ####tmp_X"},
        {"SELECT a FROM #t1 JOIN ##t2 ON 1 = 1", "SELECT a FROM ##t1 JOIN ##t2 ON 1 = 1"},
        {"SELECT 1", "SELECT 1"},
    };
    // A single # is doubled, ## stays as it is and ### becomes ####; names in one statement are
    // treated separately. In SQL Server a ## table is visible to other connections, a # table only
    // to the one that created it.
    for (auto& n : names) EXPECT_EQ(rep_GlobalTempNames(n.in), n.out);

    defineCompany("S1", smallTemplate("CLAUSES"), "SELECT Code, SUM(Amount) AS Amount FROM ReportSrc", "Code DESC", "Code");
    // The form is used without the sr_ globals. Read_Local_Report has to come before BuildSQL,
    // which works on the SQL and clauses it read.
    TfrmREP000 f;
    f.xRepName = "S1";
    // The condition brings its own leading blank and the word WHERE. The grouping and sorting are
    // bare column lists, and BuildSQL adds their keywords.
    f.xWhere[0] = " WHERE Code <> 'C'";
    f.xGroupBy[0] = "Amount";     // carried, not used
    ASSERT_TRUE(f.Read_Local_Report());
    EXPECT_EQ(f.sFoundLocalReport, "YES");
    ASSERT_TRUE(f.BuildSQL());
    // The clauses follow the stored SELECT in the order SQL demands: WHERE from the request, then
    // the stored GROUP BY and ORDER BY. The stored grouping by Code stands although the request
    // asked for Amount.
    EXPECT_EQ(f.sRunSQL[0], "SELECT Code, SUM(Amount) AS Amount FROM ReportSrc WHERE Code <> 'C' GROUP BY Code ORDER BY Code DESC");
    // Dropping C leaves two groups, and the descending sort puts B first.
    ASSERT_EQ(f.rQuery[0].recordCount(), 2);
    EXPECT_EQ(f.rQuery[0].value(0, 0), "B");
    // A request ORDER BY replaces the stored one.
    TfrmREP000 g;
    g.xRepName = "S1";
    g.xOrderBy[0] = "Code";
    ASSERT_TRUE(g.Read_Local_Report());
    ASSERT_TRUE(g.BuildSQL());
    EXPECT_EQ(g.sRunSQL[0], "SELECT Code, SUM(Amount) AS Amount FROM ReportSrc GROUP BY Code ORDER BY Code");
    // Without a condition all three codes remain, and the request's ascending sort puts A ahead of
    // B.
    EXPECT_EQ(g.rQuery[0].value(0, 0), "A");
}

TEST_F(Viewer, MasterSqlIsRequiredUnlessSharedDataIsUsed) {
    // SQL made of blanks alone counts as no SQL.
    defineCompany("M1", smallTemplate("MASTER"), "  ");
    requestPdf("ZQR", "M1");
    sr_PrintReport("RPT", "M1");
    EXPECT_EQ(sr_PDFLocation, "");
    ASSERT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.dialogs[0].error.errorNo, "REP000-01");
    EXPECT_NE(window.dialogs[0].error.message.find("NO Master SQL Statement found for Report"), std::string::npos);
    EXPECT_EQ(window.dialogs[0].error.routine, "BuildSQL");

    window.dialogs.clear();
    requestPdf("ZQR", "M1");
    // With the shared data set in use the empty SQL is accepted. gCdsSQL is not set here; the rows
    // are put straight into cds01 after the reset.
    sr_UseDS1 = true;
    gData.cds01 = gData.Quenlar.query("SELECT * FROM ReportSrc");   // filled by the routine itself
    sr_PrintReport("RPT", "M1");
    EXPECT_TRUE(window.dialogs.empty());
    ASSERT_NE(sr_PDFLocation, "");
    // 7.00 is the amount 7 of row C with the template's two decimals, which shows that the rows of
    // cds01 were printed.
    EXPECT_NE(pdfText(sr_PDFLocation).find("7.00"), std::string::npos);
}

TEST_F(Viewer, OtherOutputs) {
    defineCompany("O1", smallTemplate("OUTPUTS"));
    // Preview: pages for the window, no file.
    sr_InitRepCriteria();
    // The reset leaves sr_ReportType at "N", and that value produces the preview.
    sr_PrintReport("RPT", "O1");
    EXPECT_EQ(sr_PDFLocation, "");
    ASSERT_EQ(gLastPreviewPages.size(), 1u);
    EXPECT_EQ(gLastPreviewPages[0].width(), 794);
    // The default printer, by name; one that is not there is a clear failure, not a crash.
    for (const char* type : {"d", "Y"}) {
        sr_InitRepCriteria();
        // Both codes lead to the printer, the small "d" included. The missing printer is reported
        // through gErrorMsg and no PDF is left behind.
        sr_ReportType = type;
        gDefaultPrinter = "Missing Printer";
        sr_PrintReport("RPT", "O1");
        EXPECT_EQ(sr_PDFLocation, "");
        EXPECT_EQ(gErrorMsg, "Printer not found: Missing Printer");
    }
    // The printer name is a global and must not reach the requests that follow.
    gDefaultPrinter.clear();
    // Only "Y" asks for the data grid; anything else produces the report.
    for (const char* grid : {"y", " Y", "N"}) {
        requestPdf("ZQR", "O1");
        // The comparison is exact, unlike that of sr_ReportType: a small "y" or a blank before the
        // "Y" still gives the report.
        sr_GridOutPut = grid;
        sr_PrintReport("RPT", "O1");
        EXPECT_EQ(sr_PDFLocation, gEXEPath + "PDF/ZQR_O1-20260315.PDF") << "[" << grid << "]";
    }
    requestPdf("ZQR", "O1");
    sr_GridOutPut = "Y";
    sr_PrintReport("RPT", "O1");
    // The grid replaces the PDF even though the report type asks for one.
    EXPECT_EQ(sr_PDFLocation, "");
    // A stored document number cannot lead the file out of the PDF folder.
    requestPdf("ZQR", "../../x");
    sr_PrintReport("RPT", "O1");
    // Each slash of the document number becomes an underscore while the dots stay, so "../../x"
    // turns into ".._.._x" and is merely part of one file name.
    EXPECT_EQ(sr_PDFLocation, gEXEPath + "PDF/ZQR_.._.._x-20260315.PDF");
    EXPECT_TRUE(fs::exists(sr_PDFLocation));
}

TEST(ReportRequest, InitAndCriteria) {
    // Fills the globals with values that differ from their defaults, so the checks after the reset
    // cannot pass by chance.
    sr_RepTitle = "T"; sr_GridOutPut = "Y"; sr_ReportType = "P"; sr_UseDS3 = true; sr_Where02 = " AND 1 = 1";
    sr_DirectPrint = "Y"; sr_PDFLocation = "x";
    sr_AddRepCriteria("A", "1");
    sr_InitRepCriteria();
    EXPECT_TRUE(gReportCriteria.empty());
    EXPECT_EQ(sr_RepTitle, "");
    EXPECT_EQ(sr_GridOutPut, "N");
    EXPECT_EQ(sr_ReportType, "N");
    EXPECT_FALSE(sr_UseDS3);
    EXPECT_EQ(sr_Where02, "");
    EXPECT_EQ(sr_PDFLocation, "");
    // A caller that needs a certain value here has to set it for each request, because an earlier
    // one survives the reset.
    EXPECT_EQ(sr_DirectPrint, "Y");   // not reset
    sr_AddRepCriteria("Branch", "001");
    sr_AddRepCriteria("Till", "*ALL*");
    // Criteria are kept in the order they were added, so index 1 is the second call, and "*ALL*"
    // is stored as plain text.
    ASSERT_EQ(gReportCriteria.size(), 2u);
    EXPECT_EQ(gReportCriteria[1]->Criterion, "Till");
    EXPECT_EQ(gReportCriteria[1]->Value, "*ALL*");
    // The two criteria sit in a global list and would otherwise be seen by later tests in the same
    // process.
    resetReportRequest();
}

} // namespace
} // namespace qnl
