/*
 * Shows a laid-out report page by page in a modal dialog and its data in five grids on a second
 * tab. The dialog works on the caller's TfrmREP000 by reference: it draws from the form's pages
 * and previewPages, and a grid filter writes rows back into the form and lays the report out
 * again. Buttons, keys and the mouse wheel come together in showPage for the page and in the zoom
 * box for the size, and both redraw through refresh. The rows of a grid are kept as first loaded,
 * so that a later filter starts from the full set. rep_InstallReportViewer puts the viewer behind
 * global hooks and has to run before a preview or grid is asked for.
 */
#include "reporting/forms/reportviewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <filesystem>
#include <sys/stat.h>

#include "common/config.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/text.h"
#include "platform/os/folders.h"
#include "platform/raised_error.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/window.h"
#include "reporting/clouddownload.h"
#include "reporting/forms/clouddownload_form.h"
#include "reporting/forms/datagrid.h"
#include "reporting/forms/gridfilter_form.h"
#include "reporting/forms/sendmail_form.h"
#include "reporting/forms/toolicons.h"
#include "reporting/forms/whatsapp_form.h"
#include "reporting/reprequest.h"
#include "reporting/viewer.h"
#include "platform/text.h"

namespace qnl {

namespace {

// The resolution that counts as 100 %. The images in previewPages are taken to have it, so
// regenerate must render them with this same value.
constexpr double kPreviewDpi = 96.0;

// An account or document number inside a file name: no path separators.
std::string noSeparators(const std::string& s) {
    // The characters are dropped, not replaced: "A/12" becomes "A12". Without this, a slash in a
    // document number would point the PDF path at another folder.
    std::string r;
    for (char c : s)
        if (c != '/' && c != '\\' && c != '\0') r += c;
    return r;
}

// The two texts of the filter row button; showFilterRowState picks the one that names what the
// next click does.
const char* const kShowFilterRow = "Show Filter Row";
const char* const kHideFilterRow = "Hide Filter Row";

// The tool tip of the Outlook check box, which stays disabled.
const char* const kNoDesktopMail =
    "Mailing through a desktop mail program is not available on this platform: the report is sent with the "
    "program's own mail form";

} // namespace

// Index 0 to 4 gives REP000A to REP000E. DataGrid loads a grid's layout under this name and
// GridCustom passes the same one, so the two must stay in step.
std::string TfrmREP000View::layoutName(int i) { return std::string("REP000") + static_cast<char>('A' + i); }

// Builds both tabs, then connects the boxes, then sizes and draws. The form is held by reference
// and must outlive the dialog. Other methods rely on the tab order: index 0 is the preview, index
// 1 the grids.
TfrmREP000View::TfrmREP000View(TfrmREP000& xForm, QWidget* parent) : QDialog(parent), form_(xForm) {
    setWindowTitle("Report Viewer");
    setObjectName("frmREP000");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* root = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    // The viewer starts as a plain preview. A hidden tab bar is also how DataGrid knows that the
    // grids are not open yet.
    tabs_->tabBar()->hide();
    root->addWidget(tabs_);

    // The tools sit on tool bars: what does not fit the window's width goes
    // behind the bar's extension button instead of widening the window.
    auto toolBar = [] {
        auto* b = new QToolBar;
        b->setIconSize(QSize(22, 22));
        b->setFloatable(false);
        b->setMovable(false);
        return b;
    };
    // An icon alone where it is plain (page turning); a short text beside the
    // others. Each tool is an action, so that one folded away by a narrow
    // window shows in the extension's menu with its picture and text.
    auto tool = [&](QToolBar* into, const char* name, ToolIcon icon, const char* text, const char* tip, auto fn,
                    bool iconOnly = false) {
        QAction* a = into->addAction(rep_ToolIcon(icon), text);
        a->setToolTip(tip);
        QObject::connect(a, &QAction::triggered, this, fn);
        // The tool bar makes the button for the action itself, so it is fetched back here to get
        // its object name, by which button() finds it.
        auto* b = qobject_cast<QToolButton*>(into->widgetForAction(a));
        b->setObjectName(name);
        b->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        // A clicked tool does not take the keyboard focus, so the page and zoom keys go on working
        // after it.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };

    // ---- preview page ----
    auto* preview = new QWidget;
    preview->setObjectName("pgPage0");
    auto* pv = new QVBoxLayout(preview);
    auto* bar = toolBar();
    bar->setObjectName("tbPreview");
    tool(bar, "btnPrint", ToolIcon::Print, "Print", "Print Report [Ctrl+P]", [this] { PrintReport(); });
    bar->addSeparator();
    tool(bar, "btnPageWidth", ToolIcon::PageWidth, "Width", "Fill to Page Width", [this] { PageWidth(); });
    tool(bar, "btnWholePage", ToolIcon::WholePage, "Page", "Whole Page", [this] { WholePage(); });
    tool(bar, "btnFullView", ToolIcon::FullView, "100%", "100% View", [this] { FullView(); });
    zoomBox_ = new QSpinBox;
    zoomBox_->setObjectName("edPageSize");
    zoomBox_->setToolTip("Zoom");
    // The box holds every zoom to 10 to 500, including values set by code; PageWidth and WholePage
    // therefore guard only the lower end themselves.
    zoomBox_->setRange(10, 500);
    zoomBox_->setSuffix(" %");
    zoomBox_->setValue(100);
    // The value is reported when the entry is finished, not at each digit. Otherwise typing 150
    // would first render the page at 15 %.
    zoomBox_->setKeyboardTracking(false);
    bar->addWidget(zoomBox_);
    bar->addSeparator();
    tool(bar, "btnFirst", ToolIcon::First, "First Page", "First Page [Home]", [this] { showPage(1); }, true);
    tool(bar, "btnPrevious", ToolIcon::Previous, "Previous Page", "Previous Page [Up Arrow]",
         [this] { showPage(page_ - 1); }, true);
    pageBox_ = new QSpinBox;
    pageBox_->setObjectName("edPageNo");
    pageBox_->setToolTip("Page Number");
    // A report without pages still gets the range 1 to 1, as a range ending at 0 would be upside
    // down.
    pageBox_->setRange(1, std::max(1, form_.pages.pageCount()));
    pageBox_->setKeyboardTracking(false);
    bar->addWidget(pageBox_);
    tool(bar, "btnNext", ToolIcon::Next, "Next Page", "Next Page [Down Arrow]", [this] { showPage(page_ + 1); }, true);
    tool(bar, "btnLast", ToolIcon::Last, "Last Page", "Last Page [End]", [this] { showPage(form_.pages.pageCount()); },
         true);
    bar->addSeparator();
    tool(bar, "btnPDF", ToolIcon::Pdf, "PDF", "Print to PDF", [this] { PrintToPDF(); });
    tool(bar, "btnLocation", ToolIcon::Folder, "Folder", "Open PDF folder location", [this] { OpenPDFLocation(); });
    tool(bar, "btnEMail", ToolIcon::Mail, "E-Mail", "Email as PDF using Microsoft OutLook", [this] { EMail(); });
    chkOutlook_ = new QCheckBox("Use Outlook to Mail");
    chkOutlook_->setEnabled(false);
    chkOutlook_->setToolTip(kNoDesktopMail);
    bar->addWidget(chkOutlook_);
    tool(bar, "btnWhatsApp", ToolIcon::Message, "WhatsApp", "Send the report as PDF over WhatsApp", [this] { WhatsApp(); });
    tool(bar, "btnDataGrid", ToolIcon::Grid, "Grid", "View Report Data in Grid Form", [this] { DataGrid(); });
    bar->addSeparator();
    tool(bar, "btnClose", ToolIcon::Close, "Close", "Close Report Viewer [Esc]", [this] { accept(); });
    pv->addWidget(bar);
    scroll_ = new QScrollArea;
    image_ = new QLabel;
    image_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(image_);
    // The label grows to fill the viewport, which centres a small page; a page larger than the
    // viewport keeps its size and gets scroll bars.
    scroll_->setWidgetResizable(true);
    // Both objects need the filter: the scroll area would use the arrow and page keys for its own
    // scrolling, and wheel events arrive at the viewport.
    scroll_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    pv->addWidget(scroll_);
    tabs_->addTab(preview, "Report Preview");

    // ---- data grid page ----
    auto* gridPage = new QWidget;
    gridPage->setObjectName("pgPage1");
    auto* gv = new QVBoxLayout(gridPage);
    auto* gbar = toolBar();
    gbar->setObjectName("tbGrid");
    tool(gbar, "btnGridCustom1", ToolIcon::Columns, "Columns", "Customise Grid Columns", [this] { GridCustom(); });
    tool(gbar, "btnGridGroupBox1", ToolIcon::GroupBox, "Group Box", "Show/Hide Group by Box", [this] { GridGroupBox(); });
    tool(gbar, "btnGridColSort1", ToolIcon::FilterRow, kShowFilterRow, "Show/Hide Column Sorting",
         [this] { GridColSort(); });
    tool(gbar, "btnGridExcel1", ToolIcon::Excel, "Excel", "Export Grid to Excel", [this] { GridExcel(); });
    tool(gbar, "btnGridFilter", ToolIcon::SavedFilters, "Saved Filters", "Display Grid Filter", [this] { GridFilter(); });
    gv->addWidget(gbar);
    gridTabs_ = new QTabWidget;
    // The tab index is also the index into grids_, unfiltered_ and loaded_ and the letter of the
    // layout name, so the tabs must keep this order.
    for (int i = 0; i < 5; ++i) {
        grids_[i] = new TQnlGrid;
        grids_[i]->setObjectName(QString("grdDataset0%1").arg(i + 1));
        gridTabs_->addTab(grids_[i], QString("Dataset 0%1").arg(i + 1));
    }
    gv->addWidget(gridTabs_);
    tabs_->addTab(gridPage, "Report Data Grid");
    tabs_->setCurrentIndex(0);

    status_ = new ui::TStatusBar(2);
    root->addWidget(status_);

    // Connected only now, when the boxes have their starting values and the image label and grids
    // exist. An earlier connection would let setValue above call refresh before there is a label
    // to draw on.
    QObject::connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { if (v != page_) showPage(v); });
    QObject::connect(zoomBox_, &QSpinBox::valueChanged, this, [this](int) { refresh(); });
    // Selects the number after an entry, so that the next digits typed replace it.
    QObject::connect(zoomBox_, &QSpinBox::editingFinished, this, [this] { zoomBox_->selectAll(); });
    // Each grid has its own filter row, so the button's text has to follow the tab.
    QObject::connect(gridTabs_, &QTabWidget::currentChanged, this, [this] { showFilterRowState(); });
    // Comes after all tools are in place, because it asks for the size hint of the finished
    // layout.
    fitToScreen();
    refresh();
}

// Sizes the window to the free area of the parent's screen, or the primary one without a parent,
// and centres it there. A window 1000 wide in a room of 1920 starts 460 from its left edge. With
// no screen at all, only the wanted size is set.
void TfrmREP000View::fitToScreen() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kWantedSize);
        return;
    }
    // A page at full size where the screen has room; never more than the room
    // the screen leaves beside its panels, less the window manager's frame.
    const QRect room = screen->availableGeometry();
    // Wide enough for every tool, where the screen allows it.
    const int wanted = std::max(kWantedSize.width(), sizeHint().width());
    const QSize fits(std::min(wanted, room.width() - kFrameRoom.width()),
                     std::min(kWantedSize.height(), room.height() - kFrameRoom.height()));
    resize(fits);
    move(room.left() + (room.width() - fits.width()) / 2, room.top() + (room.height() - fits.height() - kFrameRoom.height()) / 2);
}

