#pragma once
// The numbered error dialog, the yes/no prompt and stored error messages.
#include <string>

#include "platform/ui/window.h"

namespace qnl {

// "System Error".
class TfrmCMN001 {
public:
    std::string xErrorNo, xMessage, xComment, xPrgName, xRoutine, xVersion, xLogMsg;
    bool pnlCommentsVisible = true;
    int Height = 0; // 0: the dialog's own height
    // Shows it modally through the window; returns how it was closed.
    ui::ErrorDialogAnswer ShowModal();
};

// "System Prompt".
class TfrmCMN004 {
public:
    std::string xTitle, xMessage;
    bool xResult = false;
    bool ShowModal();
};

// Shows the numbered error dialog. An xErrorNo "&N" takes the stored message of N.
void sfg_ErrorDlg(const std::string& xErrorNo, const std::string& xMessage, const std::string& xPrgName,
                  const std::string& xRoutine);
// The standard text of a failed query: "SQL Error on Table: " + table + " :-" +
// CR + the server's message.
std::string sqlErrorText(const std::string& xTable, const std::string& xServerMessage);
// The numbered error dialog with that text.
void sqlErrorDlg(const std::string& xErrorNo, const std::string& xTable, const std::string& xServerMessage,
                 const std::string& xPrgName, const std::string& xRoutine);
// Reads vcErrorMessages for the number into gErrorMsg and gErrorComment.
bool sfg_GetErrorMessage(int xErrorNo);
// Yes/No prompt; true for Yes.
bool sfg_QuestionDlg(const std::string& xTitle, const std::string& xMessage);

// Set when an error dialog's terminate button was pressed: the program ends
// when control returns to its message loop.
inline bool gTerminateRequested = false;

} // namespace qnl
