/*
 * Shows errors and yes/no questions through the application window, filling a form object and
 * reading back how it was closed. An error number starting with "&" is first looked up in
 * vcErrorMessages on the common connection, which passes its result back through gErrorMsg and
 * gErrorComment. Both globals are emptied once the error dialog closes, so a caller that still
 * needs them must copy them beforehand.
 */
#include "common/errordlg.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/ui/app.h"

namespace qnl {

namespace {
bool blankText(const std::string& s) {
    for (unsigned char c : s)
        if (c > ' ') return false;
    return true;
}

// A whole decimal integer (optional sign), as an integer conversion reads it.
bool readInteger(const std::string& s, int& out) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    // Blank input, a sign alone and text such as "12a" give false, and out then keeps its old
    // value.
    if (a == b) return false;
    size_t i = a;
    if (s[i] == '+' || s[i] == '-') ++i;
    if (i == b) return false;
    for (size_t k = i; k < b; ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long long v = std::strtoll(s.substr(a, b - a).c_str(), nullptr, 10);
    // Two limits apply: ERANGE catches what long long cannot hold, the comparison what int cannot,
    // such as 3000000000.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}
} // namespace

ui::ErrorDialogAnswer TfrmCMN001::ShowModal() {
    ui::ErrorDialogData d;
    d.errorNo = xErrorNo;
    d.message = xMessage;
    d.comment = xComment;
    d.prgName = xPrgName;
    d.routine = xRoutine;
    d.version = xVersion;
    d.logMsg = xLogMsg;
    d.commentsVisible = pnlCommentsVisible;
    d.height = Height;
    return ui::window().errorDialog(d);
}

bool TfrmCMN004::ShowModal() {
    // The question is shown after two line breaks.
    xResult = ui::window().question(xTitle, "\r" + xMessage);
    return xResult;
}

void sfg_ErrorDlg(const std::string& xErrorNo, const std::string& xMessage, const std::string& xPrgName,
                  const std::string& xRoutine) {
    sfg_ResetParamFields("");
    // Copied before the lookup, because sfg_GetErrorMessage empties gErrorMsg, and xMessage may be
    // a reference to that very string.
    std::string message = xMessage;
    if (!xErrorNo.empty() && xErrorNo[0] == '&') {
        int n = 0;
        // A number that does not read as one keeps the caller's message.
        if (readInteger(xErrorNo.substr(1), n) && sfg_GetErrorMessage(n)) message = gErrorMsg;
    }
    TfrmCMN001 f;
    f.xErrorNo = xErrorNo;
    f.xMessage = "\r" + message;
    f.xComment = "\r" + gErrorComment;
    f.xRoutine = xRoutine;
    f.xPrgName = xPrgName;
    f.xVersion = gVersion;
    // The log text is handed to one dialog and then emptied, so the next error does not show it
    // again.
    if (!blankText(gErrorLogMsg)) {
        f.xLogMsg = gErrorLogMsg;
        gErrorLogMsg.clear();
    }
    // Without a comment the pane is hidden and the height set to 320; otherwise Height stays 0.
    if (blankText(gErrorComment)) {
        f.pnlCommentsVisible = false;
        f.Height = 320;
    }
    ui::ErrorDialogAnswer a = f.ShowModal();
    gErrorMsg.clear();
    gErrorComment.clear();
    ui::window().processEvents();
    if (a == ui::ErrorDialogAnswer::Terminate) {
        gTerminateRequested = true;
        ui::terminateApplication(1);
    }
}

std::string sqlErrorText(const std::string& xTable, const std::string& xServerMessage) {
    return "SQL Error on Table: " + xTable + " :-" + "\r" + xServerMessage;
}

void sqlErrorDlg(const std::string& xErrorNo, const std::string& xTable, const std::string& xServerMessage,
                 const std::string& xPrgName, const std::string& xRoutine) {
    sfg_ErrorDlg(xErrorNo, sqlErrorText(xTable, xServerMessage), xPrgName, xRoutine);
}

// Both globals are emptied first, so a number with no stored row returns false and leaves no text
// of an earlier error behind.
bool sfg_GetErrorMessage(int xErrorNo) {
    gErrorMsg.clear();
    gErrorComment.clear();
    Dataset q;
    try {
        q = cData.query("SELECT [ErrorNo], [Message], [Comment] " + std::string(" FROM vcErrorMessages WITH (NOLOCK) ") +
                        " WHERE [Suite] = " + sqlQuoted(gSuite) + " AND [ErrorNo] = " +
                        sqlQuoted(std::to_string(xErrorNo)));
    } catch (const DbError& e) {
        // "999999" has no leading "&", so this dialog does not start another lookup on the query
        // that just failed. The DbError then goes on to the caller.
        sqlErrorDlg("999999", "vcErrorMessages", e.what(), "DataUCMN", "");
        throw;
    }
    if (q.isEmpty()) return false;
    q.first();
    gErrorMsg = q.fieldByName("Message").asString();
    gErrorComment = q.fieldByName("Comment").asString();
    return true;
}

bool sfg_QuestionDlg(const std::string& xTitle, const std::string& xMessage) {
    TfrmCMN004 f;
    f.xTitle = xTitle;
    // One of the two line breaks before the question is added here, the other in
    // TfrmCMN004::ShowModal.
    f.xMessage = "\r" + xMessage;
    f.ShowModal();
    ui::window().processEvents();
    return f.xResult;
}

} // namespace qnl