// Must run after each change of the active grid or of its filter row, or the button names the
// wrong action.
void TfrmREP000View::showFilterRowState() {
    const bool shown = activeGrid()->filterRowVisible();
    // The action's text, so that the button and the extension's menu agree.
    if (auto* b = qobject_cast<QToolButton*>(button("btnGridColSort1")))
        b->defaultAction()->setText(shown ? kHideFilterRow : kShowFilterRow);
}

// Searches the whole dialog by object name; null when there is no such button.
QAbstractButton* TfrmREP000View::button(const std::string& xName) const {
    return findChild<QAbstractButton*>(QString::fromStdString(xName));
}

int TfrmREP000View::zoom() const { return zoomBox_->value(); }

// Callers may pass page_ - 1 or page_ + 1 unchecked: with 5 pages, 0 becomes 1 and 6 becomes 5.
// Without pages nothing changes, not even the picture.
void TfrmREP000View::showPage(int xPage) {
    int n = form_.pages.pageCount();
    if (n == 0) return;
    page_ = std::clamp(xPage, 1, n);
    {
        // Keeps the box from reporting this change back, so the page is drawn once, by the refresh
        // below.
        const QSignalBlocker b(pageBox_);
        pageBox_->setValue(page_);
    }
    refresh();
}

// The spin box is the only place the zoom is kept. Its change signal does the redrawing, so
// setting the present value again draws nothing.
void TfrmREP000View::setZoom(int xPercent) { zoomBox_->setValue(xPercent); }

