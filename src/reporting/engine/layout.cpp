// Lays a report out into its page list: bands in order, page breaks, group
// breaks with their totals, visibility, formats, wrapping and stretching text.
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "common/text.h"
#include "reporting/engine/engine.h"
#include "reporting/engine/fonts.h"
#include "reporting/engine/format.h"
#include "platform/text.h"

namespace qnl::report {

namespace {
constexpr double kMM = 72.0 / 25.4;          // points per millimetre
constexpr double kRefDpi = 1200.0;           // text is measured at the PDF's resolution
// Dividing a measured advance or height by this gives points, the unit of every position in the
// layout.
constexpr double kRefScale = kRefDpi / 72.0; // reference device units per point
// More than any stored value of a report holds; a longer text (a damaged row)
// would keep the layout busy for minutes.
constexpr size_t kMaxFieldChars = 4000;

// CR LF, CR and LF all break a line.
std::vector<QString> splitLines(const QString& text) {
    // Always returns at least one line: an empty text gives one empty line, and a text that ends
    // in a break gives an empty last line. "a", CR LF, CR LF, "b" gives three lines, the middle
    // one empty.
    std::vector<QString> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != '\r' && c != '\n') continue;
        out.push_back(text.mid(start, i - start));
        // CR LF counts as one break, so the LF is stepped over here.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Most texts are one line: that one is the text itself, not a copy.
    out.push_back(start == 0 ? text : text.mid(start));
    return out;
}
} // namespace

// One font as the layout measures it. `fm` answers in reference device units, while `ascent`,
// `height` and the kept widths are already in points.
struct Measured {
    QFontMetricsF fm;
    double ascent, height;
    // Reports print the same texts again and again (labels on every page,
    // codes, dates, zero amounts); measuring one is dearer than looking it up.
    // Long texts are rarely met twice and would only fill the memory.
    mutable QHash<QString, double> widths;
    static constexpr qsizetype kKeptChars = 200;
};

// Works through the template once and fills out_. Sections move the data cursors and add to the
// totals; bands are rendered into drawing operations relative to their own top, then put at y_ on
// the last page, with a page break first where needed. Expressions come back in through lookup(),
// so what a band shows depends on where the cursors and totals stand when it is rendered. The
// order of seek, accumulate, render and newPage therefore decides the printed figures.
class Layouter : public EvalContext {
public:
    Layouter(ReportEngine& e) : eng_(e), t_(*e.tpl_), ref_(1, 1, QImage::Format_RGB32) {
        ref_.setDotsPerMeterX(static_cast<int>(std::lround(kRefDpi / 0.0254)));
        ref_.setDotsPerMeterY(static_cast<int>(std::lround(kRefDpi / 0.0254)));
        double pw = t_.landscape ? t_.pageHeight : t_.pageWidth;
        double ph = t_.landscape ? t_.pageWidth : t_.pageHeight;
        out_.width = pw * kMM;
        out_.height = ph * kMM;
        out_.landscape = t_.landscape;
        out_.title = t_.name;
        left_ = t_.marginLeft * kMM;
        top_ = t_.marginTop * kMM;
        double footer = t_.pageFooter ? t_.pageFooter->height * kMM : 0;
        footerTop_ = out_.height - t_.marginBottom * kMM - footer;
        bottomLimit_ = footerTop_;
        // Each state points at its definition in the template, which must stay unchanged during
        // the layout. Names are matched in upper case; of two totals with the same name, both are
        // added up but expressions read the later one.
        for (size_t i = 0; i < t_.totals.size(); ++i) {
            TotalState ts;
            ts.def = &t_.totals[i];
            ts.dataset = upper(ts.def->dataset);
            totals_.push_back(std::move(ts));
            totalIndex_[upper(t_.totals[i].name)] = i;
        }
        for (size_t i = 0; i < t_.values.size(); ++i) valueIndex_[upper(t_.values[i].name)] = i;
        valuesBusy_.assign(t_.values.size(), false);
        values_.resize(t_.values.size());
        // A data set with records starts on its first row, so the report title can already read
        // fields; an empty or absent one starts at -1, where fields read as null.
        for (auto& [name, ds] : eng_.datasets_) cursors_[upper(name)] = Cursor{ds, ds && ds->recordCount() > 0 ? 0 : -1, {}};
        setCurrent(current_);
    }

    // Good for one call, since the result is moved out at the end. startPage has to come first
    // because put() appends to the last page, and endPage last because it draws the final page's
    // footer.
    PageList run() {
        startPage();
        place(t_.title);
        runSection(t_.main);
        for (auto& s : t_.subReports) runSection(s);
        place(t_.summary);
        endPage();
        return std::move(out_);
    }

