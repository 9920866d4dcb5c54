#pragma once
// The report engine: binds up to five data sets to a template, lays the report
// out once into a page list, and draws that list to a PDF file, a printer or
// preview images.
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/dataset.h"
#include "reporting/engine/template.h"

class QPainter;

namespace qnl::report {

// Everything on a page is in points (1/72 inch) from the paper's top left corner.
struct TextOp {
    QPointF origin;   // start of the base line
    QString text;
    int font = 0;
};
struct PageNumberOp {
    QRectF rect;
    QString pattern;  // {page} and {pages}
    int font = 0;
    Align align = Align::Left;
};
struct LineOp {
    QLineF line;
    double width = 0.5;
};
struct BoxOp {
    QRectF rect;
    double width = 0.5;
    bool fill = false;
};
struct ImageOp {
    QRectF rect;
    QImage image;
};
using DrawOp = std::variant<TextOp, PageNumberOp, LineOp, BoxOp, ImageOp>;

struct Page {
    std::vector<DrawOp> ops;
};

class PageList {
public:
    double width = 595.3, height = 841.9;  // points, as printed (landscape already turned)
    bool landscape = false;
    std::string title;
    std::vector<QFont> fonts;
    std::vector<Page> pages;

    int pageCount() const { return static_cast<int>(pages.size()); }

    // Draws page `index` with `scale` device units per point.
    void drawPage(QPainter& p, int index, double scale) const;
    // The same with fonts of the caller's, one for each of `fonts`.
    void drawPage(QPainter& p, int index, double scale, const std::vector<QFont>& fonts) const;

    // PDF file (compressed, fonts embedded). False with the reason in `error`.
    bool writePdf(const std::string& path, std::string& error) const;
    // A printer by name (blank: the system's default). A non-blank
    // `outputFile` makes the printer write to that file.
    bool print(const std::string& printerName, const std::string& outputFile, std::string& error) const;
    // One page as an image of the given resolution (preview).
    QImage renderPage(int index, double dpi) const;
};

struct ReportSettings {
    std::string thousandSeparator = " ";   // the run's separator: one blank
    std::string decimalPoint = ".";
    std::string imageFolder;               // base of relative image paths
};

class ReportEngine {
public:
    ReportEngine(TemplatePtr tpl, ReportSettings settings = {});

    // name: "SQL01" to "SQL05". A missing data set reads as empty.
    void setDataset(const std::string& name, const Dataset* ds);

    // Lays the whole report out. Raises ReportError for a template fault.
    PageList layout();

    // Images that could not be read, and similar notes of the last layout.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    friend class Layouter;
    TemplatePtr tpl_;
    ReportSettings settings_;
    std::map<std::string, const Dataset*> datasets_;
    std::vector<std::string> warnings_;
};

// How many threads may write one report's PDF; 0 (the default) for as many
// as the processors, at most 4. One writes every PDF in one piece.
void setPdfWriterThreads(int threads);

// Makes sure a Qt application object exists; with no display it runs on the
// offscreen platform. Fonts and images need it.
void ensureGuiApplication();

// The engine's functions registered by the program (the report script functions).
FunctionTable& reportFunctions();

} // namespace qnl::report
