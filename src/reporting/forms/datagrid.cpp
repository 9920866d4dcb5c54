/*
 * Shows a data set as a table and keeps, restores and exports how the user arranged it. TQnlGrid
 * copies the data into TDatasetModel; TGridProxy drops and sorts rows on the way to the view, and
 * TFilterHeader hands the texts typed under the captions to that proxy. A column has a fixed field
 * number, used by model, proxy and filter boxes, and a display position kept by the header.
 * setDataset clears sort, filters and grouping, so a filter or saved layout has to be applied
 * after it.
 */
#include "reporting/forms/datagrid.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <xlsxwriter.h>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/text.h"
#include "platform/number.h"
#include "platform/os/folders.h"
#include "platform/raised_error.h"
#include "platform/ui/window.h"
#include "reporting/forms/columnchooser.h"
#include "platform/text.h"

namespace qnl {

namespace {

// Decides in one place whether a value counts as a number: the model aligns it right, lessThan
// compares it by size and the export writes a numeric cell. Blank text is no number.
bool asNumber(const std::string& s, double& v) {
    const std::string t = trimmed(s);
    if (t.empty()) return false;
    // A code with leading zeros ("001") stays a text.
    const size_t d = t[0] == '-' ? 1 : 0;
    // "-07" and "00" stop here; "0", "0.5" and "-0.5" go on to parseNumber, since d skips a
    // leading minus sign.
    if (t.size() > d + 1 && t[d] == '0' && t[d + 1] != '.') return false;
    return parseNumber(t, v);
}

} // namespace

// ---- model and proxy ----

void TDatasetModel::setDataset(const Dataset& xData) {
    beginResetModel();
    data_ = xData;
    endResetModel();
}

int TDatasetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : data_.recordCount(); }
int TDatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : data_.fieldCount(); }

QVariant TDatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= data_.recordCount() || index.column() >= data_.fieldCount()) return {};
    const std::string& v = data_.value(index.row(), index.column());
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::fromStdString(v);
    if (role == Qt::TextAlignmentRole) {
        double n;
        return asNumber(v, n) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    }
    return {};
}

QVariant TDatasetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal && section < data_.fieldCount()) return QString::fromStdString(data_.fieldName(section));
    // The row of the data set, counted from 1. The proxy asks for it by source row, so a sorted
    // grid shows these numbers out of sequence and a filtered one shows gaps.
    if (o == Qt::Vertical) return section + 1;
    return {};
}

void TGridProxy::setGridFilter(const GridFilter& xFilter) {
    filter_ = xFilter;
    filterCols_.clear();
    auto* m = dynamic_cast<TDatasetModel*>(sourceModel());
    // Field names are turned into field numbers once, here, so that filterAcceptsRow need not
    // search for each row. The numbers hold for the data set bound at this moment. A name it lacks
    // gives -1, and such a condition rejects each row.
    for (const auto& c : filter_.conditions) filterCols_.push_back(m ? m->dataset().columnIndex(c.field) : -1);
    invalidateFilter();
}

void TGridProxy::setColumnTexts(const std::vector<QString>& xTexts) {
    columnTexts_ = xTexts;
    invalidateFilter();
}

bool TGridProxy::filterAcceptsRow(int row, const QModelIndex&) const {
    auto* m = dynamic_cast<TDatasetModel*>(sourceModel());
    if (!m) return true;
    for (size_t k = 0; k < filterCols_.size(); ++k) {
        if (filterCols_[k] < 0) return false;
        if (!grid_ConditionHolds(filter_.conditions[k], m->dataset().value(row, filterCols_[k]))) return false;
    }
    const int fields = m->dataset().fieldCount();
    // Texts go by field number. The second bound keeps value() within the record when there are
    // more texts than fields: with 5 texts and 3 fields, only the first 3 are looked at.
    for (size_t c = 0; c < columnTexts_.size() && static_cast<int>(c) < fields; ++c) {
        if (columnTexts_[c].isEmpty()) continue;
        const QString cell = QString::fromStdString(m->dataset().value(row, static_cast<int>(c)));
        if (!cell.contains(columnTexts_[c], Qt::CaseInsensitive)) return false;
    }
    return true;
}

