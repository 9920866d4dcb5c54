/*
 * Runs the dialogs and the main window as real Qt widgets and checks how the program decides
 * whether a display can be used. Widget tests share one application object, made on first use and
 * deleted by a test environment at the end. Dialog tests queue a key or click on a timer before
 * exec(), which blocks until the dialog is answered. Window tests work through a QtWindow adapter
 * or the event callbacks, and pump events by hand where something must happen later. The headless
 * tests change environment variables in a scope that puts them back, and reset the process-wide
 * notes they set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QStatusBar>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/qt_window.h"
#include "support/displays.h"
#include "support/fixture.h"

namespace qnl::ui {
namespace {

QApplication* gApp = nullptr;

// QApplication keeps references to argc and argv, so they are static and outlive each call. Tests
// call this before making a widget, as Qt cannot build one without an application.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_platform_ui";
    static char* argv[] = {name, nullptr};
    if (!gApp) gApp = new QApplication(argc, argv);
    return *gApp;
}

// The application goes before the exit handlers run: the key events' input
// device would otherwise be destroyed after the application it belongs to.
struct AppTearDown : ::testing::Environment {
    void TearDown() override {
        delete gApp;
        gApp = nullptr;
    }
};
// Registering during static initialisation puts the environment in place before the tests start.
// GoogleTest takes ownership of it, and the pointer is kept only so that the call can run here.
const auto* const gAppTearDown = ::testing::AddGlobalTestEnvironment(new AppTearDown);

// Presses a key in a modal dialog once its loop runs.
void pressLater(QDialog* d, Qt::Key key, const QString& text) {
    // The dialog is the timer's context object, so a dialog destroyed first cancels the call. The
    // focus is looked up when the timer fires, with the dialog already running.
    QTimer::singleShot(50, d, [d, key, text] {
        QWidget* target = d->focusWidget() ? d->focusWidget() : d;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    });
    // Never hang a test run on a dialog nobody answered.
    QTimer::singleShot(5000, d, [d] { d->done(99); });
}

TEST(QtDialogs, EnterClosesTheErrorDialogAndFieldsAreShown) {
    app();
    ErrorDialogData data;
    data.errorNo = "999999";
    data.message = "\rM";
    data.prgName = "DataUQNL";
    data.routine = "Load";
    data.version = "1.12.16";
    data.commentsVisible = false;
    data.height = 320;
    ErrorDialogQt d(data);
    EXPECT_EQ(d.windowTitle().toStdString(), "System Error");
    EXPECT_EQ(d.lblErrorNo->text().toStdString(), "999999");
    EXPECT_EQ(d.lblPrgName->text().toStdString(), "DataUQNL");
    EXPECT_EQ(d.edMessage->toPlainText().toStdString(), "\nM");
    EXPECT_EQ(d.versionPanel->text().toStdString(), "Version : 1.12.16");
    EXPECT_TRUE(d.pnlComments->isHidden());
    EXPECT_EQ(d.height(), 320);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    pressLater(&d, Qt::Key_Return, "\r");
    // 99 is the code pressLater ends a dialog with after five seconds, so another result shows
    // that the key closed it.
    EXPECT_NE(d.exec(), 99);
    EXPECT_EQ(d.answer(), ErrorDialogAnswer::Close);
}

TEST(QtDialogs, TerminateButtonAnswersTerminate) {
    app();
    ErrorDialogData data;
    data.comment = "\rDo this";
    ErrorDialogQt d(data);
    EXPECT_FALSE(d.pnlComments->isHidden());
    // The click has to be queued before exec(), which does not return until the dialog ends.
    QTimer::singleShot(50, &d, [&d] { d.btnAppTerminate->click(); });
    d.exec();
    EXPECT_EQ(d.answer(), ErrorDialogAnswer::Terminate);
}

TEST(QtDialogs, PromptAnswersWithTheYAndNKeys) {
    app();
    struct Case { Qt::Key key; const char* text; bool expected; } cases[] = {{Qt::Key_Y, "y", true},
                                                                           {Qt::Key_N, "n", false}};
    for (const auto& c : cases) {
        PromptDialogQt d("Title", "\r\rGo on?");
        EXPECT_EQ(d.windowTitle().toStdString(), "System Prompt");
        EXPECT_EQ(d.memMessage->toPlainText().toStdString(), "\n\nGo on?");
        EXPECT_EQ(d.btnYes->text().toStdString(), " Yes");
        EXPECT_EQ(d.btnNO->text().toStdString(), " No");
        pressLater(&d, c.key, c.text);
        EXPECT_NE(d.exec(), 99) << c.text;
        EXPECT_EQ(d.result(), c.expected) << c.text;
    }
}

TEST(QtWindowAdapter, HeadlessAnswersDefaultsAndCopiesTheLogToStdout) {
    app();
    MainWindowQt w(MainWindowEvents{});
    QtWindow adapter(&w, true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    adapter.appendLog("line one");
    adapter.appendLog("line two");
    ErrorDialogData e;
    e.errorNo = "500001";
    e.message = "\rnot set up";
    e.prgName = "MAIN000";
    e.routine = "FormShow";
    EXPECT_EQ(adapter.errorDialog(e), ErrorDialogAnswer::Close);
    EXPECT_FALSE(adapter.question("T", "Q?"));
    adapter.messageBox("SQL Error\rboom");
    // Reading a capture also ends it, so both streams are restored before the checks print
    // anything of their own.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Standard output carries just the log lines, while the error dialog, the question and the
    // message box leave their text on standard error.
    EXPECT_EQ(out, "line one\nline two\n");
    EXPECT_NE(err.find("500001"), std::string::npos);
    EXPECT_NE(err.find("not set up"), std::string::npos);
    EXPECT_NE(err.find("SQL Error\nboom"), std::string::npos);
    EXPECT_NE(err.find("answered No"), std::string::npos);
    // The kept log ends its lines with CR LF, the copy on standard output with LF alone.
    EXPECT_EQ(adapter.logText(), "line one\r\nline two\r\n");
    EXPECT_EQ(w.memNotes->toPlainText().toStdString(), "") << "without a display the log view is not fed";
    adapter.clearLog();
    EXPECT_EQ(adapter.logText(), "");
}

TEST(QtMainWindow, WithADisplayTheLogViewTakesItsLinesAtItsNextRepaint) {
    app();
    MainWindowQt w(MainWindowEvents{});
    QtWindow adapter(&w, false);
    for (int i = 0; i < 500; ++i) adapter.appendLog("line " + std::to_string(i));
    EXPECT_EQ(w.memNotes->toPlainText().toStdString(), "") << "no repaint per line";
    EXPECT_EQ(adapter.logText().substr(0, 16), "line 0\r\nline 1\r\n");
    // The repaint comes from the event loop, so events are pumped until all 500 lines have arrived
    // or five seconds have gone by.
    QElapsedTimer t;
    t.start();
    while (w.memNotes->blockCount() < 500 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(w.memNotes->blockCount(), 500);
    EXPECT_EQ(w.memNotes->document()->findBlockByNumber(499).text().toStdString(), "line 499");
    adapter.clearLog();
    EXPECT_EQ(w.memNotes->toPlainText().toStdString(), "");

    // A long company name is cut to the label's room; the full text is kept.
    const std::string name(10000, 'N');
    adapter.setLabelText("lblCompany", "Company [01] - " + name);
    EXPECT_EQ(adapter.labelText("lblCompany"), "Company [01] - " + name);
    EXPECT_LT(w.labels["lblCompany"]->text().size(), 2000);
}

TEST(QtMainWindow, ElementsAndTheirInitialState) {
    app();
    MainWindowQt w(MainWindowEvents{});
    QtWindow adapter(&w, true);
    EXPECT_EQ(w.windowTitle().toStdString(), "QUENLAR : Day-End Process");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_EQ(w.panels.size(), 3u);
    EXPECT_EQ(adapter.statusPanel(0), "MAIN000");
    EXPECT_EQ(w.panels[0]->width(), 70);
    EXPECT_EQ(adapter.statusPanel(1), "Day End Auo-Run Process");
    EXPECT_EQ(w.panels[1]->width(), 250);
    EXPECT_EQ(w.panels[2]->width(), 120);
    struct L { const char* name; const char* text; bool visible; } labels[] = {
        {"lblCompany", "Company:", true},            {"lblBranch", "Branch:", true},
        {"lblGlobal", "* Global Branch *", false},   {"lblEODDay", "Processing Date :", false},
        {"lblMonthEnd", "* Month End Run *", false}, {"lblProcessing", "Processing : 0/0", false},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(adapter.labelText(l.name), l.text);
        // The window is never shown here, and Qt's isVisible() is false for children of a hidden
        // window. A true answer therefore has to come from the label's own state.
        EXPECT_EQ(adapter.labelVisible(l.name), l.visible) << l.name;
    }
    EXPECT_EQ(w.heading->text().toStdString(), "Please DO NOT CLOSE");
    EXPECT_FALSE(adapter.closeButtonVisible());
    EXPECT_EQ(w.btnClose->text().toStdString(), "Close");
    EXPECT_FALSE(w.MainTimer->isActive());
    EXPECT_EQ(w.memNotes->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.memNotes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(w.memNotes->isReadOnly());
    EXPECT_EQ(trayBalloonTitle(), "QUENLAR Automated Day-End Process");
    EXPECT_EQ(trayBalloonText(), "To SHOW the Program Window, Double click the system tray icon");
}

TEST(QtMainWindow, StartUpRunsAtTheFirstShowingOnlyAndTheTrayRestores) {
    app();
    int shows = 0, closes = 0;
    MainWindowEvents ev;
    ev.onShow = [&] { ++shows; };
    ev.onClose = [&] { ++closes; };
    MainWindowQt w(ev);
    // The offscreen platform has no tray, so the window is told there is one; otherwise minimising
    // would leave it as an ordinary window.
    w.trayAvailable = [] { return true; };
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.trayVisible);
    w.restoreFromTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.trayVisible);
    EXPECT_EQ(shows, 1);
    w.btnClose->show();
    w.btnClose->click();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST(QtMainWindow, WithoutANotificationAreaMinimisingKeepsAnOrdinaryWindow) {
    app();
    MainWindowQt w(MainWindowEvents{});
    // The offscreen platform, like a desktop without a panel, has no notification area.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_FALSE(w.trayVisible);
    EXPECT_FALSE(w.TrayIcon1->isVisible());
    w.showNormal();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
}


// Runs the start timer's tick once and waits until it has run.
void tickOnce(MainWindowQt& w, bool& ticked) {
    // The window's own timer is used so that the tick takes the real path to onTimer. Single shot
    // with a delay of 0 gives one tick at the next event processing, and 200 rounds bound the
    // wait.
    w.MainTimer->setSingleShot(true);
    w.MainTimer->start(0);
    for (int i = 0; i < 200 && !ticked; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A failed ASSERT leaves this helper only; the calling test goes on to its own checks.
    ASSERT_TRUE(ticked);
}

TEST(QtMainWindowClose, ARequestFromOutsideDuringTheRunIsRefusedAndAfterItCloses) {
    app();
    int closes = 0;
    bool ticked = false, visibleAfterRequest = false;
    int closesDuringRun = -1;
    std::string statusLine;
    MainWindowEvents ev;
    ev.onClose = [&] { ++closes; };
    // The handler needs the window, but the window is built from the handlers, so the pointer is
    // filled in after construction and before the timer starts.
    MainWindowQt* self = nullptr;
    ev.onTimer = [&] {
        // What a task bar's Close or Alt+F4 does: a close event through the platform.
        self->windowHandle()->close();
        // The request is delivered while the tick is still on the stack, which is what makes it
        // arrive during the run. The results are noted here because a later request changes them.
        QCoreApplication::processEvents();
        visibleAfterRequest = self->isVisible();
        closesDuringRun = closes;
        statusLine = self->statusBar()->currentMessage().toStdString();
        ticked = true;
    };
    MainWindowQt w(ev);
    self = &w;
    w.show();
    ASSERT_NE(w.windowHandle(), nullptr);
    tickOnce(w, ticked);
    EXPECT_TRUE(visibleAfterRequest);
    EXPECT_EQ(closesDuringRun, 0) << "the databases were closed under the run";
    EXPECT_EQ(statusLine, kCannotCloseWhileRunning);
    // After the run the same request closes the window as before.
    w.windowHandle()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST(QtMainWindowClose, TheProgramClosesItsOwnWindowAtTheEndOfTheRun) {
    app();
    int closes = 0;
    bool ticked = false;
    MainWindowEvents ev;
    ev.onClose = [&] { ++closes; };
    // The adapter needs the window and the window needs the handlers, so the optional starts empty
    // and is filled before the tick can use it.
    std::optional<QtWindow> adapter;
    ev.onTimer = [&] {
        // This close also comes from inside the tick, where an outside request is refused; the
        // program's own call must get through.
        adapter->closeMain();
        ticked = true;
    };
    MainWindowQt w(ev);
    adapter.emplace(&w, true);
    w.show();
    tickOnce(w, ticked);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(adapter->mainClosed());
}

TEST(QtMainWindowText, AHugeTextFromTheDatabasesIsCutBeforeTheWindowLaysItOut) {
    app();
    MainWindowQt w(MainWindowEvents{});
    QtWindow adapter(&w, false);
    w.show();
    // 50 MB: laid out whole, this took minutes in the label alone.
    const std::string name(50u << 20, 'N');
    adapter.setLabelText("lblCompany", "Company [01] - " + name);
    adapter.setStatusPanel(1, name);
    adapter.appendLog("Company [01] - " + name);
    adapter.flushLog();
    QCoreApplication::processEvents();
    // The prefix "Company [01] - " has 15 characters; the kept log adds CR LF, which makes 17.
    EXPECT_EQ(adapter.labelText("lblCompany").size(), name.size() + 15) << "the run keeps the whole text";
    // The name is ASCII, so a byte is one character here, and the extra 1 is for the ellipsis that
    // marks the cut.
    EXPECT_LE(w.labels["lblCompany"]->text().size(), static_cast<qsizetype>(QtWindow::kLabelTextBytes + 1));
    EXPECT_TRUE(w.labels["lblCompany"]->text().startsWith("Company [01] - NNN"));
    EXPECT_LE(w.panels[1]->text().size(), static_cast<qsizetype>(QtWindow::kLabelTextBytes + 1));
    EXPECT_LE(w.memNotes->toPlainText().size(), static_cast<qsizetype>(QtWindow::kLogLineBytes + 1));
    EXPECT_EQ(adapter.logText().size(), name.size() + 17);
    EXPECT_LE(displayText(name).size(), static_cast<qsizetype>(kDialogTextBytes + 1));
}

TEST(QtMainWindowText, ACutFallsBetweenCharactersAndIsMarked) {
    const std::string ell = "\xE2\x80\xA6";
    // The bound counts bytes and leaves the ellipsis out. The text of a, é and z takes 4 bytes: a
    // bound of 2 falls inside é and backs up to a, while 3 keeps é whole. Two euro signs take 6
    // bytes, so a bound of 4 keeps one. A text that fits is returned unmarked.
    struct Case { std::string text; size_t bound; std::string shown; } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc" + ell},
        {"a\xC3\xA9z", 2, "a" + ell},          // é would be cut in two
        {"a\xC3\xA9z", 3, "a\xC3\xA9" + ell},
        {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC" + ell},  // two euro signs
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shownPart(c.text, c.bound), c.shown) << c.text << " / " << c.bound;
}

// Sets or removes environment variables for one scope.
class ScopedEnv {
public:
    // A null value removes the variable. The old value is copied before the change, since the
    // pointer from getenv may not survive setenv.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Undoing goes from the last change to the first, so a name set twice ends with the value it
    // had before the first: for A, then B, then C, the steps back give B and then A.
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Headless, NoDisplayOrAPlatformThatShowsNothing) {
    // Empty variables count like missing ones. In a platform list the first entry decides, so
    // "offscreen;xcb" is headless and "xcb;offscreen" is not, and what follows a colon does not
    // change the platform.
    struct Case { const char* display; const char* wayland; const char* qpa; bool headless; } cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"", "", "xcb", true},
        {":0", nullptr, nullptr, false},
        {":0", nullptr, "xcb", false},
        {nullptr, "wayland-0", "wayland", false},
        // A desktop terminal or ssh -X with the scheduler's platform: nothing is shown.
        {":0", nullptr, "offscreen", true},
        {":0", nullptr, "minimal", true},
        {":0", nullptr, "offscreen:fontengine=freetype", true},
        {nullptr, "wayland-0", "offscreen", true},
        {":0", nullptr, "offscreen;xcb", true},
        {":0", nullptr, "xcb;offscreen", false},
    };
    // The note lasts for the whole process, so it is cleared first to let the environment alone
    // decide the cases.
    notePlatformShowsNothing(false);
    for (const auto& c : cases) {
        ScopedEnv env;
        env.set("DISPLAY", c.display);
        env.set("WAYLAND_DISPLAY", c.wayland);
        env.set("QT_QPA_PLATFORM", c.qpa);
        EXPECT_EQ(headless(), c.headless) << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-")
                                          << " " << (c.qpa ? c.qpa : "-");
    }
    // Once the application runs on a platform that shows nothing, that decides.
    {
        ScopedEnv env;
        env.set("DISPLAY", ":0");
        env.set("QT_QPA_PLATFORM", "xcb;offscreen");
        // These values were not headless in the table above; the note outweighs them. It is taken
        // back at the end so later tests do not inherit it.
        notePlatformShowsNothing(true);
        EXPECT_TRUE(headless());
        notePlatformShowsNothing(false);
    }
}

// A display in the environment is tried before the window is made: one that
// does not open makes the run headless with a reason that names it, and Qt
// always has offscreen to fall back on.
TEST(Headless, ANamedDisplayIsTriedBeforeTheWindowIsMade) {
    const std::string runtime = test::makeTempFolder("qnl-wayland");
    const std::string dead = test::deadXDisplay();
    test::DroppingSocket wayland(runtime + "/wayland-live");
    test::Xvfb x;
    const std::string live = x.display();
    // With no platform asked for, one display that opens is enough, as with a dead X display
    // beside a live Wayland one. When both fail, the reason names X. With two live ones X comes
    // first unless the session type says wayland. Offscreen is put at the end unless the list
    // already has it.
    struct Case {
        std::string display, wayland, qpa, session;
        std::string problem;    // "" when a display opens
        std::string platforms;  // what Qt is started with
        bool needsX = false;
    } cases[] = {
        {dead, "", "", "", "The X display \"" + dead + "\" (DISPLAY) cannot be opened", "offscreen"},
        {"", "wayland-none", "", "",
         "The Wayland display \"wayland-none\" (WAYLAND_DISPLAY) cannot be opened: " + runtime +
             "/wayland-none: No such file or directory",
         "offscreen"},
        {dead, "wayland-none", "", "", "The X display \"" + dead + "\" (DISPLAY) cannot be opened", "offscreen"},
        {dead, "wayland-live", "", "", "", "wayland;offscreen"},
        {"", runtime + "/wayland-live", "", "", "", "wayland;offscreen"},
        // The platform asked for decides which display must open.
        {dead, "wayland-live", "xcb", "", "The X display \"" + dead + "\" (DISPLAY) cannot be opened", "offscreen"},
        {"", "", "xcb", "", "DISPLAY is not set for the X platform", "offscreen"},
        {dead, "wayland-none", "vnc", "", "", "vnc;offscreen"},
        {dead, "wayland-live", "wayland;xcb", "", "", "wayland;xcb;offscreen"},
        {dead, "wayland-live", "wayland;offscreen", "", "", "wayland;offscreen"},
        {live, "", "", "", "", "xcb;offscreen", true},
        {live, "wayland-live", "", "", "", "xcb;wayland;offscreen", true},
        {live, "wayland-live", "", "wayland", "", "wayland;xcb;offscreen", true},
        {live, "", "xcb", "", "", "xcb;offscreen", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display + " | " + c.wayland + " | " + c.qpa + " | " + c.session);
        if (c.needsX && live.empty()) continue;  // no Xvfb on this machine
        ScopedEnv env;
        // An empty field in the table stands for a variable that is not set at all.
        env.set("DISPLAY", c.display.empty() ? nullptr : c.display.c_str());
        env.set("WAYLAND_DISPLAY", c.wayland.empty() ? nullptr : c.wayland.c_str());
        env.set("QT_QPA_PLATFORM", c.qpa.empty() ? nullptr : c.qpa.c_str());
        env.set("XDG_SESSION_TYPE", c.session.empty() ? nullptr : c.session.c_str());
        // A plain Wayland name is looked up in this folder, while a name that is a full path is
        // used as it stands.
        env.set("XDG_RUNTIME_DIR", runtime.c_str());
        const DisplayCheck check = checkDisplay();
        if (c.problem.empty()) {
            EXPECT_EQ(check.problem, "");
        } else {
            EXPECT_EQ(check.problem.rfind(c.problem, 0), 0u) << check.problem;
        }
        EXPECT_EQ(check.platforms, c.platforms);
        releaseDisplayCheck();
    }
    // What the application notes makes the run headless, display or not.
    ScopedEnv env;
    env.set("DISPLAY", ":0");
    env.set("QT_QPA_PLATFORM", nullptr);
    EXPECT_FALSE(headless());
    // A reason that is not empty makes the run headless, though DISPLAY is unchanged, and an empty
    // one takes that back.
    noteDisplayUnusable("The X display \":0\" (DISPLAY) cannot be opened");
    EXPECT_TRUE(headless());
    noteDisplayUnusable("");
    EXPECT_FALSE(headless());
    std::filesystem::remove_all(runtime);
}

} // namespace
} // namespace qnl::ui
