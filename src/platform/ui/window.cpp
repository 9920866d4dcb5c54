/*
 * Holds the window that the program talks to, works out whether the environment offers a display
 * that Qt can start on, and implements the recording window that answers while no other is
 * installed. checkDisplay picks the displays to probe from QT_QPA_PLATFORM or, without it, from
 * the display variables, and returns the platform list together with any reason for failure. A
 * successful X probe leaves its connection open in a global holder until releaseDisplayCheck or
 * the next X probe closes it. headless opens nothing: it combines the environment with two notes
 * stored here, so its answer can change once a note is set.
 */
#include "platform/ui/window.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/assert.h"

namespace qnl::ui {

namespace {
Window* gCurrent = nullptr;
// One instance, made on first use, serves every spell without an installed window, so its records
// build up across them until reset() is called.
ScriptedWindow& quietDefault() {
    static ScriptedWindow w;
    return w;
}
} // namespace

Window& window() { return gCurrent ? *gCurrent : quietDefault(); }
void setWindow(Window* w) { gCurrent = w; }

namespace {
bool gPlatformShowsNothing = false;
// Doubles as a flag: headless() tests only whether it is empty, so a reason must have some text to
// count.
std::string gDisplayUnusable;

// An unset variable and an empty one both give "", so callers treat them alike.
std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The X connection of the last check, held until Qt has made its own: an X
// server that resets when its last client leaves (Xvfb, a bare xinit) is
// otherwise in the middle of that when Qt connects, and refuses it.
struct HeldX {
    void* lib = nullptr;
    void* dpy = nullptr;
    int (*close)(void*) = nullptr;
};
HeldX gHeldX;

// The connection is closed before the library handle, because the close function lives in that
// library. Clearing the holder makes a second call do nothing.
void releaseX() {
    if (gHeldX.dpy && gHeldX.close) gHeldX.close(gHeldX.dpy);
    if (gHeldX.lib) ::dlclose(gHeldX.lib);
    gHeldX = HeldX{};
}

// "" when the X display opens. Xlib is loaded only to ask (a machine without it
// cannot show a window on X anyway), and stays loaded: what it keeps for the
// life of the process stays reachable.
std::string xProblem(const std::string& display) {
    // Drops the connection of an earlier check first, so at most one is held, and none after a
    // failed probe.
    releaseX();
    const std::string named = "the X display \"" + display + "\" (DISPLAY)";
    if (display.empty()) return "DISPLAY is not set for the X platform";
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) return named + " cannot be tried: libX11.so.6 cannot be loaded";
    using Open = void* (*)(const char*);
    auto open = reinterpret_cast<Open>(::dlsym(lib, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(void*)>(::dlsym(lib, "XCloseDisplay"));
    if (!open || !close) {
        ::dlclose(lib);
        return named + " cannot be tried: libX11.so.6 has no XOpenDisplay";
    }
    // A server in the middle of a reset refuses for a moment.
    void* dpy = nullptr;
    // Up to three tries with 50 ms before the second and third, so a dead display costs about 100
    // ms of sleep besides the attempts themselves.
    for (int i = 0; i < 3 && !dpy; ++i) {
        if (i) ::usleep(50 * 1000);
        dpy = open(display.c_str());
    }
    if (!dpy) {
        ::dlclose(lib);
        return named + " cannot be opened (no X server answers there, or it refuses this user)";
    }
    // The connection and library handle pass to the holder here; the failure paths after loading
    // close the handle themselves.
    gHeldX = HeldX{lib, dpy, close};
    return "";
}

// "" when something listens on the Wayland socket.
std::string waylandProblem(const std::string& name) {
    const std::string named = "the Wayland display \"" + name + "\" (WAYLAND_DISPLAY)";
    if (name.empty()) return "WAYLAND_DISPLAY is not set for the Wayland platform";
    std::string path = name;
    // A relative name is looked up in the runtime directory: "wayland-0" with
    // XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/wayland-0. An absolute name is used as
    // it is.
    if (name[0] != '/') {
        const std::string runtime = envText("XDG_RUNTIME_DIR");
        if (runtime.empty()) return named + " cannot be opened: XDG_RUNTIME_DIR is not set";
        path = runtime + "/" + name;
    }
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Equality is refused too, because the copy below also needs room for the terminating zero.
    if (path.size() >= sizeof a.sun_path) return named + " cannot be opened: its socket path is too long";
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return named + " cannot be opened: " + std::strerror(errno);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // Saved before the socket is closed, since close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    return ok ? "" : named + " cannot be opened: " + path + ": " + std::strerror(err);
}

DisplayCheck checkDisplayAsSaid() {
    const std::string qpa = envText("QT_QPA_PLATFORM");
    // Only the first entry of the list is probed, without its options: "xcb:a=b;wayland" gives
    // "xcb".
    std::string first = qpa.substr(0, qpa.find(';'));
    first = first.substr(0, first.find(':'));
    const std::string x = envText("DISPLAY"), w = envText("WAYLAND_DISPLAY");
    DisplayCheck c;
    if (!qpa.empty()) {
        if (first == "xcb") c.problem = xProblem(x);
        else if (first.rfind("wayland", 0) == 0) c.problem = waylandProblem(w);
        // Another platform (eglfs, vnc, ...) brings its own screen.
        bool fallback = false;
        // Looks for an entry anywhere in the list that shows nothing. The min turns a missing ';'
        // into the end of the string, so the last entry is examined and the loop then stops.
        for (size_t at = 0; at <= qpa.size();) {
            const size_t end = std::min(qpa.find(';', at), qpa.size());
            fallback = fallback || platformShowsNothing(qpa.substr(at, end - at));
            at = end + 1;
        }
        // A failed probe replaces the whole list with "offscreen". Otherwise "xcb;offscreen" stays
        // as it is, and "xcb" becomes "xcb;offscreen".
        c.platforms = !c.problem.empty() ? "offscreen" : fallback ? qpa : qpa + ";offscreen";
        return c;
    }
    // Qt's own choice: whichever display opens, X first unless the session is Wayland's.
    const std::string xWhy = x.empty() ? "" : xProblem(x), wWhy = w.empty() ? "" : waylandProblem(w);
    // A variable that is not set is no failure: with neither set, the problem stays empty and the
    // list is just "offscreen".
    std::vector<std::string> open;
    if (!x.empty() && xWhy.empty()) open.push_back("xcb");
    // With both displays open, a Wayland session gives "wayland;xcb;offscreen" and any other
    // "xcb;wayland;offscreen".
    if (!w.empty() && wWhy.empty()) open.insert(envText("XDG_SESSION_TYPE") == "wayland" ? open.begin() : open.end(), "wayland");
    for (const auto& p : open) c.platforms += p + ";";
    c.platforms += "offscreen";
    // A display that fails is reported only when no other opened; two failures are joined with ";
    // ".
    if (open.empty()) c.problem = xWhy + (!xWhy.empty() && !wWhy.empty() ? "; " : "") + wWhy;
    return c;
}
} // namespace

DisplayCheck checkDisplay() {
    DisplayCheck c = checkDisplayAsSaid();
    // The reasons start in lower case so that they can be joined; only the first letter of the
    // result is raised. The cast to unsigned char is needed because toupper is undefined for other
    // negative values.
    if (!c.problem.empty()) c.problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c.problem[0])));
    return c;
}