bool TGridProxy::lessThan(const QModelIndex& a, const QModelIndex& b) const {
    // a and b are source indexes. Cells are compared by size only when both are numbers, so 9
    // comes before 10; "009" is a text and is compared with 10 as text, without regard to case.
    const std::string x = sourceModel()->data(a).toString().toStdString();
    const std::string y = sourceModel()->data(b).toString().toStdString();
    double p, q;
    if (asNumber(x, p) && asNumber(y, q)) return p < q;
    return QString::compare(QString::fromStdString(x), QString::fromStdString(y), Qt::CaseInsensitive) < 0;
}

// ---- filter row ----

// The column headers with a row of text boxes below their captions, one box
// per column, kept under its column as columns move, resize and scroll.
class TFilterHeader : public QHeaderView {
public:
    explicit TFilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // A QHeaderView made by hand is not clickable at first; without this there is no
        // sectionClicked and no sorting by header.
        setSectionsClickable(true);
        connect(this, &QHeaderView::sectionResized, this, [this] { placeBoxes(); });
        connect(this, &QHeaderView::sectionMoved, this, [this] { placeBoxes(); });
    }

    std::function<void()> onTextsChanged;

    // Replaces the boxes. A box's place in boxes_ is its column's field number, which stays the
    // same when the user moves the column. The boxes are children of the viewport, so they share
    // the coordinates of the sections.
    void makeBoxes(int xCount) {
        for (auto* b : boxes_) delete b;
        boxes_.clear();
        for (int c = 0; c < xCount; ++c) {
            auto* b = new QLineEdit(viewport());
            b->setObjectName(QString("edFilter%1").arg(c));
            b->setPlaceholderText("Filter");
            b->setClearButtonEnabled(true);
            b->setVisible(shown_);
            connect(b, &QLineEdit::textChanged, this, [this] {
                if (onTextsChanged) onTextsChanged();
            });
            boxes_.push_back(b);
        }
        placeBoxes();
    }

    void setBoxesShown(bool xShown) {
        if (shown_ == xShown) return;
        // Set before the boxes are cleared: clear() on a filled box sets off onTextsChanged, and
        // texts() must by then give blanks for the whole row, even for boxes not yet cleared.
        shown_ = xShown;
        for (auto* b : boxes_) {
            if (!xShown) b->clear();
            b->setVisible(xShown);
        }
        // The view takes the header's new height from its size hint.
        updateGeometry();
        emit geometriesChanged();
        placeBoxes();
        viewport()->update();
    }
    bool boxesShown() const { return shown_; }
    QLineEdit* box(int c) const { return c >= 0 && c < static_cast<int>(boxes_.size()) ? boxes_[c] : nullptr; }

    std::vector<QString> texts() const {
        std::vector<QString> t;
        for (auto* b : boxes_) t.push_back(shown_ ? b->text().trimmed() : QString());
        return t;
    }

    // Adds the box row to the height the view reserves. With a 24-pixel caption and 22-pixel boxes
    // the header is 46 high; placeBoxes puts the boxes at 46 - 22 = 24, and paintSection draws the
    // caption in the 24 pixels above.
    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        if (shown_) s.setHeight(s.height() + boxHeight());
        return s;
    }

    void placeBoxes() {
        const int top = height() - boxHeight();
        for (int c = 0; c < static_cast<int>(boxes_.size()); ++c) {
            QLineEdit* b = boxes_[c];
            if (!shown_ || isSectionHidden(c)) {
                // A column the user cannot see filters nothing.
                if (isSectionHidden(c) && !b->text().isEmpty()) b->clear();
                b->hide();
                continue;
            }
            b->setGeometry(sectionViewportPosition(c), top, sectionSize(c), boxHeight());
            b->show();
        }
    }