// Draws the current page. At 100 % the ready image is used if there is one; other sizes are
// rendered afresh, so that text stays sharp: 150 % renders at 144 dpi.
void TfrmREP000View::refresh() {
    if (form_.pages.pageCount() == 0) {
        image_->clear();
        return;
    }
    // Pages count from 1, images from 0.
    int i = page_ - 1;
    QImage img = zoom() == 100 && i < static_cast<int>(form_.previewPages.size())
                     ? form_.previewPages[i]
                     : form_.pages.renderPage(i, kPreviewDpi * zoom() / 100.0);
    image_->setPixmap(QPixmap::fromImage(img));
}

// ---- zoom and pages ----

void TfrmREP000View::PageWidth() {
    // The first ready image serves as the measure, since its width is the page's width at 100 %.
    if (form_.pages.pageCount() == 0 || form_.previewPages.empty()) return;
    const int w = form_.previewPages[0].width();
    // Eight pixels are kept free and the division rounds down, so the page does not overrun the
    // viewport. A viewport of 1000 and a page of 794 give 99200 / 794, so 124 %.
    if (w > 0) setZoom(std::max(10, (scroll_->viewport()->width() - 8) * 100 / w));
}

void TfrmREP000View::WholePage() {
    if (form_.pages.pageCount() == 0 || form_.previewPages.empty()) return;
    const QSize s = form_.previewPages[0].size();
    if (s.width() <= 0 || s.height() <= 0) return;
    const QSize v = scroll_->viewport()->size();
    // The smaller of the two ratios lets both sides fit. A page of 794 by 1123 in a viewport of
    // 1008 by 808 gives 125 for the width and 71 for the height, so 71 %.
    setZoom(std::max(10, std::min((v.width() - 8) * 100 / s.width(), (v.height() - 8) * 100 / s.height())));
}

