#pragma once
// The Qt application and the main window, seen without Qt.
#include <functional>
#include <string>

namespace qnl::ui {

// Events of the main window, handled by the program.
struct MainWindowEvents {
    std::function<void()> onCreate;  // FormCreate
    std::function<void()> onShow;    // FormShow, first showing only
    std::function<void()> onTimer;   // MainTimerTimer
    std::function<void()> onClose;   // FormClose
    // A stop signal arrived while no run was going (before it started or
    // after it ended); during a run the run itself stops at its next safe point.
    std::function<void()> onStopSignal;
};

// Creates the application (offscreen when headless) and the main window, shows
// the window and runs the message loop until exitApplication or a close.
// Returns the exit code given to exitApplication (0 when the window was closed).
int runMainWindow(int argc, char** argv, const MainWindowEvents& events);

// The start timer: interval in ms, armed or not.
void setMainTimer(int intervalMs, bool enabled);
bool mainTimerEnabled();
// Leaves the message loop with this exit code (the window is closed first).
void exitApplication(int code);
// Ends the program with this exit code as soon as control returns to the
// message loop; the window closes then.
void terminateApplication(int code);
// Saves a picture of the main window as PNG. False without a main window.
bool grabMainWindow(const std::string& pngPath);
// The main window's caption ("" without a main window).
std::string mainWindowCaption();
// The tray icon's balloon title and text.
std::string trayBalloonTitle();
std::string trayBalloonText();
// Simulates the window being minimised / the tray icon double-clicked (tests).
void minimiseMainWindow();
void restoreFromTray();
bool mainWindowVisible();

} // namespace qnl::ui
