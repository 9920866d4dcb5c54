#pragma once
// "Grid Customisation Settings": the columns of a grid in a check list, ticked
// when shown, in the order they are shown; the result flags say what the
// caller does with the list.
#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace qnl {

class TfrmCMN005 : public QDialog {
public:
    explicit TfrmCMN005(QWidget* parent = nullptr);

    struct Entry {
        std::string caption;
        int column = -1;   // the grid's column
        bool ticked = false;
    };
    void addColumn(const std::string& xCaption, int xColumn, bool xTicked);
    void selectFirst();
    std::vector<Entry> entries() const;

    bool xApply = false, xSave = false, xDelete = false;

    // Commands.
    void SaveSettings();    // F10: apply and save
    void RestoreDefaults(); // F9: delete the saved layout
    void SelectAll(bool xTick);
    void MoveColumn(int xBy); // -1 up, +1 down

    QListWidget* clGridColumns = nullptr;
    QPushButton *btnSave = nullptr, *btnRestore = nullptr, *btnExit = nullptr, *btnSelectAll = nullptr,
                *btnDeselectAll = nullptr, *btnUp = nullptr, *btnDown = nullptr;

private:
    void refreshMoves();
};

} // namespace qnl
