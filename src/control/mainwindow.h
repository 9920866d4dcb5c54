#pragma once
// The main window's logic: start-up sequence, command line, start timer, closing.
// Its widgets are reached through ui::window().
#include <string>
#include <vector>

namespace qnl {

class TfrmMAIN000 {
public:
    // From the command line.
    std::string sParamSvrCatCode, sParamCO, sParamBranch;
    // The service being processed.
    std::string sRunSvrCatCode, sRunDBName, sRunCO, sRunBranch;
    int sRunDBRecID = 0;

    // Arguments 1.. of the command line (the program name excluded).
    std::vector<std::string> args;

    void FormCreate();
    // The start-up sequence; runs once. Errors raised inside leave it.
    void FormShow();
    void MainTimerTimer();
    void FormClose();
    void btnCloseClick();

    // Reads arguments 1 to 3 into the sParam fields.
    void ReadCommandLine();

    // How the start-up ended (set by FormShow and the timer): one of ExitCode.
    int exitCode = 0;
    bool shown = false;
    bool runStarted = false;  // the start timer has fired
};

inline TfrmMAIN000 frmMAIN000;

// Clears the main window's fields (tests).
void resetMainWindowFields();

} // namespace qnl
