/*
 * Turns the JSON text of a report template into a ReportTemplate, or throws a ReportError that
 * says what is wrong. loadTemplate runs the cheap looksLikeTemplate test, parses the bytes, checks
 * the leading format member and the version, and then hands the tree to a Loader. The Loader walks
 * from the root through sections, groups and bands down to elements, passing fonts, data set names
 * and a textual path along. Totals met inside elements are collected in the Loader on the way, so
 * load adds them once the bands are built and checks names and resets last.
 */
#include "reporting/engine/template.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include "platform/text.h"

namespace qnl::report {

using Json = nlohmann::ordered_json;

namespace {


// Serves a single load: totals_ and autoTotals_ grow while the bands are read and are not cleared,
// so a second load on the same object would carry over the totals of the first. The function table
// is held by reference and must outlive the Loader.
class Loader {
public:
    explicit Loader(const FunctionTable& fns) : fns_(fns) {}

    // Being [[noreturn]], it lets expr and totalFn end on a call to it without a return value. The
    // place is a path through the JSON, such as groups[0].header.elements[2].
    [[noreturn]] void fail(const std::string& where, const std::string& why) const {
        throw ReportError("Report template error at " + where + ": " + why);
    }

    // A missing key gives the default, but a key that is present with another type fails, and that
    // includes an explicit null. flag and str follow the same rule.
    double num(const Json& j, const char* key, double def, const std::string& where) const {
        if (!j.contains(key)) return def;
        const Json& v = j[key];
        if (!v.is_number()) fail(where, std::string("\"") + key + "\" must be a number");
        return v.get<double>();
    }
    bool flag(const Json& j, const char* key, bool def, const std::string& where) const {
        if (!j.contains(key)) return def;
        const Json& v = j[key];
        if (!v.is_boolean()) fail(where, std::string("\"") + key + "\" must be true or false");
        return v.get<bool>();
    }
    std::string str(const Json& j, const char* key, const std::string& def, const std::string& where) const {
        if (!j.contains(key)) return def;
        const Json& v = j[key];
        if (!v.is_string()) fail(where, std::string("\"") + key + "\" must be a text");
        return v.get<std::string>();
    }
    // Catches the parser's ReportError and throws it again with the template path in front. The
    // parser gets the text and the function table alone, so the [name] of a total is not checked
    // against the template here, and a band may refer to a total that is read later.
    ExprPtr expr(const std::string& text, const std::string& where) const {
        try {
            return parseExpression(text, fns_);
        } catch (const ReportError& e) {
            fail(where, e.what());
        }
    }
    // Null means the key is missing; a key that is present has its text parsed, even when that
    // text is empty.
    ExprPtr optExpr(const Json& j, const char* key, const std::string& where) const {
        if (!j.contains(key)) return nullptr;
        return expr(str(j, key, "", where), where + "." + key);
    }

    // Starts from a copy of base and overwrites the members that are given, so a font with just
    // "bold" keeps the family and size of the level above. The levels run from template to band to
    // element.
    FontSpec font(const Json& j, const FontSpec& base, const std::string& where) const {
        FontSpec f = base;
        if (!j.contains("font")) return f;
        const Json& o = j["font"];
        if (!o.is_object()) fail(where, "\"font\" must be an object");
        f.family = str(o, "family", f.family, where + ".font");
        f.size = num(o, "size", f.size, where + ".font");
        // Checks the merged size, so an inherited one is tested too; 200 itself is still allowed.
        if (f.size <= 0 || f.size > 200) fail(where + ".font", "size out of range");
        f.bold = flag(o, "bold", f.bold, where + ".font");
        f.italic = flag(o, "italic", f.italic, where + ".font");
        f.monospace = flag(o, "monospace", f.monospace, where + ".font");
        return f;
    }

    // Without a "format" the kind stays None. A "date" member settles the kind and returns early,
    // so "decimals" or "thousands" beside it are not read. An object without "date", even an empty
    // one, means a number, with 2 decimals unless told otherwise.
    Format format(const Json& j, const std::string& where) const {
        Format f;
        if (!j.contains("format")) return f;
        const Json& o = j["format"];
        std::string w = where + ".format";
        if (!o.is_object()) fail(where, "\"format\" must be an object");
        if (o.contains("date")) {
            f.kind = Format::Kind::Date;
            f.datePattern = str(o, "date", "", w);
            return f;
        }
        f.kind = Format::Kind::Number;
        double d = num(o, "decimals", 2, w);
        if (d < 0 || d > 10) fail(w, "decimals out of range");
        // The cast drops the fraction, so 2.7 decimals become 2.
        f.decimals = static_cast<int>(d);
        f.thousands = flag(o, "thousands", false, w);
        f.blankZero = flag(o, "blankZero", false, w);
        return f;
    }

