/*
 * Edits the conditions of a grid's filter and keeps named filters in SysGridFilter. TFilterEditor
 * turns a GridFilter into table rows and back; TfrmQNL150 puts it beside a list of stored filters.
 * sfqnl_Display_GridFilter fills the form's fields, runs it and reports whether Apply was used.
 * Record r of qrySysGridFilters belongs to row r of the list, so BuildGrid fills the two together.
 * sGridID links the editor to a stored filter: selecting sets it, a successful save returns it to
 * 0, and 0 means none.
 */
#include "reporting/forms/gridfilter_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/lookups.h"
#include "common/text.h"
#include "platform/ui/statusbar.h"
#include "reporting/forms/datagrid.h"

namespace qnl {

// ---- filter editor ----

TFilterEditor::TFilterEditor(QWidget* parent) : QWidget(parent) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableWidget(0, 3);
    table_->setHorizontalHeaderLabels({"Column", "Condition", "Value"});
    table_->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(table_);
    auto* bar = new QHBoxLayout;
    auto* add = new QPushButton("Add Condition");
    auto* remove = new QPushButton("Remove Condition");
    bar->addWidget(add);
    bar->addWidget(remove);
    bar->addStretch();
    root->addLayout(bar);
    QObject::connect(add, &QPushButton::clicked, this, [this] { addCondition(); });
    QObject::connect(remove, &QPushButton::clicked, this, [this] { removeCondition(table_->currentRow()); });
}

// Only rows added afterwards offer these fields, so this comes before setFilter.
void TFilterEditor::setFields(const std::vector<std::string>& xFields) { fields_ = xFields; }

void TFilterEditor::addCondition(const GridCondition& c) {
    const int r = table_->rowCount();
    table_->insertRow(r);
    auto* field = new QComboBox;
    for (const auto& f : fields_) field->addItem(QString::fromStdString(f));
    if (!c.field.empty()) {
        // MatchFixedString ignores case. A field the list lacks is added to this row's box, so a
        // stored condition on it stays visible and is saved again instead of turning into the
        // first field.
        int i = field->findText(QString::fromStdString(c.field), Qt::MatchFixedString);
        if (i < 0) {
            field->addItem(QString::fromStdString(c.field));
            i = field->count() - 1;
        }
        field->setCurrentIndex(i);
    }
    auto* op = new QComboBox;
    for (const auto& o : grid_FilterOperators()) op->addItem(QString::fromStdString(o));
    // findText gives -1 for an operator that is not in the list; max turns that into 0, so the
    // first operator is chosen.
    op->setCurrentIndex(std::max(0, op->findText(QString::fromStdString(c.op))));
    // The table takes ownership of both boxes and deletes them with their row.
    table_->setCellWidget(r, 0, field);
    table_->setCellWidget(r, 1, op);
    table_->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(c.value)));
}

void TFilterEditor::removeCondition(int r) {
    // The button passes currentRow(), which is -1 without a current row.
    if (r >= 0 && r < table_->rowCount()) table_->removeRow(r);
}

void TFilterEditor::setFilter(const GridFilter& xFilter) {
    table_->setRowCount(0);
    for (const auto& c : xFilter.conditions) addCondition(c);
}

GridFilter TFilterEditor::filter() const {
    GridFilter f;
    for (int r = 0; r < table_->rowCount(); ++r) {
        auto* field = qobject_cast<QComboBox*>(table_->cellWidget(r, 0));
        auto* op = qobject_cast<QComboBox*>(table_->cellWidget(r, 1));
        const QTableWidgetItem* v = table_->item(r, 2);
        // A row without a field makes no condition, for example when the field list was empty; a
        // row without a value cell gives a blank value.
        if (!field || !op || field->currentText().isEmpty()) continue;
        f.conditions.push_back({field->currentText().toStdString(), op->currentText().toStdString(),
                                v ? v->text().toStdString() : std::string()});
    }
    return f;
}

// ---- dialog ----

namespace {
QPushButton* command(QWidget* owner, QBoxLayout* into, const char* text, const QKeySequence& key) {
    auto* b = new QPushButton(text);
    into->addWidget(b);
    // The key clicks the button, so key and mouse run the same handler. An empty sequence ({})
    // makes no shortcut.
    if (!key.isEmpty()) {
        auto* s = new QShortcut(key, owner);
        QObject::connect(s, &QShortcut::activated, b, &QPushButton::click);
    }
    return b;
}
} // namespace