protected:
    void paintSection(QPainter* p, const QRect& r, int logical) const override {
        QRect caption = r;
        if (shown_) caption.setHeight(std::max(0, r.height() - boxHeight()));
        QHeaderView::paintSection(p, caption, logical);
    }
    void resizeEvent(QResizeEvent* e) override {
        QHeaderView::resizeEvent(e);
        placeBoxes();
    }
    void updateGeometries() override {
        QHeaderView::updateGeometries();
        placeBoxes();
    }

private:
    int boxHeight() const {
        if (boxHeight_ == 0) boxHeight_ = QLineEdit().sizeHint().height();
        return boxHeight_;
    }
    std::vector<QLineEdit*> boxes_;
    bool shown_ = false;
    mutable int boxHeight_ = 0;
};

// ---- grid ----

TQnlGrid::TQnlGrid(QWidget* parent) : QWidget(parent) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    groupBox_ = new QWidget;
    groupBox_->setObjectName("GroupByBox");
    auto* gb = new QHBoxLayout(groupBox_);
    gb->addWidget(new QLabel("Group by column:"));
    groupCombo_ = new QComboBox;
    gb->addWidget(groupCombo_, 1);
    groupBox_->hide();
    root->addWidget(groupBox_);
    model_ = new TDatasetModel(this);
    proxy_ = new TGridProxy(this);
    proxy_->setSourceModel(model_);
    view_ = new QTableView;
    header_ = new TFilterHeader(view_);
    view_->setHorizontalHeader(header_);
    view_->setModel(proxy_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    header_->setSectionsMovable(true);
    // The rows come in the report's order: no column is sorted until the user
    // clicks a header (the header's own default is the first column, descending).
    header_->setSortIndicator(-1, Qt::AscendingOrder);
    // This sorts at once by the header's indicator, so the indicator has to be off before it.
    view_->setSortingEnabled(true);
    // A click by the user sends sectionClicked; sortByColumn does not, so a sort made by
    // setGroupBy is not taken for a chosen one.
    QObject::connect(header_, &QHeaderView::sectionClicked, this, [this] { sortChosen_ = true; });
    header_->onTextsChanged = [this] { proxy_->setColumnTexts(header_->texts()); };
    QObject::connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { header_->placeBoxes(); });
    root->addWidget(view_);
    QObject::connect(groupCombo_, &QComboBox::currentIndexChanged, this, [this](int i) {
        setGroupBy(i <= 0 ? std::string() : groupCombo_->itemText(i).toStdString());
    });
}

void TQnlGrid::clearColumns() {
    // Sort, filter and filter-row texts act by field number, so if they stayed they would hit
    // other fields of the next data set. Whether the filter row and the group box are shown stays
    // as it was.
    header_->setSortIndicator(-1, Qt::AscendingOrder);
    sortChosen_ = false;
    model_->setDataset(Dataset());
    proxy_->setGridFilter(GridFilter());
    proxy_->setColumnTexts({});
    header_->makeBoxes(0);
    groupCombo_->clear();
    groupBy_.clear();
}

void TQnlGrid::setDataset(const Dataset& xData) {
    clearColumns();
    model_->setDataset(xData);
    proxy_->setGridFilter(GridFilter());
    QHeaderView* h = view_->horizontalHeader();
    for (int c = 0; c < columnCount(); ++c) {
        h->moveSection(h->visualIndex(c), c);
        view_->setColumnHidden(c, false);
    }
    header_->makeBoxes(columnCount());
    // The first entry added to an empty combo box becomes current and signals it; blocked, filling
    // the list does not run setGroupBy.
    const QSignalBlocker block(groupCombo_);
    groupCombo_->addItem("(none)");
    for (const auto& f : xData.columns()) groupCombo_->addItem(QString::fromStdString(f));
}