    TotalFn totalFn(const std::string& s, const std::string& where) const {
        std::string l = lower(s);
        if (l == "sum") return TotalFn::Sum;
        if (l == "count") return TotalFn::Count;
        if (l == "average" || l == "avg") return TotalFn::Average;
        if (l == "minimum" || l == "min") return TotalFn::Minimum;
        if (l == "maximum" || l == "max") return TotalFn::Maximum;
        fail(where, "unknown total function \"" + s + "\"");
    }

    // Shared by the "totals" list and by total elements, so the name may come back empty: load
    // refuses that for the list, while element puts in a name of its own. The reset is not checked
    // here because the groups may not have been read yet.
    TotalDef total(const Json& j, const std::string& defaultDataset, const std::string& where) {
        TotalDef t;
        t.name = str(j, "name", "", where);
        t.fn = totalFn(str(j, "function", "sum", where), where);
        // A count may leave the expression out, and its value then stays null; the other functions
        // need something to work on.
        if (j.contains("expression")) t.value = expr(str(j, "expression", "", where), where + ".expression");
        else if (t.fn != TotalFn::Count) fail(where, "a total needs an \"expression\"");
        if (j.contains("once")) t.once = expr(str(j, "once", "", where), where + ".once");
        t.reset = str(j, "reset", "report", where);
        t.dataset = str(j, "dataset", defaultDataset, where);
        return t;
    }

    // Reads the members common to all types first and those of the type itself afterwards, so a
    // bad align is reported before an unknown type. The dataset passed in is the one a total
    // inside this element takes when it names none.
    Element element(const Json& j, const FontSpec& baseFont, const std::string& dataset, const std::string& where) {
        if (!j.is_object()) fail(where, "an element must be an object");
        Element e;
        std::string type = lower(str(j, "type", "", where));
        e.x = num(j, "x", 0, where);
        e.y = num(j, "y", 0, where);
        e.w = num(j, "w", 0, where);
        e.h = num(j, "h", 0, where);
        if (e.w < 0 || e.h < 0) fail(where, "negative size");
        e.font = font(j, baseFont, where);
        e.format = format(j, where);
        e.visible = optExpr(j, "visible", where);
        e.wrap = flag(j, "wrap", false, where);
        e.stretch = flag(j, "stretch", false, where);
        e.lineWidth = num(j, "lineWidth", 0.2, where);
        e.fill = flag(j, "fill", false, where);
        std::string align = lower(str(j, "align", "left", where));
        if (align == "left") e.align = Align::Left;
        else if (align == "center" || align == "centre") e.align = Align::Center;
        else if (align == "right") e.align = Align::Right;
        else fail(where, "unknown align \"" + align + "\"");

        if (type == "label") {
            e.type = ElementType::Label;
            e.text = str(j, "text", "", where);
        } else if (type == "field") {
            e.type = ElementType::Field;
            std::string f = str(j, "field", "", where);
            if (f.empty()) fail(where, "a field element needs \"field\"");
            // Splits at the first dot and brackets the column: SQL02.Unit Price becomes
            // SQL02.[Unit Price], and a plain Amount becomes [Amount]. A second dot stays part of
            // the column name, so SQL02.a.b gives SQL02.[a.b].
            auto dot = f.find('.');
            std::string src = dot == std::string::npos ? "[" + f + "]" : f.substr(0, dot) + ".[" + f.substr(dot + 1) + "]";
            e.value = expr(src, where + ".field");
        } else if (type == "expression") {
            e.type = ElementType::Expression;
            e.value = expr(str(j, "expression", "", where), where + ".expression");
        } else if (type == "total") {
            // A total is drawn as an ordinary expression that reads the total by name, so it has
            // no element type of its own.
            e.type = ElementType::Expression;
            if (j.contains("total")) {
                e.value = expr("[" + str(j, "total", "", where) + "]", where + ".total");
            } else {
                // A total of its own, named after its place in the template.
                TotalDef t = total(j, dataset, where);
                // Replaces a name given in the element. The counter is raised first and runs
                // through the whole template, giving #total1, #total2 and so on, so two such
                // elements never share a total.
                t.name = "#total" + std::to_string(++autoTotals_);
                totals_.push_back(t);
                e.value = expr("[" + t.name + "]", where);
            }
        } else if (type == "pagenumber") {
            e.type = ElementType::PageNumber;
            e.text = str(j, "text", "{page}", where);
        } else if (type == "line") {
            e.type = ElementType::Line;
        } else if (type == "box") {
            e.type = ElementType::Box;
        } else if (type == "image") {
            e.type = ElementType::Image;
            // "expression" wins when "file" is given too. A fixed path is wrapped in a Literal2 so
            // that source is an Expr in both cases and its reader need not tell them apart.
            if (j.contains("expression")) e.source = expr(str(j, "expression", "", where), where + ".expression");
            else if (j.contains("file")) e.source = std::make_shared<const Literal2>(str(j, "file", "", where));
            else fail(where, "an image needs \"file\" or \"expression\"");
        } else {
            fail(where, "unknown element type \"" + type + "\"");
        }
        return e;
    }

