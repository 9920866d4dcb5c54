// The one place of the reporting library besides the engine that parses JSON.
#include "reporting/gridstate.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/number.h"
#include "platform/text.h"

namespace qnl {

namespace {

using Json = nlohmann::ordered_json;
// These names are written into the saved text and required when it is read, so a filter cannot be
// loaded as a layout. Changing one makes texts saved earlier unreadable.
const char* const kLayoutFormat = "qnl-grid-layout";
const char* const kFilterFormat = "qnl-grid-filter";

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    // Text made only of blanks has no first character to keep, and substr would throw on npos.
    // Inner blanks stay: " a b " has b = 1 and e = 3 and gives "a b".
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Parses text that must be an object of the given format; false with the reason.
bool parseOwn(const std::string& text, const char* format, Json& j, std::string& error) {
    try {
        j = Json::parse(text);
    } catch (const std::exception&) {
        error = std::string("not JSON text of the format \"") + format + "\"";
        return false;
    }
    // The order matters: [] throws on a value that is neither object nor null, and on an object
    // without the key it would add an empty entry, so the type and contains() are tested first.
    if (!j.is_object() || !j.contains("format") || !j["format"].is_string() || j["format"] != format) {
        error = std::string("not in the format \"") + format + "\"";
        return false;
    }
    // The version must be the integer 1; "1" as text or 1.0 is refused.
    if (!j.contains("version") || !j["version"].is_number_integer() || j["version"] != 1) {
        error = std::string("a version of \"") + format + "\" this program does not read";
        return false;
    }
    return true;
}

// A missing key and a value that is not text both give an empty string, so callers test only for
// empty.
std::string str(const Json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

} // namespace

std::string grid_LayoutToText(const GridLayout& xLayout) {
    Json j;
    j["format"] = kLayoutFormat;
    j["version"] = 1;
    j["section"] = "Grid";
    Json cols = Json::array();
    // Each inner pair becomes a name and its value, so a column is stored as an object; the
    // ordered JSON type keeps the members in the order written here.
    for (const auto& c : xLayout.columns) cols.push_back({{"field", c.field}, {"visible", c.visible}, {"width", c.width}});
    j["columns"] = cols;
    j["sortField"] = xLayout.sortField;
    j["sortDescending"] = xLayout.sortDescending;
    j["groupBy"] = xLayout.groupBy;
    return j.dump();
}

bool grid_LayoutFromText(const std::string& xText, GridLayout& xLayout, std::string& error) {
    Json j;
    if (!parseOwn(xText, kLayoutFormat, j, error)) return false;
    // The result is built in a local copy and assigned at the end, so a refused text leaves the
    // caller's layout as it was.
    GridLayout out;
    if (!j.contains("columns") || !j["columns"].is_array()) {
        error = "the layout has no column list";
        return false;
    }
    for (const auto& c : j["columns"]) {
        // The field is the one thing a column must have; the settings below fall back to defaults
        // when missing or of the wrong type.
        if (!c.is_object() || str(c, "field").empty()) {
            error = "a column of the layout has no field";
            return false;
        }
        GridColumnState s;
        s.field = str(c, "field");
        // A column is visible unless the text says false. A width that is missing or not an
        // integer becomes 0, as does a negative one: 120 stays 120, -5 gives 0.
        s.visible = !c.contains("visible") || !c["visible"].is_boolean() || c["visible"].get<bool>();
        s.width = c.contains("width") && c["width"].is_number_integer() ? std::max(0, c["width"].get<int>()) : 0;
        out.columns.push_back(s);
    }
    out.sortField = str(j, "sortField");
    out.sortDescending = j.contains("sortDescending") && j["sortDescending"].is_boolean() && j["sortDescending"].get<bool>();
    out.groupBy = str(j, "groupBy");
    xLayout = out;
    return true;
}

// grid_FilterFromText accepts only these operators. A new one also needs a branch in
// grid_ConditionHolds, or its conditions match no row.
const std::vector<std::string>& grid_FilterOperators() {
    static const std::vector<std::string> ops = {"=", "<>", "<", "<=", ">", ">=", "contains", "starts with",
                                                 "is blank", "is not blank"};
    return ops;
}

std::string grid_FilterToText(const GridFilter& xFilter) {
    Json j;
    j["format"] = kFilterFormat;
    j["version"] = 1;
    Json conds = Json::array();
    for (const auto& c : xFilter.conditions) conds.push_back({{"field", c.field}, {"op", c.op}, {"value", c.value}});
    j["conditions"] = conds;
    return j.dump();
}

bool grid_FilterFromText(const std::string& xText, GridFilter& xFilter, std::string& error) {
    Json j;
    if (!parseOwn(xText, kFilterFormat, j, error)) return false;
    if (!j.contains("conditions") || !j["conditions"].is_array()) {
        error = "the filter has no condition list";
        return false;
    }
    // As with layouts, the caller's filter changes only when every condition was accepted.
    GridFilter out;
    const auto& ops = grid_FilterOperators();
    for (const auto& c : j["conditions"]) {
        GridCondition g;
        // An entry that is not an object gets an empty field and is refused by the test below. An
        // empty value is allowed, since the blank tests do not need one.
        g.field = c.is_object() ? str(c, "field") : "";
        g.op = c.is_object() ? str(c, "op") : "";
        g.value = c.is_object() ? str(c, "value") : "";
        if (g.field.empty() || std::find(ops.begin(), ops.end(), g.op) == ops.end()) {
            error = "a condition of the filter has no field or an unknown operator";
            return false;
        }
        out.conditions.push_back(g);
    }
    xFilter = out;
    return true;
}

// Blanks at the ends and upper or lower case do not count. The ordering operators compare as
// numbers only when both sides parse as numbers: 10 > 9 holds, while "10" against "9a" is compared
// as text and comes first.
bool grid_ConditionHolds(const GridCondition& c, const std::string& xValue) {
    const std::string v = trim(xValue), w = trim(c.value);
    if (c.op == "is blank") return v.empty();
    if (c.op == "is not blank") return !v.empty();
    if (c.op == "contains") return lower(v).find(lower(w)) != std::string::npos;
    // Searching backwards from position 0 can match only at the start. An empty filter value
    // matches any text here and in the contains test.
    if (c.op == "starts with") return lower(v).rfind(lower(w), 0) == 0;
    double a = 0, b = 0;
    int cmp;
    if (parseNumber(v, a) && parseNumber(w, b)) cmp = a < b ? -1 : a > b ? 1 : 0;
    else {
        const std::string x = lower(v), y = lower(w);
        cmp = x < y ? -1 : x > y ? 1 : 0;
    }
    if (c.op == "=") return cmp == 0;
    if (c.op == "<>") return cmp != 0;
    if (c.op == "<") return cmp < 0;
    if (c.op == "<=") return cmp <= 0;
    if (c.op == ">") return cmp > 0;
    if (c.op == ">=") return cmp >= 0;
    return false;
}

// Copies the rows that meet all conditions into a new dataset with the same columns and leaves the
// source unchanged; a filter without conditions keeps every row.
Dataset grid_FilterDataset(const Dataset& xData, const GridFilter& xFilter) {
    Dataset out(xData.columns());
    std::vector<int> cols;
    // Columns are looked up once, in step with the conditions, so cols[k] belongs to
    // conditions[k]. A negative index means the field is not in the data, and then no row is kept.
    for (const auto& c : xFilter.conditions) cols.push_back(xData.columnIndex(c.field));
    for (int r = 0; r < xData.recordCount(); ++r) {
        bool keep = true;
        for (size_t k = 0; k < cols.size() && keep; ++k)
            keep = cols[k] >= 0 && grid_ConditionHolds(xFilter.conditions[k], xData.value(r, cols[k]));
        if (!keep) continue;
        std::vector<std::string> vals;
        std::vector<bool> nulls;
        for (int c = 0; c < xData.fieldCount(); ++c) {
            vals.push_back(xData.value(r, c));
            // Nulls are copied as separate flags, so that a null field does not turn into plain
            // empty text in the result.
            nulls.push_back(xData.isNull(r, c));
        }
        out.addRow(std::move(vals), std::move(nulls));
    }
    return out;
}

} // namespace qnl