TfrmQNL150::TfrmQNL150(QWidget* parent) : QDialog(parent) {
    setObjectName("frmQNL150");
    setWindowTitle("Data Grid Filters");
    resize(820, 560);
    auto* root = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    lblFormCode = new QLabel;
    lblFormName = new QLabel;
    head->addWidget(lblFormCode);
    head->addWidget(lblFormName, 1);
    head->addWidget(new QLabel("Selected Filter"));
    edSelectedFilter = new QLineEdit;
    edSelectedFilter->setReadOnly(true);
    head->addWidget(edSelectedFilter, 1);
    lblGridID = new QLabel("ID : 0");
    head->addWidget(lblGridID);
    root->addLayout(head);

    auto* body = new QHBoxLayout;
    grdFilter = new TFilterEditor;
    body->addWidget(grdFilter, 3);
    grdFilters = new QTableWidget(0, 4);
    grdFilters->setObjectName("grdFilters");
    grdFilters->setHorizontalHeaderLabels({"User Code", "Filter Description", "SubKey", "GridID"});
    // SubKey and GridID are filled but not shown; the methods read the values from
    // qrySysGridFilters at the same row number, so the list must not be sorted on its own.
    grdFilters->setColumnHidden(2, true);
    grdFilters->setColumnHidden(3, true);
    grdFilters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFilters->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFilters->horizontalHeader()->setStretchLastSection(true);
    body->addWidget(grdFilters, 2);
    root->addLayout(body);

    pnlFilters = new QWidget;
    auto* save = new QHBoxLayout(pnlFilters);
    save->addWidget(new QLabel("Filter Description"));
    edFilterDesc = new QLineEdit;
    save->addWidget(edFilterDesc, 1);
    btnSaveAs = command(this, save, "Save As...", {});
    btnCancel = command(this, save, "Cancel", {});
    btnUpdate = command(this, save, "Update ", QKeySequence(Qt::Key_F8));
    // Shown by SaveFilter, and hidden again by Cancel or a successful store.
    pnlFilters->hide();
    root->addWidget(pnlFilters);

    auto* bar = new QHBoxLayout;
    btnShowAll = command(this, bar, "Show ALL Users", {});
    btnSelect = command(this, bar, "Select Filter", {});
    btnSaveFilter = command(this, bar, "Save Filter", QKeySequence(Qt::Key_F9));
    btnDelete = command(this, bar, "Delete Filter", {});
    bar->addStretch();
    btnApply = command(this, bar, "Apply Filter", QKeySequence(Qt::Key_F10));
    btnExit = command(this, bar, "Exit", QKeySequence(Qt::Key_Escape));
    root->addLayout(bar);
    StatusBar1 = new ui::TStatusBar(1);
    root->addWidget(StatusBar1);

    QObject::connect(btnShowAll, &QPushButton::clicked, this, [this] { ShowAllUsers(); });
    QObject::connect(btnSelect, &QPushButton::clicked, this, [this] { SelectFilter(); });
    QObject::connect(grdFilters, &QTableWidget::cellDoubleClicked, this, [this](int, int) { SelectFilter(); });
    QObject::connect(btnApply, &QPushButton::clicked, this, [this] { ApplyFilter(); });
    QObject::connect(btnExit, &QPushButton::clicked, this, [this] { Exit(); });
    QObject::connect(btnSaveFilter, &QPushButton::clicked, this, [this] { SaveFilter(); });
    QObject::connect(btnUpdate, &QPushButton::clicked, this, [this] { UpdateFilter(); });
    QObject::connect(btnSaveAs, &QPushButton::clicked, this, [this] { SaveAsFilter(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { CancelSave(); });
    QObject::connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteFilter(); });
}

void TfrmQNL150::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Qt sends a show event each time the window appears; the set-up runs only for the first, so
    // that later ones do not overwrite the user's edits.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TfrmQNL150::closeEvent(QCloseEvent* e) {
    // Closing by the window frame comes through here; accept() and reject() do not, which is why
    // ApplyFilter and Exit empty the query themselves.
    qrySysGridFilters.clear();
    QDialog::closeEvent(e);
}

