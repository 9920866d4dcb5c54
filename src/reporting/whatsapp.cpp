/*
 * Turns the wa_ globals into HTTPS POST requests to a messaging gateway and the reply's CODE tag
 * into a bool, with the reason for a failure in gErrorMsg. wa_InitVars has to load the settings
 * before a request is made, and the caller fills the number, title and PDF name before sending.
 * Both requests go through post, which leaves the reply in the shared wa_ReturnResponse, where the
 * next request overwrites it.
 */
#include "reporting/whatsapp.h"

#include <cctype>

#include "common/config.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/text.h"
#include "platform/net/https.h"
#include "platform/net/urlquery.h"
#include "platform/secret.h"

namespace qnl {

namespace {

const std::string kCrLf = "\r\n";
const std::string kSendFailed = "WhatsApp Message Sending FAILED";

std::vector<net::HttpHeader> headers(bool json) {
    std::vector<net::HttpHeader> h = {{"Accept", "/"},
                                      {"User-Agent", "Mozilla/5.0 (compatible; MyApp/1.0"},
                                      {"Connection", "keep-alive"},
                                      {"Authorization", "Bearer " + wa_Token, true}};
    if (json) h.push_back({"Content-Type", "application/json"});
    return h;
}

// Whatever a failed request says, the token stays out of it.
std::string clean(const std::string& text) {
    // Both forms are listed because the header carries wa_Token as loaded: with a token of " abc
    // ", looking for that form alone would miss a bare "abc" in a text.
    return maskSecrets(text, {trimmed(wa_Token), wa_Token});
}

// The gateway's path for a call ("Chat_PUT", "GET_CMS").
std::string callBase(const std::string& xCall) { return trimmed(wa_URL) + "API/" + wa_Version + "/" + xCall + "/"; }

// Sends and keeps the outcome: the reply body, or the transport's own text.
bool post(net::HttpsRequest& r, std::string& transportError) {
    const net::HttpsResponse a = net::httpsSend(r);
    // A true result means only that some reply came back; whether the gateway accepted the call is
    // for the caller to read from CODE.
    if (!a.transportOk) {
        transportError = clean(a.error.empty() ? "The gateway did not answer" : a.error);
        wa_ReturnResponse = transportError;
        return false;
    }
    wa_ReturnResponse = a.body;
    // Integer division makes 200 to 299 give 2, while 404 gives 4. An error status whose body has
    // a CODE is left to the caller, which then reports the gateway's own message; without one,
    // transportError is filled although the result is still true.
    if (a.status / 100 != 2 && trimmed(sj_Parse_Tag(a.body, "CODE")).empty())
        transportError = "The gateway answered with HTTP status " + std::to_string(a.status) +
                         (a.body.empty() ? "" : ": " + clean(net::cutForMessage(a.body, 300)));
    return true;
}

} // namespace

bool wa_ValidCellNo(const std::string& xCellNo) {
    const std::string n = trimmed(xCellNo);
    size_t i = !n.empty() && n[0] == '+' ? 1 : 0;
    // Catches both an empty text (0 == 0) and a lone "+" (1 == 1), which the loop below would
    // otherwise let through without seeing a digit.
    if (i == n.size()) return false;
    // The cast is needed because isdigit is undefined for negative char values. A blank between
    // digits fails too, since only the ends were trimmed.
    for (; i < n.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
}

bool wa_InitVars() {
    wa_ReturnMsg.clear();
    wa_Action = "SEND_PREPAID_PDF";
    wa_qnlChatActive = sfqnl_GetParam("SYS", 197);
    wa_URL = sfqnl_GetParam("SYS", 186);
    wa_CO = sfqnl_GetParam("SYS", 187);
    wa_User = sfqnl_GetParam("SYS", 188);
    wa_Token = sfqnl_GetParam("SYS", 189);
    wa_Version = sfqnl_GetParam("SYS", 190);
    wa_Account = inst_Settings().CloudAccount;
    wa_PDFPath = gEXEPath + "PDF";
    const struct { const std::string& value; const char* msg; } checks[] = {
        {wa_URL, "URL is Blank "},
        {wa_Token, "Token is Blank "},
        {wa_User, "qnlChat USER is Blank "},
        {wa_Version, "qnlChat Version is Blank "},
    };
    // Matched to checks by index, so index 1 pairs the token with "[189]"; an entry added to or
    // moved in one list needs the same change in the other.
    const char* params[] = {"[186]", "[189]", "[188]", "[190]"};
    for (size_t i = 0; i < std::size(checks); ++i) {
        // The first blank setting ends the check, so with both URL and token blank only the URL is
        // reported.
        if (trimmed(checks[i].value).empty()) {
            wa_ReturnMsg = checks[i].msg + kCrLf + "System Parameter " + params[i];
            return false;
        }
    }
    if (trimmed(wa_CO).empty()) {
        wa_ReturnMsg = "qnlChat Company Code is Blank " + kCrLf + "System Parameter [187]";
        return false;
    }
    return true;
}

bool wa_Send_Message() {
    gErrorMsg.clear();
    const std::string cellNo = trimmed(wa_CellNo);
    if (!wa_ValidCellNo(cellNo)) {
        // Nothing is sent for a number the gateway cannot take.
        wa_ReturnResponse.clear();
        gErrorMsg = kSendFailed + "\r\r" + "Invalid WhatsApp Number: " + cellNo;
        return false;
    }
    net::HttpsRequest r;
    std::string error;
    if (!net::buildQueryUrl(callBase("Chat_PUT"),
                            {{"action", wa_Action},
                             {"co", wa_CO},
                             {"usercode", wa_User},
                             {"messenger", ""},
                             {"account", wa_Account},
                             {"phone", cellNo},
                             {"message", trimmed(wa_MessageTitle)},
                             {"deviceid", "", false},
                             {"version", "", false}},
                            r.url, error)) {
        gErrorMsg = kSendFailed + "\r\r" + clean(error);
        return false;
    }
    r.method = "POST";
    r.headers = headers(false);
    const std::string pdf = trimmed(wa_AttachPDFName);
    // A blank PDF name adds no form part, and the message goes out without an attachment.
    if (!pdf.empty()) r.form.push_back({"pdf", "", pdf, "", "application/pdf"});
    std::string transportError;
    if (!post(r, transportError)) {
        gErrorMsg = kSendFailed + "\r\r" + transportError;
        return false;
    }
    const std::string code = sj_Parse_Tag(wa_ReturnResponse, "CODE");
    const std::string message = sj_Parse_Tag(wa_ReturnResponse, "MESSAGE");
    (void)sj_Parse_Tag(wa_ReturnResponse, "LAST-BALANCE");
    // Compared as text: an empty CODE counts as a failure, and so would "00".
    if (code != "0") {
        // The gateway's MESSAGE comes first; the HTTP status text stands in only when MESSAGE is
        // empty, as with a 502 reply that carries no tags.
        gErrorMsg = kSendFailed + "\r\r" + clean(message.empty() && !transportError.empty() ? transportError : message);
        return false;
    }
    return true;
}

bool wa_Get_Balance() {
    gErrorMsg.clear();
    net::HttpsRequest r;
    std::string error;
    if (!net::buildQueryUrl(callBase("GET_CMS"),
                            {{"action", "PREPAID_ACCOUNT"},
                             {"co", wa_CO},
                             {"usercode", wa_User},
                             {"currency", "ZAR"},
                             {"account", wa_Account},
                             {"deviceid", "", false},
                             {"version", "", false}},
                            r.url, error)) {
        gErrorMsg = "WhatsAPP Message Sending API Error\r" + clean(error);
        return false;
    }
    r.method = "POST";
    r.headers = headers(true);
    std::string transportError;
    if (!post(r, transportError)) {
        gErrorMsg = "WhatsAPP Message Sending API Error\r" + transportError;
        return false;
    }
    // A reference to the global, not a copy, so it holds this reply only until the next post.
    const std::string& body = wa_ReturnResponse;
    size_t first = body.find_first_not_of(" \t\r\n");
    // The npos test must come first, as an empty or all-blank body has no character to index.
    // Leading blanks and line breaks are allowed before the "{".
    if (first == std::string::npos || body[first] != '{') {
        gErrorMsg = kSendFailed + "\r\r" + "The gateway's reply is not a JSON object" +
                    (transportError.empty() ? "" : ": " + transportError);
        return false;
    }
    const std::string code = sj_Parse_Tag(body, "CODE");
    const std::string message = sj_Parse_Tag(body, "MESSAGE");
    if (code != "0") {
        gErrorMsg = kSendFailed + "\r\r" + clean(message.empty() && !transportError.empty() ? transportError : message);
        return false;
    }
    const std::string account = sj_Parse_Tag(body, "ACCOUNT"), co = sj_Parse_Tag(body, "CO"),
                      status = sj_Parse_Tag(body, "STATUS"), balance = sj_Parse_Tag(body, "BALANCE");
    // Reached only with CODE "0", so the failure returns above assign none of these result fields.
    sfg_ResetParamFields("");
    gDParam1 = sfg_RoundTo(sfg_IsNumeric(balance), 2);
    gSParam1 = co;
    gSParam2 = account;
    gSParam3 = status;
    return true;
}

void wa_Reset() {
    // Held as pointers so that the loop clears the globals themselves, not copies. A new wa_
    // string has to be added here or it keeps its value across a reset.
    for (std::string* s : {&wa_URL, &wa_CO, &wa_User, &wa_Token, &wa_Version, &wa_qnlChatActive, &wa_Account,
                           &wa_Action, &wa_PDFPath, &wa_CellNo, &wa_MessageTitle, &wa_AttachPDFName,
                           &wa_ReturnResponse, &wa_ReturnMsg})
        s->clear();
}

} // namespace qnl