    // A bare name is a total, else a report value, else a field of the current data set; a
    // qualified name is always a field. Returns false when the name is unknown.
    bool lookup(const std::string& qualifier, const std::string& name, Value& out) override {
        if (qualifier.empty()) {
            BareName& b = bareName(name);
            switch (b.kind) {
            case BareName::Total: out = Value::number(totals_[b.index].value()); return true;
            case BareName::ReportValue: out = value(b.index); return true;
            case BareName::Field: break;
            }
            if (!currentCursor_) return fieldOf(current_, name, out);
            // The column found last is kept with the name and looked up again only when another
            // data set has become current, as when a sub-report starts.
            if (b.cursor != currentCursor_) {
                b.cursor = currentCursor_;
                b.column = column(*currentCursor_, name);
            }
            return fieldAt(*currentCursor_, b.column, out);
        }
        return fieldOf(upper(qualifier), name, out);
    }

private:
    struct Cursor {
        const Dataset* ds = nullptr;
        int row = -1;
        std::unordered_map<std::string, int> cols;
    };
    // The running state of one total. It is copied as a whole when runSection has to take a row
    // back, so whatever accumulate() changes must live in here.
    struct TotalState {
        const TotalDef* def = nullptr;
        std::string dataset;  // the def's, upper case
        double sum = 0, count = 0, min = 0, max = 0;
        bool keyed = false;   // lastKey holds the key of the row last added
        std::string lastKey;
        // A total without rows reads as 0 for each function, so Average never divides by zero.
        double value() const {
            switch (def->fn) {
            case TotalFn::Sum: return sum;
            case TotalFn::Count: return count;
            case TotalFn::Average: return count > 0 ? sum / count : 0;
            case TotalFn::Minimum: return count > 0 ? min : 0;
            case TotalFn::Maximum: return count > 0 ? max : 0;
            }
            return 0;
        }
        void reset() {
            sum = count = min = max = 0;
            // Forgetting the key makes the first row after a reset count even when its key equals
            // that of the last row before it.
            keyed = false;
        }
    };
    // What a bare name in an expression reads; the same name is met on every row.
    struct BareName {
        enum Kind { Total, ReportValue, Field } kind = Field;
        size_t index = 0;           // of the total or value
        Cursor* cursor = nullptr;   // a field's data set when `column` was looked up
        int column = -1;
    };
    // Kept under the spelling used in the expression, so "Amount" and "AMOUNT" make two entries
    // that lead to the same total or value. The references stay valid while further names are
    // added, since the map does not move its elements; steadyValue relies on that when it
    // recurses.
    BareName& bareName(const std::string& name) {
        auto it = bareNames_.find(name);
        if (it != bareNames_.end()) return it->second;
        BareName b;
        const std::string u = upper(name);
        if (auto t = totalIndex_.find(u); t != totalIndex_.end()) b = BareName{BareName::Total, t->second};
        else if (auto v = valueIndex_.find(u); v != valueIndex_.end()) b = BareName{BareName::ReportValue, v->second};
        return bareNames_.emplace(name, b).first->second;
    }
    // A report value that reads only data fields and other such values is the
    // same until a cursor moves: it is worked out once per row (a key read by
    // ten totals, say), not once per reader.
    struct ValueMemo {
        int steady = -1;            // -1 not known yet, 0 no, 1 yes
        unsigned long long epoch = 0;
        bool held = false;
        Value v;
    };
    // Finds out once per value whether it may be memoised. Totals rule it out, because
    // accumulate() changes them without moving a cursor, and so does a function call. Qualified
    // names pass, as they are always fields.
    bool steadyValue(size_t i) {
        ValueMemo& m = values_[i];
        if (m.steady >= 0) return m.steady == 1;
        m.steady = 0;   // a value that reads itself is not steady (and fails when evaluated)
        const bool steady = t_.values[i].value && t_.values[i].value->readsOnly([this](const std::string& q, const std::string& n) {
            if (!q.empty()) return true;
            const BareName& b = bareName(n);
            return b.kind == BareName::Field || (b.kind == BareName::ReportValue && steadyValue(b.index));
        });
        m.steady = steady ? 1 : 0;
        return steady;
    }
    // After construction, rows must be changed through here only: a cursor moved without a new
    // epoch would leave value() handing out results of the previous row.
    void seek(Cursor& c, int row) {
        c.row = row;
        ++epoch_;
    }
    // Makes another data set the one that bare field names read. The epoch moves on as well, since
    // the same name now means another field although no row has changed.
    void setCurrent(const std::string& name) {
        current_ = name;
        auto it = cursors_.find(current_);
        currentCursor_ = it == cursors_.end() || !it->second.ds ? nullptr : &it->second;
        ++epoch_;
    }

