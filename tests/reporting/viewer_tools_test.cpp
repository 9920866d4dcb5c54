// The viewer's tools, offscreen: keys and buttons of the preview, the PDF
// names of the tools, the data grid pages with their saved layouts, and the
// grid filter that changes the report.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/login.h"
#include "platform/os/clock.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/window.h"
#include "reporting/engine/engine.h"
#include "reporting/forms/datagrid.h"
#include "reporting/forms/gridfilter_form.h"
#include "reporting/forms/reportviewer.h"
#include "reporting/forms/sendmail_form.h"
#include "reporting/forms/whatsapp_form.h"
#include "common/params.h"
#include "common/runlog.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include "reporting/gridstate.h"
#include "reporting/reprequest.h"
#include "reporting/viewer.h"
#include "catalogue_env.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// Three rows to a page.
const char* kTallTemplate = R"({"format": "qnl-report", "version": 1, "name": "Tall",
  "title": {"height": 8, "elements": [{"type": "label", "w": 100, "h": 5, "text": "TALL REPORT"}]},
  "detail": {"height": 80, "elements": [{"type": "field", "field": "Code", "w": 30, "h": 4},
                                         {"type": "field", "x": 40, "field": "Amount", "w": 30, "h": 4}]}})";

// Delivers the key synchronously and straight to the target, so no widget needs the keyboard focus
// and the effect can be checked on the next line. sendEvent does not take ownership, which is why
// the event may live on the stack. No key release follows.
void press(QObject* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(target, &e);
}

// Runs a whole report up to its preview window and hands that window to the test. preview() stores
// the test's code in body and calls sr_PrintReport; the hook set in SetUp builds the window and
// calls body before the print call returns.
class ViewerTools : public test::CatalogueEnv {
protected:
    // These are static because the hooks below are lambdas without captures and could not reach
    // members of the fixture object.
    static inline std::vector<std::string> opened;
    static inline std::function<void(TfrmREP000View&)> body;
    // Points at the form the hook was given by reference, so form() and *shownForm are meant for
    // use inside a preview body, while that form exists.
    static inline TfrmREP000* shownForm = nullptr;

    void SetUp() override {
        report::ensureGuiApplication();
        test::CatalogueEnv::SetUp();
        gUserCode = "ANNA";
        gReportPath.clear();
        std::string batch = "CREATE TABLE ReportSrc (RecID INTEGER PRIMARY KEY, Code TEXT NOT NULL DEFAULT '', Amount NUMERIC NOT NULL DEFAULT 0) ;";
        // Eight rows with amounts 10 to 80. At three rows to a page they fill 3 + 3 + 2, hence the
        // three pages the tests expect.
        for (int i = 1; i <= 8; ++i)
            batch += "INSERT INTO ReportSrc (Code, Amount) VALUES ('C" + std::to_string(i) + "', '" + std::to_string(i * 10) + "') ;";
        suite.company().execute(batch);
        // The second query keeps only amounts above 60, the rows with 70 and 80, so the two
        // datasets can be told apart by their row counts, 8 and 2.
        suite.company().execute("INSERT INTO SysReports (CO, RepName, Description, ReportTemplate, SQL01, SQL02) VALUES ('01', "
                                "'TLS001', 'Tools', " + sqlQuoted(kTallTemplate) +
                                ", 'SELECT Code, Amount FROM ReportSrc', 'SELECT Code FROM ReportSrc WHERE Amount > 60') ;");
        opened.clear();
        // Records the path and reports success, so nothing is opened on the desktop and a test can
        // check which document or folder a tool asked for.
        gOpenDocument = [](const std::string& p) { opened.push_back(p); return true; };
        gReportPreview = [](TfrmREP000& form) {
            // Must be set before body runs, since form() dereferences it.
            shownForm = &form;
            // The view lives on the stack and is shown without an event loop of its own. It ends
            // with this lambda, so a body that needs pending layout work done has to process
            // events itself.
            TfrmREP000View view(form);
            view.resize(700, 500);
            view.show();
            body(view);
        };
    }
    void TearDown() override {
        // The hooks and body are global or static and would outlive the test. Body in particular
        // may hold references to locals of the test that has just ended.
        gReportPreview = nullptr;
        gOpenDocument = nullptr;
        body = nullptr;
        test::CatalogueEnv::TearDown();
    }
    TfrmREP000& form() { return *shownForm; }
    // The criteria are reset first and filled afterwards; the other way round the reset would wipe
    // them. The account and document number carry a slash and a backslash on purpose, as neither
    // may stand in a file name.
    void preview(const std::function<void(TfrmREP000View&)>& b, const std::string& type = "V") {
        body = b;
        sr_InitRepCriteria();
        sr_RepTitle = "Tools Report";
        sr_Account = "ACC/1";
        sr_DocNo = "DOC\\7";
        sr_ShortTitle = "Tools";
        sr_ReportType = type;
        sr_PrintReport("RPT", "TLS001");
    }
};

