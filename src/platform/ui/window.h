#pragma once
// What the program may ask of its window. Core code sees only this interface;
// the Qt window implements it, and tests use ScriptedWindow.
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace qnl::ui {

// The numbered error dialog ("System Error").
struct ErrorDialogData {
    std::string errorNo;
    std::string message;   // shown in the read-only message box
    std::string comment;   // "Suggestions / Solutions"
    std::string prgName;
    std::string routine;
    std::string version;
    std::string logMsg;
    bool commentsVisible = true;
    int height = 0;        // 0: the dialog's own height
};

enum class ErrorDialogAnswer { Close, Terminate };

enum class Cursor { Default, Busy, Hand, Sql };

// The icon of a message box.
enum class MessageIcon { Information, Warning, Error };

class Window {
public:
    virtual ~Window() = default;

    // Run log (memNotes).
    virtual void appendLog(const std::string& line) = 0;
    virtual void clearLog() = 0;
    // The lines joined by CR LF, each line followed by one.
    virtual std::string logText() const = 0;

    // Labels by name (lblCompany, lblBranch, lblGlobal, lblEODDay, lblMonthEnd, lblProcessing).
    virtual void setLabelText(const std::string& name, const std::string& text) = 0;
    virtual void setLabelVisible(const std::string& name, bool visible) = 0;
    virtual std::string labelText(const std::string& name) const = 0;
    virtual bool labelVisible(const std::string& name) const = 0;

    // Status bar panels, 0-based.
    virtual void setStatusPanel(int index, const std::string& text) = 0;
    virtual std::string statusPanel(int index) const = 0;

    // btnClose: shown when a run stops and waits for an operator.
    virtual void setCloseButtonVisible(bool visible) = 0;
    virtual bool closeButtonVisible() const = 0;
    // The program closes its main window (it ends the program).
    virtual void closeMain() = 0;
    virtual bool mainClosed() const = 0;

    // Lets the window process its pending events.
    virtual void processEvents() = 0;
    // Waits, keeping the window live.
    virtual void pause(int ms) = 0;
    virtual void setCursor(Cursor c) = 0;

    // Modal dialogs. Each returns when it is answered.
    virtual ErrorDialogAnswer errorDialog(const ErrorDialogData& d) = 0;
    virtual void messageBox(const std::string& text, const std::string& caption = "",
                            MessageIcon icon = MessageIcon::Information) = 0;
    // Yes/No prompt ("System Prompt"); true for Yes.
    virtual bool question(const std::string& title, const std::string& message) = 0;
};

// The window in use. Until one is installed, a quiet ScriptedWindow answers.
Window& window();
// Installs w (not owned); nullptr restores the quiet default.
void setWindow(Window* w);

// True when nobody can see the window: neither DISPLAY nor WAYLAND_DISPLAY,
// or a Qt platform that shows nothing (QT_QPA_PLATFORM offscreen or minimal,
// or the platform the application runs on once it has started).
bool headless();
// Whether a Qt platform of that name shows nothing ("offscreen", "minimal";
// options after ':' are ignored).
bool platformShowsNothing(const std::string& platform);
// Set by the application once it knows the platform it runs on.
void notePlatformShowsNothing(bool nothing);

// Whether the display that the environment names can show the window: it
// opens the X display (DISPLAY) or connects to the Wayland socket
// (WAYLAND_DISPLAY) that the Qt platform would use.
struct DisplayCheck {
    std::string problem;    // why none can, naming the display ("" when one can)
    std::string platforms;  // QT_QPA_PLATFORM to start Qt with; it ends with offscreen,
                            // so that a display Qt cannot use either never aborts the program
};
DisplayCheck checkDisplay();
// Closes the connection that the check keeps open until Qt has its own.
void releaseDisplayCheck();
// Set by the application when a display is named but the run goes headless:
// why (the start-up writes it to the run log). Headless from then on.
void noteDisplayUnusable(const std::string& why);
std::string displayUnusable();

// A window for tests and for runs without Qt: records everything, answers
// dialogs from scripts (default: Close, No) and never blocks.
// Whether the main window has a label of that name.
bool isLabelName(const std::string& name);

class ScriptedWindow : public Window {
public:
    struct Dialog {
        std::string kind;     // "error", "message", "question"
        std::string title;    // caption or prompt title
        std::string text;     // message
        ErrorDialogData error;
        MessageIcon icon = MessageIcon::Information;   // message boxes
    };

    // Log.
    std::vector<std::string> lines;        // memNotes
    std::vector<std::string> allLines;     // every line ever appended (not cleared)
    std::map<std::string, std::string> labels;
    std::map<std::string, bool> visible;
    std::map<int, std::string> panels;
    bool closeButton = false;
    bool closed = false;
    int eventPumps = 0;
    int pausedMs = 0;
    Cursor cursor = Cursor::Default;
    std::vector<Dialog> dialogs;
    // Scripted answers, taken in order; when empty the defaults answer.
    std::deque<bool> questionAnswers;
    std::deque<ErrorDialogAnswer> errorAnswers;

    void appendLog(const std::string& line) override;
    void clearLog() override;
    std::string logText() const override;
    void setLabelText(const std::string& name, const std::string& text) override;
    void setLabelVisible(const std::string& name, bool v) override;
    std::string labelText(const std::string& name) const override;
    bool labelVisible(const std::string& name) const override;
    void setStatusPanel(int index, const std::string& text) override;
    std::string statusPanel(int index) const override;
    void setCloseButtonVisible(bool v) override { closeButton = v; }
    bool closeButtonVisible() const override { return closeButton; }
    void closeMain() override { closed = true; }
    bool mainClosed() const override { return closed; }
    void processEvents() override { ++eventPumps; }
    void pause(int ms) override { pausedMs += ms; }
    void setCursor(Cursor c) override { cursor = c; }
    ErrorDialogAnswer errorDialog(const ErrorDialogData& d) override;
    void messageBox(const std::string& text, const std::string& caption = "",
                    MessageIcon icon = MessageIcon::Information) override;
    bool question(const std::string& title, const std::string& message) override;

    // Clears the record (not the scripts).
    void reset();
};

// Installs a fresh ScriptedWindow for the lifetime of the guard (tests).
class ScopedScriptedWindow {
public:
    ScopedScriptedWindow() { setWindow(&w); }
    ~ScopedScriptedWindow() { setWindow(nullptr); }
    ScriptedWindow* operator->() { return &w; }
    ScriptedWindow& operator*() { return w; }
private:
    ScriptedWindow w;
};

// How a dialog is printed to standard error in a headless run.
std::string headlessDialogText(const std::string& kind, const std::string& title, const std::string& text);

} // namespace qnl::ui