    // A missing band gives null, which is not the same as an empty object: that makes a band of
    // height 0 without elements. A font set on the band becomes the base font of its elements.
    BandPtr band(const Json& parent, const char* key, const FontSpec& baseFont, const std::string& dataset,
                 const std::string& where) {
        if (!parent.contains(key)) return nullptr;
        const Json& j = parent[key];
        // Root bands come with an empty path, so the key stands alone and gets no leading dot.
        std::string w = where.empty() ? std::string(key) : where + "." + key;
        if (!j.is_object()) fail(w, "a band must be an object");
        auto b = std::make_shared<Band>();
        b->height = num(j, "height", 0, w);
        if (b->height < 0) fail(w, "negative height");
        b->visible = optExpr(j, "visible", w);
        b->newPageAfter = flag(j, "newPageAfter", false, w);
        FontSpec f = font(j, baseFont, w);
        if (j.contains("elements")) {
            const Json& els = j["elements"];
            if (!els.is_array()) fail(w, "\"elements\" must be a list");
            for (size_t i = 0; i < els.size(); ++i)
                b->elements.push_back(element(els[i], f, dataset, w + ".elements[" + std::to_string(i) + "]"));
        }
        return b;
    }

    // Used for the root object as well as for each sub-report. The data set is settled first
    // because the bands below hand it on to their total elements.
    Section section(const Json& j, const std::string& defaultDataset, const FontSpec& baseFont, const std::string& where) {
        Section s;
        s.dataset = str(j, "dataset", defaultDataset, where);
        // The length test comes first and guards the substr and index accesses after it. The name
        // sql01 passes and keeps its spelling, which is why load lowers both sides when it
        // compares data sets; SQL06 and SQL1 fail.
        if (s.dataset.size() != 5 || lower(s.dataset.substr(0, 3)) != "sql" || s.dataset[3] != '0' ||
            s.dataset[4] < '1' || s.dataset[4] > '5')
            fail(where, "dataset must be SQL01 to SQL05, not \"" + s.dataset + "\"");
        s.header = band(j, "header", baseFont, s.dataset, where);
        s.columnHeader = band(j, "columnHeader", baseFont, s.dataset, where);
        if (j.contains("groups")) {
            const Json& gs = j["groups"];
            if (!gs.is_array()) fail(where, "\"groups\" must be a list");
            for (size_t i = 0; i < gs.size(); ++i) {
                std::string w = (where.empty() ? "" : where + ".") + "groups[" + std::to_string(i) + "]";
                Group g;
                // An unnamed group is named by its position counted from 1, so a total can reset
                // on the first one as "group1".
                g.name = str(gs[i], "name", "group" + std::to_string(i + 1), w);
                g.breakOn = expr(str(gs[i], "breakOn", "", w), w + ".breakOn");
                g.keepTogether = flag(gs[i], "keepTogether", false, w);
                g.newPage = flag(gs[i], "newPage", false, w);
                g.repeatHeader = flag(gs[i], "repeatHeader", false, w);
                g.header = band(gs[i], "header", baseFont, s.dataset, w);
                g.footer = band(gs[i], "footer", baseFont, s.dataset, w);
                s.groups.push_back(std::move(g));
            }
        }
        s.detail = band(j, "detail", baseFont, s.dataset, where);
        s.noData = band(j, "noData", baseFont, s.dataset, where);
        s.footer = band(j, "footer", baseFont, s.dataset, where);
        return s;
    }

