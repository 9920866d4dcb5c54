// The data grid: filters on data, saved layouts per user, the column chooser,
// the export to XLSX read back cell by cell, and the saved-filter dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/login.h"
#include "platform/os/clock.h"
#include "platform/os/folders.h"
#include "platform/raised_error.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/window.h"
#include "reporting/engine/engine.h"
#include "reporting/forms/columnchooser.h"
#include "reporting/forms/datagrid.h"
#include "reporting/forms/gridfilter_form.h"
#include "reporting/gridstate.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// The rows are in no column order, so a test can tell the unsorted state from a sorted one. Amount
// also tells numbers from texts: ascending numbers give 12.5, 80, 100, while texts would give 100,
// 12.5, 80.
Dataset items() {
    Dataset d({"Code", "Description", "CostPrice", "Amount", "Branch"});
    d.addRow({"B2", "Bread", "7.5", "12.5", "001"});
    d.addRow({"A1", "Apples", "10", "100", "002"});
    d.addRow({"C3", "Cheese & Wine", "55.25", "80", "001"});
    return d;
}

// Runs `drive` on the modal dialog that the call opens, then lets the call return.
void whileModal(const std::function<void(QWidget*)>& drive, const std::function<void()>& call) {
    // The timer has to be queued before the call, because the call blocks in the dialog's own
    // event loop, and that loop is what fires it. `drive` must end by closing the dialog, or the
    // call does not return. A failed ASSERT in here leaves the lambda, not the test.
    QTimer::singleShot(0, [drive] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        drive(w);
    });
    call();
}

// Joins order and visibility in one list, so a single comparison checks moved and hidden columns
// together.
std::vector<std::string> shownFields(const TQnlGrid& g) {
    std::vector<std::string> out;
    for (int c : g.columnsInOrder())
        if (g.columnVisible(c)) out.push_back(g.columnField(c));
    return out;
}

TEST(GridState, ConditionsAndTextsOfFilterAndLayout) {
    // Each case reads as cell, operator, value: {"<", "9", "10"} asks whether 10 < 9, which is
    // false as numbers but would be true as texts. Texts compare without regard to case, and "X "
    // equals "x", so outer blanks do not count either.
    const struct { const char* op; const char* value; const char* cell; bool holds; } cases[] = {
        {"=", "a1", "A1", true},          {"=", "10", "10.00", true},   {"<", "9", "10", false},
        {"<", "b", "A", true},            {">=", "12.5", "12.5", true}, {"<>", "x", "X ", false},
        {"contains", "wine", "Cheese & Wine", true}, {"starts with", "ch", "Cheese", true},
        {"is blank", "", "  ", true},     {"is not blank", "", "", false},
        // Compared as numbers only by the one number rule: else as texts.
        {"=", "0x10", "16", false},       {">", "1e400", "5", true},    {"=", "1e1", "10", true}};
    for (const auto& c : cases)
        EXPECT_EQ(grid_ConditionHolds({"F", c.op, c.value}, c.cell), c.holds) << c.op << " " << c.value << " " << c.cell;

    // The filter goes through its text form and back before it is used, so the rows kept below
    // also prove that the text lost nothing.
    GridFilter f{{{"Amount", ">=", "80"}, {"Branch", "=", "001"}}};
    GridFilter back;
    std::string error;
    ASSERT_TRUE(grid_FilterFromText(grid_FilterToText(f), back, error)) << error;
    // Both conditions must hold. Amount >= 80 leaves A1 (100) and C3 (80), and Branch = 001 then
    // leaves C3 alone.
    Dataset kept = grid_FilterDataset(items(), back);
    ASSERT_EQ(kept.recordCount(), 1);
    EXPECT_EQ(kept.value(0, 0), "C3");
    // A condition on a field the data set lacks holds for no row; it is not skipped, which would
    // show all three.
    EXPECT_EQ(grid_FilterDataset(items(), GridFilter{{{"NoSuchField", "=", "x"}}}).recordCount(), 0);

    // The hidden column and the descending sort differ from what a forgotten field might default
    // to, so the round trip has to carry them.
    GridLayout l{{{"Amount", true, 80}, {"Code", false, 0}}, "Amount", true, "Branch"};
    GridLayout lb;
    ASSERT_TRUE(grid_LayoutFromText(grid_LayoutToText(l), lb, error));
    EXPECT_EQ(lb.columns.size(), 2u);
    EXPECT_EQ(lb.columns[1].field, "Code");
    EXPECT_FALSE(lb.columns[1].visible);
    EXPECT_TRUE(lb.sortDescending);
    EXPECT_EQ(lb.groupBy, "Branch");
    // A layout text is refused when it is empty, when it is not JSON, when it is a filter's text,
    // and when its version is 2. The grid relies on this to ignore stored texts it cannot read.
    for (const char* bad : {"", "TPF0 binary", R"({"format":"qnl-grid-filter","version":1,"conditions":[]})",
                            R"({"format":"qnl-grid-layout","version":2,"columns":[]})"})
        EXPECT_FALSE(grid_LayoutFromText(bad, lb, error)) << bad;
    // An operator outside the known set makes the whole filter text fail, rather than dropping
    // that one condition.
    EXPECT_FALSE(grid_FilterFromText(R"({"format":"qnl-grid-filter","version":1,"conditions":[{"field":"A","op":"LIKE"}]})", back, error));
}

