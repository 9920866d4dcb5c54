/*
 * Shows the main window, the dialogs and the tray icon with Qt and runs the message loop.
 * runMainWindow finds out whether a display can be used, builds the window and a QtWindow adapter,
 * and registers the adapter with setWindow; without a display the adapter writes to standard
 * output and standard error and answers the dialogs itself. The run happens inside a tick of the
 * main timer, on the loop's own thread, so the window stays live only while processEvents, pause
 * or an open dialog handles events. gApp ties the free functions at the end to the current window
 * and keeps the exit code.
 */
#include "platform/ui/qt_window.h"
#include "platform/assert.h"
#include "platform/os/stop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <algorithm>
#include <vector>
#include <cstdlib>
#include <memory>

namespace qnl::ui {

std::string shownPart(const std::string& s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[end] is the first byte left out. While it is a UTF-8 continuation byte the cut moves back,
    // so no character is split: "aé" (61 C3 A9) with maxBytes 2 steps from 2 to 1 and gives "a…".
    // The ellipsis adds three bytes on top of maxBytes.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end) + "\xE2\x80\xA6";
}

QString displayText(const std::string& text) {
    // The cut comes first, so a huge text costs no more than its shown part. Then "\r\n" and a
    // lone "\r" each become one "\n": "a\r\nb\rc" turns into "a\nb\nc".
    const std::string s = shownPart(text, kDialogTextBytes);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return QString::fromStdString(out);
}

namespace {

// Uses the widget's present size, so callers set the final size before they call it. Without a
// primary screen the widget stays where it is.
void centreOnScreen(QWidget* w) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = s->availableGeometry();
        w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

QLabel* panelLabel(const QString& text, int width) {
    auto* l = new QLabel(text);
    l->setFixedWidth(width);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

// State of the running application.
struct AppState {
    // Both pointers are set only while runMainWindow has a live window; the free functions test
    // them for null before use.
    MainWindowQt* main = nullptr;
    QtWindow* adapter = nullptr;
    // Once this is true exitCode is fixed: later requests keep the first code.
    bool exitRequested = false;
    int exitCode = 0;
};
AppState gApp;

} // namespace

// ---------------- error dialog ----------------

ErrorDialogQt::ErrorDialogQt(const ErrorDialogData& d, QWidget* parent) : QDialog(parent) {
    setWindowTitle("System Error");
    // The hints leave out the close box. The two buttons set answer_ before they accept; a dialog
    // ended by reject (Escape, or the stop watch in runMainWindow) leaves answer_ at its initial
    // value.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    lblErrorNo = new QLabel(QString::fromStdString(d.errorNo));
    lblPrgName = new QLabel(QString::fromStdString(d.prgName));
    lblRoutine = new QLabel(QString::fromStdString(d.routine));
    lblLogMsg = new QLabel(displayText(d.logMsg));
    lblErrorNo->setObjectName("lblErrorNo");
    lblPrgName->setObjectName("lblPrgName");
    lblRoutine->setObjectName("lblRoutine");
    lblLogMsg->setObjectName("lblLogMsg");
    grid->addWidget(new QLabel("Error Number"), 0, 0);
    grid->addWidget(lblErrorNo, 0, 1);
    grid->addWidget(new QLabel("Program Name"), 1, 0);
    grid->addWidget(lblPrgName, 1, 1);
    grid->addWidget(new QLabel("Routine"), 2, 0);
    grid->addWidget(lblRoutine, 2, 1);
    grid->addWidget(new QLabel("Log Message"), 3, 0);
    grid->addWidget(lblLogMsg, 3, 1);
    top->addLayout(grid);
    edMessage = new QPlainTextEdit(displayText(d.message));
    edMessage->setObjectName("edMessage");
    edMessage->setReadOnly(true);
    top->addWidget(edMessage);
    auto* box = new QGroupBox("Suggestions / Solutions");
    box->setObjectName("pnlComments");
    auto* boxLayout = new QVBoxLayout(box);
    memComment = new QPlainTextEdit(displayText(d.comment));
    memComment->setObjectName("memComment");
    memComment->setReadOnly(true);
    boxLayout->addWidget(memComment);
    pnlComments = box;
    top->addWidget(box);
    auto* buttons = new QHBoxLayout;
    btnAppTerminate = new QPushButton("Terminate Program");
    btnAppTerminate->setObjectName("btnAppTerminate");
    // A dialog makes its buttons auto-default, which would let Enter press this one while it has
    // the focus. With that off, Enter goes to Close, the default button.
    btnAppTerminate->setAutoDefault(false);
    btnClose = new QPushButton("Close");
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    buttons->addWidget(btnAppTerminate);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    top->addLayout(buttons);
    auto* status = new QStatusBar;
    status->addWidget(panelLabel("", 120));
    versionPanel = panelLabel(QString::fromStdString("Version : " + d.version), 200);
    status->addWidget(versionPanel);
    status->setSizeGripEnabled(false);
    top->addWidget(status);
    connect(btnClose, &QPushButton::clicked, this, [this] { answer_ = ErrorDialogAnswer::Close; accept(); });
    connect(btnAppTerminate, &QPushButton::clicked, this,
            [this] { answer_ = ErrorDialogAnswer::Terminate; accept(); });
    resize(560, 460);
    if (!d.commentsVisible) pnlComments->hide();
    // A height of 0 or less keeps the 460 set above. Hiding the comments and resizing come before
    // centring, which needs the final size.
    if (d.height > 0) resize(width(), d.height);
    centreOnScreen(this);
    btnClose->setFocus();
}

// ---------------- prompt ----------------

PromptDialogQt::PromptDialogQt(const std::string& title, const std::string& message, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("System Prompt");
    setModal(true);
    auto* top = new QVBoxLayout(this);
    memTitle = new QPlainTextEdit(displayText(title));
    memTitle->setObjectName("memTitle");
    memTitle->setReadOnly(true);
    memTitle->setMaximumHeight(48);
    memMessage = new QPlainTextEdit(displayText(message));
    memMessage->setObjectName("memMessage");
    memMessage->setReadOnly(true);
    top->addWidget(memTitle);
    top->addWidget(memMessage);
    auto* buttons = new QHBoxLayout;
    btnYes = new QPushButton(" Yes");
    btnYes->setObjectName("btnYes");
    btnNO = new QPushButton(" No");
    btnNO->setObjectName("btnNO");
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNO);
    top->addLayout(buttons);
    // result_ is set before the dialog ends, because question reads it as soon as exec returns.
    auto yes = [this] { result_ = true; accept(); };
    auto no = [this] { result_ = false; reject(); };
    connect(btnYes, &QPushButton::clicked, this, yes);
    connect(btnNO, &QPushButton::clicked, this, no);
    resize(420, 240);
    centreOnScreen(this);
}

// Y and N answer whichever button has the focus. Other keys get the dialog's own handling, where
// Escape rejects without touching result_.
void PromptDialogQt::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Y) {
        result_ = true;
        accept();
    } else if (e->key() == Qt::Key_N) {
        result_ = false;
        reject();
    } else {
        QDialog::keyPressEvent(e);
    }
}