void releaseDisplayCheck() { releaseX(); }

void noteDisplayUnusable(const std::string& why) { gDisplayUnusable = why; }
std::string displayUnusable() { return gDisplayUnusable; }

bool platformShowsNothing(const std::string& platform) {
    const std::string name = platform.substr(0, platform.find(':'));
    return name == "offscreen" || name == "minimal";
}

void notePlatformShowsNothing(bool nothing) { gPlatformShowsNothing = nothing; }

bool headless() {
    // Either note settles the answer before the environment is looked at.
    if (gPlatformShowsNothing || !gDisplayUnusable.empty()) return true;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    if (!(x && *x) && !(w && *w)) return true;
    // A list of platforms is tried in its order: the first one decides.
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!qpa) return false;
    // strcspn gives the full length when there is no ';'. So "offscreen;xcb" is headless and
    // "xcb;offscreen" is not.
    const std::string first(qpa, std::strcspn(qpa, ";"));
    return platformShowsNothing(first);
}

// For example, kind "error", title "12" and text "a\r\nb" give "[error] 12: a", then "b" on a new
// line. The colon appears only when both title and text have content.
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
            // The CR of a pair is dropped and its LF copied on the next pass; a lone CR becomes a
            // line break itself.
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
// The setters assert on this exact, case-sensitive list, while the getters accept any name and
// answer "" or false for one never set.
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
// A label counts as hidden until setLabelVisible shows it, even if it already has text.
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
    // Recorded before an answer is chosen, so the dialog is on record whether or not one was
    // scripted.
    dialogs.push_back({"error", d.errorNo, d.message, d});
    if (errorAnswers.empty()) return ErrorDialogAnswer::Close;
    // Each dialog uses up one answer: with a single Terminate queued, the first dialog gets it and
    // the second gets Close.
    auto a = errorAnswers.front();
    errorAnswers.pop_front();
    return a;
}
void ScriptedWindow::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    dialogs.push_back({"message", caption, text, {}, icon});
}
bool ScriptedWindow::question(const std::string& title, const std::string& message) {
    dialogs.push_back({"question", title, message, {}});
    // Questions draw on their own queue, so error dialogs never use up their answers.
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