// Walks the rows as they are displayed, after filter and sort, so one list checks which rows are
// left and their order. Column Code identifies a row.
std::vector<std::string> shownCodes(const TQnlGrid& g) {
    std::vector<std::string> out;
    for (int r = 0; r < g.shownRowCount(); ++r) out.push_back(g.shownText(r, g.columnOf("Code")));
    return out;
}

// A mouse click on the caption of a column's header, as the user makes it.
void clickHeader(TQnlGrid& g, const std::string& field) {
    QHeaderView* h = g.view()->horizontalHeader();
    const int c = g.columnOf(field);
    // The point is in the viewport's coordinates: the middle of the section, away from the edges
    // where a press would start a resize, and 4 pixels from the top, so that it hits the caption
    // even when the filter row has made the header taller.
    const QPointF at(h->sectionViewportPosition(c) + h->sectionSize(c) / 2.0, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, h->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, h->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Both events go to the viewport, which is the widget that receives the mouse in a scroll
    // area. The header changes its sort on the release, and only if the press was on the same
    // section.
    QApplication::sendEvent(h->viewport(), &press);
    QApplication::sendEvent(h->viewport(), &release);
}

TEST(GridOrder, RowsComeInTheReportsOrderUntilTheUserSorts) {
    // Qt needs its application object before the first widget is made, so this comes before the
    // grid.
    report::ensureGuiApplication();
    TQnlGrid g;
    g.resize(600, 300);
    g.show();
    g.setDataset(items());
    QHeaderView* h = g.view()->horizontalHeader();
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"B2", "A1", "C3"}));
    // Qt reports -1 when no section carries the sort arrow.
    EXPECT_EQ(h->sortIndicatorSection(), -1);
    // Grouping sorts by its column, but that is the grouping's, not a sort of the layout.
    g.setGroupBy("Branch");
    GridLayout l = g.layout();
    EXPECT_EQ(l.sortField, "");
    EXPECT_EQ(l.groupBy, "Branch");
    g.setGroupBy("");

    // The first click on a column sorts it ascending, the second turns it to descending.
    clickHeader(g, "Amount");
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"B2", "C3", "A1"}));   // 12.5 < 80 < 100: numbers
    clickHeader(g, "Amount");
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"A1", "C3", "B2"}));
    l = g.layout();
    EXPECT_EQ(l.sortField, "Amount");
    EXPECT_TRUE(l.sortDescending);

    // A new data set starts unsorted again; a layout with a sort brings it back.
    g.setDataset(items());
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"B2", "A1", "C3"}));
    EXPECT_EQ(h->sortIndicatorSection(), -1);
    EXPECT_EQ(g.layout().sortField, "");
    // The restored sort is Amount descending: 100, 80, 12.5, hence A1, C3, B2.
    g.restoreLayout(l);
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"A1", "C3", "B2"}));
    EXPECT_EQ(g.layout().sortField, "Amount");
    // The empty sort field stands for no sort, so restoring this layout must leave the rows in the
    // order of the data set.
    GridLayout unsorted{{{"Code", true, 0}}, "", false, ""};
    g.setDataset(items());
    g.restoreLayout(unsorted);
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"B2", "A1", "C3"}));
}