// ---------------- main window ----------------

MainWindowQt::MainWindowQt(MainWindowEvents events) : events_(std::move(events)) {
    setObjectName("frmMAIN000");
    setWindowTitle("QUENLAR : Day-End Process");
    // Minimise and maximise only: no close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    auto* central = new QWidget;
    auto* top = new QVBoxLayout(central);
    heading = new QLabel("Please DO NOT CLOSE");
    heading->setObjectName("lblHeading");
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    top->addWidget(heading);
    auto* grid = new QGridLayout;
    struct L { const char* name; const char* text; bool visible; int row, col; };
    // The names are the keys by which setLabelText and setLabelVisible find a label, so renaming
    // one here means renaming it at the callers. Labels marked false stay hidden until
    // setLabelVisible shows them.
    const L defs[] = {{"lblCompany", "Company:", true, 0, 0},          {"lblGlobal", "* Global Branch *", false, 0, 1},
                      {"lblBranch", "Branch:", true, 1, 0},            {"lblMonthEnd", "* Month End Run *", false, 1, 1},
                      {"lblEODDay", "Processing Date :", false, 2, 0}, {"lblProcessing", "Processing : 0/0", false, 2, 1}};
    for (const auto& d : defs) {
        auto* l = new QLabel(d.text);
        l->setObjectName(d.name);
        l->setVisible(d.visible);
        // The text never widens the window; it is cut to the room it gets.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(l, d.row, d.col);
        labels[d.name] = l;
    }
    top->addLayout(grid);
    memNotes = new QPlainTextEdit;
    memNotes->setObjectName("memNotes");
    memNotes->setReadOnly(true);
    memNotes->setLineWrapMode(QPlainTextEdit::NoWrap);
    memNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    top->addWidget(memNotes, 1);
    auto* row = new QHBoxLayout;
    btnClose = new QPushButton("Close");
    btnClose->setObjectName("btnClose");
    // Hidden until setCloseButtonVisible shows it.
    btnClose->hide();
    row->addStretch();
    row->addWidget(btnClose);
    top->addLayout(row);
    setCentralWidget(central);
    StatusBar1();
    // Goes through closeByProgram, so this button closes the window even while running_ is set,
    // where an ordinary close is refused.
    connect(btnClose, &QPushButton::clicked, this, [this] { closeByProgram(); }); // btnCloseClick

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName("TrayIcon1");
    TrayIcon1->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    TrayIcon1->setToolTip("QUENLAR Automated Day-End Process");
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) restoreFromTray();
    });
    MainTimer = new QTimer(this);
    MainTimer->setObjectName("MainTimer");
    connect(MainTimer, &QTimer::timeout, this, [this] {
        // The whole run happens inside this tick.
        struct Running {
            // Holds a reference to running_ and clears it when the tick ends, also when onTimer
            // throws; otherwise the window would go on refusing to close.
            bool& r;
            ~Running() { r = false; }
        } guard{running_};
        running_ = true;
        if (events_.onTimer) events_.onTimer();
    });
    resize(760, 520);
    centreOnScreen(this);
    // Called from the constructor, before runMainWindow has stored the window in gApp and
    // registered the adapter: setMainTimer and exitApplication do nothing here. Work that needs
    // them can start from onShow.
    if (events_.onCreate) events_.onCreate();
}