void TfrmREP000View::FullView() { setZoom(100); }

// A step stops at the limit. If the zoom typed into the box already lies beyond a limit, a step
// further out does nothing; without the outer tests it would jump back to the limit.
void TfrmREP000View::ZoomStep(int xBy) {
    const int z = zoom();
    if (xBy < 0 && z > kZoomMin) setZoom(std::max(kZoomMin, z + xBy));
    if (xBy > 0 && z < kZoomMax) setZoom(std::min(kZoomMax, z + xBy));
}

// One step up (-1) or down (1), from the arrow keys or the wheel. Up to kTurnZoom it turns the
// page; above that it scrolls within the page and stops at its ends.
void TfrmREP000View::LineStep(int xBy) {
    if (zoom() <= kTurnZoom) {
        showPage(page_ + xBy);
        return;
    }
    QScrollBar* sb = scroll_->verticalScrollBar();
    // Moves at least 60 pixels: a single step of 10 is raised to 20 and then tripled, while one of
    // 30 gives 90.
    sb->setValue(sb->value() + xBy * std::max(sb->singleStep(), 20) * 3);
}

// The one table of the viewer's keys, shared by keyPressEvent and eventFilter. True means the key
// is used up and must not be passed on.
bool TfrmREP000View::viewerKey(int key, Qt::KeyboardModifiers mods) {
    const bool ctrl = mods & Qt::ControlModifier;
    if (ctrl) {
        switch (key) {
        case Qt::Key_P: PrintReport(); return true;
        case Qt::Key_E: EMail(); return true;
        case Qt::Key_G: DataGrid(); return true;
        // Other Ctrl combinations end here, so that Ctrl+Home, say, is not taken for Home.
        default: return false;
        }
    }
    // Tested before the tab, so Escape closes the viewer from the grid page too.
    if (key == Qt::Key_Escape) {
        accept();
        return true;
    }
    // The page keys belong to the preview; the grid keeps its own.
    if (tabs_->currentIndex() != 0) return false;
    switch (key) {
    case Qt::Key_Home: showPage(1); return true;
    case Qt::Key_End: showPage(form_.pages.pageCount()); return true;
    case Qt::Key_PageUp: showPage(page_ - 1); return true;
    case Qt::Key_PageDown: showPage(page_ + 1); return true;
    case Qt::Key_Up: LineStep(-1); return true;
    case Qt::Key_Down: LineStep(1); return true;
    case Qt::Key_Left: ZoomStep(-2); return true;
    case Qt::Key_Right: ZoomStep(2); return true;
    default: return false;
    }
}

