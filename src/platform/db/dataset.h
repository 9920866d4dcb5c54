#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qnl {

// One stored cell: a text, a NULL, or a number kept as the engine gave it,
// whose text is made the first time it is read and kept: most fetched numbers
// are only ever read as numbers, and many never at all.
class Cell {
public:
    Cell() : i_(0) {}

    void setText(std::string text) { text_ = std::move(text), kind_ = Kind::Text; }
    void assignText(const char* p, size_t n) { text_.assign(p, n), kind_ = Kind::Text; }
    void setInteger(int64_t v) { i_ = v, kind_ = Kind::Integer, made_ = false; }
    void setReal(double v) { d_ = v, kind_ = Kind::Real, made_ = false, exact_ = -1; }
    void setNull() { kind_ = Kind::Null; }

    // A number reads as its text would: an integer as std::to_string gives
    // it, a real as generalText15 (number.h) gives it.
    bool isNull() const { return kind_ == Kind::Null; }
    const std::string& asString() const;
    double asFloat() const;       // text that is not a number reads as 0
    int64_t asInteger() const;    // likewise; a decimal text is truncated
    bool asBoolean() const;       // "1", "true", "T", "Y" (any case) and nonzero numbers are true

private:
    enum class Kind : unsigned char { Text, Null, Integer, Real };
    bool realValue(double& out) const; // what parseNumber reads from the real's text

    mutable std::string text_;
    union {
        int64_t i_;
        double d_;
    };
    Kind kind_ = Kind::Text;
    mutable bool made_ = false;       // text_ holds the number's text
    mutable signed char exact_ = -1;  // a real's text reads back as itself: 1, or not: 0, not yet asked: -1
};

// One cell of a fetched row. A NULL reads as "" and 0.
class Field {
public:
    Field() = default;
    // The cell and the name belong to the dataset, which outlives the field.
    Field(const Cell* cell, const std::string* name) : cell_(cell), name_(name) {}

    const std::string& asString() const;
    double asFloat() const { return cell_ ? cell_->asFloat() : 0.0; }
    int64_t asInteger() const { return cell_ ? cell_->asInteger() : 0; }
    bool asBoolean() const { return cell_ && cell_->asBoolean(); }
    bool isNull() const { return !cell_ || cell_->isNull(); }
    const std::string& name() const;

private:
    const Cell* cell_ = nullptr;
    const std::string* name_ = nullptr;
};

// A fully fetched result: column names (looked up case-insensitively) and
// every row as cells. Navigation mimics a client-side cursor.
class Dataset {
public:
    Dataset() = default;
    explicit Dataset(std::vector<std::string> columns) : columns_(std::move(columns)) {}

    // Building (used by the backends and by stored-procedure stand-ins).
    void addRow(std::vector<std::string> values, std::vector<bool> nulls = {});
    // Appends a row of empty cells that are not NULL and returns its first
    // cell, valid until the next row is added.
    Cell* appendRow();

    // Columns.
    int fieldCount() const { return static_cast<int>(columns_.size()); }
    const std::string& fieldName(int i) const { return columns_.at(i); }
    const std::vector<std::string>& columns() const { return columns_; }
    int columnIndex(std::string_view name) const; // -1 when absent
    bool hasField(std::string_view name) const { return columnIndex(name) >= 0; }
    // A column's index, raising as fieldByName does when there is none: for
    // loops that read the same columns row after row.
    int fieldIndex(std::string_view name) const;

    // Current row access. fieldByName of an unknown column raises DbError
    // ("Field 'X' not found"), as the platform does.
    Field fieldByName(std::string_view name) const;
    Field field(int index) const;

    // Direct access by row number (0-based).
    const std::string& value(int row, int col) const { return cells_[at(row, col)].asString(); }
    bool isNull(int row, int col) const { return cells_[at(row, col)].isNull(); }
    const Cell& cell(int row, int col) const { return cells_[at(row, col)]; }

    // Navigation.
    int recordCount() const { return rowCount_; }
    bool isEmpty() const { return rowCount_ == 0; }
    void first() { pos_ = 0; }
    void next() { if (pos_ < recordCount()) ++pos_; }
    void prior() { if (pos_ > 0) --pos_; }
    void last() { pos_ = rowCount_ == 0 ? 0 : rowCount_ - 1; }
    bool eof() const { return pos_ >= recordCount(); }
    bool bof() const { return pos_ == 0; }
    int recNo() const { return pos_; }   // 0-based current row
    void setRecNo(int row) { pos_ = row; }

    void clear() { columns_.clear(); cells_.clear(); rowCount_ = 0; pos_ = 0; }

private:
    size_t at(int row, int col) const; // index of a cell; std::out_of_range outside the rows and columns

    // Row after row in one block: a fetch costs no allocation per row.
    std::vector<std::string> columns_;
    std::vector<Cell> cells_;
    int rowCount_ = 0;
    int pos_ = 0;
};

} // namespace qnl