void MainWindowQt::StatusBar1() {
    auto* bar = new QStatusBar;
    bar->setObjectName("StatusBar1");
    // The position in this list is the index that setStatusPanel and statusPanel take, 0 to 2.
    panels = {panelLabel("MAIN000", 70), panelLabel("Day End Auo-Run Process", 250), panelLabel("", 120)};
    for (auto* p : panels) bar->addWidget(p);
    setStatusBar(bar);
}

void MainWindowQt::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The start-up sequence runs at the first showing only; a restore just shows.
    if (shownOnce_) return;
    // Set before the call, so a second showing during onShow does not start the sequence again.
    // onShow runs inside show(), before runMainWindow enters the message loop.
    shownOnce_ = true;
    if (events_.onShow) events_.onShow();
}

void MainWindowQt::closeByProgram() {
    // close() calls closeEvent before it returns, so the flag covers just this close; a later one
    // from the user is judged by running_ again.
    programClose_ = true;
    close();
    programClose_ = false;
}

void MainWindowQt::closeEvent(QCloseEvent* e) {
    // The run would lose its databases under the running step: it goes on.
    if (running_ && !programClose_ && !closed_) {
        // Only a close from outside the program ends up here; closeByProgram passes, and so does
        // any close after the first accepted one.
        e->ignore();
        statusBar()->showMessage(kCannotCloseWhileRunning, 10000);
        return;
    }
    if (!closed_) {
        // Set before the callback, so a close that arrives during onClose skips this block and
        // onClose runs once.
        closed_ = true;
        if (gApp.adapter) gApp.adapter->markClosed();
        // No tick may start a run after the window has closed.
        MainTimer->stop();
        if (events_.onClose) events_.onClose();
    }
    TrayIcon1->hide();
    e->accept();
}