TEST(GridOrder, NumbersAreRightAlignedAndSortedAsNumbersByTheOneRule) {
    report::ensureGuiApplication();
    // Blanks around a number are accepted, but a leading zero as in "001" makes a text, which
    // keeps codes such as branches from being treated as amounts. "1e400" is too large for a
    // double and counts as a text as well.
    const struct { const char* cell; bool number; } cases[] = {
        {"12.5", true}, {"-3", true},   {"1e3", true},    {"0.5", true},  {" 7 ", true},
        {"001", false}, {"0x10", false}, {"inf", false}, {"-inf", false}, {"nan", false}, {"1e400", false},
        {"12abc", false}, {"", false},
    };
    Dataset d({"V"});
    for (const auto& c : cases) d.addRow({c.cell});
    TDatasetModel m;
    m.setDataset(d);
    for (int r = 0; r < d.recordCount(); ++r) {
        // An invalid variant means that the model asks for no special alignment, which is how a
        // text cell answers.
        const QVariant a = m.data(m.index(r, 0), Qt::TextAlignmentRole);
        EXPECT_EQ(a.isValid() && a.toInt() == int(Qt::AlignRight | Qt::AlignVCenter), cases[r].number) << cases[r].cell;
    }
    // "-inf" is a text, so it sorts after "-5" as texts do.
    TQnlGrid g;
    // After the common "-" the texts compare "i" with "5", and digits come first. Read as a
    // number, minus infinity would come before -5, so the order shows which comparison was used.
    Dataset codes({"Code"});
    for (const char* v : {"-inf", "-5"}) codes.addRow({v});
    g.setDataset(codes);
    g.view()->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"-5", "-inf"}));
}