void TfrmREP000View::keyPressEvent(QKeyEvent* e) {
    if (viewerKey(e->key(), e->modifiers())) {
        e->accept();
        return;
    }
    // Enter in a box is the box's; nothing else closes the viewer.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(e);
}

// Sees keys and wheel turns before the scroll area does. Returning true keeps the scroll area from
// scrolling as well.
bool TfrmREP000View::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (viewerKey(k->key(), k->modifiers())) return true;
    } else if (e->type() == QEvent::Wheel && o == scroll_->viewport() && zoom() <= kTurnZoom) {
        // Only while pages are turned as a whole; at a larger zoom the event goes on and the
        // scroll area scrolls. Turning the wheel away from the user gives a positive value and
        // goes back a page.
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        if (dy != 0) LineStep(dy > 0 ? -1 : 1);
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---- printing and PDF ----

void TfrmREP000View::PrintReport() {
    std::string error;
    if (!form_.pages.print(gDefaultPrinter, "", error)) {
        ui::window().messageBox("The report could not be printed: " + error, "Error", ui::MessageIcon::Error);
        return;
    }
    // Closes the viewer only after a successful print; after an error it stays open for another
    // try.
    accept();
}

// Builds the file name from the form's codes, each stripped of separators. Mailing PUR010 with
// document 1045 gives Purchase-Order-1045.PDF; other mails get account, document and date, or just
// the report code if there is no account. Outside mailing, output type V uses account, document
// and date, and other types the report code with a temporary name.
std::string TfrmREP000View::toolPdfName(const std::string& xTool) const {
    const std::string date = trimmed(sfg_DTOS(sfg_Date(0)));
    const std::string account = noSeparators(trimmed(form_.xAccount)), docNo = noSeparators(form_.xDocNo);
    const std::string code = noSeparators(form_.xRepName);
    if (xTool == "mail") {
        if (code == "PUR010") return "Purchase-Order-" + docNo + ".PDF";
        return !account.empty() ? account + "-" + docNo + "-" + date + ".PDF" : code + ".PDF";
    }
    if (upper(form_.xOutPutType) == "V") return account + "-" + docNo + "-" + date + ".PDF";
    return trimmed(code) + "-" + sfg_TempFileName() + ".PDF";
}

// Writes the report into the PDF folder and returns its path. On failure the user has already been
// told and the result is empty, so callers just stop. gEXEPath has to end with a separator, as the
// folder name is appended directly.
std::string TfrmREP000View::writeToolPdf(const std::string& xTool) {
    const std::string folder = gEXEPath + "PDF";
    os::makeDir(folder);
    const std::string path = folder + "/" + toolPdfName(xTool);
    std::string error;
    if (!form_.pages.writePdf(path, error)) {
        ui::window().messageBox("The PDF file could not be written: " + error, "Error", ui::MessageIcon::Error);
        return "";
    }
    return path;
}

void TfrmREP000View::PrintToPDF() {
    const std::string path = writeToolPdf("pdf");
    if (path.empty()) return;
    // Remembered for OpenPDFLocation, which opens the folder of this file.
    form_.sPDFLocation = path;
    rep_OpenDocument(path);
}

void TfrmREP000View::OpenPDFLocation() {
    // The file's folder; a desktop without "select the file" opens the folder itself.
    if (!trimmed(form_.sPDFLocation).empty())
        rep_OpenDocument(std::filesystem::path(form_.sPDFLocation).parent_path().string());
    else
        rep_OpenDocument(gEXEPath + "PDF");
}

void TfrmREP000View::EMail() {
    // The file is written before the mail form opens, so a failed write never leads to a mail
    // without its attachment.
    const std::string path = writeToolPdf("mail");
    if (path.empty()) return;
    TfrmREP000A mail(this);
    mail.edAttachment->setText(QString::fromStdString(path));
    std::string subject = form_.xRepTitle;
    // A purchase order gets a subject with the company name and document number in place of the
    // report title.
    if (form_.xRepName == "PUR010") subject = gCOName + " Purchase Order : " + form_.xDocNo;
    else if (trimmed(subject).empty() && !trimmed(form_.xAccount).empty())
        subject = "Account: " + form_.xAccount + " - " + form_.xRepTitle;
    mail.edSubject->setText(QString::fromStdString(subject));
    mail.exec();
}

void TfrmREP000View::WhatsApp() {
    // With this parameter blank the tool does nothing, and no PDF is written.
    if (trimmed(sfqnl_GetParam("SYS", 186)).empty()) return;
    const std::string path = writeToolPdf("pdf");
    if (path.empty()) return;
    form_.sPDFLocation = path;
    TfrmQNL930 wa(this);
    wa.xCellNo.clear();
    wa.xAccount = form_.xAccount;
    wa.memTitle->setPlainText(QString::fromStdString(form_.xShortTitle));
    wa.xAttachment = path;
    wa.exec();
}

// ---- data grid ----

bool TfrmREP000View::previewTabVisible() const { return !tabs_->tabBar()->isHidden() && tabs_->isTabVisible(0); }

// The clamp turns the index -1, which a tab widget gives when no tab is current, into the first
// grid.
TQnlGrid* TfrmREP000View::activeGrid() const { return grids_[std::clamp(gridTabs_->currentIndex(), 0, 4)]; }

// Works as a switch: with both tabs on show it folds back to the preview, otherwise it opens the
// grids and fills them. When xGridOutPut is Y the preview tab stays hidden, so a further call
// fills the grids again instead of folding back.
void TfrmREP000View::DataGrid() {
    if (previewTabVisible()) {
        tabs_->tabBar()->hide();
        tabs_->setCurrentIndex(0);
        return;
    }
    tabs_->setTabVisible(0, upper(form_.xGridOutPut) != "Y");
    tabs_->setTabVisible(1, true);
    tabs_->tabBar()->show();
    tabs_->setCurrentIndex(1);
    gridTabs_->setCurrentIndex(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    sfg_DisplayBar("Info", "Loading Grid.....", status_, 1);
    for (int i = 0; i < 5; ++i) {
        grids_[i]->clearColumns();
        // The rows are fetched once. GridFilter later puts filtered rows into the pipeline
        // dataset, and fetching again would lose those filtered out.
        if (!loaded_[i]) {
            unfiltered_[i] = rep_PipelineDataset(form_, i);
            loaded_[i] = true;
        }
        grids_[i]->setDataset(unfiltered_[i]);
        // Caught inside the loop, so that one unreadable layout is only logged: the other grids
        // still load and the wait cursor is still taken off below.
        try {
            sfqnl_LoadSavedGrid(grids_[i], layoutName(i));
        } catch (const std::exception& e) {
            syss_WriteMemo("The saved layout " + layoutName(i) + " could not be read: " + e.what(), lmtError);
        }
    }
    sfg_ResetStatusBar(status_, 1);
    QApplication::restoreOverrideCursor();
}

// Prepares the viewer for a report shown as a grid; called before exec.
void TfrmREP000View::GridOutPutOnly() {
    tabs_->setTabVisible(0, false);
    tabs_->setTabVisible(1, true);
    tabs_->setCurrentIndex(1);
    tabs_->tabBar()->hide();
    // Hiding the preview tab and the tab bar above makes DataGrid take its loading branch instead
    // of switching back to the preview.
    if (form_.xUseCDS[0]) {
        DataGrid();
        return;
    }
    grids_[0]->clearColumns();
    unfiltered_[0] = form_.rQuery[0];
    // Marks the query's rows as the full set, so that DataGrid and GridFilter keep them instead of
    // fetching the pipeline dataset.
    loaded_[0] = true;
    grids_[0]->setDataset(unfiltered_[0]);
}

void TfrmREP000View::GridCustom() {
    const int i = gridTabs_->currentIndex();
    try {
        sfqnl_GridCustom(grids_[i], layoutName(i));
    } catch (const std::exception& e) {
        ui::window().messageBox(e.what(), "Error", ui::MessageIcon::Error);
    }
}

void TfrmREP000View::GridGroupBox() { activeGrid()->setGroupBoxVisible(!activeGrid()->groupBoxVisible()); }
// Shows or hides the filter row of the active grid and then brings the button's text into line; it
// does not sort.
void TfrmREP000View::GridColSort() {
    activeGrid()->setFilterRowVisible(!activeGrid()->filterRowVisible());
    showFilterRowState();
}

void TfrmREP000View::GridExcel() {
    // An empty result counts as failure, with the reason read from gErrorMsg.
    if (sfqnl_ExportExcell(activeGrid(), form_.xRepName).empty())
        ui::window().messageBox("The grid was not exported: " + gErrorMsg, "Error", ui::MessageIcon::Error);
}

void TfrmREP000View::GridFilter() {
    const int i = gridTabs_->currentIndex();
    // The full rows must be set aside before the pipeline dataset is overwritten below. Each
    // filter then starts from them: if a first filter leaves 20 of 100 rows, the next one again
    // tests all 100.
    if (!loaded_[i]) {
        unfiltered_[i] = rep_PipelineDataset(form_, i);
        loaded_[i] = true;
    }
    // Leaving the dialog without applying keeps the report as it is.
    if (!sfqnl_Display_GridFilter(form_.xRepName, form_.xRepTitle, "", grids_[i])) return;
    // The report reads the filtered rows; the grid keeps them all behind its filter.
    rep_PipelineDataset(form_, i) = grid_FilterDataset(unfiltered_[i], grids_[i]->filter());
    regenerate();
}

// Lays the report out again after its data changed and starts at page 1. If the layout fails, the
// old images stay.
void TfrmREP000View::regenerate() {
    if (!form_.LayoutReport()) return;
    // Rebuilt before the page box changes: a smaller range can alter its value and so call
    // showPage, which must already find the new images.
    form_.previewPages.clear();
    for (int p = 0; p < form_.pages.pageCount(); ++p) form_.previewPages.push_back(form_.pages.renderPage(p, kPreviewDpi));
    pageBox_->setRange(1, std::max(1, form_.pages.pageCount()));
    showPage(1);
    // For a report now without pages showPage returns early; this call then clears the old
    // picture.
    refresh();
}

// Sets the hooks through which the rest of the program opens these windows. Without a display, the
// cloud window and grid hooks are left untouched, while the preview hook is set in either case and
// checks again when called.
void rep_InstallReportViewer() {
    gLoadCloudReport = rep_LoadCloudReport;
    if (!ui::headless()) gCloudDownloadWindow = rep_ShowCloudDownload;
    gReportPreview = [](TfrmREP000& form) {
        if (ui::headless()) {
            // Nobody could look at it: the pages stay in the viewer.
            gLastPreviewPages = form.previewPages;
            return;
        }
        TfrmREP000View view(form);
        view.exec();
    };
    if (!ui::headless())
        gReportGrid = [](TfrmREP000& form) {
            TfrmREP000View view(form);
            // Has to come before exec, which returns only when the user closes the viewer.
            view.GridOutPutOnly();
            view.exec();
        };
}

} // namespace qnl