    // The order of steps matters: bands and sections fill totals_, those join the template's list,
    // the values are checked against that full list, and the reset check needs both the totals and
    // the groups.
    TemplatePtr load(const Json& root) {
        auto t = std::make_shared<ReportTemplate>();
        t->name = str(root, "name", "", "template");
        if (root.contains("page")) {
            const Json& p = root["page"];
            std::string w = "page";
            std::string size = lower(str(p, "size", "A4", w));
            if (size == "a4") { t->pageWidth = 210; t->pageHeight = 297; }
            else if (size == "a3") { t->pageWidth = 297; t->pageHeight = 420; }
            else if (size == "a5") { t->pageWidth = 148; t->pageHeight = 210; }
            else if (size == "letter") { t->pageWidth = 215.9; t->pageHeight = 279.4; }
            else if (size == "legal") { t->pageWidth = 215.9; t->pageHeight = 355.6; }
            else if (size == "custom") {
                // Both default to 0, so a custom page that leaves out its width or height fails
                // the range check below.
                t->pageWidth = num(p, "width", 0, w);
                t->pageHeight = num(p, "height", 0, w);
                if (t->pageWidth < 20 || t->pageHeight < 20 || t->pageWidth > 2000 || t->pageHeight > 2000)
                    fail(w, "custom page size out of range");
            } else fail(w, "unknown page size \"" + size + "\"");
            std::string o = lower(str(p, "orientation", "portrait", w));
            if (o == "landscape") t->landscape = true;
            else if (o != "portrait") fail(w, "orientation must be portrait or landscape");
            if (p.contains("margins")) {
                const Json& m = p["margins"];
                t->marginTop = num(m, "top", 10, w + ".margins");
                t->marginBottom = num(m, "bottom", 10, w + ".margins");
                t->marginLeft = num(m, "left", 10, w + ".margins");
                t->marginRight = num(m, "right", 10, w + ".margins");
            }
        }
        // The stored size is the portrait one, so landscape swaps the two for this check. More
        // than 10 mm must remain each way: on portrait A4, side margins of 100 and 100 reach the
        // limit of 200 and fail, while 100 and 99 pass. The check also covers a template without a
        // "page" member.
        double pw = t->landscape ? t->pageHeight : t->pageWidth, ph = t->landscape ? t->pageWidth : t->pageHeight;
        if (t->marginTop < 0 || t->marginBottom < 0 || t->marginLeft < 0 || t->marginRight < 0 ||
            t->marginLeft + t->marginRight >= pw - 10 || t->marginTop + t->marginBottom >= ph - 10)
            fail("page.margins", "margins leave no room on the page");
        t->font = font(root, FontSpec{}, "template");
        // Total elements in these four bands default to SQL01, even when the main section names
        // another data set.
        t->title = band(root, "title", t->font, "SQL01", "");
        t->pageHeader = band(root, "pageHeader", t->font, "SQL01", "");
        t->pageFooter = band(root, "pageFooter", t->font, "SQL01", "");
        t->summary = band(root, "summary", t->font, "SQL01", "");
        // The root object is itself the main section, so its header, groups and detail stand at
        // the top level of the JSON.
        t->main = section(root, "SQL01", t->font, "");
        if (root.contains("subReports")) {
            const Json& subs = root["subReports"];
            if (!subs.is_array()) fail("subReports", "must be a list");
            // A sub-report that names no data set takes SQL02, whatever its position in the list.
            for (size_t i = 0; i < subs.size(); ++i)
                t->subReports.push_back(section(subs[i], "SQL02", t->font, "subReports[" + std::to_string(i) + "]"));
        }
        if (root.contains("totals")) {
            const Json& ts = root["totals"];
            if (!ts.is_array()) fail("totals", "must be a list");
            for (size_t i = 0; i < ts.size(); ++i) {
                std::string w = "totals[" + std::to_string(i) + "]";
                TotalDef d = total(ts[i], "SQL01", w);
                if (d.name.empty()) fail(w, "a total needs a \"name\"");
                t->totals.push_back(d);
            }
        }
        // Has to follow the band and section calls, since those fill totals_. Standing before the
        // loops below, it puts element totals under the same name and reset checks as the listed
        // ones.
        for (auto& d : totals_) t->totals.push_back(d);
        if (root.contains("values")) {
            const Json& vs = root["values"];
            if (!vs.is_array()) fail("values", "must be a list");
            for (size_t i = 0; i < vs.size(); ++i) {
                std::string w = "values[" + std::to_string(i) + "]";
                if (!vs[i].is_object()) fail(w, "a value must be an object");
                ValueDef v;
                v.name = str(vs[i], "name", "", w);
                if (v.name.empty()) fail(w, "a value needs a \"name\"");
                if (!vs[i].contains("expression")) fail(w, "a value needs an \"expression\"");
                v.value = expr(str(vs[i], "expression", "", w), w + ".expression");
                // Names are compared without regard to case, so Net and NET clash. The new value
                // joins the list after both checks and therefore does not clash with itself.
                for (auto& d : t->totals)
                    if (lower(d.name) == lower(v.name)) fail(w, "\"" + v.name + "\" is the name of a total");
                for (auto& o : t->values)
                    if (lower(o.name) == lower(v.name)) fail(w, "\"" + v.name + "\" is named twice");
                t->values.push_back(std::move(v));
            }
        }
        // A reset names "report", "page" or a group of the total's section.
        for (auto& d : t->totals) {
            // For example, a total on SQL02 with reset "Customer" passes when a section on SQL02
            // has a group "customer"; a group of that name in a section on another data set does
            // not count.
            std::string r = lower(d.reset);
            if (r == "report" || r == "page") continue;
            bool found = false;
            auto check = [&](const Section& s) {
                if (lower(s.dataset) != lower(d.dataset)) return;
                for (auto& g : s.groups) if (lower(g.name) == r) found = true;
            };
            check(t->main);
            for (auto& s : t->subReports) check(s);
            if (!found) fail("total " + d.name, "reset \"" + d.reset + "\" names no group of " + d.dataset);
        }
        return t;
    }

