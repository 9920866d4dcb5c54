#include "control/program.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "common/errordlg.h"
#include "common/runlog.h"
#include "control/companyloop.h"
#include "control/mainwindow.h"
#include "control/startup.h"
#include "platform/os/folders.h"
#include "platform/os/machine.h"
#include "platform/os/stop.h"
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
// A run that a signal stopped ends too: whoever sent it wants the program gone.
void leaveIfWaiting() {
    if (gRunStopped && !ui::window().mainClosed()) {
        ui::exitApplication(kExitStopped);
        return;
    }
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

const char* const kUsage =
    "Usage: qnlEOD @CAT      run the day end of every service of server category CAT\n"
    "       qnlEOD CO BR     run the day end of company CO, branch BR\n"
    "       qnlEOD --help | --version\n"
    "\n"
    "Environment:\n"
    "  QNL_HOME             the program home (default: the program's folder)\n"
    "  QNL_SYSTEM_ROOT      the folder below which the configuration file is found (default /)\n"
    "  QNL_DAYEND_PASSWORD  the day-end password, in place of qnlEOD.ini\n"
    "  QNL_ODBC_DRIVER, QNL_ODBC_EXTRA  the ODBC driver and extra connection settings for SQL Server\n"
    "  QNL_ODBC_LOGIN_TIMEOUT  seconds a SQL Server log-in may take (1 to 3600, default 30)\n"
    "  QNL_CA_FILE          extra trusted certificates for mail and HTTPS\n"
    "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM  without a display, or on the offscreen or minimal\n"
    "                       platform, the run log goes to standard output and no box waits\n"
    "\n"
    "Exit codes:\n"
    "  0 done   1 ended from the error dialog or an unexpected failure\n"
    "  2 the run stopped (would wait at Close)   3 an error ended the run or the start-up\n"
    "  4 no configuration file   5 the common database was not connected\n"
    "  6 a company was skipped or a date not run   7 another day end of this suite is running\n"
    "  8 done, but steps failed   9 stopped by SIGTERM, SIGINT or SIGHUP (the date is left open)\n";

// Where `cmake --install` put README.md and OPERATING.md: beside the program's
// own bin folder when it was installed under another prefix, else below the
// configured one.
std::string docFolder() {
    std::error_code ec;
    const auto beside = std::filesystem::weakly_canonical(os::programFolder() + "../share/doc/qnlEOD", ec);
    if (!ec && os::fileExists(beside.string() + "/OPERATING.md")) return beside.string();
    return QNL_DOC_DIR;
}

// --help and --version answer and end before anything is read, locked or connected.
bool answeredInfo(int argc, char** argv, int& code) {
    if (argc < 2 || !argv[1]) return false;
    const std::string a = argv[1];
    if (a == "--help")
        std::printf("%sSee %s/OPERATING.md for the whole table and the set-up.\n", kUsage, docFolder().c_str());
    else if (a == "--version") std::printf("qnlEOD %s\n", sm_Version().c_str());
    else return false;
    code = std::fflush(stdout) == 0 ? 0 : kExitTerminated;
    return true;
}

} // namespace

int runProgram(int argc, char** argv) {
    if (int code = 0; answeredInfo(argc, argv, code)) return code;
    os::installStopSignals();
    try {
        resetMainWindowFields();
        gTerminateRequested = false;
        gRunEndedByError = false;
        gRunIncomplete = false;
        gRunStepFailed = false;
        gRunStopped = false;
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
        ev.onStopSignal = [] {
            eod_Stopping(frmMAIN000.runStarted ? "after the run, while the window waited"
                                               : "before the run started: nothing was run");
            ui::exitApplication(kExitStopped);
        };
        const int code = ui::runMainWindow(argc, argv, ev);
        if (gRunStopped && (code == kExitClosedItself || code == kExitStopped)) return kExitStopped;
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
