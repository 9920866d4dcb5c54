// The preview window of the report viewer, offscreen.
#include <gtest/gtest.h>

#include <QLabel>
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

TEST(ReportViewerWindow, ShowsPagesAtFullSizeFromTheFirst) {
    report::ensureGuiApplication();
    test::setExampleContext();
    rep_RegisterFunctions();
    Dataset sales = test::exampleSales();
    report::ReportEngine e(report::loadTemplate(test::readFile(test::reportData("example.json")), report::reportFunctions()));
    e.setDataset("SQL01", &sales);
    TfrmREP000 form;
    form.pages = e.layout();
    for (int i = 0; i < form.pages.pageCount(); ++i) form.previewPages.push_back(form.pages.renderPage(i, 96));

    TfrmREP000View view(form);
    EXPECT_EQ(view.windowTitle(), "Report Viewer");
    EXPECT_TRUE(view.pages()->tabBar()->isHidden());
    EXPECT_EQ(view.pages()->tabText(0), "Report Preview");
    EXPECT_EQ(view.pages()->tabText(1), "Report Data Grid");
    EXPECT_EQ(view.pages()->currentIndex(), 0);
    EXPECT_EQ(view.pageBox()->value(), 1);
    EXPECT_EQ(view.zoom(), 100);
    EXPECT_EQ(view.pageImage()->pixmap().size(), QSize(794, 1123));

    view.showPage(2);
    EXPECT_EQ(view.pageBox()->value(), 2);
    view.showPage(99);
    EXPECT_EQ(view.currentPage(), form.pages.pageCount());
    view.setZoom(50);
    EXPECT_EQ(view.pageImage()->pixmap().width(), 397);
    view.pageBox()->setValue(1);
    EXPECT_EQ(view.currentPage(), 1);
}

} // namespace
} // namespace qnl
