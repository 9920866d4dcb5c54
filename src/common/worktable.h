#pragma once
// A hidden in-memory work table of text cells (the original's hidden string
// grids): row 0 holds the column titles, data rows start at 1.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/number.h"

namespace qnl {

class WorkTable {
public:
    WorkTable() = default;
    WorkTable(std::vector<std::string> titles, int rowCount = 2) { reset(std::move(titles), rowCount); }

    void reset(std::vector<std::string> titles, int rowCount = 2) {
        cols_ = static_cast<int>(titles.size());
        cells_.assign(rowCount < 1 ? 1 : rowCount, std::vector<std::string>(cols_));
        cells_[0] = std::move(titles);
    }
    int colCount() const { return cols_; }
    int rowCount() const { return static_cast<int>(cells_.size()); }
    void setRowCount(int n) {
        if (n < 1) n = 1;
        cells_.resize(n, std::vector<std::string>(cols_));
    }
    // Out-of-range reads give "", writes grow the table.
    const std::string& cell(int col, int row) const {
        static const std::string empty;
        if (row < 0 || row >= rowCount() || col < 0 || col >= cols_) return empty;
        return cells_[row][col];
    }
    void setCell(int col, int row, std::string v) {
        if (col < 0 || row < 0) return;
        if (col >= cols_) { cols_ = col + 1; for (auto& r : cells_) r.resize(cols_); }
        if (row >= rowCount()) setRowCount(row + 1);
        cells_[row][col] = std::move(v);
    }
    // A cell that is no number (blank, "12abc", "0x10") reads 0, as a dataset's field does.
    double cellFloat(int col, int row) const {
        double v = 0;
        return parseNumber(cell(col, row), v) ? v : 0;
    }
    long long cellInt(int col, int row) const { return std::strtoll(cell(col, row).c_str(), nullptr, 10); }
    // Blank every data row, keep the titles and two rows.
    void clearData() { auto t = cells_[0]; reset(t, 2); }

private:
    int cols_ = 0;
    std::vector<std::vector<std::string>> cells_{std::vector<std::string>{}};
};

} // namespace qnl
