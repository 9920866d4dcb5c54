#include "platform/ui/window.h"

#include <cstdlib>
#include <cstring>

#include "platform/assert.h"

namespace qnl::ui {

namespace {
Window* gCurrent = nullptr;
ScriptedWindow& quietDefault() {
    static ScriptedWindow w;
    return w;
}
} // namespace

Window& window() { return gCurrent ? *gCurrent : quietDefault(); }
void setWindow(Window* w) { gCurrent = w; }

namespace {
bool gPlatformShowsNothing = false;
}

bool platformShowsNothing(const std::string& platform) {
    const std::string name = platform.substr(0, platform.find(':'));
    return name == "offscreen" || name == "minimal";
}

void notePlatformShowsNothing(bool nothing) { gPlatformShowsNothing = nothing; }

bool headless() {
    if (gPlatformShowsNothing) return true;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    if (!(x && *x) && !(w && *w)) return true;
    // A list of platforms is tried in its order: the first one decides.
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!qpa) return false;
    const std::string first(qpa, std::strcspn(qpa, ";"));
    return platformShowsNothing(first);
}

std::string headlessDialogText(const std::string& kind, const std::string& title, const std::string& text) {
    std::string out = "[" + kind + "] " + title;
    if (!text.empty()) {
        if (!title.empty()) out += ": ";
        out += text;
    }
    // One dialog per line block; CR LF of the dialog texts become plain line breaks.
    std::string clean;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') {
            if (i + 1 < out.size() && out[i + 1] == '\n') continue;
            clean += '\n';
        } else {
            clean += out[i];
        }
    }
    return clean;
}

void ScriptedWindow::appendLog(const std::string& line) {
    lines.push_back(line);
    allLines.push_back(line);
}
void ScriptedWindow::clearLog() { lines.clear(); }
std::string ScriptedWindow::logText() const {
    std::string t;
    for (const auto& l : lines) { t += l; t += "\r\n"; }
    return t;
}
bool isLabelName(const std::string& name) {
    for (const char* n : {"lblCompany", "lblBranch", "lblGlobal", "lblEODDay", "lblMonthEnd", "lblProcessing"})
        if (name == n) return true;
    return false;
}

void ScriptedWindow::setLabelText(const std::string& name, const std::string& text) {
    QNL_ASSERT(isLabelName(name), "no label " + name);
    labels[name] = text;
}
void ScriptedWindow::setLabelVisible(const std::string& name, bool v) {
    QNL_ASSERT(isLabelName(name), "no label " + name);
    visible[name] = v;
}
std::string ScriptedWindow::labelText(const std::string& name) const {
    auto it = labels.find(name);
    return it == labels.end() ? "" : it->second;
}
bool ScriptedWindow::labelVisible(const std::string& name) const {
    auto it = visible.find(name);
    return it != visible.end() && it->second;
}
void ScriptedWindow::setStatusPanel(int index, const std::string& text) { panels[index] = text; }
std::string ScriptedWindow::statusPanel(int index) const {
    auto it = panels.find(index);
    return it == panels.end() ? "" : it->second;
}
ErrorDialogAnswer ScriptedWindow::errorDialog(const ErrorDialogData& d) {
    dialogs.push_back({"error", d.errorNo, d.message, d});
    if (errorAnswers.empty()) return ErrorDialogAnswer::Close;
    auto a = errorAnswers.front();
    errorAnswers.pop_front();
    return a;
}
void ScriptedWindow::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    dialogs.push_back({"message", caption, text, {}, icon});
}
bool ScriptedWindow::question(const std::string& title, const std::string& message) {
    dialogs.push_back({"question", title, message, {}});
    if (questionAnswers.empty()) return false;
    bool a = questionAnswers.front();
    questionAnswers.pop_front();
    return a;
}
void ScriptedWindow::reset() {
    lines.clear(); allLines.clear(); labels.clear(); visible.clear(); panels.clear();
    closeButton = false; closed = false; eventPumps = 0; pausedMs = 0; cursor = Cursor::Default; dialogs.clear();
}

} // namespace qnl::ui
