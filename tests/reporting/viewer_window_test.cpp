// The preview window of the report viewer, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <QPixmap>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include "reporting/engine/engine.h"
#include "reporting/forms/reportviewer.h"
#include "reporting/repfunctions.h"
#include "reporting/viewer.h"
#include "report_helpers.h"

namespace qnl {
namespace {

// The example report laid out and rendered for the preview.
struct ExampleReport {
    // Declared before the engine, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the engine goes first. Moving the struct would leave the engine with the old
    // address.
    Dataset sales;
    std::unique_ptr<report::ReportEngine> engine;
    TfrmREP000 form;
    ExampleReport() {
        report::ensureGuiApplication();
        test::setExampleContext();
        // The functions have to be registered before the template is loaded, because the table of
        // functions is handed to the engine together with it.
        rep_RegisterFunctions();
        sales = test::exampleSales();
        engine = std::make_unique<report::ReportEngine>(
            report::loadTemplate(test::readFile(test::reportData("example.json")), report::reportFunctions()));
        engine->setDataset("SQL01", &sales);
        form.pages = engine->layout();
        // Rendered at 96 dots per inch, the scale the viewer shows as 100 %; the size checks of
        // 794 x 1123 rest on it.
        for (int i = 0; i < form.pages.pageCount(); ++i) form.previewPages.push_back(form.pages.renderPage(i, 96));
    }
};

TEST(ReportViewerWindow, ShowsPagesAtFullSizeFromTheFirst) {
    ExampleReport example;
    TfrmREP000& form = example.form;

    TfrmREP000View view(form);
    EXPECT_EQ(view.windowTitle(), "Report Viewer");
    // The two tabs exist from the start, but the bar stays hidden until the data grid is asked
    // for.
    EXPECT_TRUE(view.pages()->tabBar()->isHidden());
    EXPECT_EQ(view.pages()->tabText(0), "Report Preview");
    EXPECT_EQ(view.pages()->tabText(1), "Report Data Grid");
    EXPECT_EQ(view.pages()->currentIndex(), 0);
    EXPECT_EQ(view.pageBox()->value(), 1);
    EXPECT_EQ(view.zoom(), 100);
    EXPECT_EQ(view.pageImage()->pixmap().size(), QSize(794, 1123));

    view.showPage(2);
    EXPECT_EQ(view.pageBox()->value(), 2);
    // A page past the end is held at the last one instead of being refused.
    view.showPage(99);
    EXPECT_EQ(view.currentPage(), form.pages.pageCount());
    view.setZoom(50);
    // Half of 794, so the picture itself is scaled and not just the number in the zoom box.
    EXPECT_EQ(view.pageImage()->pixmap().width(), 397);
    // The link works both ways: showPage moves the box, and the box moves the page.
    view.pageBox()->setValue(1);
    EXPECT_EQ(view.currentPage(), 1);
}

// The offscreen screen (800 x 600) is smaller than the viewer's wish.
TEST(ReportViewerWindow, FitsASmallScreenAndWholePageFitsWhatShows) {
    ExampleReport example;
    TfrmREP000& form = example.form;

    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The premise of the test. On a screen wide enough for the wanted size, the window would fit
    // without being reduced and the checks below would show nothing.
    ASSERT_LT(room.width(), TfrmREP000View::kWantedSize.width());
    TfrmREP000View view(form);
    view.show();
    // Showing a window only starts its layout; the geometry is read after the pending events have
    // been handled.
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(view.frameGeometry())) << view.frameGeometry().width() << "x" << view.frameGeometry().height();
    // A window cannot be made smaller than its minimum, so a toolbar or page area that demands
    // more than the screen offers would push it over the edge.
    EXPECT_LE(view.minimumSizeHint().width(), room.width());
    EXPECT_LE(view.minimumSizeHint().height(), room.height());
    auto* bar = view.findChild<QToolBar*>("tbPreview");
    ASSERT_NE(bar, nullptr);
    // The toolbar has to end inside the window; otherwise its last buttons would be cut off.
    EXPECT_LE(bar->geometry().right(), view.width());
    view.button("btnWholePage")->click();
    QApplication::processEvents();
    // Taken after the button's effects have been processed. Both directions are compared, because
    // a page fitted to the width alone would still be too high.
    const QSize shown = view.pageImage()->pixmap().size();
    const QSize viewport = view.scrollArea()->viewport()->size();
    EXPECT_LE(shown.width(), viewport.width());
    EXPECT_LE(shown.height(), viewport.height());

    // Each tool shows a picture, with its hint (the key that does the same) as tooltip.
    const struct { const char* name; const char* tip; bool text; } tools[] = {
        {"btnPrint", "Print Report [Ctrl+P]", true},          {"btnPageWidth", "Fill to Page Width", true},
        {"btnWholePage", "Whole Page", true},                 {"btnFullView", "100% View", true},
        {"btnFirst", "First Page [Home]", false},             {"btnPrevious", "Previous Page [Up Arrow]", false},
        {"btnNext", "Next Page [Down Arrow]", false},         {"btnLast", "Last Page [End]", false},
        {"btnClose", "Close Report Viewer [Esc]", true},      {"btnPDF", "Print to PDF", true},
        {"btnLocation", "Open PDF folder location", true},    {"btnEMail", "Email as PDF using Microsoft OutLook", true},
        {"btnDataGrid", "View Report Data in Grid Form", true}, {"btnGridCustom1", "Customise Grid Columns", true},
        {"btnGridGroupBox1", "Show/Hide Group by Box", true}, {"btnGridColSort1", "Show/Hide Column Sorting", true},
        {"btnGridExcel1", "Export Grid to Excel", true},      {"btnGridFilter", "Display Grid Filter", true},
    };
    for (const auto& t : tools) {
        // The cast is needed for toolButtonStyle, which a plain abstract button lacks. It also
        // fails with the tool's name if a button is missing or of another kind.
        auto* b = qobject_cast<QToolButton*>(view.button(t.name));
        ASSERT_NE(b, nullptr) << t.name;
        EXPECT_EQ(b->toolTip().toStdString(), t.tip) << t.name;
        EXPECT_FALSE(b->icon().isNull()) << t.name;
        // The four buttons that turn pages show an icon only; the others carry their text beside
        // it.
        EXPECT_EQ(b->toolButtonStyle(), t.text ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly) << t.name;
    }
}

} // namespace
} // namespace qnl