TEST(GridOrder, TheFilterRowKeepsTheRowsThatContainEachColumnsText) {
    report::ensureGuiApplication();
    TQnlGrid g;
    g.resize(700, 300);
    g.show();
    g.setDataset(items());
    QHeaderView* h = g.view()->horizontalHeader();
    // Measured before the filter row appears; the checks below compare the header's height with
    // and without the row against it.
    const int captionHeight = h->height();
    EXPECT_FALSE(g.filterRowVisible());
    // The boxes exist while the row is hidden; they are just not visible.
    ASSERT_NE(g.filterBox(g.columnOf("Description")), nullptr);
    EXPECT_FALSE(g.filterBox(g.columnOf("Description"))->isVisible());

    // One hidden and one moved column make the logical index of a column differ from its place on
    // screen, so boxes placed by index alone would fail the checks below.
    g.setColumnVisible(g.columnOf("CostPrice"), false);
    g.setColumnIndex(g.columnOf("Branch"), 0);
    g.setFilterRowVisible(true);
    // Lets pending layout and resize events run, so that the geometry read next is the final one.
    QApplication::processEvents();
    EXPECT_GT(h->height(), captionHeight);
    // Each box sits under its own column's caption, wherever the column went.
    for (const char* f : {"Code", "Branch", "Amount"}) {
        QLineEdit* b = g.filterBox(g.columnOf(f));
        EXPECT_TRUE(b->isVisible()) << f;
        EXPECT_EQ(b->geometry().left(), h->sectionViewportPosition(g.columnOf(f))) << f;
        EXPECT_EQ(b->geometry().width(), h->sectionSize(g.columnOf(f))) << f;
        EXPECT_GE(b->geometry().top(), captionHeight - 2) << f;
    }
    EXPECT_FALSE(g.filterBox(g.columnOf("CostPrice"))->isVisible());

    // The match is "contains" without regard to case. "e" is in Bread, Apples and Cheese, so all
    // rows stay; a text of blanks filters nothing; "Z" leaves no row.
    const struct { const char* field; const char* text; std::vector<std::string> codes; } cases[] = {
        {"Description", "WINE", {"C3"}},
        {"Description", "e", {"B2", "A1", "C3"}},
        {"Branch", "001", {"B2", "C3"}},
        {"Description", "  ", {"B2", "A1", "C3"}},
        {"Code", "Z", {}},
    };
    for (const auto& c : cases) {
        g.filterBox(g.columnOf(c.field))->setText(c.text);
        EXPECT_EQ(shownCodes(g), c.codes) << c.field << " " << c.text;
        // Emptied after each case, since the texts of several boxes would otherwise add up.
        g.filterBox(g.columnOf(c.field))->clear();
    }
    // The boxes add to the grid's own filter, and a header click still sorts.
    g.setFilter(GridFilter{{{"Amount", ">", "20"}}});
    // Amount > 20 has already dropped B2 (12.5). "00" is in both 002 and 001, so A1 and C3 stay,
    // while "1" further down is in 001 alone and leaves C3.
    g.filterBox(g.columnOf("Branch"))->setText("00");
    clickHeader(g, "Code");
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"A1", "C3"}));
    g.filterBox(g.columnOf("Branch"))->setText("1");
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"C3"}));
    // Hiding a column takes its box's text out of the filter.
    g.setColumnVisible(g.columnOf("Branch"), false);
    QApplication::processEvents();
    EXPECT_EQ(g.filterBox(g.columnOf("Branch"))->text(), "");
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"A1", "C3"}));
    g.setColumnVisible(g.columnOf("Branch"), true);
    // Puts a text back, so that hiding the whole row below has something to clear.
    g.filterBox(g.columnOf("Branch"))->setText("1");

    g.setFilterRowVisible(false);
    QApplication::processEvents();
    EXPECT_EQ(h->height(), captionHeight);
    EXPECT_EQ(g.filterBox(g.columnOf("Branch"))->text(), "");
    // The row's text is gone, but the grid's own filter (Amount > 20) and the sort by Code remain.
    EXPECT_EQ(shownCodes(g), (std::vector<std::string>{"A1", "C3"}));
}

// Gives each test its own databases, home folder, user and clock. The code under test reaches
// these through globals, so SetUp points them at this object's members and TearDown takes them
// back before the members are destroyed.
class Grid : public ::testing::Test {
protected:
    test::TempSuite suite;
    // Answers the program's questions from a prepared list and records the dialogs asked for.
    ui::ScriptedWindow window;
    std::string savedHome;
    // The paths handed to gOpenDocument, collected instead of opening a program.
    std::vector<std::string> opened;

