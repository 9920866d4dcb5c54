// Draws a laid-out page list through QPainter: PDF file, printer, preview image.
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QBuffer>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/os/folders.h"
#include "reporting/engine/engine.h"
#include "reporting/engine/pdfjoin.h"

namespace qnl::report {

// Qt fonts and painting need an application object. One that the host program has already created
// is used as it is.
void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // Without a display the default platform plugin could not start, so drawing goes offscreen.
    // This must be set before QApplication is constructed, and a platform already chosen in the
    // environment is kept.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps referring to argc and argv after its constructor returns, so they must be
    // static rather than local.
    static int argc = 1;
    static char arg0[] = "qnlEOD";
    static char* argv[] = {arg0, nullptr};
    // Lives as long as the program.
    new QApplication(argc, argv);
}

// The table is built on the first call, and every caller shares the same one.
FunctionTable& reportFunctions() {
    static FunctionTable table;
    return table;
}

namespace {
// The size is given upright and the orientation separately, because QPageLayout turns the page
// itself. A landscape list of 792 by 612 points becomes size 612 by 792 plus Landscape. Margins
// are zero so that drawing coordinates count from the paper's corner.
QPageLayout pageLayout(const PageList& pl) {
    double w = std::min(pl.width, pl.height), h = std::max(pl.width, pl.height);
    QPageSize size(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, pl.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// The order of the replacements does not matter, since "{page}" with its brace does not match
// inside "{pages}". "Page {page} of {pages}" for 3 and 12 gives "Page 3 of 12".
QString pageText(const QString& pattern, int page, int pages) {
    QString s = pattern;
    s.replace("{page}", QString::number(page));
    s.replace("{pages}", QString::number(pages));
    return s;
}
} // namespace

void PageList::drawPage(QPainter& p, int index, double scale) const { drawPage(p, index, scale, fonts); }

// Coordinates are stored in points, and `scale` is device units per point. drawFonts must match
// the list's own fonts index by index, because the drawing operations refer to fonts by position.
void PageList::drawPage(QPainter& p, int index, double scale, const std::vector<QFont>& drawFonts) const {
    // An index out of range draws nothing and reports no error.
    if (index < 0 || index >= pageCount()) return;
    p.setPen(QPen(Qt::black));
    // Starts at -1 so that the first text on a page always sets its font, whatever the painter
    // held before; after that the font is set only when it changes.
    int curFont = -1;
    auto useFont = [&](int f) {
        if (f != curFont) { p.setFont(drawFonts[f]); curFont = f; }
    };
    for (const DrawOp& op : pages[index].ops) {
        if (auto* t = std::get_if<TextOp>(&op)) {
            useFont(t->font);
            p.drawText(QPointF(t->origin.x() * scale, t->origin.y() * scale), t->text);
        } else if (auto* n = std::get_if<PageNumberOp>(&op)) {
            useFont(n->font);
            QString s = pageText(n->pattern, index + 1, pageCount());
            // Measured for the painter's own device, so the width is in the same units as the
            // scaled coordinates. With a right edge at 500 points, scale 2 and a text width of 60,
            // right-aligned text starts at 940.
            QFontMetricsF fm(drawFonts[n->font], p.device());
            double w = fm.horizontalAdvance(s), x = n->rect.x() * scale;
            if (n->align == Align::Right) x = (n->rect.right()) * scale - w;
            else if (n->align == Align::Center) x = (n->rect.center().x()) * scale - w / 2;
            // drawText places the baseline, so the ascent is added to put the top of the text at
            // the top of the rectangle.
            p.drawText(QPointF(x, n->rect.y() * scale + fm.ascent()), s);
        } else if (auto* l = std::get_if<LineOp>(&op)) {
            // At least one device unit wide, so thin lines stay visible at low resolution: 0.5
            // points at 96 dpi would be about 0.67 and becomes 1.
            p.setPen(QPen(Qt::black, std::max(l->width * scale, 1.0)));
            p.drawLine(QLineF(l->line.p1() * scale, l->line.p2() * scale));
            // Text is drawn with the current pen, so the plain black one is restored after each
            // line or border.
            p.setPen(QPen(Qt::black));
        } else if (auto* b = std::get_if<BoxOp>(&op)) {
            QRectF r(b->rect.x() * scale, b->rect.y() * scale, b->rect.width() * scale, b->rect.height() * scale);
            // The fill goes first so that it does not cover the inner half of the border. A width
            // of 0 means no border.
            if (b->fill) p.fillRect(r, QColor(225, 225, 225));
            if (b->width > 0) {
                p.setPen(QPen(Qt::black, std::max(b->width * scale, 1.0)));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                p.setPen(QPen(Qt::black));
            }
        } else if (auto* im = std::get_if<ImageOp>(&op)) {
            QRectF r(im->rect.x() * scale, im->rect.y() * scale, im->rect.width() * scale, im->rect.height() * scale);
            p.drawImage(r, im->image);
        }
    }
}

namespace {

// Zero or less means that the number is chosen from the hardware. It is atomic because it may be
// set while another thread starts a report.
std::atomic<int> gPdfThreads{0};

// A report of many pages is written by several writers at once, each a run of
// at least this many pages, and the parts joined: drawing and compressing the
// pages is most of a long report's time.
constexpr int kPagesPerPart = 8;

// With 4 threads, 50 pages give 4 parts, 20 pages give 2, and 7 pages give 1. The limit of 4
// applies only to the automatic choice, and hardware_concurrency may return 0 when it does not
// know.
int pdfParts(int pages) {
    int threads = gPdfThreads.load();
    if (threads <= 0) threads = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    return std::max(1, std::min(threads, pages / kPagesPerPart));
}

// Pages [from, to) as one PDF document; empty when the writer could not start.
std::string pdfOfPages(const PageList& pl, int from, int to) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer before the buffer is read, so the bytes below are the
        // finished document.
        QPdfWriter w(&buffer);
        w.setResolution(1200);
        w.setCreator("qnlEOD");
        w.setTitle(QString::fromStdString(pl.title));
        w.setPageLayout(pageLayout(pl));
        QPainter p;
        if (!p.begin(&w)) return {};
        // Fonts of this writer's own: a font shared between threads is not safe to draw with.
        std::vector<QFont> fonts;
        fonts.reserve(pl.fonts.size());
        for (const QFont& f : pl.fonts) fonts.emplace_back(f, &w);
        // Points to device units: 1200 / 72 is about 16.67.
        double scale = w.resolution() / 72.0;
        for (int i = from; i < to; ++i) {
            // Beginning the painter has already opened the first page, so a new one is needed only
            // between pages.
            if (i > from) w.newPage();
            pl.drawPage(p, i, scale, fonts);
        }
        p.end();
    }
    const QByteArray& bytes = buffer.data();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace

void setPdfWriterThreads(int threads) { gPdfThreads = threads; }

bool PageList::writePdf(const std::string& path, std::string& error) const {
    // Must run before any writer thread starts, since the threads use fonts and painters and must
    // not race to create the application.
    ensureGuiApplication();
    // Drawn in memory and written whole: the writer would follow a link at the name.
    const int n = pageCount(), parts = pdfParts(n);
    std::string bytes;
    if (parts > 1) {
        // Sized before the threads start and not resized afterwards, so each thread fills its own
        // element without a lock.
        std::vector<std::string> pieces(static_cast<size_t>(parts));
        std::vector<std::thread> writers;
        auto write = [&](int k) {
            try {
                // Each range ends where the next begins, so no page is lost or repeated: 50 pages
                // in 4 parts give 0 to 12, 12 to 25, 25 to 37 and 37 to 50.
                pieces[static_cast<size_t>(k)] = pdfOfPages(*this, n * k / parts, n * (k + 1) / parts);
            } catch (...) {
                // Nothing may leave a thread; the part is written again in one piece.
                pieces[static_cast<size_t>(k)].clear();
            }
        };
        for (int k = 1; k < parts; ++k) {
            // A thread the system will not give: that part on this one.
            try {
                writers.emplace_back(write, k);
            } catch (const std::system_error&) {
                write(k);
            }
        }
        write(0);
        // All threads must be finished before `pieces` is read, and before the locals they refer
        // to go out of scope.
        for (auto& t : writers) t.join();
        std::string why;
        // A part that failed or a join that cannot be made: the pages in one piece.
        if (std::any_of(pieces.begin(), pieces.end(), [](const std::string& s) { return s.empty(); }) ||
            !joinPdfParts(pieces, bytes, why))
            bytes.clear();
    }
    // Serves both a report too short to split and the fallback after a failed part or join.
    if (bytes.empty()) bytes = pdfOfPages(*this, 0, n);
    if (bytes.empty()) {
        error = "Cannot write the PDF file: " + path;
        return false;
    }
    std::string why;
    if (!os::writeWholeFile(path, bytes, why)) {
        error = "Cannot write the PDF file: " + why;
        return false;
    }
    return true;
}

bool PageList::print(const std::string& printerName, const std::string& outputFile, std::string& error) const {
    ensureGuiApplication();
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.empty()) {
        // The printer is looked up only when no output file is given, because writing to a file
        // needs no installed printer.
        if (outputFile.empty() && QPrinterInfo::printerInfo(QString::fromStdString(printerName)).isNull()) {
            error = "Printer not found: " + printerName;
            return false;
        }
        printer.setPrinterName(QString::fromStdString(printerName));
    } else if (outputFile.empty() && QPrinterInfo::defaultPrinter().isNull()) {
        error = "No default printer is set up";
        return false;
    }
    if (!outputFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(outputFile));
    }
    // Puts the origin at the paper's corner instead of the printable area, to match the zero
    // margins and the page coordinates.
    printer.setFullPage(true);
    printer.setDocName(QString::fromStdString(title));
    printer.setPageLayout(pageLayout(*this));
    QPainter p;
    if (!p.begin(&printer)) {
        error = "Cannot print to " + (printerName.empty() ? std::string("the default printer") : printerName);
        return false;
    }
    // The scale follows the resolution the printer reports, so the same page list fits any device.
    double scale = printer.resolution() / 72.0;
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0) printer.newPage();
        drawPage(p, i, scale);
    }
    p.end();
    return true;
}

QImage PageList::renderPage(int index, double dpi) const {
    ensureGuiApplication();
    double scale = dpi / 72.0;
    // Rounded up so that a fraction of a pixel at the edge is not cut off. A page of 612 by 792
    // points at 96 dpi gives 816 by 1056 pixels.
    QImage img(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)), QImage::Format_RGB32);
    // Qt stores the resolution in dots per metre: 96 dpi becomes 3780.
    img.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    // A new QImage has undefined contents, so it must be filled before drawing. An index out of
    // range therefore returns a blank white page.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawPage(p, index, scale);
    p.end();
    return img;
}

} // namespace qnl::report