int TQnlGrid::columnCount() const { return model_->columnCount(); }
std::string TQnlGrid::columnField(int c) const {
    return c >= 0 && c < columnCount() ? dataset().fieldName(c) : std::string();
}
std::string TQnlGrid::columnCaption(int c) const { return columnField(c); }
bool TQnlGrid::columnVisible(int c) const { return !view_->isColumnHidden(c); }
void TQnlGrid::setColumnVisible(int c, bool v) {
    // Hiding a column also empties its filter box through placeBoxes, so rows that only its text
    // kept out come back.
    view_->setColumnHidden(c, !v);
    header_->placeBoxes();
}
int TQnlGrid::columnIndex(int c) const { return view_->horizontalHeader()->visualIndex(c); }
void TQnlGrid::setColumnIndex(int c, int i) {
    QHeaderView* h = view_->horizontalHeader();
    if (c < 0 || c >= columnCount() || i < 0 || i >= columnCount()) return;
    // moveSection takes display positions, not field numbers. The columns between shift by one:
    // moving D to 1 in A B C D gives A D B C.
    h->moveSection(h->visualIndex(c), i);
}
std::vector<int> TQnlGrid::columnsInOrder() const {
    std::vector<int> out;
    for (int v = 0; v < columnCount(); ++v) out.push_back(view_->horizontalHeader()->logicalIndex(v));
    return out;
}
int TQnlGrid::columnOf(const std::string& f) const {
    for (int c = 0; c < columnCount(); ++c)
        if (asciiEqualNoCase(columnField(c), f)) return c;
    return -1;
}

GridLayout TQnlGrid::layout() const {
    GridLayout l;
    for (int c : columnsInOrder()) l.columns.push_back({columnField(c), columnVisible(c), view_->columnWidth(c)});
    const int s = proxy_->sortColumn();
    if (s >= 0 && sortChosen_) {
        l.sortField = columnField(s);
        l.sortDescending = proxy_->sortOrder() == Qt::DescendingOrder;
    }
    l.groupBy = groupBy_;
    return l;
}

