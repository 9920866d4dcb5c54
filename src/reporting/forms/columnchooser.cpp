/*
 * Edits a grid's column list in memory and leaves the grid itself alone. The caller fills the list
 * with addColumn in display order, calls selectFirst and runs the dialog; afterwards it reads the
 * flags and, when they ask for it, entries(). Save Settings and Restore Defaults both close with
 * accept(), so the flags and not the dialog's result tell them apart, while Exit rejects and sets
 * none.
 */
#include "reporting/forms/columnchooser.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qnl {

TfrmCMN005::TfrmCMN005(QWidget* parent) : QDialog(parent) {
    setObjectName("frmCMN005");
    setWindowTitle("Grid Customisation Settings");
    resize(420, 480);
    auto* root = new QVBoxLayout(this);
    auto* hint = new QLabel("Click on the checkbox to select or hide a column from being displayed on the grid.");
    hint->setWordWrap(true);
    root->addWidget(hint);
    clGridColumns = new QListWidget;
    clGridColumns->setObjectName("clGridColumns");
    root->addWidget(clGridColumns);
    auto* buttons = new QGridLayout;
    // The shortcut goes through click(), so a disabled button ignores its key too: Ctrl+Up does
    // nothing on the first row.
    auto make = [&](const char* text, const QKeySequence& key, int row, int col, auto fn) {
        auto* b = new QPushButton(text);
        buttons->addWidget(b, row, col);
        QObject::connect(b, &QPushButton::clicked, this, fn);
        auto* s = new QShortcut(key, this);
        QObject::connect(s, &QShortcut::activated, b, &QPushButton::click);
        return b;
    };
    btnSelectAll = make("Select ALL", QKeySequence(Qt::Key_F2), 0, 0, [this] { SelectAll(true); });
    btnDeselectAll = make("De-Select ALL", QKeySequence(Qt::Key_F3), 0, 1, [this] { SelectAll(false); });
    btnUp = make("Move Column UP", QKeySequence(Qt::CTRL | Qt::Key_Up), 1, 0, [this] { MoveColumn(-1); });
    btnDown = make("Move Column DOWN", QKeySequence(Qt::CTRL | Qt::Key_Down), 1, 1, [this] { MoveColumn(1); });
    btnSave = make("Save Settings", QKeySequence(Qt::Key_F10), 2, 0, [this] { SaveSettings(); });
    btnRestore = make("Restore Defaults", QKeySequence(Qt::Key_F9), 2, 1, [this] { RestoreDefaults(); });
    btnExit = make("Exit", QKeySequence(Qt::Key_Escape), 3, 1, [this] { reject(); });
    root->addLayout(buttons);
    QObject::connect(clGridColumns, &QListWidget::currentRowChanged, this, [this](int) { refreshMoves(); });
    refreshMoves();
}

void TfrmCMN005::addColumn(const std::string& xCaption, int xColumn, bool xTicked) {
    auto* it = new QListWidgetItem(QString::fromStdString(xCaption), clGridColumns);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(xTicked ? Qt::Checked : Qt::Unchecked);
    // The item carries the grid's column number, so the link survives moves in the list, where the
    // row number changes.
    it->setData(Qt::UserRole, xColumn);
    refreshMoves();
}

void TfrmCMN005::selectFirst() {
    if (clGridColumns->count() > 0) clGridColumns->setCurrentRow(0);
    refreshMoves();
}

std::vector<TfrmCMN005::Entry> TfrmCMN005::entries() const {
    std::vector<Entry> out;
    for (int i = 0; i < clGridColumns->count(); ++i) {
        const QListWidgetItem* it = clGridColumns->item(i);
        out.push_back({it->text().toStdString(), it->data(Qt::UserRole).toInt(), it->checkState() == Qt::Checked});
    }
    return out;
}

void TfrmCMN005::SaveSettings() {
    xApply = true;
    xSave = true;
    accept();
}

void TfrmCMN005::RestoreDefaults() {
    // xApply stays false, so the caller drops the list's ticks and order.
    xDelete = true;
    accept();
}

void TfrmCMN005::SelectAll(bool xTick) {
    for (int i = 0; i < clGridColumns->count(); ++i)
        clGridColumns->item(i)->setCheckState(xTick ? Qt::Checked : Qt::Unchecked);
}

void TfrmCMN005::MoveColumn(int xBy) {
    const int i = clGridColumns->currentRow(), j = i + xBy;
    if (i < 0 || j < 0 || j >= clGridColumns->count()) return;
    // takeItem hands the item over and insertItem gives it back to the list, with its tick and
    // column number. With row 2 and xBy -1 it goes to row 1, and the current row has to be set
    // again to follow it.
    QListWidgetItem* it = clGridColumns->takeItem(i);
    clGridColumns->insertItem(j, it);
    clGridColumns->setCurrentRow(j);
    refreshMoves();
}

void TfrmCMN005::refreshMoves() {
    if (!btnUp || !btnDown) return;
    const int i = clGridColumns->currentRow(), n = clGridColumns->count();
    // With three rows, row 0 can only go down and row 2 only up; without a current row (-1)
    // neither button works.
    btnUp->setEnabled(i > 0);
    btnDown->setEnabled(i >= 0 && i < n - 1);
}

} // namespace qnl
