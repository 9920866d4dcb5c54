// Renders a 50-page report of 2,500 detail rows to PDF through the report
// engine and compares its pages per second with a bare QPdfWriter loop that
// draws the same text in the system's DejaVu Sans (the engine draws with its
// unhinted copy), measured side by side in one run.
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "reporting/engine/engine.h"
#include "reporting/engine/format.h"
#include "support/fixture.h"

using namespace qnl;
using namespace qnl::report;
using Clock = std::chrono::steady_clock;

namespace {

// The field names must match the columns that makeRows creates. The row height of 5.2 and the x
// positions are repeated by hand in baselineRun, so a change of layout here has to be made there
// too.
const char* kTemplate = R"({"format": "qnl-report", "version": 1, "name": "Bench",
  "font": {"family": "DejaVu Sans", "size": 8},
  "pageHeader": {"height": 8, "elements": [{"type": "label", "w": 100, "h": 5, "text": "Stock Movement Listing"}]},
  "detail": {"height": 5.2, "elements": [
    {"type": "field", "x": 0, "w": 25, "h": 4, "field": "Code"},
    {"type": "field", "x": 27, "w": 70, "h": 4, "field": "Description"},
    {"type": "field", "x": 100, "w": 25, "h": 4, "field": "TxDate", "format": {"date": "dd/mm/yyyy"}},
    {"type": "field", "x": 127, "w": 20, "h": 4, "field": "Qty", "format": {"decimals": 0}, "align": "right"},
    {"type": "field", "x": 150, "w": 35, "h": 4, "field": "Amount", "format": {"decimals": 2, "thousands": true}, "align": "right"}]},
  "pageFooter": {"height": 8, "elements": [{"type": "pagenumber", "x": 120, "w": 66, "h": 4, "text": "Page {page} of {pages}", "align": "right"}]}})";

// The rows depend on the index alone, so both sides and each round work on identical data.
Dataset makeRows(int n) {
    Dataset ds({"Code", "Description", "TxDate", "Qty", "Amount"});
    for (int i = 0; i < n; ++i) {
        char code[16], date[16], amt[32];
        std::snprintf(code, sizeof code, "ITM%06d", i);
        // Days run from 01 to 28 and start again, so row 27 is the 28th and row 28 the 1st.
        std::snprintf(date, sizeof date, "2026/03/%02d", 1 + i % 28);
        // Folds the growing product back below 5000: row 132 gives 4985.64, and row 133 gives
        // 5023.41 less 5000, which is 23.41.
        std::snprintf(amt, sizeof amt, "%.2f", (i * 37.77) - int(i * 37.77 / 5000) * 5000.0);
        ds.addRow({code, "Stock item number " + std::to_string(i) + " of the bench", date, std::to_string(i % 40), amt});
    }
    return ds;
}

// Times the engine from its construction through layout to the written PDF. The page count goes
// back through pages, because the baseline has to draw the same number. The engine is handed the
// address of ds, which outlives it here.
double engineRun(const TemplatePtr& t, const Dataset& ds, const std::string& path, int& pages) {
    auto t0 = Clock::now();
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    PageList pl = e.layout();
    std::string err;
    // A failed write ends the program, since the time of an unfinished file would spoil the
    // comparison.
    if (!pl.writePdf(path, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        std::exit(1);
    }
    pages = pl.pageCount();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The same strings at the same places, drawn straight through QPainter.
double baselineRun(const Dataset& ds, int pages, int rowsPerPage, const std::string& path) {
    // Strings are converted and formatted before the clock starts, so the baseline time covers
    // drawing and PDF writing but no date or number formatting.
    std::vector<std::vector<QString>> text;
    for (int r = 0; r < ds.recordCount(); ++r) {
        text.push_back({QString::fromStdString(ds.value(r, 0)), QString::fromStdString(ds.value(r, 1)),
                        QString::fromStdString(formatDate(ds.value(r, 2), "dd/mm/yyyy")),
                        QString::fromStdString(ds.value(r, 3)),
                        QString::fromStdString(formatNumber(std::stod(ds.value(r, 4)), 2, " "))});
    }
    auto t0 = Clock::now();
    QPdfWriter w(QString::fromStdString(path));
    w.setResolution(1200);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QFont f("DejaVu Sans");
    f.setPointSizeF(8);
    QPainter p(&w);
    p.setFont(f);
    // s is device units per point (1200 / 72 = 16.67) and mm is points per millimetre (2.83), so
    // 10 * mm * s puts 10 mm at about 472 units.
    const double s = 1200.0 / 72.0, mm = 72.0 / 25.4;
    // Left edges in millimetres: the template's x values 0, 27, 100, 127 and 150, each moved right
    // by 10.
    const double xs[] = {10, 37, 110, 137, 160};
    // Runs on across the pages, while i starts again on each one to give the height on the page.
    int row = 0;
    for (int pg = 0; pg < pages; ++pg) {
        // The writer starts with a first page already open, so a new one is asked for from the
        // second page on.
        if (pg > 0) w.newPage();
        p.drawText(QPointF(10 * mm * s, 14 * mm * s), "Stock Movement Listing");
        for (int i = 0; i < rowsPerPage && row < ds.recordCount(); ++i, ++row) {
            // The first row sits at 21 mm and the 50th at 18 + 49 * 5.2 + 3 = 275.8 mm, which
            // leaves the footer at 285 mm free.
            double y = (18 + i * 5.2 + 3) * mm * s;
            for (int c = 0; c < 5; ++c) p.drawText(QPointF(xs[c] * mm * s, y), text[row][c]);
        }
        p.drawText(QPointF(170 * mm * s, 285 * mm * s),
                   QString("Page %1 of %2").arg(pg + 1).arg(pages));
    }
    // Ending the painter finishes the PDF, so it must come before the clock is read.
    p.end();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    // Qt needs the application object before fonts are used, so this precedes the template and
    // both runs.
    ensureGuiApplication();
    const int rows = smoke ? 100 : 2500;
    const int rounds = smoke ? 1 : 3;
    std::string folder = test::makeTempFolder("qnl-bench-report");
    TemplatePtr t = loadTemplate(kTemplate, reportFunctions());
    Dataset ds = makeRows(rows);

    // The best time of the rounds counts, which damps disturbance from the rest of the machine.
    // The starting value is far above a real run, so the first round replaces it.
    double bestEngine = 1e9, bestBase = 1e9;
    int pages = 0;
    for (int r = 0; r < rounds; ++r) {
        bestEngine = std::min(bestEngine, engineRun(t, ds, folder + "/engine.pdf", pages));
        // Must follow engineRun of the same round, which sets pages; before that it is 0 and
        // nothing would be drawn.
        bestBase = std::min(bestBase, baselineRun(ds, pages, 50, folder + "/baseline.pdf"));
    }
    std::filesystem::remove_all(folder);
    // Both rates use the same page count, so the ratio equals bestBase / bestEngine. For 50 pages
    // in 0.5 s against 0.25 s the rates are 100 and 200 pages/s and the ratio is 0.50; above 1 the
    // engine is the faster one.
    double enginePps = pages / bestEngine, basePps = pages / bestBase;
    std::printf("rows %d, pages %d\n", rows, pages);
    std::printf("report engine: %.3f s, %.1f pages/s\n", bestEngine, enginePps);
    std::printf("bare QPdfWriter: %.3f s, %.1f pages/s\n", bestBase, basePps);
    std::printf("ratio report_pdf = %.2f\n", enginePps / basePps);
    return 0;
}
