#pragma once
// The report template: the project's own JSON format. The text must be a JSON
// object whose first member is "format": "qnl-report", followed by "version";
// any other blob is refused. Measures are in millimetres, font sizes in points.
#include <memory>
#include <string>
#include <vector>

#include "reporting/engine/expr.h"

namespace qnl::report {

inline constexpr const char* kTemplateFormat = "qnl-report";
inline constexpr int kTemplateVersion = 1;

struct FontSpec {
    std::string family = "DejaVu Sans";
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool monospace = false;   // fixed pitch: "DejaVu Sans Mono"
};

struct Format {
    enum class Kind { None, Number, Date };
    Kind kind = Kind::None;
    int decimals = 2;
    bool thousands = false;   // group digits with the run's thousands separator
    bool blankZero = false;   // a zero prints as nothing
    std::string datePattern;  // "yyyy/mm/dd", "dd/mm/yyyy hh:nn" ...
};

enum class ElementType { Label, Field, Expression, PageNumber, Line, Box, Image };
enum class Align { Left, Center, Right };
enum class TotalFn { Sum, Count, Average, Minimum, Maximum };

struct Element {
    ElementType type = ElementType::Label;
    double x = 0, y = 0, w = 0, h = 0;   // mm, relative to the band
    std::string text;                    // label text; page-number pattern with {page} and {pages}
    ExprPtr value;                       // field, expression or total
    ExprPtr visible;                     // null: always shown
    ExprPtr source;                      // image: path of the picture
    Format format;
    FontSpec font;
    Align align = Align::Left;
    bool wrap = false;      // wrap words into the box; otherwise each line is cut to the box
    bool stretch = false;   // the box (and its band) grows to the lines of text
    double lineWidth = 0.2; // mm, lines and boxes
    bool fill = false;      // boxes: light grey background
};

struct Band {
    double height = 0;      // mm
    ExprPtr visible;
    bool newPageAfter = false;
    std::vector<Element> elements;
};
using BandPtr = std::shared_ptr<Band>;

struct Group {
    std::string name;
    ExprPtr breakOn;
    bool keepTogether = false;
    bool newPage = false;   // every group after the first starts a page
    bool repeatHeader = false;  // the header again on each page the group continues on
    BandPtr header, footer;
};

struct TotalDef {
    std::string name;
    TotalFn fn = TotalFn::Sum;
    ExprPtr value;           // null for a count of rows
    // Set: a row adds only when this key differs from that of the row the
    // total last added, so the lines of one document count its header once.
    ExprPtr once;
    std::string reset = "report";  // "report", "page" or a group name
    std::string dataset;     // the section whose rows it counts
};

// A named expression: a bare name in any expression of the template reads it,
// worked out on the row at hand, so that a rule the totals share is written once.
// Its name may not be a total's; it hides a data column of the same name.
struct ValueDef {
    std::string name;
    ExprPtr value;
};

struct Section {
    std::string dataset = "SQL01";
    BandPtr header;          // once, where the section starts
    BandPtr columnHeader;    // at the start and on every page the section continues on
    std::vector<Group> groups;
    BandPtr detail;
    BandPtr noData;          // instead of the detail rows when the data set is empty
    BandPtr footer;          // once, after the last row
};

struct ReportTemplate {
    std::string name;
    double pageWidth = 210, pageHeight = 297;  // mm, portrait measures of the paper
    bool landscape = false;
    double marginTop = 10, marginBottom = 10, marginLeft = 10, marginRight = 10;
    FontSpec font;
    BandPtr title, pageHeader, pageFooter, summary;
    Section main;
    std::vector<Section> subReports;
    std::vector<TotalDef> totals;
    std::vector<ValueDef> values;
};
using TemplatePtr = std::shared_ptr<const ReportTemplate>;

// True when the text starts like a template of this format (nothing more checked).
bool looksLikeTemplate(const std::string& bytes);

// Parses and checks a template; raises ReportError with a clear text for a blob
// of another format, an unsupported version or a faulty member.
TemplatePtr loadTemplate(const std::string& bytes, const FunctionTable& functions);

} // namespace qnl::report
