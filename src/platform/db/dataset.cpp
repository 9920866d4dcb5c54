/*
 * Holds a fetched result as one block of cells and turns a cell into text, number or truth value
 * when it is read. Rows are added at the end, and a cell is found from its row, its column and the
 * number of columns. Field is a view of a cell in the current row, so it must not outlive its
 * dataset or be kept while rows are added. Numbers are read by value as their text would be, with
 * the results of costly steps kept in the cell.
 */
#include "platform/db/dataset.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "platform/number.h"
#include "platform/raised_error.h"
#include "platform/text.h"

namespace qnl {

namespace {
// Needs static storage because the readers return references to it.
const std::string kEmpty;

} // namespace

// The first read of a number writes text_ and made_ although the method is const, so threads that
// share a cell need a lock of their own.
const std::string& Cell::asString() const {
    switch (kind_) {
    case Kind::Text: return text_;
    case Kind::Null: return kEmpty;
    case Kind::Integer:
        if (!made_) text_ = std::to_string(i_), made_ = true;
        return text_;
    case Kind::Real:
        if (!made_) text_ = generalText15(d_), made_ = true;
        return text_;
    }
    return kEmpty;
}

bool Cell::realValue(double& out) const {
    // Worked out once per stored real, as setReal puts exact_ back to -1. If the text does not
    // read back as the same number, the value its text shows is returned, so that number and text
    // agree.
    if (exact_ < 0) exact_ = readsBackAsItself15(d_) ? 1 : 0;
    if (exact_) {
        out = d_;
        return true;
    }
    return parseNumber(asString(), out);
}

double Cell::asFloat() const {
    double v = 0;
    switch (kind_) {
    case Kind::Text: return parseNumber(text_, v) ? v : 0.0;
    case Kind::Null: return 0.0;
    case Kind::Integer: return static_cast<double>(i_);
    case Kind::Real: return realValue(v) ? v : 0.0;
    }
    return 0.0;
}

namespace {
int64_t truncated(double v) {
    // Converting a double outside the int64_t range is undefined, so values from 9.2e18 on, a
    // little below 2^63, are set to the limit. Others lose their fraction toward zero: -3.7 gives
    // -3.
    if (v >= 9.2e18 || v <= -9.2e18) return v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(v));
}
} // namespace

int64_t Cell::asInteger() const {
    double v = 0;
    switch (kind_) {
    case Kind::Null: return 0;
    case Kind::Integer: return i_;
    // A real's text that strtoll reads whole is an integer below 10^15, read exactly either way.
    case Kind::Real: return realValue(v) ? truncated(v) : 0;
    case Kind::Text: break;
    }
    const char* p = text_.c_str();
    while (*p == ' ') ++p;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old value would make a good
    // number look out of range.
    errno = 0;
    long long iv = std::strtoll(p, &end, 10);
    if (end != p && errno == 0) {
        const char* q = end;
        while (*q == ' ') ++q;
        // A whole number is taken from strtoll directly, because a double cannot hold every
        // integer above 2^53. "12.7" leaves ".7" unread and goes on to parseNumber, which leads to
        // 12.
        if (!*q) return iv;
    }
    if (!parseNumber(text_, v)) return 0;
    return truncated(v);
}

bool Cell::asBoolean() const {
    double v = 0;
    switch (kind_) {
    case Kind::Null: return false;
    case Kind::Integer: return i_ != 0;
    case Kind::Real: return realValue(v) && v != 0.0;
    case Kind::Text: break;
    }
    const std::string& s = text_;
    if (asciiEqualNoCase(s, "true") || asciiEqualNoCase(s, "t") || asciiEqualNoCase(s, "y") ||
        asciiEqualNoCase(s, "yes"))
        return true;
    return parseNumber(s, v) && v != 0.0;
}

const std::string& Field::asString() const { return cell_ ? cell_->asString() : kEmpty; }

const std::string& Field::name() const { return name_ ? *name_ : kEmpty; }

void Dataset::addRow(std::vector<std::string> values, std::vector<bool> nulls) {
    Cell* row = appendRow();
    // The column count decides: surplus values are dropped, and missing ones leave empty text, not
    // NULL. A null flag wins over a value.
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i < nulls.size() && nulls[i]) row[i].setNull();
        else if (i < values.size()) row[i].setText(std::move(values[i]));
    }
}

Cell* Dataset::appendRow() {
    const size_t n = columns_.size();
    // Room for a few rows at the first: a small result grows without moving its cells.
    if (cells_.capacity() == 0) cells_.reserve(n * 4);
    // Growing may move the block, which makes earlier cell pointers and Fields invalid.
    cells_.resize(cells_.size() + n);
    ++rowCount_;
    return cells_.data() + (cells_.size() - n);
}

// The column is checked as well because one too large would land in the next row. With 3 columns,
// row 2 and column 1 give index 7.
size_t Dataset::at(int row, int col) const {
    if (row < 0 || row >= rowCount_ || col < 0 || col >= fieldCount())
        throw std::out_of_range("Dataset: no cell at row " + std::to_string(row) + ", column " + std::to_string(col));
    return static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(col);
}

// Among columns of the same name the first is found.
int Dataset::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (asciiEqualNoCase(columns_[i], name)) return static_cast<int>(i);
    return -1;
}

Field Dataset::field(int index) const {
    if (index < 0 || index >= fieldCount()) throw DbError("Field index " + std::to_string(index) + " out of range");
    // On an empty result, or with the cursor outside the rows, the field has a name but no cell
    // and reads as NULL.
    if (pos_ < 0 || pos_ >= recordCount()) return Field(nullptr, &columns_[index]);
    return Field(&cells_[static_cast<size_t>(pos_) * columns_.size() + static_cast<size_t>(index)], &columns_[index]);
}

int Dataset::fieldIndex(std::string_view name) const {
    const int i = columnIndex(name);
    if (i < 0) throw DbError("Field '" + std::string(name) + "' not found");
    return i;
}

Field Dataset::fieldByName(std::string_view name) const { return field(fieldIndex(name)); }

} // namespace qnl