void TQnlGrid::restoreLayout(const GridLayout& xLayout) {
    int place = 0;
    // place goes up only for fields the grid has, so missing ones leave no gap: a layout of A, B,
    // C on a grid without B puts A at 0 and C at 1.
    for (const auto& s : xLayout.columns) {
        const int c = columnOf(s.field);
        if (c < 0) continue;
        setColumnIndex(c, place++);
        setColumnVisible(c, s.visible);
        // layout() stores width 0 for a hidden column, because Qt reports no width for it; setting
        // that would leave the column without width once it is shown again.
        if (s.width > 0) view_->setColumnWidth(c, s.width);
    }
    // Grouping comes first because it sorts by the group column and clears sortChosen_; a sort
    // named by the layout then replaces it.
    setGroupBy(xLayout.groupBy);
    const int sc = columnOf(xLayout.sortField);
    if (sc >= 0) {
        view_->sortByColumn(sc, xLayout.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        sortChosen_ = true;
    }
}

void TQnlGrid::setFilter(const GridFilter& xFilter) { proxy_->setGridFilter(xFilter); }

void TQnlGrid::setGroupBoxVisible(bool v) { groupBox_->setVisible(v); }
bool TQnlGrid::groupBoxVisible() const { return !groupBox_->isHidden(); }

void TQnlGrid::setGroupBy(const std::string& f) {
    const int c = columnOf(f);
    groupBy_ = c >= 0 ? columnField(c) : std::string();
    {
        const QSignalBlocker block(groupCombo_);
        // The list has "(none)" before the fields, so field 2 is entry 3. The blocker keeps this
        // change from calling setGroupBy again.
        groupCombo_->setCurrentIndex(c >= 0 ? c + 1 : 0);
    }
    // Grouped rows sit together: the grid is sorted by the group column first,
    // which the grouping brings back by itself, so it is not a sort of its own.
    if (c >= 0) {
        view_->sortByColumn(c, Qt::AscendingOrder);
        sortChosen_ = false;
    }
}

void TQnlGrid::setFilterRowVisible(bool v) {
    header_->setBoxesShown(v);
    proxy_->setColumnTexts(header_->texts());
}
bool TQnlGrid::filterRowVisible() const { return header_->boxesShown(); }
QLineEdit* TQnlGrid::filterBox(int c) const { return header_->box(c); }

int TQnlGrid::shownRowCount() const { return proxy_->rowCount(); }
std::string TQnlGrid::shownText(int r, int c) const { return proxy_->index(r, c).data().toString().toStdString(); }

// ---- saved layouts ----

void sfqnl_LoadSavedGrid(TQnlGrid* xGrid, const std::string& xName) {
    if (!xGrid) return;
    // q refers to a query object held by gData, so it is emptied again once the text has been
    // copied or no row was found.
    Dataset& q = gData.vLoadQuery1;
    q = gData.Quenlar.query(std::string("SELECT [GridSettings] FROM SysSaveGrids WITH (NOLOCK)") + " WHERE [CO] = " +
                            sqlQuoted(gCO) + " AND [UserCode] = " + sqlQuoted(gUserCode) +
                            " AND [ScreenID] = " + sqlQuoted(xName));
    if (q.isEmpty()) {
        q.clear();
        return;
    }
    q.first();
    const std::string text = q.fieldByName("GridSettings").asString();
    q.clear();
    gMemo.clear();
    gMemo.add(text);
    GridLayout l;
    std::string error;
    if (!grid_LayoutFromText(text, l, error)) {
        syss_WriteMemo("The saved layout \"" + xName + "\" of user " + gUserCode + " was not used: " + error, lmtWarning);
        return;
    }
    xGrid->restoreLayout(l);
}

void sfqnl_SaveGrids(const std::string& xName, const std::string& xLayoutText) {
    try {
        gData.vUpdSQL.clear();
        // One statement covers both the first save and later ones: the row with this CO, UserCode
        // and ScreenID is updated, or inserted when there is none. T-SQL demands the semicolon at
        // the end of a MERGE.
        gData.Quenlar.execute(std::string("MERGE INTO SYSSaveGrids AS [Target]") +
                                  "  USING (VALUES (:CO, :UserCode, :ScreenID))" +
                                  "     AS [Source] ([CO], [UserCode], [ScreenID])" + "     ON Target.CO = Source.CO" +
                                  "    AND Target.UserCode = Source.UserCode" +
                                  "    AND Target.ScreenID = Source.ScreenID" + "   WHEN MATCHED THEN" +
                                  " UPDATE SET [GridSettings] = :GridSettings" + "   WHEN NOT MATCHED THEN" +
                                  " INSERT ([CO], [UserCode], [ScreenID], [GridSettings])" +
                                  " VALUES (:CO, :UserCode, :ScreenID, :GridSettings);",
                              Params{{"CO", gCO}, {"UserCode", gUserCode}, {"ScreenID", xName}, {"GridSettings", xLayoutText}});
    } catch (const std::exception& e) {
        throw RaisedError(std::string("DataUQNL") + ".sgrd_SaveGrids - Failed to save grid layout for " + "\"" + xName +
                          "\"" + ". Reason: " + e.what());
    }
}

bool sfqnl_DeleteGrids(const std::string& xName) {
    sfg_AddSQL(std::string("DELETE FROM SysSaveGrids ") + " WHERE CO = " + sqlQuoted(gCO) + " AND UserCode = " +
                   sqlQuoted(gUserCode) + " AND ScreenID = " + sqlQuoted(xName),
               "NEW");
    return gData.qnl_ExecSQL(1);
}

void sfqnl_GridCustom(TQnlGrid* xGrid, const std::string& xName) {
    if (!xGrid) return;
    TfrmCMN005 form;
    std::vector<int> listed;
    for (int c : xGrid->columnsInOrder()) {
        // Unless gAllowViewCost is "Y", columns whose name contains COST, PROFIT or GP are not
        // offered: UnitCost becomes UNITCOST and is skipped. The dialog does not change whether
        // such a column is shown.
        if (gAllowViewCost != "Y") {
            const std::string n = upper(xGrid->columnField(c));
            if (n.find("COST") != std::string::npos || n.find("PROFIT") != std::string::npos ||
                n.find("GP") != std::string::npos)
                continue;
        }
        form.addColumn(xGrid->columnCaption(c), c, xGrid->columnVisible(c));
        listed.push_back(c);
    }
    form.selectFirst();
    form.xApply = form.xSave = form.xDelete = false;
    form.exec();
    if (form.xApply) {
        const std::vector<TfrmCMN005::Entry> entries = form.entries();
        // Going up from 0, each move takes a column from the same or a later place, so earlier
        // places stay settled: for A B C and the list C, A, B the first move gives C A B and the
        // others change nothing. Columns not in the list end up behind the listed ones.
        for (size_t i = 0; i < entries.size(); ++i) xGrid->setColumnIndex(entries[i].column, static_cast<int>(i));
        for (const auto& e : entries) xGrid->setColumnVisible(e.column, e.ticked);
    }
    // This must follow the block above, because layout() reads the grid and not the dialog.
    if (form.xSave) sfqnl_SaveGrids(xName, grid_LayoutToText(xGrid->layout()));
    if (form.xDelete) (void)sfqnl_DeleteGrids(xName);  // a failure has shown its box
}

// ---- export ----

std::string rep_SafeFileNamePart(const std::string& xText) {
    std::string out;
    for (unsigned char c : xText) {
        // A dot is refused only as the first character: "../a b" becomes "_._a_b". Empty text
        // gives "_", so the name part is never blank.
        const bool ok = asciiAlnum(c) || c == '-' || c == '_' || (c == '.' && !out.empty());
        out += ok ? static_cast<char>(c) : '_';
    }
    return out.empty() ? "_" : out;
}

bool rep_OpenDocument(const std::string& xPath) {
    if (gOpenDocument) return gOpenDocument(xPath);
    if (ui::headless()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(xPath)));
}

