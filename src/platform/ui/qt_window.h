#pragma once
// The Qt main window and dialogs. Only platform/ui and its tests include this.
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/window.h"

namespace qnl::ui {

// "System Error": the numbered error dialog.
class ErrorDialogQt : public QDialog {
    Q_OBJECT
public:
    explicit ErrorDialogQt(const ErrorDialogData& d, QWidget* parent = nullptr);
    ErrorDialogAnswer answer() const { return answer_; }

    QPlainTextEdit* edMessage = nullptr;
    QPlainTextEdit* memComment = nullptr;
    QWidget* pnlComments = nullptr;
    QLabel *lblErrorNo = nullptr, *lblPrgName = nullptr, *lblRoutine = nullptr, *lblLogMsg = nullptr;
    QLabel* versionPanel = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnAppTerminate = nullptr;

private:
    ErrorDialogAnswer answer_ = ErrorDialogAnswer::Close;
};

// "System Prompt": a yes/no question.
class PromptDialogQt : public QDialog {
    Q_OBJECT
public:
    PromptDialogQt(const std::string& title, const std::string& message, QWidget* parent = nullptr);
    bool result() const { return result_; }

    QPlainTextEdit* memTitle = nullptr;
    QPlainTextEdit* memMessage = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNO = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override; // Y answers Yes, N answers No

private:
    bool result_ = false;
};

// TfrmMAIN000's window.
class MainWindowQt : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindowQt(MainWindowEvents events);

    QPlainTextEdit* memNotes = nullptr;
    QLabel* heading = nullptr;
    std::map<std::string, QLabel*> labels;
    std::vector<QLabel*> panels;
    QPushButton* btnClose = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QTimer* MainTimer = nullptr;
    bool trayVisible = false;

    // Whether the desktop has a notification area; tests replace it.
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    void StatusBar1();       // builds the three status panels
    // The program closes its own window; a close request from outside is
    // refused while the start timer's run is going.
    void closeByProgram();
    bool running() const { return running_; }
    void minimised();        // ApplicationEvents1Minimize
    void minimiseToTray();
    void restoreFromTray();  // TrayIcon1DblClick

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    MainWindowEvents events_;
    bool shownOnce_ = false;
    bool closed_ = false;
    bool running_ = false;
    bool programClose_ = false;
};

// Shown on the status line when a close request comes during the run.
inline constexpr const char* kCannotCloseWhileRunning = "The day end cannot be closed while it runs";

// The Window interface on a MainWindowQt. Headless: run-log lines also to
// standard output; dialogs printed to standard error and answered with their
// default button (Close, OK, No).
class QtWindow : public Window {
public:
    QtWindow(MainWindowQt* w, bool headlessMode);

    void appendLog(const std::string& line) override;
    void clearLog() override;
    std::string logText() const override;
    void setLabelText(const std::string& name, const std::string& text) override;
    void setLabelVisible(const std::string& name, bool visible) override;
    std::string labelText(const std::string& name) const override;
    bool labelVisible(const std::string& name) const override;
    void setStatusPanel(int index, const std::string& text) override;
    std::string statusPanel(int index) const override;
    void setCloseButtonVisible(bool visible) override;
    bool closeButtonVisible() const override;
    void closeMain() override;
    bool mainClosed() const override { return closed_; }
    void processEvents() override;
    void pause(int ms) override;
    void setCursor(Cursor c) override;
    ErrorDialogAnswer errorDialog(const ErrorDialogData& d) override;
    void messageBox(const std::string& text, const std::string& caption = "",
                    MessageIcon icon = MessageIcon::Information) override;
    bool question(const std::string& title, const std::string& message) override;

    void markClosed() { closed_ = true; }
    // Shows the lines that wait for the log view's next repaint.
    void flushLog();

    // A few repaints a second at most: the log view takes its new lines in one go.
    static constexpr int kLogRepaintMs = 250;
    static constexpr int kPumpMs = 50;
    static constexpr int kHeadlessPumpMs = 200;
    // Width a label's text is cut to before the window has laid it out.
    static constexpr int kLabelRoomPx = 360;
    // A text from the databases can be of any length: the window lays out only
    // this much of it (bytes), far above any real name or line.
    static constexpr size_t kLabelTextBytes = 1024;
    static constexpr size_t kLogLineBytes = 8192;

private:
    MainWindowQt* w_;
    bool headless_;
    bool closed_ = false;
    bool cursorOverridden_ = false;
    std::vector<std::string> lines_;
    std::vector<std::string> pending_;
    bool flushArmed_ = false;
    QElapsedTimer sincePump_;
    std::map<std::string, std::string> labelTexts_;
    std::unique_ptr<QObject> timerContext_;
};

// Display text of a dialog text: CR LF and lone CR become line breaks; a text
// longer than kDialogTextBytes is cut there.
QString displayText(const std::string& s);
inline constexpr size_t kDialogTextBytes = 65536;
// The first maxBytes of s, cut between UTF-8 characters and marked with an
// ellipsis when anything was left out.
std::string shownPart(const std::string& s, size_t maxBytes);

} // namespace qnl::ui