TEST_F(ViewerTools, KeysTurnPagesAndZoomWithinTheirLimits) {
    // Shows that the body ran at all: if the report never reached the preview hook, no check
    // inside the lambda would be made and the test would pass empty.
    bool ran = false;
    preview([&](TfrmREP000View& v) {
        ran = true;
        QWidget* target = v.scrollArea();
        ASSERT_EQ(v.pageBox()->maximum(), 3);
        // Each step starts from the page the step before left. The third PageDown stays on page 3,
        // and the last PageUp goes from 3 back to 2.
        const struct { int key; int page; } turns[] = {
            {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 3}, {Qt::Key_PageUp, 2},
            {Qt::Key_Home, 1}, {Qt::Key_End, 3}, {Qt::Key_PageUp, 2}};
        for (const auto& t : turns) {
            press(target, t.key);
            EXPECT_EQ(v.currentPage(), t.page) << t.key;
            // The page box has to follow a page turned by key, not only the other way round.
            EXPECT_EQ(v.pageBox()->value(), t.page);
        }
        // An arrow changes the zoom by 2 and the result is held between 50 and 300: 51 - 2 = 49
        // becomes 50, and 299 + 2 = 301 becomes 300.
        const struct { int from; int key; int to; } zooms[] = {
            {51, Qt::Key_Left, 50}, {50, Qt::Key_Left, 50}, {299, Qt::Key_Right, 300}, {300, Qt::Key_Right, 300},
            {100, Qt::Key_Left, 98}, {100, Qt::Key_Right, 102}};
        for (const auto& z : zooms) {
            v.setZoom(z.from);
            press(target, z.key);
            EXPECT_EQ(v.zoom(), z.to) << z.from;
            EXPECT_EQ(v.zoomBox()->value(), z.to);
        }
        // At 54 % or less the arrows turn pages; above they scroll.
        v.showPage(1);
        v.setZoom(54);
        press(target, Qt::Key_Down);
        EXPECT_EQ(v.currentPage(), 2);
        press(target, Qt::Key_Up);
        EXPECT_EQ(v.currentPage(), 1);
        v.setZoom(56);
        // The scroll range is brought up to date by layout events; without this the maximum read
        // below could still belong to the zoom of 54.
        QCoreApplication::processEvents();
        QScrollBar* sb = v.scrollArea()->verticalScrollBar();
        ASSERT_GT(sb->maximum(), 0);
        // Starting from the top, a value above 0 afterwards can only come from the key press.
        sb->setValue(0);
        press(target, Qt::Key_Down);
        EXPECT_EQ(v.currentPage(), 1);
        EXPECT_GT(sb->value(), 0);

        v.button("btnNext")->click();
        EXPECT_EQ(v.currentPage(), 2);
        v.button("btnLast")->click();
        EXPECT_EQ(v.currentPage(), 3);
        v.button("btnFirst")->click();
        EXPECT_EQ(v.currentPage(), 1);
        v.button("btnFullView")->click();
        EXPECT_EQ(v.zoom(), 100);
        // An A4 page of 210 x 297 mm at 96 dots per inch: 210 / 25.4 * 96 gives 794 and 297 / 25.4
        // * 96 gives 1123.
        EXPECT_EQ(v.pageImage()->pixmap().size(), QSize(794, 1123));
        v.button("btnWholePage")->click();
        // At 60 % the page would still be about 674 pixels high, too much for a window resized to
        // a height of 500.
        EXPECT_LT(v.zoom(), 60);
        EXPECT_LE(v.pageImage()->pixmap().height(), v.scrollArea()->viewport()->height());
        v.button("btnPageWidth")->click();
        EXPECT_LE(v.pageImage()->pixmap().width(), v.scrollArea()->viewport()->width());
        // The lower bound matters as much as the upper one: a page that was merely small enough
        // would pass the check above without filling the width.
        EXPECT_GT(v.pageImage()->pixmap().width(), v.scrollArea()->viewport()->width() - 30);
        v.pageBox()->setValue(3);
        EXPECT_EQ(v.currentPage(), 3);
        // The picture is written into the suite's folder and its size is checked after the preview
        // has ended, as a sign that the window really painted something.
        EXPECT_TRUE(v.grab().save(QString::fromStdString(suite.folder() + "/preview.png")));
        EXPECT_FALSE(v.outlookBox()->isEnabled());
        EXPECT_FALSE(v.outlookBox()->toolTip().isEmpty());
        // Escape comes last because it closes the window the other checks need.
        press(target, Qt::Key_Escape);
        EXPECT_FALSE(v.isVisible());
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(fs::file_size(suite.folder() + "/preview.png") > 1000);
}

TEST_F(ViewerTools, ThePdfOfEachToolIsNamedAndKept) {
    preview([&](TfrmREP000View& v) {
        // Preview output "V": account and document number, without their separators.
        EXPECT_EQ(v.toolPdfName("pdf"), "ACC1-DOC7-20260315.PDF");
        EXPECT_EQ(v.toolPdfName("mail"), "ACC1-DOC7-20260315.PDF");
        v.button("btnPDF")->click();
        const std::string pdf = gEXEPath + "PDF/ACC1-DOC7-20260315.PDF";
        EXPECT_TRUE(fs::exists(pdf));
        // Compares the whole list, so the button must have opened exactly one document, the PDF it
        // has just written.
        EXPECT_EQ(opened, std::vector<std::string>{pdf});
        v.button("btnLocation")->click();
        // The location button opens the folder and not the file.
        EXPECT_EQ(opened.back(), gEXEPath + "PDF");
        v.accept();
    });
    // Read after the preview has returned: the path of the PDF made by the tool is passed back to
    // the caller through this global.
    EXPECT_EQ(sr_PDFLocation, gEXEPath + "PDF/ACC1-DOC7-20260315.PDF");
    preview([&](TfrmREP000View& v) {
        // With type "S" the name is built from the report's name, the date and the time, and the
        // account and document number play no part.
        EXPECT_EQ(v.toolPdfName("pdf"), "TLS001-20260315-102030.PDF");
        v.accept();
    }, "S");
}

TEST_F(ViewerTools, TheDataGridShowsEveryDatasetWithItsSavedLayout) {
    // The opposite of what the query yields: Amount comes first although Code is selected first,
    // and Code is hidden. A grid that ignored the saved layout would fail both checks below.
    GridLayout saved{{{"Amount", true, 0}, {"Code", false, 0}}, "", false, ""};
    // The row has to be there before the preview opens. Its company, user and screen are those the
    // grid looks up, the user being the one set in SetUp.
    suite.company().execute("INSERT INTO SYSSaveGrids (CO, UserCode, ScreenID, GridSettings) VALUES ('01', 'ANNA', 'REP000A', " +
                            sqlQuoted(grid_LayoutToText(saved)) + ") ;");
    preview([&](TfrmREP000View& v) {
        EXPECT_FALSE(v.previewTabVisible());
        press(v.scrollArea(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(v.previewTabVisible());
        EXPECT_EQ(v.pages()->currentIndex(), 1);
        // There are five pages although the report has only two queries; a page without a query
        // has a grid with no columns, as the third one shows.
        ASSERT_EQ(v.gridPages()->count(), 5);
        EXPECT_EQ(v.gridPages()->tabText(0), "Dataset 01");
        EXPECT_EQ(v.gridPages()->tabText(4), "Dataset 05");
        TQnlGrid* g1 = v.grid(0);
        EXPECT_EQ(g1->shownRowCount(), 8);
        EXPECT_EQ(g1->columnsInOrder()[0], g1->columnOf("Amount"));
        EXPECT_FALSE(g1->columnVisible(g1->columnOf("Code")));
        EXPECT_EQ(v.grid(1)->shownRowCount(), 2);
        EXPECT_EQ(v.grid(2)->columnCount(), 0);
        EXPECT_TRUE(v.grab().save(QString::fromStdString(suite.folder() + "/grid.png")));

        v.button("btnGridGroupBox1")->click();
        EXPECT_TRUE(g1->groupBoxVisible());
        // The filter row's button says what a click does, for the dataset page that shows.
        QAbstractButton* filterRow = v.button("btnGridColSort1");
        EXPECT_EQ(filterRow->text().toStdString(), "Show Filter Row");
        filterRow->click();
        EXPECT_TRUE(g1->filterRowVisible());
        EXPECT_EQ(filterRow->text().toStdString(), "Hide Filter Row");
        // The second dataset's filter row was never switched on, so the shared button has to
        // change its text with the page, and back again on return.
        v.gridPages()->setCurrentIndex(1);
        EXPECT_EQ(filterRow->text().toStdString(), "Show Filter Row");
        v.gridPages()->setCurrentIndex(0);
        EXPECT_EQ(filterRow->text().toStdString(), "Hide Filter Row");
        filterRow->click();
        EXPECT_FALSE(g1->filterRowVisible());
        filterRow->click();
        v.button("btnGridExcel1")->click();
        // Stops here if nothing was exported, because the next line reads the first entry.
        ASSERT_EQ(opened.size(), 1u);
        // rfind with position 0 tests for a prefix: the name's start is fixed by report, date and
        // time, and the rest is left open.
        EXPECT_EQ(opened[0].rfind(gEXEPath + "TEMP/TLS001-20260315-102030", 0), 0u) << opened[0];

        // The key now goes to the grid's own view instead of the preview's scroll area, since that
        // is where the user's keys arrive while the grid shows.
        press(v.grid(0)->view(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_FALSE(v.previewTabVisible());
        EXPECT_EQ(v.pages()->currentIndex(), 0);
        v.accept();
    });
    EXPECT_GT(fs::file_size(suite.folder() + "/grid.png"), 1000u);
}

TEST_F(ViewerTools, AGridFilterChangesTheReportAndCancelChangesNothing) {
    preview([&](TfrmREP000View& v) {
        v.DataGrid();
        // Cancelled: the data and the preview stay.
        QTimer::singleShot(0, [] { dynamic_cast<TfrmQNL150*>(QApplication::activeModalWidget())->btnExit->click(); });
        v.button("btnGridFilter")->click();
        EXPECT_EQ(v.pageBox()->maximum(), 3);
        EXPECT_EQ(v.grid(0)->shownRowCount(), 8);
        QTimer::singleShot(0, [] {
            auto* f = dynamic_cast<TfrmQNL150*>(QApplication::activeModalWidget());
            // Of the amounts 10 to 80 only 10 and 20 pass, so two rows and a single page remain.
            f->grdFilter->addCondition({"Amount", "<=", "20"});
            f->btnApply->click();
        });
        v.button("btnGridFilter")->click();
        EXPECT_EQ(v.grid(0)->shownRowCount(), 2);
        EXPECT_EQ(v.pageBox()->maximum(), 1);
        EXPECT_EQ(v.currentPage(), 1);
        // The filter reaches the dataset that feeds the report and not just the rows the grid
        // displays, which is why the page count drops as well.
        EXPECT_EQ(rep_PipelineDataset(*shownForm, 0).recordCount(), 2);
        v.accept();
    });
}

TEST_F(ViewerTools, MailAndMessagingOpenTheirFormsWithTheReportsPdf) {
    // Parameters are global. They are cleared here so that no gateway address is left from
    // elsewhere, and again at the end because this test sets one.
    resetParamState();
    preview([&](TfrmREP000View& v) {
        QTimer::singleShot(0, [&] {
            auto* m = dynamic_cast<TfrmREP000A*>(QApplication::activeModalWidget());
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->edAttachment->text().toStdString(), gEXEPath + "PDF/ACC1-DOC7-20260315.PDF");
            // The mail takes the full report title as its subject, while the messaging form
            // further down takes the short title.
            EXPECT_EQ(m->edSubject->text().toStdString(), "Tools Report");
            m->reject();
        });
        press(v.scrollArea(), Qt::Key_E, Qt::ControlModifier);
        // The PDF is written before the mail form opens, so it exists even though the form was
        // rejected.
        EXPECT_TRUE(fs::exists(gEXEPath + "PDF/ACC1-DOC7-20260315.PDF"));
        EXPECT_EQ(v.outlookBox()->isChecked(), false);

        // Without the gateway's address the messaging button does nothing.
        v.button("btnWhatsApp")->click();
        // The mail tool above has already made its PDF, yet the form's location is still empty: it
        // is the messaging tool that fills it.
        EXPECT_TRUE(form().sPDFLocation.empty());
        // The address only has to be non-blank for the form to open. The form is rejected, so no
        // message is sent to it.
        par_UpdateOrAddParamInDict("SYS", 186, "https://127.0.0.1:1/");
        QTimer::singleShot(0, [&] {
            auto* w = dynamic_cast<TfrmQNL930*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->memTitle->toPlainText().toStdString(), "Tools");
            EXPECT_EQ(w->edAttachment->text().toStdString(), gEXEPath + "PDF/ACC1-DOC7-20260315.PDF");
            // The account is handed over as entered, with its slash; only the file name drops it.
            EXPECT_EQ(w->xAccount, "ACC/1");
            w->reject();
        });
        v.button("btnWhatsApp")->click();
        EXPECT_EQ(form().sPDFLocation, gEXEPath + "PDF/ACC1-DOC7-20260315.PDF");
        v.accept();
    });
    resetParamState();
}

TEST_F(ViewerTools, AGridRequestShowsOnlyTheGrid) {
    Dataset rows = gData.Quenlar.query("SELECT Code, Amount FROM ReportSrc");
    // The form is filled by hand with a finished dataset, so this part needs neither a print run
    // nor the preview hook.
    TfrmREP000 f;
    f.xRepName = "TLS001";
    f.xGridOutPut = "Y";
    f.rQuery[0] = rows;
    TfrmREP000View v(f);
    v.GridOutPutOnly();
    EXPECT_EQ(v.pages()->currentIndex(), 1);
    EXPECT_FALSE(v.pages()->isTabVisible(0));
    EXPECT_EQ(v.grid(0)->shownRowCount(), 8);

    // Without a display the request shows nothing and says so.
    gReportGrid = nullptr;
    sr_InitRepCriteria();
    sr_GridOutPut = "Y";
    sr_PrintReport("RPT", "TLS001");
    EXPECT_EQ(sr_PDFLocation, "");
    bool said = false;
    // Searches all the lines, since the place of the message among the others is not fixed.
    for (const auto& l : window.allLines) said = said || l.find("needs a display") != std::string::npos;
    EXPECT_TRUE(said);
}

} // namespace
} // namespace qnl
