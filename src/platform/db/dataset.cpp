#include "platform/db/dataset.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "platform/number.h"
#include "platform/raised_error.h"

namespace qnl {

namespace {
const std::string kEmpty;

// Column names and flags compare without case, as ASCII (the C locale's tolower).
unsigned char lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

} // namespace

const std::string& Field::asString() const { return isNull() ? kEmpty : *value_; }

const std::string& Field::name() const { return name_ ? *name_ : kEmpty; }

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
    std::string* row = appendRow();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i < values.size()) row[i] = std::move(values[i]);
        if (i < nulls.size() && nulls[i]) setNull(rowCount_ - 1, static_cast<int>(i));
    }
}

std::string* Dataset::appendRow() {
    const size_t n = columns_.size();
    cells_.resize(cells_.size() + n);
    nulls_.resize(nulls_.size() + n, 0);
    ++rowCount_;
    return cells_.data() + (cells_.size() - n);
}

size_t Dataset::at(int row, int col) const {
    if (row < 0 || row >= rowCount_ || col < 0 || col >= fieldCount())
        throw std::out_of_range("Dataset: no cell at row " + std::to_string(row) + ", column " + std::to_string(col));
    return static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(col);
}

int Dataset::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (ieq(columns_[i], name)) return static_cast<int>(i);
    return -1;
}

Field Dataset::field(int index) const {
    if (index < 0 || index >= fieldCount()) throw DbError("Field index " + std::to_string(index) + " out of range");
    if (pos_ < 0 || pos_ >= recordCount()) return Field(nullptr, true, &columns_[index]);
    const size_t k = at(pos_, index);
    return Field(&cells_[k], nulls_[k] != 0, &columns_[index]);
}

Field Dataset::fieldByName(std::string_view name) const {
    int i = columnIndex(name);
    if (i < 0) throw DbError("Field '" + std::string(name) + "' not found");
    return field(i);
}

const std::string& Dataset::value(int row, int col) const {
    const size_t k = at(row, col);
    return nulls_[k] ? kEmpty : cells_[k];
}

bool Dataset::isNull(int row, int col) const { return nulls_[at(row, col)] != 0; }

} // namespace qnl
