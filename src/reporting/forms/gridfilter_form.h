#pragma once
// "Data Grid Filters": the filter editor of a grid with the user's saved
// filters (or everybody's) of a form, to pick, save, update, delete and apply.
#include <QDialog>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "reporting/gridstate.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qnl {

class TQnlGrid;
namespace ui { class TStatusBar; }

// The filter editor: one row per condition (field, operator, value).
class TFilterEditor : public QWidget {
public:
    explicit TFilterEditor(QWidget* parent = nullptr);
    void setFields(const std::vector<std::string>& xFields);
    void setFilter(const GridFilter& xFilter);
    GridFilter filter() const;
    void addCondition(const GridCondition& xCondition = {});
    void removeCondition(int xRow);
    QTableWidget* table() const { return table_; }

private:
    std::vector<std::string> fields_;
    QTableWidget* table_;
};

class TfrmQNL150 : public QDialog {
public:
    explicit TfrmQNL150(QWidget* parent = nullptr);

    // Inputs.
    std::string xFormCode, xFormName, xSubKey;
    TQnlGrid* xDBTableView = nullptr;
    // Results.
    std::string xReturn = "START";
    long long sGridID = 0;
    std::string sAllUsers = "N";

    void FormShow();
    void BuildGrid();
    void ShowAllUsers();
    void SelectFilter();
    void ApplyFilter();
    void Exit();
    void SaveFilter();
    void UpdateFilter();
    void SaveAsFilter();
    void CancelSave();
    void DeleteFilter();

    // Controls.
    QLabel *lblFormCode = nullptr, *lblFormName = nullptr, *lblGridID = nullptr;
    QLineEdit* edSelectedFilter = nullptr;
    TFilterEditor* grdFilter = nullptr;
    QTableWidget* grdFilters = nullptr;
    Dataset qrySysGridFilters;
    QWidget* pnlFilters = nullptr;
    QLineEdit* edFilterDesc = nullptr;
    QPushButton *btnShowAll = nullptr, *btnSelect = nullptr, *btnApply = nullptr, *btnExit = nullptr,
                *btnSaveFilter = nullptr, *btnDelete = nullptr, *btnSaveAs = nullptr, *btnCancel = nullptr,
                *btnUpdate = nullptr;
    ui::TStatusBar* StatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Stores the editor's criteria: a new filter, or the selected one.
    bool store(bool xAsNew);
    bool shown_ = false;
};

// The filter dialog for a grid; true when the user applied a filter.
bool sfqnl_Display_GridFilter(const std::string& xFormCode, const std::string& xFormName, const std::string& xSubKey,
                              TQnlGrid* xGrid);

} // namespace qnl