    struct BandOut {
        double height = 0;
        std::vector<DrawOp> ops;  // y relative to the band's top
    };

    // A value that reads itself, at once or through others, would never end.
    Value value(size_t i) {
        const ValueDef& d = t_.values[i];
        if (valuesBusy_[i]) throw ReportError("Report value " + d.name + " reads itself");
        // Asked before the value is marked busy, and a memo hit returns without marking it. The
        // memo holds only for the epoch it was taken in: after any seek or setCurrent the
        // expression is evaluated again.
        const bool steady = steadyValue(i);
        ValueMemo& m = values_[i];
        if (steady && m.held && m.epoch == epoch_) return m.v;
        valuesBusy_[i] = true;
        // Clears the mark on every way out, also when eval throws.
        struct Free {
            std::vector<bool>& busy;
            size_t i;
            ~Free() { busy[i] = false; }
        } release{valuesBusy_, i};
        Value v = d.value->eval(*this);
        if (steady) {
            m.v = v;
            m.epoch = epoch_;
            m.held = true;
        }
        return v;
    }

    // Expects the data set name in upper case, as the cursors are keyed that way. A missing
    // five-character name such as SQL07 reads as null, while any other unknown name returns false.
    bool fieldOf(const std::string& dsName, const std::string& name, Value& out) {
        auto it = cursors_.find(dsName);
        if (it == cursors_.end() || !it->second.ds) {
            // A data set that was not given reads as empty.
            if (dsName.size() == 5 && dsName.compare(0, 3, "SQL") == 0) { out = Value(); return true; }
            return false;
        }
        Cursor& c = it->second;
        return fieldAt(c, column(c, name), out);
    }
    // A column that does not exist is remembered too, as a negative index, so the data set is
    // asked once per spelling of a name.
    int column(Cursor& c, const std::string& name) {
        auto ci = c.cols.find(name);
        if (ci != c.cols.end()) return ci->second;
        const int col = c.ds->columnIndex(name);
        c.cols.emplace(name, col);
        return col;
    }
    bool fieldAt(const Cursor& c, int col, Value& out) {
        if (col < 0) {
            // A data set without any columns cannot tell a wrong name from a right one, so every
            // name reads as null instead of being refused.
            if (c.ds->fieldCount() == 0) { out = Value(); return true; }
            return false;
        }
        // The row test covers the -1 of an empty data set: header and footer bands can still be
        // rendered then, with null fields.
        if (c.row < 0 || c.row >= c.ds->recordCount() || c.ds->isNull(c.row, col)) { out = Value(); return true; }
        out = Value::field(c.ds->value(c.row, col));
        return true;
    }

    // The entry found may have no data set behind it; the caller has to test `ds` as well as the
    // pointer.
    Cursor* cursor(const std::string& dsName) {
        auto it = cursors_.find(upper(dsName));
        return it == cursors_.end() ? nullptr : &it->second;
    }

    // ---- fonts and text -------------------------------------------------
    // The template's font specs live as long as the layout: each is looked up once.
    int fontIndex(const FontSpec& f) {
        auto known = fontOfSpec_.find(&f);
        if (known != fontOfSpec_.end()) return known->second;
        int idx = fontIndexByKey(f);
        fontOfSpec_.emplace(&f, idx);
        return idx;
    }
    int fontIndexByKey(const FontSpec& f) {
        // Specs that agree in all of these share one font, however many elements carry their own
        // copy. A new property that changes the look of a font must go into the key too, or two
        // different fonts would fall together.
        std::string key = f.family + "|" + std::to_string(f.size) + (f.bold ? "b" : "") + (f.italic ? "i" : "") +
                          (f.monospace ? "m" : "");
        auto it = fontIdx_.find(key);
        if (it != fontIdx_.end()) return it->second;
        QFont q;
        q.setFamilies(drawingFamilies(f));
        if (f.monospace) {
            q.setStyleHint(QFont::Monospace);
            q.setFixedPitch(true);
        }
        q.setPointSizeF(f.size);
        q.setBold(f.bold);
        q.setItalic(f.italic);
        // Unhinted outlines scale alike on every device, so the layout holds.
        q.setHintingPreference(QFont::PreferNoHinting);
        // Without shaping a font joins no letters, so "fi" stays two letters in
        // the PDF's text; it is also the cheaper text path (letter spacing,
        // the other way to turn ligatures off, costs a third of the layout).
        q.setStyleStrategy(QFont::StyleStrategy(q.styleStrategy() | QFont::PreferNoShaping));
        // The same index is used for out_.fonts and metrics_, so both must grow together and in
        // the same order.
        int idx = static_cast<int>(out_.fonts.size());
        out_.fonts.push_back(q);
        QFontMetricsF fm(q, &ref_);
        metrics_.push_back(Measured{fm, fm.ascent() / kRefScale, fm.height() / kRefScale, {}});
        fontIdx_[key] = idx;
        return idx;
    }
    double advance(int font, const QString& s) const {
        const Measured& m = metrics_[font];
        if (s.size() > Measured::kKeptChars) return m.fm.horizontalAdvance(s) / kRefScale;
        auto it = m.widths.constFind(s);
        if (it != m.widths.constEnd()) return *it;
        const double a = m.fm.horizontalAdvance(s) / kRefScale;
        m.widths.insert(s, a);
        return a;
    }

