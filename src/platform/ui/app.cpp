/*
 * Implements the window functions of app.h without Qt: runMainWindow returns 1 at once and calls
 * no event, the actions do nothing, and the queries answer false or empty text.
 */
#include "platform/ui/app.h"

namespace qnl::ui {
// Replaced by the Qt main window.
int runMainWindow(int, char**, const MainWindowEvents&) { return 1; }
void setMainTimer(int, bool) {}
bool mainTimerEnabled() { return false; }
void exitApplication(int) {}
bool grabMainWindow(const std::string&) { return false; }
std::string mainWindowCaption() { return ""; }
std::string trayBalloonTitle() { return ""; }
std::string trayBalloonText() { return ""; }
void minimiseMainWindow() {}
void restoreFromTray() {}
bool mainWindowVisible() { return false; }
} // namespace qnl::ui
