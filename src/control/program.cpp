#include "control/program.h"

#include <cstdio>
#include <exception>

#include "common/errordlg.h"
#include "common/runlog.h"
#include "control/companyloop.h"
#include "control/mainwindow.h"
#include "control/startup.h"
#include "platform/raised_error.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "reporting/forms/viewer_install.h"

namespace qnl {

namespace {

// An error that leaves the start-up or the run: the standard error box, the
// window stays open without its Close button and no run (re)starts.
void showRaised(const std::string& text) {
    syss_WriteMemo("-->> ERROR : " + text, lmtError, ldNone);
    ui::window().messageBox(text, "qnlEOD", ui::MessageIcon::Error);
    frmMAIN000.exitCode = kExitRaisedError;
}

// Without a display nobody can close a window that stays open: end instead.
void leaveIfWaiting() {
    if (!ui::headless() || ui::window().mainClosed() || ui::mainTimerEnabled()) return;
    const bool raised = frmMAIN000.exitCode == kExitRaisedError || gRunEndedByError;
    ui::exitApplication(raised ? kExitRaisedError : kExitRunStopped);
}

template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        showRaised(e.what());
    } catch (...) {
        showRaised("Unknown error");
    }
}

} // namespace

int runProgram(int argc, char** argv) {
    try {
        resetMainWindowFields();
        gTerminateRequested = false;
        gRunEndedByError = false;
        gRunIncomplete = false;
        gRunStepFailed = false;
        if (!gStartEndOfDay) companyloop_Install();
        rep_InstallReportViewer();
        for (int i = 1; i < argc; ++i) frmMAIN000.args.push_back(argv[i] ? argv[i] : "");
        // The data modules (sData, cfgData, cData, gData, tData) exist already and
        // connect only when asked.
        ui::MainWindowEvents ev;
        ev.onCreate = [] { frmMAIN000.FormCreate(); };
        ev.onShow = [] {
            guarded([] { frmMAIN000.FormShow(); });
            leaveIfWaiting();
        };
        ev.onTimer = [] {
            guarded([] { frmMAIN000.MainTimerTimer(); });
            leaveIfWaiting();
        };
        ev.onClose = [] { guarded([] { frmMAIN000.FormClose(); }); };
        const int code = ui::runMainWindow(argc, argv, ev);
        // The program closed itself, but not everything listed was done, or not well.
        if (code != kExitClosedItself) return code;
        if (gRunIncomplete) return kExitIncomplete;
        return gRunStepFailed ? kExitStepFailed : code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qnlEOD: %s\n", e.what());
        return kExitTerminated;
    } catch (...) {
        std::fprintf(stderr, "qnlEOD: unexpected failure\n");
        return kExitTerminated;
    }
}

} // namespace qnl