    void SetUp() override {
        report::ensureGuiApplication();
        ui::setWindow(&window);
        test::setExampleContext();
        // Set after the example context, so that these values hold whatever the context puts
        // there.
        gUserCode = "ANNA";
        gAllowViewCost = "Y";
        savedHome = gEXEPath;
        // The trailing slash matters: paths are built by appending names directly to it.
        gEXEPath = suite.folder() + "/home/";
        fs::create_directories(gEXEPath);
        gData.Quenlar.open(suite.connectionString("company"));
        cData.QuenlarCommon.open(suite.connectionString("common"));
        // A fixed time makes the stamp in an export's file name predictable: 20260315-102030.
        os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
        static std::vector<std::string>* sink = nullptr;
        // The hook captures nothing and finds the list through this static pointer, which is aimed
        // anew at the current fixture in each SetUp. TearDown clears the hook because the list
        // dies with the fixture.
        sink = &opened;
        gOpenDocument = [](const std::string& p) { sink->push_back(p); return true; };
    }
    void TearDown() override {
        gOpenDocument = nullptr;
        gEXEPath = savedHome;
        gData.Quenlar.close();
        cData.QuenlarCommon.close();
        os::setClockOverride(nullptr);
        ui::setWindow(nullptr);
        gAllowViewCost.clear();
    }
    // Counts the rows of all users, so a test can see that another user's layout was left alone.
    int savedRows() { return suite.company().query("SELECT * FROM SYSSaveGrids").recordCount(); }
};

TEST_F(Grid, ALayoutIsSavedAndReloadedForItsUserOnly) {
    TQnlGrid g;
    g.setDataset(items());
    g.setColumnIndex(g.columnOf("Amount"), 0);
    g.setColumnVisible(g.columnOf("Description"), false);
    // The layout is stored under the screen's code and the current gUserCode, which is why the
    // test switches users by changing that global.
    sfqnl_SaveGrids("REP000A", grid_LayoutToText(g.layout()));
    g.setColumnVisible(g.columnOf("Branch"), false);
    sfqnl_SaveGrids("REP000A", grid_LayoutToText(g.layout()));   // the same row again
    EXPECT_EQ(savedRows(), 1);

    TQnlGrid mine;
    mine.setDataset(items());
    sfqnl_LoadSavedGrid(&mine, "REP000A");
    // Branch is missing as well, so it is the second save that was read back.
    EXPECT_EQ(shownFields(mine), (std::vector<std::string>{"Amount", "Code", "CostPrice"}));

    gUserCode = "BOB";
    TQnlGrid other;
    other.setDataset(items());
    sfqnl_LoadSavedGrid(&other, "REP000A");
    EXPECT_EQ(shownFields(other), (std::vector<std::string>{"Code", "Description", "CostPrice", "Amount", "Branch"}));

    // A stored text that is not a layout leaves the grid as it is.
    suite.company().execute("INSERT INTO SYSSaveGrids (CO, UserCode, ScreenID, GridSettings) VALUES ('01', 'BOB', 'REP000A', 'TPF0 binary') ;");
    sfqnl_LoadSavedGrid(&other, "REP000A");
    EXPECT_EQ(shownFields(other).size(), 5u);

    gUserCode = "ANNA";
    sfqnl_DeleteGrids("REP000A");
    EXPECT_EQ(savedRows(), 1);   // BOB's stays

    // Without the table the save must fail, which brings out the error message.
    suite.company().execute("DROP TABLE SYSSaveGrids ;");
    try {
        sfqnl_SaveGrids("REP000B", "{}");
        ADD_FAILURE() << "no error";
    } catch (const RaisedError& e) {
        // rfind from position 0 tests for a prefix; the reason that follows comes from the
        // database and is not compared.
        EXPECT_EQ(std::string(e.what()).rfind("DataUQNL.sgrd_SaveGrids - Failed to save grid layout for \"REP000B\". Reason: ", 0), 0u)
            << e.what();
    }
}