    // An image path that is fixed text.
    struct Literal2 : Expr {
        std::string path;
        explicit Literal2(std::string p) : path(std::move(p)) {}
        // The context is not used, so the path is the same whatever row is at hand.
        Value eval(EvalContext&) const override { return Value::str(path); }
    };

private:
    const FunctionTable& fns_;
    std::vector<TotalDef> totals_;
    int autoTotals_ = 0;
};

} // namespace

// A quick test without parsing. Both texts may stand anywhere in the bytes, so a true result must
// still pass the checks in loadTemplate. For empty or blank input the index reaches the size and
// the result is false before a byte is read there.
bool looksLikeTemplate(const std::string& bytes) {
    size_t i = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < bytes.size() && asciiSpace(bytes[i])) ++i;
    return i < bytes.size() && bytes[i] == '{' && bytes.find("\"format\"") != std::string::npos &&
           bytes.find(kTemplateFormat) != std::string::npos;
}

TemplatePtr loadTemplate(const std::string& bytes, const FunctionTable& functions) {
    const std::string notOurs = "Report template is not in the qnlEOD report format (\"format\": \"qnl-report\")";
    if (!looksLikeTemplate(bytes)) throw ReportError(notOurs);
    Json root;
    // A syntax error found by the JSON library is turned into a ReportError, the type used for the
    // other faults of a template.
    try {
        size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        root = Json::parse(bytes.begin() + static_cast<long>(start), bytes.end());
    } catch (const std::exception& e) {
        throw ReportError(notOurs + ": " + e.what());
    }
    // Relies on Json being ordered_json, which keeps members in the order of the text; the plain
    // json type sorts its keys, and begin() would then not be the first member written. The empty
    // test must come before begin() is read.
    if (!root.is_object() || root.empty() || root.begin().key() != "format" || !root.begin()->is_string() ||
        root.begin()->get<std::string>() != kTemplateFormat)
        throw ReportError(notOurs);
    // The version has to be a JSON integer: the text "1" and the number 1.0 are both refused.
    if (!root.contains("version") || !root["version"].is_number_integer())
        throw ReportError("Report template has no format version");
    int v = root["version"].get<int>();
    if (v != kTemplateVersion)
        throw ReportError("Report template format version " + std::to_string(v) + " is not supported (this program reads version " +
                          std::to_string(kTemplateVersion) + ")");
    Loader l(functions);
    return l.load(root);
}

} // namespace qnl::report
