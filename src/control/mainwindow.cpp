#include "control/mainwindow.h"

#include <cstdio>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/runlog.h"
#include "control/runlock.h"
#include "control/startup.h"
#include "platform/os/folders.h"
#include "platform/os/formats.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "common/text.h"

namespace qnl {

namespace {
// Characters from..from+count-1 (1-based) of a UTF-8 text.
std::string charsFrom(const std::string& s, size_t from, size_t count) {
    size_t ch = 0, start = std::string::npos, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        ++ch;
        if (ch == from) start = i;
        if (ch == from + count) break;
    }
    if (start == std::string::npos) return "";
    return s.substr(start, i - start);
}

// A run that may not start: it says why and ends.
void refuseRun() {
    const std::string line = "-->> ERROR : " + gErrorMsg + ": this run ends without processing";
    syss_WriteMemo(line, lmtError, ldNone);
    // The window closes at once: the line must stay where a scheduler or a terminal keeps it.
    if (!ui::headless()) {
        std::fprintf(stderr, "qnlEOD: %s\n", line.c_str());
        std::fflush(stderr);
    }
    // Held by another run: 7. A lock that cannot be taken at all is an error of the installation.
    frmMAIN000.exitCode = gRunLockBusy ? kExitLocked : kExitRaisedError;
    if (!gRunLockBusy) ui::window().messageBox(gErrorMsg, "qnlEOD", ui::MessageIcon::Error);
    ui::exitApplication(frmMAIN000.exitCode);
}

} // namespace

void TfrmMAIN000::FormCreate() {
    // The close box is absent and the tray balloon texts are set by the window itself.
}

void TfrmMAIN000::ReadCommandLine() {
    sParamCO.clear();
    sParamBranch.clear();
    sParamSvrCatCode.clear();
    const std::string a1 = args.size() > 0 ? args[0] : "";
    const std::string a2 = args.size() > 1 ? args[1] : "";
    // A third argument is taken and not used.
    if (!trimmed(a1).empty()) {
        if (a1[0] == '@')
            sParamSvrCatCode = trimmed(charsFrom(a1, 2, 10));
        else
            sParamCO = trimmed(a1);
    }
    if (!trimmed(a2).empty()) sParamBranch = trimmed(a2);
}

void TfrmMAIN000::FormShow() {
    if (shown) return;
    shown = true;
    ui::setMainTimer(100, false);
    // The process's own formats; the machine-wide locale is left alone on this platform.
    os::setDayEndFormats();
    sfg_InitGlobalVars();
    // A display that the environment names and that cannot show the window: the
    // run goes on as without one, and says so.
    if (const std::string why = ui::displayUnusable(); !why.empty())
        syss_WriteMemo(why + ": the day end runs headless, as without a display (its run log on standard output, "
                             "no box waits)",
                       lmtWarning, ldNone);
    // Without a home to write into, every report and failure file of the night would be lost.
    if (const std::string why = os::homeProblem(gEXEPath); !why.empty()) {
        syss_WriteMemo("-->> ERROR : " + why + ": the day end cannot run", lmtError, ldNone);
        ui::window().messageBox(why + ": the day end cannot run", "qnlEOD", ui::MessageIcon::Error);
        exitCode = kExitRaisedError;
        ui::exitApplication(exitCode);
        return;
    }
    sfg_ReportUnsafeFolders();
    sfqnl_InitSystem();
    ui::window().setStatusPanel(2, "Version: " + gVersion);
    ui::window().setCloseButtonVisible(false);
    gSuite = "QUENLAR";
    gUserCode = "ENDOFDAY";
    gModCode = "SYS";
    gEXEName = "qnlEOD";
    gEXETitle = "Day-End Process";
    ReadCommandLine();

    if (!sfg_ReadSysReg()) {
        const std::string why =
            "This machine is NOT set up to use QUENLAR: " +
            (gConfigProblem.empty() ? std::string("the configuration file MSHelp16.cnf was not found") : gConfigProblem) +
            ".";
        syss_WriteMemo("-->> ERROR : 500001 " + why +
                           (gConfigProblem.empty() ? " (searched below " + os::systemRoot() + ")" : std::string()),
                       lmtError, ldNone);
        sfg_ErrorDlg("500001", why, "MAIN000", "FormShow");
        exitCode = kExitNoConfiguration;
        ui::exitApplication(exitCode);
        return;
    }
    // Before anything is read or written: a second run of the same suite leaves.
    if (!eod_AcquireRunLock()) {
        refuseRun();
        return;
    }
    // A common database that cannot be opened or read ends the start-up with its
    // own code; a configuration that does not name one is an installation error.
    std::string notOpen;
    try {
        if (!cData.ConnectDB_Common()) notOpen = "The common database " + gSysReg.commonDBName + " is not open";
    } catch (const std::exception& e) {
        notOpen = e.what();
    }
    if (!notOpen.empty()) {
        const bool unnamed = gSysReg.commonSectionMissing || gSysReg.commonHostMissing || trimmed(gSysReg.commonHost).empty();
        syss_WriteMemo("-->> ERROR : " + notOpen, lmtError, ldNone);
        ui::window().messageBox(notOpen, "qnlEOD", ui::MessageIcon::Error);
        exitCode = unnamed ? kExitRaisedError : kExitNoCommonDB;
        ui::exitApplication(exitCode);
        return;
    }
    // On SQL Server the suite's lock lives on the common connection itself.
    if (!eod_AcquireServerLock()) {
        refuseRun();
        return;
    }
    // A dropped connection drops the server's lock with it.
    cData.onReconnected = [] { return eod_AcquireServerLock(); };
    ui::setMainTimer(100, true);
}

void TfrmMAIN000::MainTimerTimer() {
    ui::setMainTimer(100, false);
    runStarted = true;
    if (gStartEndOfDay)
        gStartEndOfDay();
    else
        ui::window().setCloseButtonVisible(true); // nothing to run: the window waits for an operator
}

void TfrmMAIN000::FormClose() {
    cData.Close_Query_Common();
    cData.CloseDB_Common();
    gData.Close_Query_QNL();
    gData.CloseDB_QNL();
}

void TfrmMAIN000::btnCloseClick() { ui::window().closeMain(); }

void resetMainWindowFields() {
    frmMAIN000.sParamSvrCatCode.clear();
    frmMAIN000.sParamCO.clear();
    frmMAIN000.sParamBranch.clear();
    frmMAIN000.sRunSvrCatCode.clear();
    frmMAIN000.sRunDBName.clear();
    frmMAIN000.sRunCO.clear();
    frmMAIN000.sRunBranch.clear();
    frmMAIN000.sRunDBRecID = 0;
    frmMAIN000.args.clear();
    frmMAIN000.exitCode = 0;
    frmMAIN000.shown = false;
    frmMAIN000.runStarted = false;
}

} // namespace qnl