TEST_F(Grid, TheColumnChooserHidesCostsFromUsersWithoutTheRight) {
    gAllowViewCost = "N";
    TQnlGrid g;
    g.setDataset(items());
    g.setColumnVisible(g.columnOf("CostPrice"), false);
    whileModal(
        [](QWidget* w) {
            auto* f = dynamic_cast<TfrmCMN005*>(w);
            ASSERT_NE(f, nullptr);
            std::vector<std::string> listed;
            for (const auto& e : f->entries()) listed.push_back(e.caption);
            // Without the cost right, CostPrice is not even listed, so the user cannot tick it
            // back on.
            EXPECT_EQ(listed, (std::vector<std::string>{"Code", "Description", "Amount", "Branch"}));
            EXPECT_EQ(f->clGridColumns->currentRow(), 0);
            EXPECT_FALSE(f->btnUp->isEnabled());
            f->MoveColumn(-1);   // the first entry cannot go up
            EXPECT_EQ(f->entries()[0].caption, "Code");
            // The selection moves along with the entry, so three steps take Code from place 0 to
            // place 3, the last, where Down is disabled.
            f->MoveColumn(1);
            f->MoveColumn(1);
            f->MoveColumn(1);
            EXPECT_EQ(f->entries()[3].caption, "Code");
            EXPECT_FALSE(f->btnDown->isEnabled());
            EXPECT_TRUE(f->btnUp->isEnabled());
            f->SelectAll(false);
            // Code has moved to the end, so the first item is now Description.
            f->clGridColumns->item(0)->setCheckState(Qt::Checked);   // Description
            f->btnSave->click();
        },
        [&] { sfqnl_GridCustom(&g, "REP000A"); });
    EXPECT_EQ(shownFields(g), (std::vector<std::string>{"Description"}));
    std::vector<std::string> order;
    for (int c : g.columnsInOrder()) order.push_back(g.columnField(c));
    // The column that the chooser did not list goes behind the listed ones and stays hidden;
    // saving the dialog must not reveal it.
    EXPECT_EQ(order, (std::vector<std::string>{"Description", "Amount", "Branch", "Code", "CostPrice"}));
    EXPECT_FALSE(g.columnVisible(g.columnOf("CostPrice")));
    EXPECT_EQ(savedRows(), 1);

    // Restore deletes the stored layout. The columns of the open grid stay as they are, as the
    // last check of this test shows.
    whileModal([](QWidget* w) { dynamic_cast<TfrmCMN005*>(w)->btnRestore->click(); },
               [&] { sfqnl_GridCustom(&g, "REP000A"); });
    EXPECT_EQ(savedRows(), 0);
    whileModal([](QWidget* w) { dynamic_cast<TfrmCMN005*>(w)->btnExit->click(); },
               [&] { sfqnl_GridCustom(&g, "REP000A"); });
    EXPECT_EQ(shownFields(g), (std::vector<std::string>{"Description"}));
}

TEST_F(Grid, TheExportHoldsWhatTheGridShowsAndStaysInItsFolder) {
    TQnlGrid g;
    g.setDataset(items());
    g.setColumnVisible(g.columnOf("Description"), false);
    g.setColumnIndex(g.columnOf("Amount"), 0);
    g.setFilter(GridFilter{{{"Amount", ">", "20"}}});
    // With the filter that leaves A1 (100) and C3 (80), and Code ascending, the export has a set
    // of columns, rows and an order that all differ from the data set's.
    g.view()->sortByColumn(g.columnOf("Code"), Qt::AscendingOrder);
    // A link planted at the export's name is replaced, not written through.
    const std::string precious = gEXEPath + "precious.txt";
    ASSERT_TRUE(os::writeTextFile(precious, "keep me"));
    ASSERT_TRUE(os::makeDir(gEXEPath + "TEMP"));
    // The link has to bear the exact name the export will choose: the slashes of the form code
    // become underscores, its leading dot too, and the fixed clock supplies the stamp.
    fs::create_symlink(precious, gEXEPath + "TEMP/_._.._RPS900_x-20260315-102030.xlsx");
    const std::string file = sfqnl_ExportExcell(&g, "../../RPS900/x");
    ASSERT_FALSE(file.empty()) << gErrorMsg;
    std::string kept;
    EXPECT_TRUE(os::readTextFile(precious, kept));
    EXPECT_EQ(kept, "keep me");
    // Checked before the permissions, because fs::status follows a link and would report on its
    // target.
    EXPECT_FALSE(fs::is_symlink(file));
    // Only the owner may read or write the exported file.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(gEXEPath + "TEMP"));
    EXPECT_EQ(fs::path(file).filename().string(), "_._.._RPS900_x-20260315-102030.xlsx");
    EXPECT_EQ(opened, std::vector<std::string>{file});
    // repr puts quotes around texts and none around numbers, so the output shows each cell's type:
    // 100 is a number, while '002' stays a text and keeps its zeros.
    const std::string cells = test::run(
        "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "for r in ws.iter_rows(values_only=True): print('|'.join(repr(v) for v in r))\" '" + file + "'");
    EXPECT_EQ(cells, "'Amount'|'Code'|'CostPrice'|'Branch'\n"
                     "100|'A1'|10|'002'\n"
                     "80|'C3'|55.25|'001'\n");
}