void MainWindowQt::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // The visibility test stops a loop: minimiseToTray sets the minimised state itself, which
    // raises this event again, but by then the window is hidden.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && isVisible())
        minimised();
}

void MainWindowQt::minimised() {
    // Without a notification area the icon could never be double-clicked: the
    // window stays an ordinary minimised window on the task bar.
    if (trayAvailable && trayAvailable()) minimiseToTray();
}

void MainWindowQt::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    update();
}

void MainWindowQt::minimiseToTray() {
    // Must come before setWindowState, because changeEvent relies on the window being hidden to
    // leave that state change alone.
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    trayVisible = true;
    TrayIcon1->show();
    TrayIcon1->showMessage(QString::fromStdString(trayBalloonTitle()), QString::fromStdString(trayBalloonText()),
                           QSystemTrayIcon::Information);
}

void MainWindowQt::restoreFromTray() {
    trayVisible = false;
    TrayIcon1->hide();
    // Takes back the minimised state that minimiseToTray left set. Showing the window raises
    // showEvent again, where shownOnce_ keeps onShow from running twice.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

// ---------------- Window adapter ----------------

QtWindow::QtWindow(MainWindowQt* w, bool headlessMode)
    : w_(w), headless_(headlessMode), timerContext_(std::make_unique<QObject>()) {
    // Started here so that processEvents has a valid time to measure from; its first pump comes
    // one interval after this.
    sincePump_.start();
}

void QtWindow::appendLog(const std::string& line) {
    // lines_ keeps each line whole for logText, with or without a display. pending_ below holds
    // only what the view has not drawn yet.
    lines_.push_back(line);
    if (headless_) {
        // Nobody sees the log view: the line goes to standard output only.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    if (!w_) return;
    pending_.push_back(line);
    if (!flushArmed_) {
        // One timer serves all the lines that arrive before it fires: 500 lines within
        // kLogRepaintMs cost one append to the view instead of 500.
        flushArmed_ = true;
        // The context object belongs to the adapter, so a repaint still waiting when the adapter
        // is destroyed is dropped and never runs on a dead object.
        QTimer::singleShot(kLogRepaintMs, timerContext_.get(), [this] { flushLog(); });
    }
}

void QtWindow::flushLog() {
    // Cleared before the early return, so the next line can arm a new timer even when clearLog has
    // emptied pending_ in the meantime.
    flushArmed_ = false;
    if (!w_ || pending_.empty()) return;
    QString block;
    for (size_t i = 0; i < pending_.size(); ++i) {
        // The break goes between lines only, as appendPlainText starts a new paragraph itself: "a"
        // and "b" are handed over as "a\nb" and fill two rows.
        if (i) block += '\n';
        block += QString::fromStdString(shownPart(pending_[i], kLogLineBytes));
    }
    pending_.clear();
    // Only the view gets the shortened lines; logText still returns them in full.
    w_->memNotes->appendPlainText(block);
}

void QtWindow::clearLog() {
    lines_.clear();
    pending_.clear();
    if (w_) w_->memNotes->clear();
}

std::string QtWindow::logText() const {
    std::string t;
    // Every line gets its line end, the last one too: "a" and "b" give "a\r\nb\r\n".
    for (const auto& l : lines_) { t += l; t += "\r\n"; }
    return t;
}

void QtWindow::setLabelText(const std::string& name, const std::string& text) {
    if (!w_) return;
    auto it = w_->labels.find(name);
    QNL_ASSERT(it != w_->labels.end(), "no label " + name);
    // Should the assert return, an unknown name is neither recorded nor looked up through end().
    if (it == w_->labels.end()) return;
    // The whole text is kept here because the widget holds only the cut one; labelText returns
    // this copy.
    labelTexts_[name] = text;
    // A long name is cut to the label's room, so it costs one short line to draw.
    QLabel* l = it->second;
    // A label that has not been laid out yet may report a width with little to do with its final
    // room, so kLabelRoomPx is the least that is assumed.
    const int room = std::max(l->width(), kLabelRoomPx);
    l->setText(l->fontMetrics().elidedText(QString::fromStdString(shownPart(text, kLabelTextBytes)), Qt::ElideRight,
                                           room));
}

void QtWindow::setLabelVisible(const std::string& name, bool visible) {
    if (!w_) return;
    auto it = w_->labels.find(name);
    QNL_ASSERT(it != w_->labels.end(), "no label " + name);
    if (it != w_->labels.end()) it->second->setVisible(visible);
}

std::string QtWindow::labelText(const std::string& name) const {
    if (!w_) return "";
    // A label never set through setLabelText has no entry here and answers with its widget's text,
    // at first the caption from the constructor.
    if (auto t = labelTexts_.find(name); t != labelTexts_.end()) return t->second;
    auto it = w_->labels.find(name);
    return it == w_->labels.end() ? "" : it->second->text().toStdString();
}

bool QtWindow::labelVisible(const std::string& name) const {
    if (!w_) return false;
    auto it = w_->labels.find(name);
    // Visible to the user once the window shows: not explicitly hidden.
    return it != w_->labels.end() && !it->second->isHidden();
}

void QtWindow::setStatusPanel(int index, const std::string& text) {
    // An index outside the panels is ignored. The test for a negative one comes before the cast,
    // which would turn -1 into a huge number.
    if (w_ && index >= 0 && index < static_cast<int>(w_->panels.size()))
        w_->panels[static_cast<size_t>(index)]->setText(QString::fromStdString(shownPart(text, kLabelTextBytes)));
}

std::string QtWindow::statusPanel(int index) const {
    if (w_ && index >= 0 && index < static_cast<int>(w_->panels.size()))
        return w_->panels[static_cast<size_t>(index)]->text().toStdString();
    return "";
}

void QtWindow::setCloseButtonVisible(bool visible) {
    if (w_) w_->btnClose->setVisible(visible);
}

// isHidden rather than isVisible: the answer depends on the button's own state and not on whether
// the window is on the screen, as before the first showing or while it sits in the tray.
bool QtWindow::closeButtonVisible() const { return w_ && !w_->btnClose->isHidden(); }

void QtWindow::closeMain() {
    // closeByProgram gets past the refusal in closeEvent, so this works during a run. closed_ is
    // set even without a window, and a second call does nothing.
    if (w_ && !closed_) w_->closeByProgram();
    closed_ = true;
}

void QtWindow::processEvents() {
    // Every log line asks; the window is kept live a few times a second, and a
    // run without a display only keeps its timers going.
    if (sincePump_.elapsed() < (headless_ ? kHeadlessPumpMs : kPumpMs)) return;
    QCoreApplication::processEvents();
    // Restarted after the events are handled, so a slow repaint does not eat into the next
    // interval and the run gets its full share of time between two pumps.
    sincePump_.restart();
}

void QtWindow::pause(int ms) {
    // The pause lets a window paint; without a display nothing waits for it.
    if (headless_) return;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // Each round handles events for up to about 20 ms and then sleeps 10, so a pause can run
        // over ms by roughly one round. Clicks and timers are served here too: a caller must
        // expect its window to have changed afterwards.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void QtWindow::setCursor(Cursor c) {
    // Qt stacks override cursors. Taking the last one off first keeps at most one of ours on the
    // stack, and Default then only has to return.
    if (cursorOverridden_) {
        QApplication::restoreOverrideCursor();
        cursorOverridden_ = false;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (c) {
    case Cursor::Default: return;
    case Cursor::Busy: shape = Qt::WaitCursor; break;
    case Cursor::Hand: shape = Qt::PointingHandCursor; break;
    case Cursor::Sql: shape = Qt::BusyCursor; break;
    }
    QApplication::setOverrideCursor(QCursor(shape));
    cursorOverridden_ = true;
}

static void printDialog(const std::string& kind, const std::string& title, const std::string& text) {
    std::string s = headlessDialogText(kind, title, text);
    std::fprintf(stderr, "%s\n", s.c_str());
    std::fflush(stderr);
}

ErrorDialogAnswer QtWindow::errorDialog(const ErrorDialogData& d) {
    if (headless_) {
        // The same fields as the dialog, as plain text; an empty log message and hidden
        // suggestions are left out. The text also names the answer given, so a reader of standard
        // error can see how the dialog ended.
        std::string text = "Error Number: " + d.errorNo + "; Program Name: " + d.prgName + "; Routine: " + d.routine;
        if (!d.logMsg.empty()) text += "; Log Message: " + d.logMsg;
        text += "\n" + d.message;
        if (d.commentsVisible) text += "\nSuggestions / Solutions:" + d.comment;
        text += "\nVersion : " + d.version + "\n(headless: answered Close)";
        printDialog("System Error", "", text);
        return ErrorDialogAnswer::Close;
    }
    ErrorDialogQt dlg(d, w_);
    // exec runs a message loop of its own, so timers go on while the box waits, among them the
    // stop watch that can reject it.
    dlg.exec();
    return dlg.answer();
}

void QtWindow::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    if (headless_) {
        printDialog(caption.empty() ? "Message" : caption, "", text + "\n(headless: answered OK)");
        return;
    }
    const QMessageBox::Icon shown = icon == MessageIcon::Error     ? QMessageBox::Critical
                                    : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    QMessageBox box(shown,
                    QString::fromStdString(caption.empty() ? std::string("QUENLAR : Day-End Process") : caption),
                    displayText(text), QMessageBox::Ok, w_);
    box.exec();
}

bool QtWindow::question(const std::string& title, const std::string& message) {
    if (headless_) {
        printDialog("System Prompt", title, message + "\n(headless: answered No)");
        // Nobody is there to confirm, so the answer is No.
        return false;
    }
    PromptDialogQt dlg(title, message, w_);
    dlg.exec();
    return dlg.result();
}

// ---------------- application ----------------

// Headless runs keep standard error for the program's own dialogs: the
// offscreen platform's notes about what it cannot do are left out.
static void headlessMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (msg.contains("propagateSizeHints") || msg.contains("XDG_RUNTIME_DIR")) return;
    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

// What Qt says while it tries the platforms: it is said only when Qt ends up
// showing the window after all, else it is the reason the run goes headless.
static std::vector<std::string> gQtStartMessages;
static void startMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // Kept instead of printed, because only after QApplication exists does runMainWindow know
    // whether they explain a failed display or belong on standard error.
    gQtStartMessages.push_back(msg.toLocal8Bit().toStdString());
}

// The displays of the environment, as a run-log line names them.
static std::string namedDisplays() {
    std::string out;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as no display.
        if (!v || !*v) continue;
        // With both set this reads DISPLAY=":0" and WAYLAND_DISPLAY="wayland-0".
        out += (out.empty() ? "" : " and ") + std::string(name) + "=\"" + v + "\"";
    }
    return out.empty() ? "the display" : out;
}

