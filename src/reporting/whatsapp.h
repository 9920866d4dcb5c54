#pragma once
// The messaging gateway client: settings from the system parameters, one
// message with its PDF to one phone number, and the prepaid balance.
// The token is sent only in the Authorization header; no log line, error
// text or dialog carries it.
#include <string>

namespace qnl {

inline std::string wa_URL;            // system parameter 186, ends with "/"
inline std::string wa_CO;             // 187
inline std::string wa_User;           // 188
inline std::string wa_Token;          // 189
inline std::string wa_Version;        // 190
inline std::string wa_qnlChatActive;  // 197, loaded, not tested
inline std::string wa_Account;        // installation setting CloudAccount
inline std::string wa_Action;         // "SEND_PREPAID_PDF"
inline std::string wa_PDFPath;        // gEXEPath + "PDF"
inline std::string wa_CellNo, wa_MessageTitle, wa_AttachPDFName;
inline std::string wa_ReturnResponse; // last reply body, or the failed request's error text
inline std::string wa_ReturnMsg;      // the settings check's message

// Loads and checks the settings; false with wa_ReturnMsg when one is blank.
bool wa_InitVars();
// Posts one message for wa_CellNo; true when the gateway answered CODE "0",
// otherwise false with the reason in gErrorMsg.
bool wa_Send_Message();
// The prepaid account: true with gDParam1 (balance), gSParam1 (company),
// gSParam2 (account) and gSParam3 (status); otherwise false with gErrorMsg.
bool wa_Get_Balance();

// A phone number the gateway takes: digits with an optional leading "+".
bool wa_ValidCellNo(const std::string& xCellNo);

// Clears the globals above (tests).
void wa_Reset();

} // namespace qnl