TEST_F(Grid, FiltersAreSavedPickedAndAppliedPerUser) {
    // The number series for filters stands at 40, so the first filter saved gets 41.
    suite.company().execute("INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER) VALUES ('01', 'UTL', 'UTLGRD', '40') ;");
    TQnlGrid g;
    g.setDataset(items());
    {
        TfrmQNL150 f;
        // The form's fields are set before show(), as the caption and the list checked next depend
        // on them.
        f.xFormCode = "RPS900";
        f.xFormName = "Example";
        f.xDBTableView = &g;
        f.show();
        EXPECT_EQ(f.lblFormCode->text().toStdString(), "Filters for Form RPS900");
        EXPECT_EQ(f.xReturn, "START");
        EXPECT_EQ(f.grdFilters->rowCount(), 0);
        f.grdFilter->addCondition({"Branch", "=", "001"});
        f.SaveFilter();
        // isVisibleTo asks about the panel itself, relative to the form, and not whether it is
        // really on screen.
        EXPECT_TRUE(f.pnlFilters->isVisibleTo(&f));
        // A description of blanks counts as empty: the save is refused with a status message and
        // no row is written.
        f.edFilterDesc->setText("  ");
        f.btnSaveAs->click();
        EXPECT_EQ(gStatusMsg1, "Enter the Filter Description");
        EXPECT_EQ(gStatusType1, "Error");
        EXPECT_EQ(suite.company().query("SELECT * FROM SysGridFilter").recordCount(), 0);
        f.edFilterDesc->setText("Main branch");
        f.btnSaveAs->click();
        EXPECT_FALSE(f.pnlFilters->isVisibleTo(&f));
        ASSERT_EQ(f.grdFilters->rowCount(), 1);
        // Column 0 holds the user, which is hidden as long as the list shows one user's filters.
        EXPECT_TRUE(f.grdFilters->isColumnHidden(0));
    }
    Dataset row = suite.company().query("SELECT * FROM SysGridFilter");
    ASSERT_EQ(row.recordCount(), 1);
    EXPECT_EQ(row.fieldByName("GridID").asString(), "41");
    EXPECT_EQ(row.fieldByName("UserCode").asString(), "ANNA");

    gUserCode = "BOB";
    {
        TfrmQNL150 f;
        f.xFormCode = "RPS900";
        f.xDBTableView = &g;
        f.show();
        EXPECT_EQ(f.grdFilters->rowCount(), 0);
        // The button toggles, and its caption names what the next click will show. With all users
        // listed the user column appears, since it now tells the rows apart.
        f.btnShowAll->click();
        EXPECT_EQ(f.btnShowAll->text(), "Show This User");
        ASSERT_EQ(f.grdFilters->rowCount(), 1);
        EXPECT_FALSE(f.grdFilters->isColumnHidden(0));
        EXPECT_EQ(f.grdFilters->item(0, 0)->text(), "ANNA");
        f.btnShowAll->click();
        EXPECT_EQ(f.btnShowAll->text(), "Show ALL Users");
        EXPECT_EQ(f.grdFilters->rowCount(), 0);
    }
    gUserCode = "ANNA";
    // Picking, changing and applying it through the dialog of the grid.
    bool applied = false;
    whileModal(
        [](QWidget* w) {
            auto* f = dynamic_cast<TfrmQNL150*>(w);
            ASSERT_NE(f, nullptr);
            // Picks the first row through column 1, because column 0 is hidden in this view.
            f->grdFilters->setCurrentCell(0, 1);
            f->btnSelect->click();
            EXPECT_EQ(f->lblGridID->text(), "ID : 41");
            EXPECT_EQ(f->edSelectedFilter->text(), "Main branch");
            ASSERT_EQ(f->grdFilter->filter().conditions.size(), 1u);
            f->grdFilter->addCondition({"Amount", "<", "50"});
            f->SaveFilter();
            EXPECT_EQ(f->edFilterDesc->text(), "Main branch");
            f->edFilterDesc->setText("Main branch, small");
            // Update changes the row that was selected, where Save As would add one; the single
            // row found afterwards confirms it.
            f->btnUpdate->click();
            f->btnApply->click();
        },
        [&] { applied = sfqnl_Display_GridFilter("RPS900", "Example", "", &g); });
    EXPECT_TRUE(applied);
    EXPECT_EQ(g.shownRowCount(), 1);
    // Branch 001 has B2 (12.5) and C3 (80); the added Amount < 50 leaves B2.
    EXPECT_EQ(g.shownText(0, 0), "B2");
    row = suite.company().query("SELECT * FROM SysGridFilter");
    ASSERT_EQ(row.recordCount(), 1);
    EXPECT_EQ(row.fieldByName("FilterDesc").asString(), "Main branch, small");
    GridFilter stored;
    std::string error;
    ASSERT_TRUE(grid_FilterFromText(row.fieldByName("FilterText").asString(), stored, error)) << error;
    EXPECT_EQ(stored.conditions.size(), 2u);

    // Exit applies nothing; Delete asks first.
    whileModal([](QWidget* w) { dynamic_cast<TfrmQNL150*>(w)->btnExit->click(); },
               [&] { applied = sfqnl_Display_GridFilter("RPS900", "Example", "", &g); });
    EXPECT_FALSE(applied);
    // The answers are used in order: the first Delete is declined and the filter stays, the second
    // is confirmed and removes it.
    window.questionAnswers = {false, true};
    whileModal(
        [](QWidget* w) {
            auto* f = dynamic_cast<TfrmQNL150*>(w);
            f->btnDelete->click();
            EXPECT_EQ(f->grdFilters->rowCount(), 1);
            f->btnDelete->click();
            EXPECT_EQ(f->grdFilters->rowCount(), 0);
            f->btnExit->click();
        },
        [&] { sfqnl_Display_GridFilter("RPS900", "Example", "", &g); });
    // One question for each click on Delete, the declined one included.
    ASSERT_EQ(window.dialogs.size(), 2u);
    EXPECT_EQ(window.dialogs[0].title, "DELETE");
    EXPECT_NE(window.dialogs[0].text.find("Delete Filter ?\rMain branch, small"), std::string::npos);
    EXPECT_EQ(suite.company().query("SELECT * FROM SysGridFilter").recordCount(), 0);
}

// The series row in SYSNUMBERS that the test above inserts is not added here, so no number can be
// drawn. Save As must then end in an error status and leave the table empty, rather than store a
// filter without an ID.
TEST_F(Grid, AFilterWithoutANumberIsNotSaved) {
    TQnlGrid g;
    g.setDataset(items());
    TfrmQNL150 f;
    f.xFormCode = "RPS900";
    f.xDBTableView = &g;
    f.show();
    f.SaveFilter();
    f.edFilterDesc->setText("No series");
    f.btnSaveAs->click();
    EXPECT_EQ(gStatusType1, "Error");
    EXPECT_EQ(suite.company().query("SELECT * FROM SysGridFilter").recordCount(), 0);
}

} // namespace
} // namespace qnl