std::string sfqnl_ExportExcell(TQnlGrid* xGrid, const std::string& xName) {
    if (!xGrid) return "";
    const std::string folder = gEXEPath + "TEMP";
    os::makeDir(folder);
    const std::string file = folder + "/" + rep_SafeFileNamePart(xName + "-" + sfg_TempFileName()) + ".xlsx";
    // The writer opens by name: it gets a new private file that is renamed into place.
    os::NewFileBeside out(file);
    if (!out.ok()) {
        gErrorMsg = "The spreadsheet " + file + " could not be created: " + out.error();
        return "";
    }
    lxw_workbook* wb = workbook_new(out.name().c_str());
    if (!wb) {
        gErrorMsg = "The spreadsheet " + file + " could not be created";
        return "";
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    const std::vector<int> order = xGrid->columnsInOrder();
    // x counts the sheet's columns and rises only for visible ones, so hidden columns leave no
    // empty column in the sheet.
    lxw_col_t x = 0;
    for (int c : order) {
        if (!xGrid->columnVisible(c)) continue;
        worksheet_write_string(ws, 0, x++, xGrid->columnCaption(c).c_str(), head);
    }
    for (int r = 0; r < xGrid->shownRowCount(); ++r) {
        x = 0;
        for (int c : order) {
            if (!xGrid->columnVisible(c)) continue;
            const std::string v = xGrid->shownText(r, c);
            double n;
            // The same test as in the grid, so a code such as "001" stays text in the sheet. Row 0
            // holds the captions, hence r + 1.
            if (asNumber(v, n)) worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1), x, n, nullptr);
            else if (!v.empty()) worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), x, v.c_str(), nullptr);
            // Also for a blank cell, which is not written, so that the next value stays under its
            // own caption.
            ++x;
        }
    }
    // libxlsxwriter writes the file and frees the workbook here, so this has to come before
    // commit(), and wb must not be used afterwards.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        gErrorMsg = "The spreadsheet " + file + " could not be written: " + lxw_strerror(err);
        return "";
    }
    if (!out.commit()) {
        gErrorMsg = out.error();
        return "";
    }
    // The result is ignored: the file exists and its path is returned even when nothing opens it.
    rep_OpenDocument(file);
    return file;
}

} // namespace qnl