    // The longest start of `s` that fits `width`; `fullAdvance` gets the advance of
    // the whole text when it fits, so that aligning it needs no second measure.
    QString cut(int font, const QString& s, double width, double* fullAdvance = nullptr) const {
        const double a = advance(font, s);
        if (a <= width) {
            if (fullAdvance) *fullAdvance = a;
            return s;
        }
        int lo = 0, hi = static_cast<int>(s.size());
        while (lo < hi) {
            // Rounding up makes `lo = mid` move on each time; rounding down would loop for ever
            // once hi is lo + 1. With 5 characters of which 3 fit, mid is 3 (fits), then 4 (too
            // wide), and the search ends at 3. It takes for granted that a longer start is never
            // narrower.
            int mid = (lo + hi + 1) / 2;
            if (advance(font, s.left(mid)) <= width) lo = mid;
            else hi = mid - 1;
        }
        return s.left(lo);
    }

    // Fills each line with as many words as fit and appends the lines to `out`. A line that fits
    // goes through untouched, spaces included; in one that is wrapped, blanks at the start of an
    // output line are dropped.
    void wrapLine(int font, const QString& line, double width, std::vector<QString>& out) const {
        if (advance(font, line) <= width) { out.push_back(line); return; }
        QStringList words = line.split(' ');
        QString cur;
        for (const QString& w : words) {
            QString cand = cur.isEmpty() ? w : cur + ' ' + w;
            if (advance(font, cand) <= width) { cur = cand; continue; }
            if (!cur.isEmpty()) out.push_back(cur);
            QString rest = w;
            // A word longer than the box breaks where it must.
            while (!rest.isEmpty() && advance(font, rest) > width) {
                QString part = cut(font, rest, width);
                // At least one character is taken even if the box is narrower than that, since an
                // empty part would never shorten the rest.
                if (part.isEmpty()) part = rest.left(1);
                out.push_back(part);
                rest = rest.mid(part.size());
            }
            // The tail of a broken word opens the next line, and the following words may still
            // join it.
            cur = rest;
        }
        if (!cur.isEmpty()) out.push_back(cur);
    }

    // The text of an element before line splitting and cutting. Labels are taken as they stand; a
    // null number prints blank, while a text that is no number goes through asNumber and prints as
    // zero.
    std::string textOf(const Element& e) {
        if (e.type == ElementType::Label) return e.text;
        Value v = e.value->eval(*this);
        switch (e.format.kind) {
        case Format::Kind::Number: {
            if (v.isNull()) return "";
            double d = v.asNumber();
            std::string s = formatNumber(d, e.format.decimals, e.format.thousands ? eng_.settings_.thousandSeparator : "",
                                         eng_.settings_.decimalPoint);
            // Zero is judged on the printed form, not on the value: 0.004 with 2 decimals would
            // show as 0.00 and is therefore left blank, while 0.005 shows as 0.01.
            if (e.format.blankZero && formatNumber(std::fabs(d), e.format.decimals, "", ".").find_first_not_of("0.") ==
                                          std::string::npos)
                return "";
            return s;
        }
        case Format::Kind::Date: return formatDate(v.asText(), e.format.datePattern);
        default: return v.asText();
        }
    }

    // Returns null for an empty path or an unreadable image. Backslashes become slashes, and a
    // path that does not start with a slash is taken from the image folder when one is set.
    const QImage* image(const std::string& rawPath) {
        std::string path = rawPath;
        for (auto& c : path) if (c == '\\') c = '/';
        if (!path.empty() && path[0] != '/' && !eng_.settings_.imageFolder.empty()) {
            std::string base = eng_.settings_.imageFolder;
            if (base.back() != '/') base += '/';
            path = base + path;
        }
        if (path.empty()) return nullptr;
        auto it = images_.find(path);
        if (it == images_.end()) {
            QImage img;
            if (QFileInfo(QString::fromStdString(path)).isFile()) {
                QImageReader r(QString::fromStdString(path));
                img = r.read();
            }
            // Failures are cached as null images as well, so a logo missing on every page gives
            // one warning and not one per page. The pointers returned stay valid because the map
            // does not move its entries.
            if (img.isNull()) eng_.warnings_.push_back("Report image not readable: " + path);
            it = images_.emplace(path, img).first;
        }
        return it->second.isNull() ? nullptr : &it->second;
    }

