#include "platform/db/dataset.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/raised_error.h"

namespace qnl {

namespace {
const std::string kEmpty;

bool ieq(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whole text as a number (surrounding blanks allowed); false when it is not one.
bool parseNumber(const std::string& s, double& out) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(p, &end);
    if (end == p) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end) return false;
    if (std::isnan(v)) return false;
    out = v;
    return true;
}
} // namespace

const std::string& Field::asString() const { return isNull() ? kEmpty : *value_; }

double Field::asFloat() const {
    if (isNull()) return 0.0;
    double v = 0;
    return parseNumber(*value_, v) ? v : 0.0;
}

int64_t Field::asInteger() const {
    if (isNull()) return 0;
    const std::string& s = *value_;
    const char* p = s.c_str();
    while (*p == ' ') ++p;
    char* end = nullptr;
    errno = 0;
    long long iv = std::strtoll(p, &end, 10);
    if (end != p && errno == 0) {
        const char* q = end;
        while (*q == ' ') ++q;
        if (!*q) return iv;
    }
    double v = 0;
    if (!parseNumber(s, v)) return 0;
    if (v >= 9.2e18 || v <= -9.2e18) return v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(v));
}

bool Field::asBoolean() const {
    if (isNull()) return false;
    const std::string& s = *value_;
    if (ieq(s, "true") || ieq(s, "t") || ieq(s, "y") || ieq(s, "yes")) return true;
    double v = 0;
    return parseNumber(s, v) && v != 0.0;
}

void Dataset::addRow(std::vector<std::string> values, std::vector<bool> nulls) {
    values.resize(columns_.size());
    nulls.resize(columns_.size(), false);
    rows_.push_back(std::move(values));
    nulls_.push_back(std::move(nulls));
}

int Dataset::columnIndex(const std::string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (ieq(columns_[i], name)) return static_cast<int>(i);
    return -1;
}

Field Dataset::field(int index) const {
    if (index < 0 || index >= fieldCount()) throw DbError("Field index " + std::to_string(index) + " out of range");
    if (pos_ < 0 || pos_ >= recordCount()) return Field(nullptr, true, columns_[index]);
    return Field(&rows_[pos_][index], nulls_[pos_][index], columns_[index]);
}

Field Dataset::fieldByName(const std::string& name) const {
    int i = columnIndex(name);
    if (i < 0) throw DbError("Field '" + name + "' not found");
    return field(i);
}

const std::string& Dataset::value(int row, int col) const {
    const std::string& v = rows_.at(row).at(col);
    return nulls_[row][col] ? kEmpty : v;
}

bool Dataset::isNull(int row, int col) const { return nulls_.at(row).at(col); }

} // namespace qnl