int runMainWindow(int argc, char** argv, const MainWindowEvents& events) {
    // Clears the findings of an earlier call before headless() is asked.
    notePlatformShowsNothing(false);
    noteDisplayUnusable("");
    bool noDisplay = headless();
    // A named display is tried before the window is made: one that does not open
    // makes a headless run, as no display does.
    if (!noDisplay) {
        const DisplayCheck check = checkDisplay();
        if (!check.problem.empty()) {
            noteDisplayUnusable(check.problem);
            noDisplay = true;
        } else {
            // Hands Qt the platforms that the check settled on. This has to happen before
            // QApplication is built, as that is when Qt reads the variable.
            setenv("QT_QPA_PLATFORM", check.platforms.c_str(), 1);
        }
    }
    // Without a display a platform that needs one could not even start.
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    // A platform already chosen that shows nothing is kept; any other choice is overwritten.
    // Without a display "xcb", for example, becomes "offscreen".
    if (noDisplay && !(qpa && platformShowsNothing(qpa))) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gQtStartMessages.clear();
    // Installed before QApplication is built, since the messages about platforms come from its
    // constructor.
    if (noDisplay) qInstallMessageHandler(headlessMessages);
    else qInstallMessageHandler(startMessages);
    // QApplication keeps references to qargc and qargv, so both must live as long as it does: they
    // are declared before app and are therefore destroyed after it.
    int qargc = argc > 0 ? 1 : 0; // the program's own arguments are not Qt's
    char* qargv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    static char fallbackName[] = "qnlEOD";
    // Qt needs at least one argument, the program name, even when the caller passes none.
    if (qargc == 0) { qargv[0] = fallbackName; qargc = 1; }
    std::unique_ptr<QApplication> app;
    // An application object that already exists is used as it is and left alive at the end; app
    // then stays empty.
    if (!QApplication::instance()) app = std::make_unique<QApplication>(qargc, qargv);
    releaseDisplayCheck();
    QApplication::setQuitOnLastWindowClosed(true);
    // A display in the environment does not make a window visible: the
    // platform Qt runs on decides.
    const bool showsNothing = platformShowsNothing(QGuiApplication::platformName().toStdString());
    notePlatformShowsNothing(showsNothing);
    if (!noDisplay) {
        // The display opened, but Qt could not show a window on it (no platform
        // plugin for it, for example): it went on offscreen, and so does the run.
        std::string said;
        // Joined with "; " into one reason, so two messages a and b read "a; b".
        for (const auto& m : gQtStartMessages) said += (said.empty() ? "" : "; ") + m;
        if (showsNothing)
            noteDisplayUnusable("Qt cannot show the window on " + namedDisplays() + (said.empty() ? "" : ": " + said));
        else
            for (const auto& m : gQtStartMessages) std::fprintf(stderr, "%s\n", m.c_str());
        // From here on messages are printed directly: nullptr gives Qt its default handler back.
        qInstallMessageHandler(showsNothing ? headlessMessages : nullptr);
    }

    gApp = AppState{};
    int code = 0;
    {
        // The window gets its own copy, because the stop watch below still calls
        // events.onStopSignal.
        MainWindowEvents ev = events;
        auto* main = new MainWindowQt(std::move(ev));
        QtWindow adapter(main, noDisplay || showsNothing);
        // gApp and the adapter must be in place before show(): onShow runs inside it and may arm
        // the timer or ask for the exit.
        gApp.main = main;
        gApp.adapter = &adapter;
        setWindow(&adapter);
        // A stop signal only raises a flag; it is looked at here a few times a
        // second. A box that waits for an answer is answered with its default,
        // so that the run reaches its next safe point; without a run going the
        // program is told at once.
        QTimer stopWatch;
        bool stopTold = false;
        QObject::connect(&stopWatch, &QTimer::timeout, [&] {
            if (!os::stopRequested()) return;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Comes before the test for a run, so a box opened by the run is answered too.
                // Each tick ends only the active box; one that was underneath goes at a later
                // tick.
                if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
                else modal->close();
            }
            // A run in progress reads the flag itself. Once it is over, the next tick tells the
            // program, and stopTold keeps the ticks after that silent.
            if (main->running() || stopTold) return;
            stopTold = true;
            if (events.onStopSignal) events.onStopSignal();
            else exitApplication(0);
        });
        // Started before show(), so that a box opened during onShow can already be answered by a
        // stop signal.
        stopWatch.start(100);
        main->show();
        // onShow may have ended the program already. An exit asked for before the loop runs has no
        // effect on it, so entering exec now could wait forever.
        if (!gApp.exitRequested && !adapter.mainClosed()) QApplication::exec();
        stopWatch.stop();
        code = gApp.exitRequested ? gApp.exitCode : 0;
        // After terminateApplication the loop has ended with the window still open; this close
        // runs onClose, which a window that is already closed does not get again.
        if (!adapter.mainClosed()) main->closeByProgram();
        // The adapter is taken out of use before the window it points to is deleted. No events are
        // handled between the delete and the end of this block, where the adapter goes as well.
        setWindow(nullptr);
        gApp.adapter = nullptr;
        gApp.main = nullptr;
        delete main;
    }
    QCoreApplication::processEvents();
    return code;
}