    bool visible(const ExprPtr& cond) { return !cond || cond->eval(*this).asBool(); }

    // Builds a band's drawing operations without touching y_ or the pages, so a band can be
    // rendered just to be measured, or rendered again after a break. The height starts at the
    // band's own and only grows, when an element reaches below it.
    BandOut render(const Band& b) {
        BandOut o;
        o.height = b.height * kMM;
        for (const Element& e : b.elements) {
            if (!visible(e.visible)) continue;
            double x = left_ + e.x * kMM, y = e.y * kMM, w = e.w * kMM, h = e.h * kMM;
            switch (e.type) {
            case ElementType::Line:
                o.ops.push_back(LineOp{QLineF(x, y, x + w, y + h), e.lineWidth * kMM});
                o.height = std::max(o.height, y + h);
                break;
            case ElementType::Box:
                o.ops.push_back(BoxOp{QRectF(x, y, w, h), e.lineWidth * kMM, e.fill});
                o.height = std::max(o.height, y + h);
                break;
            case ElementType::Image: {
                const QImage* img = image(e.source->eval(*this).asText());
                // A missing image also adds nothing to the band's height.
                if (!img || w <= 0 || h <= 0) break;
                // Kept in proportion inside its box.
                double sx = w / img->width(), sy = h / img->height(), s = std::min(sx, sy);
                o.ops.push_back(ImageOp{QRectF(x, y, img->width() * s, img->height() * s), *img});
                o.height = std::max(o.height, y + h);
                break;
            }
            case ElementType::PageNumber: {
                int f = fontIndex(e.font);
                o.ops.push_back(PageNumberOp{QRectF(x, y, w, std::max(h, metrics_[f].height)),
                                             QString::fromStdString(e.text), f, e.align});
                o.height = std::max(o.height, y + h);
                break;
            }
            default: {
                int f = fontIndex(e.font);
                // The reference is taken after fontIndex, which may add a font and move the
                // elements of metrics_.
                const Measured& m = metrics_[f];
                std::vector<QString> lines;
                std::vector<double> widths;  // the advance of a line already measured, else -1
                for (const QString& l : splitLines(QString::fromStdString(cutChars(textOf(e), kMaxFieldChars)))) {
                    if (e.wrap && w > 0) {
                        wrapLine(f, l, w, lines);
                        // Wrapped lines get -1 here and are measured later, if their alignment
                        // needs it. The vector must keep the same length as `lines`, since both
                        // are read with one index.
                        widths.resize(lines.size(), -1);
                    } else {
                        double a = -1;
                        lines.push_back(w > 0 ? cut(f, l, w, &a) : l);
                        widths.push_back(a);
                    }
                }
                size_t maxLines = lines.size();
                double boxH = h;
                if (e.stretch) {
                    boxH = std::max(h, lines.size() * m.height);
                } else {
                    // A box of fixed height shows only whole lines, but always at least one: with
                    // h 25 and a line height of 12 there is room for 2. The small allowance keeps
                    // a line that fits exactly from being lost to floating-point error.
                    maxLines = std::max<size_t>(1, static_cast<size_t>(std::floor((h + 0.01) / m.height)));
                }
                for (size_t i = 0; i < lines.size() && i < maxLines; ++i) {
                    const QString& l = lines[i];
                    // An empty line draws nothing but still takes its place, because the position
                    // comes from the index.
                    if (l.isEmpty()) continue;
                    double lx = x;
                    if (e.align != Align::Left) {
                        double a = widths[i] >= 0 ? widths[i] : advance(f, l);
                        lx = e.align == Align::Right ? x + w - a : x + (w - a) / 2;
                    }
                    // The origin is the baseline, hence the ascent: with y 10, line height 12 and
                    // ascent 9, the second line is drawn at 31.
                    o.ops.push_back(TextOp{QPointF(lx, y + i * m.height + m.ascent), l, f});
                }
                o.height = std::max(o.height, y + boxH);
            }
            }
        }
        return o;
    }

