#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qnl {

// One cell of a fetched row. A NULL reads as "" and 0.
class Field {
public:
    Field() = default;
    // The value and the name belong to the dataset, which outlives the field.
    Field(const std::string* value, bool isNull, const std::string* name) : value_(value), null_(isNull), name_(name) {}

    const std::string& asString() const;
    double asFloat() const;       // text that is not a number reads as 0
    int64_t asInteger() const;    // likewise; a decimal text is truncated
    bool asBoolean() const;       // "1", "true", "T", "Y" (any case) and nonzero numbers are true
    bool isNull() const { return null_ || value_ == nullptr; }
    const std::string& name() const;

private:
    const std::string* value_ = nullptr;
    bool null_ = true;
    const std::string* name_ = nullptr;
};

// A fully fetched result: column names (looked up case-insensitively) and
// every row as text with a NULL flag. Navigation mimics a client-side cursor.
class Dataset {
public:
    Dataset() = default;
    explicit Dataset(std::vector<std::string> columns) : columns_(std::move(columns)) {}

    // Building (used by the backends and by stored-procedure stand-ins).
    void addRow(std::vector<std::string> values, std::vector<bool> nulls = {});
    // Appends a row of empty cells that are not NULL and returns its first
    // cell, valid until the next row is added; setNull marks a cell of it.
    std::string* appendRow();
    void setNull(int row, int col) { nulls_[static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(col)] = 1; }

    // Columns.
    int fieldCount() const { return static_cast<int>(columns_.size()); }
    const std::string& fieldName(int i) const { return columns_.at(i); }
    const std::vector<std::string>& columns() const { return columns_; }
    int columnIndex(std::string_view name) const; // -1 when absent
    bool hasField(std::string_view name) const { return columnIndex(name) >= 0; }

    // Current row access. fieldByName of an unknown column raises DbError
    // ("Field 'X' not found"), as the platform does.
    Field fieldByName(std::string_view name) const;
    Field field(int index) const;

    // Direct access by row number (0-based).
    const std::string& value(int row, int col) const;
    bool isNull(int row, int col) const;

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

    void clear() { columns_.clear(); cells_.clear(); nulls_.clear(); rowCount_ = 0; pos_ = 0; }

private:
    size_t at(int row, int col) const; // index of a cell; std::out_of_range outside the rows and columns

    // Row after row in one block: a fetch costs no allocation per row.
    std::vector<std::string> columns_;
    std::vector<std::string> cells_;
    std::vector<unsigned char> nulls_;
    int rowCount_ = 0;
    int pos_ = 0;
};

} // namespace qnl