void setMainTimer(int intervalMs, bool enabled) {
    if (!gApp.main) return;
    // The wait lets the window appear before the run starts; without a display
    // there is no window to wait for.
    gApp.main->MainTimer->setInterval(headless() ? 0 : intervalMs);
    // Starting a timer that is already active begins its interval anew.
    if (enabled) gApp.main->MainTimer->start();
    else gApp.main->MainTimer->stop();
}

bool mainTimerEnabled() { return gApp.main && gApp.main->MainTimer->isActive(); }

void exitApplication(int code) {
    if (!gApp.main) return;
    // The first code wins: exitApplication(2) followed by exitApplication(0) ends with 2. It is
    // stored before closeMain, because onClose runs inside that call and may ask for an exit
    // itself.
    if (!gApp.exitRequested) {
        gApp.exitRequested = true;
        gApp.exitCode = code;
    }
    if (gApp.adapter && !gApp.adapter->mainClosed()) gApp.adapter->closeMain();
    // Ends the loop; runMainWindow then takes its result from gApp.exitCode and not from what exec
    // returns.
    QCoreApplication::exit(gApp.exitCode);
}

void terminateApplication(int code) {
    if (!gApp.main) return;
    if (!gApp.exitRequested) {
        gApp.exitRequested = true;
        gApp.exitCode = code;
    }
    // The window stays open here. exit only marks the loop to end, so the calling code runs on
    // until it returns there, and runMainWindow closes the window after that.
    QCoreApplication::exit(gApp.exitCode);
}

bool grabMainWindow(const std::string& pngPath) {
    if (!gApp.main) return false;
    // Lets waiting layout and paint events finish, so the picture shows the present state.
    QCoreApplication::processEvents();
    return gApp.main->grab().save(QString::fromStdString(pngPath), "PNG");
}

std::string mainWindowCaption() { return gApp.main ? gApp.main->windowTitle().toStdString() : ""; }
std::string trayBalloonTitle() { return "QUENLAR Automated Day-End Process"; }
std::string trayBalloonText() { return "To SHOW the Program Window, Double click the system tray icon"; }
// Takes the same path as a click on the minimise box: the state change reaches changeEvent, which
// hides the window to the tray when there is one.
void minimiseMainWindow() { if (gApp.main) gApp.main->setWindowState(gApp.main->windowState() | Qt::WindowMinimized); }
void restoreFromTray() { if (gApp.main) gApp.main->restoreFromTray(); }
// False while the window is in the tray, since minimiseToTray hides it.
bool mainWindowVisible() { return gApp.main && gApp.main->isVisible(); }

} // namespace qnl::ui