    // ---- pages -----------------------------------------------------------
    void startPage() {
        // Opens a page and prints what repeats at its top: the page header, the running section's
        // column header and the headers of open groups that ask for it. Page totals are reset
        // before that, so the page header already sees them empty. The bands go through put() and
        // not place(), which could ask for a break and start yet another page.
        out_.pages.emplace_back();
        y_ = top_;
        for (auto& ts : totals_)
            if (upper(ts.def->reset) == "PAGE") ts.reset();
        if (t_.pageHeader && visible(t_.pageHeader->visible)) put(render(*t_.pageHeader));
        if (active_ && active_->columnHeader && visible(active_->columnHeader->visible))
            put(render(*active_->columnHeader));
        if (active_)
            for (size_t j = 0; j < openGroups_ && j < active_->groups.size(); ++j) {
                const BandPtr& h = active_->groups[j].header;
                if (active_->groups[j].repeatHeader && h && visible(h->visible)) put(render(*h));
            }
        // Marks where the repeated headers end. While y_ is still here the page holds no content
        // of its own, and a break would gain nothing.
        freshY_ = y_;
        pendingBreak_ = false;
    }
    // Draws the footer at its fixed place, whatever y_ is. It is rendered now, with the page's
    // totals as they stand, so it has to run before startPage resets them.
    void endPage() {
        if (t_.pageFooter && visible(t_.pageFooter->visible)) {
            BandOut b = render(*t_.pageFooter);
            for (auto& op : b.ops) shift(op, footerTop_);
            auto& ops = out_.pages.back().ops;
            ops.insert(ops.end(), std::make_move_iterator(b.ops.begin()), std::make_move_iterator(b.ops.end()));
        }
    }
    void newPage() {
        endPage();
        startPage();
    }
    // Moves an operation down from band to page coordinates. Operations other than text and lines
    // are expected to have a `rect`; a new kind without one needs its own branch.
    static void shift(DrawOp& op, double dy) {
        std::visit([dy](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, TextOp>) o.origin.ry() += dy;
            else if constexpr (std::is_same_v<T, LineOp>) o.line.translate(0, dy);
            else o.rect.translate(0, dy);
        }, op);
    }
    // Appends without checking for room; that is up to the caller.
    void put(BandOut&& b) {
        for (auto& op : b.ops) shift(op, y_);
        auto& ops = out_.pages.back().ops;
        ops.insert(ops.end(), std::make_move_iterator(b.ops.begin()), std::make_move_iterator(b.ops.end()));
        y_ += b.height;
    }
    bool atFresh() const { return y_ <= freshY_ + 0.01; }
    // Neither a requested break nor lack of room breaks a fresh page. A band taller than the page
    // is thus printed and runs over, instead of producing empty pages without end.
    bool needsBreak(double h) const { return (pendingBreak_ && !atFresh()) || (y_ + h > bottomLimit_ + 0.01 && !atFresh()); }

    void place(const BandPtr& b) {
        if (!b || !visible(b->visible)) return;
        // Rendered once, before the break: a band that moves to the next page keeps the values it
        // had on the old one, including page totals that startPage then resets.
        BandOut o = render(*b);
        if (needsBreak(o.height)) newPage();
        put(std::move(o));
        // The break is only noted and carried out by the next band that is placed, so a report
        // that ends with such a band gets no empty last page.
        if (b->newPageAfter) pendingBreak_ = true;
    }

    // ---- totals and sections ----------------------------------------------
    void accumulate(const std::string& dataset) {
        // Adds the current row of the data set to each of its totals; the cursor must already be
        // on that row. runSection calls it before the detail band is rendered, so running totals
        // include the row they are printed on.
        const std::string name = upper(dataset);
        for (auto& ts : totals_) {
            if (ts.dataset != name) continue;
            if (ts.def->once) {
                std::string key = ts.def->once->eval(*this).asText();
                // Only neighbouring rows are compared. Keys A, A, B, A add three rows, the last A
                // again, so the data must be sorted by the key for each to count once.
                if (ts.keyed && key == ts.lastKey) continue;
                ts.keyed = true;
                ts.lastKey = std::move(key);
            }
            // A total without an expression still counts its rows, with 0 as their value.
            double v = ts.def->value ? ts.def->value->eval(*this).asNumber() : 0;
            if (ts.count == 0) ts.min = ts.max = v;
            else { ts.min = std::min(ts.min, v); ts.max = std::max(ts.max, v); }
            ts.sum += v;
            ts.count += 1;
        }
    }
    // Run when a new group starts, before its header and its first row, and therefore after the
    // footer of the previous group has printed its sums.
    void resetGroupTotals(const Section& s, const Group& g) {
        for (auto& ts : totals_)
            if (asciiEqualNoCase(ts.def->dataset, s.dataset) && asciiEqualNoCase(ts.def->reset, g.name)) ts.reset();
    }

    // The break keys of the current row, outermost group first. They are compared as text, so any
    // difference in the text starts a new group.
    std::vector<std::string> keys(const Section& s) {
        std::vector<std::string> k;
        for (auto& g : s.groups) k.push_back(g.breakOn->eval(*this).asText());
        return k;
    }

    // Renders the band in full, since stretched text makes the real height known only then. A
    // hidden or absent band takes no room.
    double bandHeight(const BandPtr& b) {
        if (!b || !visible(b->visible)) return 0;
        return render(*b).height;
    }

    // Height of the group at `level` that starts at `row`, as it would print.
    double measureGroup(const Section& s, Cursor& c, size_t level, int row, const std::vector<std::string>& startKeys) {
        int saved = c.row;
        double h = 0;
        std::vector<std::string> prev;
        int r = row;
        for (; r < c.ds->recordCount(); ++r) {
            seek(c, r);
            auto k = keys(s);
            bool same = true;
            for (size_t j = 0; j <= level; ++j) if (k[j] != startKeys[j]) same = false;
            if (!same) break;
            size_t from = s.groups.size();
            // `from` is the outermost group that opens at this row. The first row opens `level`
            // and all inside it; later rows open only the inner groups whose key, or that of a
            // group around them, has changed.
            if (r == row) from = level;
            else for (size_t j = level + 1; j < k.size(); ++j) if (k[j] != prev[j]) { from = j; break; }
            if (r > row && from < s.groups.size()) {
                // Footers belong to the group that just ended and must be measured on its last
                // row, as runSection prints them.
                seek(c, r - 1);
                for (size_t j = s.groups.size(); j-- > from;) h += bandHeight(s.groups[j].footer);
                seek(c, r);
            }
            for (size_t j = from; j < s.groups.size(); ++j) h += bandHeight(s.groups[j].header);
            h += bandHeight(s.detail);
            prev = k;
        }
        // r is one past the group's last row here, whether the loop met another key or ran out of
        // records.
        seek(c, r - 1);
        for (size_t j = s.groups.size(); j-- > level;) h += bandHeight(s.groups[j].footer);
        seek(c, saved);
        return h;
    }

    // The bands that follow the section's last row: its group footers, its
    // footer and, after the last section, the report's summary.
    double trailingHeight(const Section& s) {
        double h = 0;
        for (size_t j = s.groups.size(); j-- > 0;) h += bandHeight(s.groups[j].footer);
        h += bandHeight(s.footer);
        // Compared by address: the section passed must be the template's own object, not a copy.
        const bool last = t_.subReports.empty() ? &s == &t_.main : &s == &t_.subReports.back();
        if (last) h += bandHeight(t_.summary);
        return h;
    }
    // True when the last row fits on this page but the totals after it would
    // go to the next page alone: the row then goes with them.
    bool totalsWouldStandAlone(const Section& s, double rowHeight) {
        if (atFresh() || pendingBreak_) return false;
        const double tail = trailingHeight(s);
        // With the limit at 780, a fresh page starting at 100, y_ at 740, a row of 15 and a tail
        // of 40, the row fits but the tail ends at 795, so both move on. If row and tail would not
        // fit on a fresh page either, nothing is gained and the row stays.
        return tail > 0 && y_ + rowHeight + tail > bottomLimit_ + 0.01 && rowHeight + tail <= bottomLimit_ - freshY_;
    }

    // Prints one section: header and column header, then for each row the footers of the groups
    // that ended, the headers of those that start, and the detail, and last the open footers and
    // the section footer. The current data set is swapped for the section's own and given back at
    // the end.
    void runSection(const Section& s) {
        std::string savedCurrent = current_;
        setCurrent(upper(s.dataset));
        Cursor* c = cursor(s.dataset);
        int n = c && c->ds ? c->ds->recordCount() : 0;
        if (c) seek(*c, n > 0 ? 0 : -1);
        place(s.header);
        place(s.columnHeader);
        // Set only after the column header is placed: if placing it caused a break while the
        // section was active, startPage would print it a first time and place() a second.
        active_ = &s;
        if (n == 0) {
            place(s.noData);
        } else {
            std::vector<std::string> prev;
            size_t G = s.groups.size();
            for (int row = 0; row < n; ++row) {
                seek(*c, row);
                auto k = keys(s);
                // The outermost group whose key changed; G means none. A change further out also
                // closes and reopens all groups inside it, even when their own keys stay equal.
                size_t level = G;
                if (row == 0) level = 0;
                else for (size_t j = 0; j < G; ++j) if (k[j] != prev[j]) { level = j; break; }
                if (row > 0 && level < G) {
                    // Footers must read the last row of the group that ended, so the cursor steps
                    // back while they print, innermost first. The new row has not been added to
                    // the totals yet.
                    seek(*c, row - 1);
                    for (size_t j = G; j-- > level;) {
                        // The group whose footer is being placed still counts as open, so its
                        // header repeats if the footer goes to a new page.
                        openGroups_ = j + 1;
                        place(s.groups[j].footer);
                    }
                    seek(*c, row);
                }
                for (size_t j = level; j < G; ++j) {
                    // Only the groups outside this one count as open while its header is placed;
                    // otherwise a break would print the header twice.
                    openGroups_ = j;
                    const Group& g = s.groups[j];
                    resetGroupTotals(s, g);
                    if (g.newPage && row > 0) pendingBreak_ = true;
                    if (g.keepTogether && !atFresh() && !pendingBreak_) {
                        // A group moves to the next page only if it fits there whole. With 200
                        // points left and 680 on a fresh page, a group of 300 moves, while one of
                        // 900 starts where it is.
                        double need = measureGroup(s, *c, j, row, k);
                        double room = bottomLimit_ - y_, full = bottomLimit_ - freshY_;
                        if (need > room && need <= full) pendingBreak_ = true;
                    }
                    place(g.header);
                }
                openGroups_ = G;
                // The row is added before it is known on which page it will print, so the state
                // before it is kept for taking it back.
                auto saved = totals_;
                accumulate(s.dataset);
                if (s.detail && visible(s.detail->visible)) {
                    BandOut b = render(*s.detail);
                    if (needsBreak(b.height) || (row == n - 1 && totalsWouldStandAlone(s, b.height))) {
                        // The page's totals end with the row before this one.
                        totals_ = saved;
                        // The old page's footer is printed from the restored totals, then the page
                        // totals start anew and the row is added again. It has to be rendered a
                        // second time too, since its running totals may have changed.
                        newPage();
                        accumulate(s.dataset);
                        b = render(*s.detail);
                    }
                    put(std::move(b));
                    if (s.detail->newPageAfter) pendingBreak_ = true;
                }
                prev = std::move(k);
            }
            seek(*c, n - 1);
            for (size_t j = G; j-- > 0;) {
                openGroups_ = j + 1;
                place(s.groups[j].footer);
            }
        }
        // Cleared before the section footer, so that a break there does not repeat the column
        // header above a page without rows.
        openGroups_ = 0;
        active_ = nullptr;
        place(s.footer);
        setCurrent(savedCurrent);
    }

    ReportEngine& eng_;
    const ReportTemplate& t_;
    PageList out_;
    QImage ref_;
    // All in points from the page's top left corner. Bands may reach down to bottomLimit_, where
    // the page footer begins.
    double left_ = 0, top_ = 0, footerTop_ = 0, bottomLimit_ = 0;
    // y_ is the top of the next band; freshY_ is where y_ stood once the page's repeated headers
    // were printed.
    double y_ = 0, freshY_ = 0;
    bool pendingBreak_ = false;
    const Section* active_ = nullptr;
    size_t openGroups_ = 0;   // groups of active_ whose header is printed and footer not yet
    std::string current_ = "SQL01";
    // currentCursor_ and the bare names point into this map, so no entry may be removed during the
    // layout.
    std::map<std::string, Cursor> cursors_;
    Cursor* currentCursor_ = nullptr;   // current_'s, when it has a data set
    unsigned long long epoch_ = 0;      // moves on with every cursor move
    std::unordered_map<std::string, BareName> bareNames_;
    std::vector<ValueMemo> values_;
    std::vector<TotalState> totals_;
    std::map<std::string, size_t> totalIndex_;
    std::map<std::string, size_t> valueIndex_;
    std::vector<bool> valuesBusy_;
    std::map<std::string, int> fontIdx_;
    std::unordered_map<const FontSpec*, int> fontOfSpec_;
    std::vector<Measured> metrics_;
    std::map<std::string, QImage> images_;
};

ReportEngine::ReportEngine(TemplatePtr tpl, ReportSettings settings) : tpl_(std::move(tpl)), settings_(std::move(settings)) {
    if (!tpl_) throw ReportError("No report template");
}

// Keeps the pointer, not the data: the data set must live until layout() has returned. A second
// call with the same name, in any case, replaces the first, and null counts as not given.
void ReportEngine::setDataset(const std::string& name, const Dataset* ds) { datasets_[upper(name)] = ds; }

// Can be called again, as each call starts with a new Layouter and an empty warning list. The font
// note is handed out once per program run, so only the first layout to ask for it has it among its
// warnings.
PageList ReportEngine::layout() {
    ensureGuiApplication();
    warnings_.clear();
    if (std::string note = takeFontNote(); !note.empty()) warnings_.push_back(note);
    Layouter l(*this);
    return l.run();
}

} // namespace qnl::report