void TfrmQNL150::FormShow() {
    // Fields come in display order. They are handed over before the filter, because each condition
    // row copies the field list when it is made.
    std::vector<std::string> fields;
    if (xDBTableView)
        for (int c : xDBTableView->columnsInOrder()) fields.push_back(xDBTableView->columnField(c));
    grdFilter->setFields(fields);
    if (xDBTableView) grdFilter->setFilter(xDBTableView->filter());
    lblFormCode->setText(QString::fromStdString("Filters for Form " + xFormCode));
    lblFormName->setText(QString::fromStdString(xFormName));
    sAllUsers = "N";
    // Stays "START" when the window is closed by its frame, and sfqnl_Display_GridFilter then
    // returns false.
    xReturn = "START";
    BuildGrid();
}

void TfrmQNL150::BuildGrid() {
    grdFilters->setRowCount(0);
    // List and records are emptied together, so a failed query leaves no rows that point to
    // missing records.
    qrySysGridFilters.clear();
    std::string sql = "SELECT * FROM SysGridFilter WITH (NOLOCK) ";
    // "N" limits the list to this user's filters; otherwise the form's filters come whoever stored
    // them, and the User Code column is shown. A blank xSubKey does not narrow the list.
    if (sAllUsers == "N")
        sql += " WHERE [UserCode] = " + sqlQuoted(gUserCode) + " AND [FormCode] = " + sqlQuoted(xFormCode);
    else
        sql += " WHERE [FormCode] = " + sqlQuoted(xFormCode);
    if (!trimmed(xSubKey).empty()) sql += " AND [SubKey] = " + sqlQuoted(xSubKey);
    sql += " ORDER BY [FilterDesc] ";
    try {
        qrySysGridFilters = gData.Quenlar.query(sql);
    } catch (const std::exception& e) {
        qrySysGridFilters.clear();
        sqlErrorDlg("999999", "SysGridFilter", e.what(), "QNL150", "BuildGrid");
        return;
    }
    grdFilters->setColumnHidden(0, sAllUsers != "Y");
    const Dataset& q = qrySysGridFilters;
    for (int r = 0; r < q.recordCount(); ++r) {
        grdFilters->insertRow(r);
        const char* cols[] = {"UserCode", "FilterDesc", "SubKey", "GridID"};
        for (int c = 0; c < 4; ++c)
            grdFilters->setItem(r, c, new QTableWidgetItem(QString::fromStdString(q.value(r, q.columnIndex(cols[c])))));
    }
    // Makes the first filter current, so Select and Delete have a row to work on at once.
    if (q.recordCount() > 0) grdFilters->setCurrentCell(0, 1);
}

void TfrmQNL150::ShowAllUsers() {
    sAllUsers = sAllUsers == "N" ? "Y" : "N";
    // The caption names what the next click does, not what is shown now.
    btnShowAll->setText(sAllUsers == "Y" ? "Show This User" : "Show ALL Users");
    BuildGrid();
}

void TfrmQNL150::SelectFilter() {
    const int r = grdFilters->currentRow();
    const Dataset& q = qrySysGridFilters;
    if (r < 0 || r >= q.recordCount()) return;
    // From here on Update writes to this GridID. The record holds the number as text; atoll gives
    // 0 for text that is no number, which counts as no selection.
    sGridID = std::atoll(q.value(r, q.columnIndex("GridID")).c_str());
    lblGridID->setText(QString::fromStdString("ID : " + std::to_string(sGridID)));
    const QString desc = QString::fromStdString(q.value(r, q.columnIndex("FilterDesc")));
    edSelectedFilter->setText(desc);
    edFilterDesc->setText(desc);
    const std::string text = q.value(r, q.columnIndex("FilterText"));
    if (text.empty()) return;
    GridFilter f;
    std::string error;
    // Parsed into f first, so unreadable text leaves the editor's conditions alone.
    if (!grid_FilterFromText(text, f, error)) {
        sfg_DisplayBar("Error", "The saved filter cannot be read: " + error, StatusBar1, 1);
        return;
    }
    grdFilter->setFilter(f);
}

void TfrmQNL150::ApplyFilter() {
    xReturn = "OK";
    // Only the grid's filter changes; nothing is stored, and a later setDataset on the grid drops
    // it.
    if (xDBTableView) xDBTableView->setFilter(grdFilter->filter());
    qrySysGridFilters.clear();
    accept();
}

void TfrmQNL150::Exit() {
    xReturn = "CANCEL";
    qrySysGridFilters.clear();
    reject();
}

void TfrmQNL150::SaveFilter() {
    // Opens the description panel and stores nothing yet. With a selected filter its description
    // is offered, otherwise a blank one.
    edFilterDesc->setText(sGridID != 0 ? edSelectedFilter->text() : QString());
    pnlFilters->show();
    edFilterDesc->setFocus();
}

