#pragma once
// The data grid of the report viewer and the forms: a table view over a data
// set, through a sort and filter proxy, with columns that can be hidden and
// moved, headers that sort on a click, and a group-by box and a filter row (a
// text box per column under the headers) that can be shown or hidden.
// Its layout and filter are kept as the JSON texts of reporting/gridstate.h:
// per user in SYSSaveGrids, and filters in SysGridFilter.
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "reporting/gridstate.h"

class QComboBox;
class QLineEdit;
class QTableView;

namespace qnl {

class TDatasetModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setDataset(const Dataset& xData);
    const Dataset& dataset() const { return data_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    Dataset data_;
};

// Sorts numbers as numbers and keeps the rows that meet the grid's filter
// and contain the filter row's text of each column (any case).
class TGridProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setGridFilter(const GridFilter& xFilter);
    const GridFilter& gridFilter() const { return filter_; }
    // By field number; blank texts keep every row.
    void setColumnTexts(const std::vector<QString>& xTexts);

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override;

private:
    GridFilter filter_;
    std::vector<int> filterCols_;
    std::vector<QString> columnTexts_;
};

class TFilterHeader;

class TQnlGrid : public QWidget {
public:
    explicit TQnlGrid(QWidget* parent = nullptr);

    // Removes every column.
    void clearColumns();
    // Binds the grid to a copy of the data set, one column per field.
    void setDataset(const Dataset& xData);
    const Dataset& dataset() const { return model_->dataset(); }

    // Columns by their field number (the logical column).
    int columnCount() const;
    std::string columnField(int xColumn) const;
    std::string columnCaption(int xColumn) const;
    bool columnVisible(int xColumn) const;
    void setColumnVisible(int xColumn, bool xVisible);
    // The place a column is shown at (0 first).
    int columnIndex(int xColumn) const;
    void setColumnIndex(int xColumn, int xIndex);
    // The columns in their shown order.
    std::vector<int> columnsInOrder() const;
    // The field number of a field name, -1 when the grid has none.
    int columnOf(const std::string& xField) const;

    GridLayout layout() const;
    // Columns of the layout that the grid has take its order, visibility and
    // width; the grid's other columns follow unchanged.
    void restoreLayout(const GridLayout& xLayout);

    void setFilter(const GridFilter& xFilter);
    const GridFilter& filter() const { return proxy_->gridFilter(); }

    void setGroupBoxVisible(bool xVisible);
    bool groupBoxVisible() const;
    void setGroupBy(const std::string& xField);
    std::string groupBy() const { return groupBy_; }
    // The filter row: hidden at first; hiding it clears its texts.
    void setFilterRowVisible(bool xVisible);
    bool filterRowVisible() const;
    // The filter row's box of a column (by field number), nullptr when none.
    QLineEdit* filterBox(int xColumn) const;

    // What the grid shows: rows after filter and sort, text of a column.
    int shownRowCount() const;
    std::string shownText(int xRow, int xColumn) const;

    QTableView* view() const { return view_; }
    TGridProxy* proxy() const { return proxy_; }

private:
    TDatasetModel* model_;
    TGridProxy* proxy_;
    TFilterHeader* header_;
    QTableView* view_;
    QWidget* groupBox_;
    QComboBox* groupCombo_;
    std::string groupBy_;
    bool sortChosen_ = false;   // the user clicked a header, or a layout named a sort
};

// Restores the user's saved layout of the grid when there is one. Database
// errors are passed on; a stored text that is not a layout is reported in
// the run log and the grid keeps its own layout.
void sfqnl_LoadSavedGrid(TQnlGrid* xGrid, const std::string& xName);
// Stores the layout text for the user. Raises RaisedError
// "DataUQNL.sgrd_SaveGrids - Failed to save grid layout for "NAME". Reason: ...".
void sfqnl_SaveGrids(const std::string& xName, const std::string& xLayoutText);
// Deletes the user's saved layout; false (the error box shown) when it stays.
bool sfqnl_DeleteGrids(const std::string& xName);
// The column chooser; applies, saves or deletes the layout.
void sfqnl_GridCustom(TQnlGrid* xGrid, const std::string& xName);

// Exports what the grid shows to gEXEPath + "TEMP/" + name + "-" + stamp +
// ".xlsx" and opens it. The path of the file, blank when none was written
// (the reason in gErrorMsg).
std::string sfqnl_ExportExcell(TQnlGrid* xGrid, const std::string& xName);

// Opens a document with the desktop's program for it; set by tests. The
// default opens nothing without a display.
inline bool (*gOpenDocument)(const std::string& xPath) = nullptr;
bool rep_OpenDocument(const std::string& xPath);

// A file-name part: only letters, digits, "-", "_" and "." (not leading), so
// that a stored or typed value cannot lead a file out of its folder.
std::string rep_SafeFileNamePart(const std::string& xText);

} // namespace qnl