bool TfrmQNL150::store(bool xAsNew) {
    sfg_ResetStatusBar(StatusBar1, 1);
    const std::string desc = edFilterDesc->text().toStdString();
    if (trimmed(desc).empty()) {
        sfg_DisplayBar("Error", "Enter the Filter Description", StatusBar1, 1);
        return false;
    }
    const std::string criteria = grid_FilterToText(grdFilter->filter());
    std::string number;
    // Updates only when not saving as new and a filter is selected: with sGridID 12, Update
    // rewrites row 12 and Save As makes a new one; with 0 both insert.
    if (!xAsNew && sGridID != 0) {
        number = std::to_string(sGridID);
        sfg_AddSQL("UPDATE SysGridFilter SET [FilterDesc] = " + sqlQuoted(desc) + "," + "[SubKey] = " + sqlQuoted(xSubKey) +
                       " WHERE [GridID] = " + sqlQuoted(number),
                   "NEW");
    } else {
        try {
            // The number is fetched before any SQL is gathered, so a failure here leaves no
            // half-built batch behind.
            number = trimmed(sld_GenerateDocNo(gCO, gBranch, "UTL", "UTLGRD"));
        } catch (const std::exception& e) {
            sfg_DisplayBar("Error", std::string("No filter number: ") + e.what(), StatusBar1, 1);
            return false;
        }
        // Number 0 is what the generator gives when it has none: such a filter
        // could never be told apart from another one.
        if (number.empty() || number == "0") {
            sfg_DisplayBar("Error", "No filter number from series UTL/UTLGRD: the filter was NOT saved", StatusBar1, 1);
            return false;
        }
        sfg_AddSQL("INSERT INTO [SysGridFilter] ( " + std::string("[CO], [GridID], [UserCode], [FormCode], [SubKey], [FilterDesc] ") +
                       " ) VALUES ( " + sqlQuoted(gCO) + "," + sqlQuoted(number) + "," + sqlQuoted(gUserCode) + "," +
                       sqlQuoted(xFormCode) + "," + sqlQuoted(xSubKey) + "," + sqlQuoted(desc) + ")",
                   "NEW");
    }
    // The criteria go with the row in the same batch.
    sfg_AddSQL("UPDATE SysGridFilter SET " + std::string(" FilterText = ") + sqlQuoted(criteria) + " WHERE GridID = " +
               sqlQuoted(number));
    // On failure the panel, description and sGridID stay, so the user can try again.
    if (!gData.qnl_ExecSQL(1)) return false;
    // The link ends after a save: unless a filter is selected again, the next one gets a new
    // number.
    sGridID = 0;
    lblGridID->setText("ID : 0");
    pnlFilters->hide();
    return true;
}

void TfrmQNL150::UpdateFilter() {
    if (store(false)) grdFilters->setFocus();
}

void TfrmQNL150::SaveAsFilter() {
    // The list is read again, to show the new row in its place by description.
    if (store(true)) BuildGrid();
}

void TfrmQNL150::CancelSave() { pnlFilters->hide(); }

void TfrmQNL150::DeleteFilter() {
    const int r = grdFilters->currentRow();
    const Dataset& q = qrySysGridFilters;
    if (r < 0 || r >= q.recordCount()) return;
    const std::string desc = q.value(r, q.columnIndex("FilterDesc"));
    // GridID, and not the description, decides which row is deleted; the description only goes
    // into the question.
    const std::string id = q.value(r, q.columnIndex("GridID"));
    if (!sfg_QuestionDlg("DELETE", "Delete Filter ?" + std::string("\r") + desc)) return;
    sfg_AddSQL(std::string("DELETE FROM SysGridFilter ") + " WHERE [GridID] = " + sqlQuoted(id), "NEW");
    // A failure has shown its box; the list stays as it was.
    if (gData.qnl_ExecSQL(1)) BuildGrid();
}

bool sfqnl_Display_GridFilter(const std::string& xFormCode, const std::string& xFormName, const std::string& xSubKey,
                              TQnlGrid* xGrid) {
    TfrmQNL150 form;
    form.xFormCode = xFormCode;
    form.xFormName = xFormName;
    form.xSubKey = xSubKey;
    form.xDBTableView = xGrid;
    // The fields above have to be set first, because exec() shows the form and so runs FormShow,
    // which reads them. xGrid may be null: the editor then starts without fields, and Apply
    // changes no grid but the result is still true.
    form.exec();
    return form.xReturn == "OK";
}

} // namespace qnl
