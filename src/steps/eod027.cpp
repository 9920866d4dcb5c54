#include "steps/eod027.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "common/text.h"
#include "platform/net/https.h"
#include "platform/net/peers.h"
#include "platform/os/folders.h"
#include "platform/os/stop.h"
#include "platform/raised_error.h"
#include "platform/secret.h"
#include "steps/infinity_api.h"
#include "platform/text.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD027", "Infinity Recon", StepAuditStyle::Bracketed, "", "seod_EOD027"};

const char* const kEndpointDailyTotals = "Daily Totals";
const char* const kEndpointControlBatch = "Transaction Control Batch";

// The "0.00" text of an amount rounded to two decimals, whatever the locale.
std::string amountText(double v) {
    v = sfg_RoundTo(v, 2);
    if (v == 0) v = 0; // no "-0.00"
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 2);
    return std::string(b, r.ptr);
}

double textAmount(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// An amount as a JSON number in its shortest form: 100, 12.5, -30, 0.
nlohmann::json jsonAmount(double v) {
    v = textAmount(amountText(v));
    if (v == std::floor(v) && std::fabs(v) < 1e15) return static_cast<int64_t>(v);
    return v;
}

bool containsNoCase(const std::string& text, const std::string& part) {
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (asciiEqualNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

// The cardholder of a loyalty document: UField4 before its first "-"; "0" otherwise.
std::string cardholderOf(const std::string& uField4) {
    if (!containsNoCase(uField4, "Infinity")) return "0";
    const std::string card = trimmed(uField4.substr(0, uField4.find('-')));
    return card.empty() ? "0" : card;
}

// " WHERE [CO] = ..." lines of the day's rows of this company and branch.
std::string dayConditions() {
    std::string s;
    s += "\r\n WHERE [CO] = " + sqlQuoted(gCO);
    s += "\r\n   AND [SourceBranch] = " + sqlQuoted(gBranch);
    s += "\r\n   AND [Trandate] = " + sqlQuoted(gEODRunDate);
    return s;
}

const char* const kFiveTypes = "'POSCSH', 'POSASL', 'POSCSR', 'POSART', 'POSWLD'";

// A reader's failure: the reason, and the amounts stay unsent.
struct ReadFailure {
    std::string reason;
};

Dataset readOn(const std::string& sql, const std::string& table) {
    try {
        return gData.Quenlar.query(sql);
    } catch (const DbError& e) {
        throw ReadFailure{sqlErrorText(table, e.what())};
    }
}

double sumOf(const std::string& sql, const std::string& table, const std::string& column) {
    Dataset q = readOn(sql, table);
    q.first();
    if (q.eof()) return 0;
    return q.fieldByName(column).asFloat();
}

std::string seod_EOD027_RetrieveLoadFunds() {
    std::string sql = "SELECT SUM(Amount) AS LoadFunds FROM DOCPayments WITH (NOLOCK)" + dayConditions();
    sql += "\r\n   AND [TxTp] IN ( 'POSCSH', 'POSASL', 'POSWLD' )";
    sql += "\r\n   AND [VoucherType] IN ( 'J', 'K' )";
    double funds = sfg_RoundTo(sumOf(sql, "DocPayments", "LoadFunds"), 2);
    std::string cash = "SELECT SUM(Cash) AS Amount FROM DOCHeader WITH (NOLOCK)" + dayConditions();
    cash += "\r\n   AND [TxTp] = " + sqlQuoted("POSWLD");
    const double walletCash = sfg_RoundTo(sumOf(cash, "DOCHeader", "Amount"), 2);
    if (walletCash > 0) funds = sfg_RoundTo(funds + walletCash, 2);
    return amountText(funds);
}

std::string seod_EOD027_RetrieveLoyaltyAmount(const std::string& xType) {
    std::string sql = "SELECT SUM(CASE";
    sql += "\r\n WHEN TxTp IN ( 'POSCSH','POSASL' ) THEN TotalIncl";
    sql += "\r\n WHEN TxTp IN ( 'POSCSR','POSART' ) THEN TotalIncl * -1";
    sql += "\r\n ELSE 0 END) AS LoyaltyAmount";
    sql += "\r\n FROM DocHeader WITH (NOLOCK)" + dayConditions();
    sql += "\r\n   AND [TxTp] IN ( 'POSCSH', 'POSASL', 'POSCSR', 'POSART' )";
    sql += std::string(xType == "L" ? "\r\n   AND [UField4] LIKE " : "\r\n   AND [UField4] NOT LIKE ") +
           sqlQuoted("%Infinity%");
    return amountText(sumOf(sql, "DocHeader", "LoyaltyAmount"));
}

std::string seod_EOD027_RetrieveRedeemAmount() {
    std::string sql = "SELECT SUM(Amount) AS RedeemAmount FROM DOCPayments WITH (NOLOCK)" + dayConditions();
    sql += "\r\n   AND [TxTp] IN ( 'POSCSH', 'POSASL' )";
    sql += "\r\n   AND [PayCode] = " + sqlQuoted("VC");
    sql += "\r\n   AND [VoucherType] = " + sqlQuoted("I");
    return amountText(sumOf(sql, "DOCPayments", "RedeemAmount"));
}

std::string seod_EOD027_RetrieveShiftDate(const std::string& xDateType) {
    std::string sql = "SELECT TOP(1) [Trandate], [Trantime] FROM DOCHeader WITH (NOLOCK)" + dayConditions();
    sql += "\r\n   AND [TxTp] IN ( " + std::string(kFiveTypes) + " )";
    sql += xDateType == "START" ? "\r\n ORDER BY [TranTime] ASC" : "\r\n ORDER BY [TranTime] DESC";
    Dataset q = readOn(sql, "DocHeader");
    q.first();
    if (q.eof()) return gEODRunDate;
    return trimmed(replaceAll(q.fieldByName("Trandate").asString(), "/", "-") + "T" +
                   q.fieldByName("Trantime").asString() + "Z");
}

// A stored text as it goes into a request: no real account, card, till,
// document number or date is longer.
constexpr std::size_t kMaxRequestText = 255;
std::string bounded(const std::string& s) { return cutChars(s, kMaxRequestText); }

// The daily totals as sent: compact JSON with its slashes as they are.
std::string buildDailyTotals() {
    const std::string loadFunds = seod_EOD027_RetrieveLoadFunds();
    const std::string loyalty = seod_EOD027_RetrieveLoyaltyAmount("L");
    const std::string nonLoyalty = seod_EOD027_RetrieveLoyaltyAmount("N");
    const std::string redeems = seod_EOD027_RetrieveRedeemAmount();
    const std::string shiftStart = seod_EOD027_RetrieveShiftDate("START");
    const std::string shiftEnd = seod_EOD027_RetrieveShiftDate("END");
    const std::string total = amountText(textAmount(loyalty) + textAmount(nonLoyalty));
    nlohmann::json j;
    j["externalStoreId"] = "0";
    j["loadFunds"] = jsonAmount(textAmount(loadFunds));
    j["loyaltyAmount"] = jsonAmount(textAmount(loyalty));
    j["nonLoyaltyAmount"] = jsonAmount(textAmount(nonLoyalty));
    j["partnerNumber"] = bounded(seod_EOD027_PartnerNo);
    j["redeems"] = jsonAmount(textAmount(redeems));
    j["shiftEndDate"] = bounded(shiftEnd);
    j["shiftStartDate"] = bounded(shiftStart);
    j["totalAmount"] = jsonAmount(textAmount(total));
    j["totalDate"] = sfg_DateTime();
    j["versionNumber"] = gVersion;
    return replaceAll(TInfinityAPI::Serialise(j), "\\/", "/");
}

nlohmann::json entry(const std::string& account, double amount, const std::string& card, const std::string& device,
                     const std::string& date, const std::string& docNo, const std::string& type) {
    nlohmann::json e;
    e["accountNumber"] = bounded(account);
    e["amount"] = jsonAmount(amount);
    e["cardholderNumber"] = bounded(card);
    e["deviceId"] = bounded(device);
    e["eCommerce"] = "No";
    e["externalStoreId"] = "0";
    e["transactionDate"] = bounded(date);
    e["transactionId"] = bounded(docNo);
    e["transactionType"] = type;
    return e;
}

Dataset seod_EOD027_VerifyRedeem(const std::string& docNo) {
    std::string sql = "SELECT [RecID], [Amount], [IDNo] FROM DOCPayments WITH (NOLOCK)" + dayConditions();
    sql += "\r\n   AND [TxTp] IN ( 'POSCSH', 'POSASL' )";
    sql += "\r\n   AND [DocNo] = " + sqlQuoted(docNo);
    sql += "\r\n   AND [PayCode] = " + sqlQuoted("VC");
    sql += "\r\n   AND [VoucherType] = " + sqlQuoted("I");
    sql += "\r\n ORDER BY [RecID] ASC";
    return readOn(sql, "DocPayments");
}

Dataset seod_EOD027_VerifyLoadFunds(const std::string& docNo) {
    std::string sql = "SELECT [RecID], [Amount] FROM DOCPayments WITH (NOLOCK)" + dayConditions();
    sql += "\r\n   AND [DocNo] = " + sqlQuoted(docNo);
    sql += "\r\n   AND [TxTp] IN ( 'POSCSH', 'POSASL', 'POSWLD' )";
    sql += "\r\n   AND [VoucherType] IN ( 'J', 'K' )";
    sql += "\r\n ORDER BY [RecID] ASC";
    return readOn(sql, "DocPayments");
}

// The day's documents of the five types, in the order they were written.
Dataset readDocuments() {
    std::string sql = "SELECT [TotalIncl], [UField4], [DocNo], [Account], [TillNo], [Trandate], [Trantime], [TxTp], [Cash]";
    sql += "\r\n FROM DOCHeader WITH (NOLOCK)";
    sql += "\r\n WHERE [CO] = " + sqlQuoted(gCO);
    sql += "\r\n   AND [SourceBranch] = " + sqlQuoted(gBranch);
    sql += "\r\n   AND [TxTp] IN ( " + std::string(kFiveTypes) + " )";
    sql += "\r\n   AND [Trandate] = " + sqlQuoted(gEODRunDate);
    sql += "\r\n ORDER BY [RecID] ASC";
    return readOn(sql, "DOCHeader");
}

nlohmann::json buildControlBatch(Dataset& docs) {
    const std::string cashAccount = sfqnl_GetParam("CO", 76);
    nlohmann::json entries = nlohmann::json::array();
    for (docs.first(); !docs.eof(); docs.next()) {
        const std::string txTp = docs.fieldByName("TxTp").asString();
        const std::string docNo = docs.fieldByName("DocNo").asString();
        const std::string device = docs.fieldByName("TillNo").asString();
        double amount = sfg_RoundTo(docs.fieldByName("TotalIncl").asFloat(), 2);
        if (asciiEqualNoCase(trimmed(txTp), "POSCSR") || asciiEqualNoCase(trimmed(txTp), "POSART")) amount = -amount;
        const std::string date = replaceAll(docs.fieldByName("Trandate").asString() + "T" +
                                                trimmed(docs.fieldByName("Trantime").asString()) + "Z",
                                            "/", "-");
        std::string account = docs.fieldByName("Account").asString();
        if (asciiEqualNoCase(account, cashAccount)) account.clear();
        std::string card = cardholderOf(docs.fieldByName("UField4").asString());
        const bool walletLoad = asciiEqualNoCase(trimmed(txTp), "POSWLD");

        if (!walletLoad) entries.push_back(entry(account, amount, card, device, date, docNo, "Reward"));
        Dataset redeems = seod_EOD027_VerifyRedeem(docNo);
        for (redeems.first(); !redeems.eof(); redeems.next()) {
            card = redeems.fieldByName("IDNo").asString();
            entries.push_back(entry(account, redeems.fieldByName("Amount").asFloat(), card, device, date, docNo,
                                    "Redeem"));
        }
        Dataset funds = seod_EOD027_VerifyLoadFunds(docNo);
        funds.first();
        if (!funds.eof()) {
            entries.push_back(entry(account, funds.fieldByName("Amount").asFloat(), card, device, date, docNo,
                                    "Load Funds"));
        } else if (trimmed(txTp) == "POSWLD" && docs.fieldByName("Cash").asFloat() > 0) {
            entries.push_back(entry(account, docs.fieldByName("Cash").asFloat(), card, device, date, docNo,
                                    "Load Funds"));
        }
    }
    nlohmann::json body;
    body["transactions"] = std::move(entries);
    return body;
}

// The states of a SysInfinityLogs row.
const char* const kRecordSending = "1";  // committed before the request goes out
const char* const kRecordAccepted = "9";
const char* const kRecordNotTaken = "0"; // never reached the platform, or refused by it
const char* const kRecordNoAnswer = "2"; // went out, no readable answer came back

// How much of an accepted answer is kept in its row.
constexpr std::size_t kStoredAnswerChars = 10000;

// Notes of the EOD027 audit row; a later run looks at a held date whatever its age.
const char* const kNotesCompleted = "Infinity Recon - Completed";
const char* const kNotesNoTransactions = "Infinity Recon - No Transactions";
const char* const kNotesFailed = "Infinity Recon - Failed";
const char* const kNotesHeld = "Infinity Recon - Held";
// A date older than the look-back that an operator released and that failed again.
const char* const kNotesReleased = "Infinity Recon - Failed After Release";

// An outcome the database refused to record leaves its row at "1". What
// happened is kept beside the program until then, so that the row's held
// reason says it: one line per row, "RecID \t CO \t Branch \t accepted \t note".
std::string unrecordedFile() { return gEXEPath + "LOGS/SysInfinityLogs-unrecorded.txt"; }

struct Unrecorded {
    bool found = false, accepted = false;
    std::string note;
};

Unrecorded findUnrecorded(const std::string& recID) {
    Unrecorded u;
    std::string text;
    if (recID.empty() || !os::readTextFile(unrecordedFile(), text)) return u;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> f;
        size_t from = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t tab = line.find('\t', from);
            if (tab == std::string::npos) break;
            f.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        if (f.size() != 4 || f[0] != recID || f[1] != gCO || f[2] != gBranch) continue;
        u = {true, f[3] == "1", line.substr(from)};
    }
    return u;
}

void keepUnrecorded(const std::string& recID, bool accepted, const std::string& note) {
    std::string text;
    os::readTextFile(unrecordedFile(), text);
    if (!text.empty() && text.back() != '\n') text += '\n';
    std::string flat = note;
    for (char& c : flat)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    text += recID + "\t" + gCO + "\t" + gBranch + "\t" + (accepted ? "1" : "0") + "\t" + flat + "\n";
    std::string why;
    os::makeDir(gEXEPath + "LOGS");
    if (!os::writeWholeFile(unrecordedFile(), text, why))
        syss_WriteMemo("[EOD027] " + unrecordedFile() + " could not be written either: " + why, lmtError);
}

// What the log rows say of one upload of the run date.
struct Upload {
    bool accepted = false;
    bool held = false; // a row at "1" or "2": it may have reached the platform
    std::string recID, logDate, error;
    Unrecorded unrecorded; // of the held row
    std::string pendingBody; // the latest body not taken ("0"), sent again as it was
    std::string pendingRecID, pendingLogDate, pendingError; // its row, when it went, why it was not taken
};

struct Uploads {
    Upload dailyTotals, controlBatch;
};

Uploads readUploads() {
    std::string sql = "SELECT [RecID], [TxTp], [Status], [LogDate], [APIErrorMsg], [APIRequestbody] "
                      "FROM SysInfinityLogs WITH (NOLOCK)";
    sql += "\r\n WHERE [CO] = " + sqlQuoted(gCO);
    sql += "\r\n   AND [Branch] = " + sqlQuoted(gBranch);
    sql += "\r\n   AND [RunDate] = " + sqlQuoted(gEODRunDate);
    sql += "\r\n   AND [TxTp] IN ( " + sqlQuoted(kInfinityDailyTotalsTxTp) + ", " +
           sqlQuoted(kInfinityControlBatchTxTp) + " )";
    sql += "\r\n ORDER BY [RecID] ASC";
    Dataset q = readOn(sql, "SysInfinityLogs");
    Uploads u;
    for (q.first(); !q.eof(); q.next()) {
        const std::string t = q.fieldByName("TxTp").asString();
        Upload& up = asciiEqualNoCase(t, kInfinityDailyTotalsTxTp) ? u.dailyTotals : u.controlBatch;
        const std::string status = trimmed(q.fieldByName("Status").asString());
        if (status == kRecordAccepted) {
            up.accepted = true;
        } else if (status == kRecordNotTaken) {
            const std::string body = q.fieldByName("APIRequestbody").asString();
            if (!trimmed(body).empty()) {
                up.pendingBody = body;
                up.pendingRecID = q.fieldByName("RecID").asString();
                up.pendingLogDate = q.fieldByName("LogDate").asString();
                up.pendingError = q.fieldByName("APIErrorMsg").asString();
            }
        } else if (!up.held && (status == kRecordSending || status == kRecordNoAnswer)) {
            up.held = true;
            up.recID = q.fieldByName("RecID").asString();
            up.logDate = q.fieldByName("LogDate").asString();
            up.error = q.fieldByName("APIErrorMsg").asString();
            if (status == kRecordSending) up.unrecorded = findUnrecorded(up.recID);
        }
    }
    return u;
}

bool seod_EOD027_WriteInfinityLogs(const std::string& xRequest, const std::string& xResponse,
                                   const std::string& xError, const std::string& xTxTp, const std::string& xEndpoint,
                                   const std::string& xStatus) {
    // The request is kept as built, since a later run sends it again byte for
    // byte: the password travels only in its header, never in a body, and
    // masking would only turn its characters ("2026" of a date) into stars.
    // What the platform wrote back may echo it.
    const std::vector<std::string> secrets{seod_EOD027_Password};
    const std::string values[] = {gCO,
                                  gBranch,
                                  sfg_Date(0).substr(0, 10),
                                  "",
                                  xTxTp,
                                  xRequest,
                                  maskSecrets(xResponse, secrets),
                                  maskSecrets(xError, secrets),
                                  xEndpoint,
                                  seod_EOD027_BaseURL,
                                  seod_EOD027_Username,
                                  "",
                                  seod_EOD027_PlatformType,
                                  "",
                                  gEODRunDate,
                                  xStatus};
    std::string sql = "INSERT INTO SysInfinityLogs ( ";
    sql += "[CO], [Branch], [LogDate], [DocNo], [TxTp], [APIRequestbody], [APIResponse], [APIErrorMsg], ";
    sql += "[APIEndpoint], [BaseURL], [XUsername], [XPassword], [XPlatformType], [CardNo], [RunDate], [Status] ";
    sql += " ) VALUES ( ";
    bool firstValue = true;
    for (const auto& v : values) {
        if (!firstValue) sql += ",";
        sql += sqlQuoted(v);
        firstValue = false;
    }
    sql += ")";
    sfg_AddSQL(sql, "NEW");
    return gData.qnl_ExecSQL(1);
}

// The row of the request now out ("1"; a held one never lets a second out).
std::string sendingRecID(const char* txTp) {
    try {
        Dataset q = gData.Quenlar.query(
            "SELECT MAX([RecID]) AS RecID FROM SysInfinityLogs WITH (NOLOCK) WHERE [CO] = " + sqlQuoted(gCO) +
            " AND [Branch] = " + sqlQuoted(gBranch) + " AND [RunDate] = " + sqlQuoted(gEODRunDate) +
            " AND [TxTp] = " + sqlQuoted(txTp) + " AND [Status] = " + sqlQuoted(kRecordSending));
        q.first();
        return q.eof() ? std::string() : q.fieldByName("RecID").asString();
    } catch (const DbError&) {
        return "";
    }
}

// That row gets its outcome.
bool completeRecord(const char* txTp, const std::string& status, const std::string& response,
                    const std::string& error) {
    const std::vector<std::string> secrets{seod_EOD027_Password};
    std::string sql = "UPDATE SysInfinityLogs SET [Status] = " + sqlQuoted(status);
    sql += ", [APIResponse] = " + sqlQuoted(net::cutForMessage(maskSecrets(response, secrets), kStoredAnswerChars));
    sql += ", [APIErrorMsg] = " + sqlQuoted(maskSecrets(error, secrets));
    sql += "\r\n WHERE [CO] = " + sqlQuoted(gCO);
    sql += "\r\n   AND [Branch] = " + sqlQuoted(gBranch);
    sql += "\r\n   AND [RunDate] = " + sqlQuoted(gEODRunDate);
    sql += "\r\n   AND [TxTp] = " + sqlQuoted(txTp);
    sql += "\r\n   AND [Status] = " + sqlQuoted(kRecordSending);
    sfg_AddSQL(sql, "NEW");
    return gData.qnl_ExecSQL(1);
}

TInfinityAPI makeClient() {
    TInfinityAPI api;
    api.SetBaseURL(seod_EOD027_BaseURL);
    api.SetUsername(seod_EOD027_Username);
    api.SetPassword(seod_EOD027_Password);
    api.SetPlatformType(seod_EOD027_PlatformType);
    api.ConnectTimeoutMs = seod_EOD027_ConnectTimeoutMs;
    api.TimeoutMs = seod_EOD027_TimeoutMs;
    return api;
}

std::string platformPeer() { return "the loyalty platform " + net::cutForMessage(trimmed(seod_EOD027_BaseURL), 200); }

// Why a request that may have reached the platform is not sent again, and how
// an operator releases it.
std::string heldReason(const char* endpoint, const Upload& u) {
    const std::string release = "UPDATE SysInfinityLogs SET [Status] = '0' WHERE [RecID] = " + u.recID;
    if (u.unrecorded.found && u.unrecorded.accepted)
        return std::string("The ") + endpoint + " of " + gEODRunDate + " went to the loyalty platform on " + u.logDate +
               " and " + u.unrecorded.note + " (SysInfinityLogs RecID " + u.recID +
               "). Check on the platform that it arrived; to go on with what follows it: UPDATE SysInfinityLogs SET "
               "[Status] = '9' WHERE [RecID] = " + u.recID + "; to send it again: " + release;
    std::string why = u.error;
    if (why.empty()) why = u.unrecorded.found ? u.unrecorded.note : "the run ended while it was out";
    return std::string("The ") + endpoint + " of " + gEODRunDate + " went to the loyalty platform on " + u.logDate +
           " without an answer (SysInfinityLogs RecID " + u.recID + ", " + why +
           "). Check on the platform whether it arrived; to send it again: " + release;
}

// A request sent again names the earlier refusal and how an operator ends
// the retries of one the platform keeps refusing: its row settled by hand.
void sayRetry(const char* endpoint, const Upload& u) {
    if (u.pendingBody.empty()) return;
    const std::string why = trimmed(u.pendingError).empty() ? std::string() : ": " + u.pendingError;
    syss_WriteMemo(std::string("[EOD027] The ") + endpoint + " of " + gEODRunDate + " was not taken on " +
                       u.pendingLogDate + " (SysInfinityLogs RecID " + u.pendingRecID + why +
                       ") and is sent again as it was; to stop sending one the platform keeps refusing: "
                       "UPDATE SysInfinityLogs SET [Status] = '9' WHERE [RecID] = " + u.pendingRecID,
                   lmtWarning);
}

// Records the request, sends it and records its outcome; false with the reason in `reason`.
bool sendRecorded(const char* endpoint, const char* txTp, const std::string& body, const Upload& earlier,
                  const std::function<bool(TInfinityAPI&)>& call, std::string& reason) {
    const std::string what = std::string(endpoint);
    sayRetry(endpoint, earlier);
    syss_WriteMemo("[EOD027] Uploading " + what + "...", lmtInformation, ldOut);
    const std::string failed = "Failed To Upload " + what + ": ";
    const std::string notTried = net::peerNotTried(platformPeer());
    if (!notTried.empty()) {
        syss_WriteMemo("[EOD027] " + what + " Upload Error...", lmtError);
        reason = failed + notTried;
        return false;
    }
    if (!seod_EOD027_WriteInfinityLogs(body, "", "", txTp, endpoint, kRecordSending)) {
        syss_WriteMemo("[EOD027] " + what + " Upload Error...", lmtError);
        reason = failed + "the request could not be recorded before it went out, so it was not sent: " + gErrorMsg;
        return false;
    }
    const std::string recID = sendingRecID(txTp);
    TInfinityAPI api = makeClient();
    const bool ok = call(api);
    std::string status = kRecordAccepted;
    if (!ok) {
        api.ExtractFailedResponse(api.LastResponse());
        status = api.LastOutcome() == TInfinityAPI::Outcome::NoAnswer ? kRecordNoAnswer : kRecordNotTaken;
        if (api.LastServerFailed()) net::notePeerFailure(platformPeer(), api.LastErrorMessage());
    }
    // A row left at "1" holds the request, so it never goes out twice.
    bool recorded = false;
    std::string dbError;
    try {
        recorded = completeRecord(txTp, status, ok ? api.LastResponse() : std::string(), api.LastErrorMessage());
        if (!recorded) dbError = gErrorMsg;
    } catch (const std::exception& e) { // a database held by another program
        dbError = e.what();
    }
    if (!recorded) {
        const std::string when = sfg_Date(0).substr(0, 10) + " " + sfg_Time();
        const std::string row = "SysInfinityLogs RecID " + (recID.empty() ? std::string("?") : recID);
        syss_WriteMemo("[EOD027] " + what + " Upload Error...", lmtError);
        if (ok) {
            keepUnrecorded(recID, true, "was accepted at " + when + ", but that could not be recorded: " + dbError);
            reason = "The loyalty platform accepted the " + what + " of " + gEODRunDate +
                     ", but that could not be recorded (" + dbError + "): " + row +
                     " stays at \"1\" and holds it until an operator marks it";
        } else {
            keepUnrecorded(recID, false, api.LastErrorMessage() + " at " + when + ", and that could not be recorded: " +
                                             dbError);
            reason = failed + api.LastErrorMessage() + " - and that could not be recorded (" + dbError + "): " + row +
                     " stays at \"1\" and holds it until released";
        }
        syss_WriteMemo("[EOD027] " + reason, lmtError);
        return false;
    }
    if (!ok) {
        syss_WriteMemo("[EOD027] " + what + " Upload Error...", lmtError);
        reason = failed + api.LastErrorMessage();
        if (status == kRecordNoAnswer)
            reason += " - it may have reached the platform, so it is held and not sent again until released";
        return false;
    }
    syss_WriteMemo("[EOD027] " + what + " Upload Complete...");
    return true;
}

// A run date already reconciled; the read error of the guard lets the run go on.
bool seod_EOD027_ValidateReconRun(std::string& xReason) {
    std::string sql = "SELECT [RecID], [Status] FROM SysEODAudit WITH (NOLOCK)";
    sql += "\r\n WHERE [CO] = " + sqlQuoted(gCO);
    sql += "\r\n   AND [Branch] = " + sqlQuoted(gBranch);
    sql += "\r\n   AND [RunDate] = " + sqlQuoted(gEODRunDate);
    sql += "\r\n   AND [FormCode] = " + sqlQuoted(kStep.code);
    sql += "\r\n   AND [Status] IN(" + sqlQuoted("9") + ")";
    try {
        Dataset q = gData.Quenlar.query(sql);
        if (q.isEmpty()) return true;
        xReason = "Infinity Recon Has Already Been Processed";
        return false;
    } catch (const DbError& e) {
        gErrorMsg = sqlErrorText("SysEODAudit", e.what());
        return true;
    }
}

void copySettings() {
    seod_EOD027_BaseURL = gParam_SYS[211];
    seod_EOD027_Username = gParam_SYS[212];
    seod_EOD027_Password = gParam_SYS[213];
    seod_EOD027_PlatformType = gParam_SYS[214];
    seod_EOD027_PartnerNo = gParam_SYS[215];
}

// What became of a run date's reconciliation.
struct DateResult {
    bool done = false;
    std::string notes;  // of the audit row
    std::string reason; // why not done
};

DateResult failedWith(const std::string& reason, const char* notes = kNotesFailed) { return {false, notes, reason}; }

// Sends what gEODRunDate still owes the platform, daily totals first: what was
// accepted is not sent again, what was not taken goes as it was stored, and
// what has no row yet is built from the day's documents.
DateResult reconcileDate() {
    // Everything is read before anything is sent, so a failed read never
    // sends a wrong figure that a re-run could not take back.
    Uploads uploads;
    std::string dailyTotals, controlBatch;
    bool batchToSend = true;
    try {
        uploads = readUploads();
        const Upload& dt = uploads.dailyTotals;
        const Upload& cb = uploads.controlBatch;
        Dataset docs = readDocuments();
        if (!dt.accepted && !dt.held) dailyTotals = !dt.pendingBody.empty() ? dt.pendingBody : buildDailyTotals();
        if (!cb.accepted && !cb.held) {
            if (!cb.pendingBody.empty()) controlBatch = cb.pendingBody;
            else if (!docs.isEmpty()) controlBatch = TInfinityAPI::Serialise(buildControlBatch(docs));
            else batchToSend = false;
        }
    } catch (const ReadFailure& f) {
        return failedWith(f.reason);
    }

    std::string reason;
    if (uploads.dailyTotals.accepted) syss_WriteMemo("[EOD027] Daily Totals Already Accepted...");
    else if (uploads.dailyTotals.held)
        return failedWith(heldReason(kEndpointDailyTotals, uploads.dailyTotals), kNotesHeld);
    else if (!sendRecorded(kEndpointDailyTotals, kInfinityDailyTotalsTxTp, dailyTotals, uploads.dailyTotals,
                           [&](TInfinityAPI& api) { return api.DailyTotals(dailyTotals); }, reason))
        return failedWith(reason);
    if (os::stopRequested()) return failedWith("[EOD027] " + os::stopText() + ": the rest is sent by the next run");

    if (uploads.controlBatch.accepted) syss_WriteMemo("[EOD027] Transaction Control Batch Already Accepted...");
    else if (uploads.controlBatch.held)
        return failedWith(heldReason(kEndpointControlBatch, uploads.controlBatch), kNotesHeld);
    else if (!batchToSend) {
        // A quiet day: its totals say so, and there is no batch to send.
        syss_WriteMemo("[EOD027] No Transactions Found!");
        return {true, kNotesNoTransactions, ""};
    } else if (!sendRecorded(kEndpointControlBatch, kInfinityControlBatchTxTp, controlBatch, uploads.controlBatch,
                             [&](TInfinityAPI& api) { return api.TransactionControlBatch(controlBatch); }, reason))
        return failedWith(reason);
    return {true, kNotesCompleted, ""};
}

// The step has its start row: it fails with "5" and the reason.
bool failStarted(const std::string& reason, const std::string& notes) {
    seod_ReturnMsg = reason;
    const bool closed = step_EndAudit(kStep, "5", notes);
    gErrorMsg = closed ? reason : reason + " / " + seod_ReturnMsg;
    return false;
}

// What the audit of one earlier date says.
struct EarlierDate {
    bool completed = false, failed = false, started = false;
    bool failedByUs = false;    // a "5" row closed on or after this program's first night
    bool heldNotes = false;     // its last row named a held request
    bool ours = false;          // it has requests this program recorded
    bool heldRequest = false;   // one of them is held
};

// The server date of this program's first request of the company: where its
// EOD027 history starts (only this program writes a request's run date).
// Blank when it never sent one.
std::string firstOwnNight() {
    Dataset q = readOn("SELECT MIN([LogDate]) AS D FROM SysInfinityLogs WITH (NOLOCK)\r\n WHERE [CO] = " +
                           sqlQuoted(gCO) + "\r\n   AND [RunDate] > " + sqlQuoted(""),
                       "SysInfinityLogs");
    q.first();
    return q.eof() ? std::string() : trimmed(q.fieldByName("D").asString());
}

std::map<std::string, EarlierDate> readEarlierDates(const std::string& lastClosed, const std::string& from,
                                                    const std::string& firstNight) {
    std::map<std::string, EarlierDate> dates;
    const std::string where = "\r\n WHERE [CO] = " + sqlQuoted(gCO) + "\r\n   AND [Branch] = " + sqlQuoted(gBranch) +
                              "\r\n   AND [RunDate] <= " + sqlQuoted(lastClosed);
    Dataset a = readOn("SELECT [RunDate], [Status], [Notes], [EndDate] FROM SysEODAudit WITH (NOLOCK)" + where +
                           "\r\n   AND [FormCode] = " + sqlQuoted(kStep.code) + "\r\n ORDER BY [RunDate], [RecID]",
                       "SysEODAudit");
    for (a.first(); !a.eof(); a.next()) {
        EarlierDate& d = dates[a.fieldByName("RunDate").asString()];
        const std::string status = trimmed(a.fieldByName("Status").asString());
        if (status == "9") d.completed = true;
        else if (status == "5") {
            d.failed = true;
            // A branch may fail every date of a night before its first request.
            if (!firstNight.empty() && trimmed(a.fieldByName("EndDate").asString()) >= firstNight)
                d.failedByUs = true;
        }
        else if (status == "0") d.started = true;
        const std::string notes = trimmed(a.fieldByName("Notes").asString());
        d.heldNotes = notes == kNotesHeld || notes == kNotesReleased;
    }
    // Only this program writes a request's run date and status.
    Dataset r = readOn("SELECT [RunDate], [Status] FROM SysInfinityLogs WITH (NOLOCK)" + where +
                           "\r\n   AND [RunDate] > " + sqlQuoted("") + "\r\n   AND ( [RunDate] >= " + sqlQuoted(from) +
                           " OR [Status] IN ( " + sqlQuoted(kRecordSending) + ", " + sqlQuoted(kRecordNoAnswer) +
                           " ) )",
                       "SysInfinityLogs");
    for (r.first(); !r.eof(); r.next()) {
        EarlierDate& d = dates[r.fieldByName("RunDate").asString()];
        d.ours = true;
        const std::string status = trimmed(r.fieldByName("Status").asString());
        if (status == kRecordSending || status == kRecordNoAnswer) d.heldRequest = true;
    }
    return dates;
}

// Completes or fails every EOD027 row of an earlier date: no second row.
bool closeEarlierDate(DateResult r, const std::string& lookBackFrom) {
    // Released once, such a date is not forgotten behind the look-back.
    if (!r.done && r.notes == kNotesFailed && gEODRunDate < lookBackFrom) r.notes = kNotesReleased;
    step_SetAuditFields(kStep, gBranch, gEODRunDate);
    seod_ReturnMsg = r.done ? std::string() : r.reason;
    return step_EndAudit(kStep, r.done ? "9" : "5", r.notes);
}

} // namespace

bool seod_EOD027_HouseKeeping() {
    std::string sql = "SELECT [RecID] FROM SVRVIPTrig WITH (NOLOCK)";
    sql += "\r\n WHERE [CO] = " + sqlQuoted(gCO);
    sql += "\r\n   AND [Branch] = " + sqlQuoted(gBranch);
    sql += "\r\n   AND [TxTp] = " + sqlQuoted("POSINF");
    sql += "\r\n   AND [Status] = " + sqlQuoted("5");
    sql += "\r\n   AND [CreateDate] = " + sqlQuoted(gEODRunDate);
    Dataset q;
    try {
        q = gData.Quenlar.query(sql);
    } catch (const DbError& e) {
        gErrorMsg = sqlErrorText("SVRVIPTrig", e.what());
        return false;
    }
    if (q.isEmpty()) return true;
    bool first = true;
    for (q.first(); !q.eof(); q.next()) {
        sfg_AddSQL("UPDATE SVRVIPTrig SET [Status] = '0' WHERE [RecID] = " + sqlQuoted(q.fieldByName("RecID").asString()),
                   first ? "NEW" : "");
        first = false;
    }
    return gData.qnl_ExecSQL(1);
}

bool seod_EOD027() {
    if (!seod_EOD027_HouseKeeping()) {
        gErrorMsg = "[EOD027] " + gErrorMsg;
        syss_WriteMemo(gErrorMsg, lmtError);
    }
    sfg_ClearSQL();

    std::string refusal;
    if (!seod_EOD027_ValidateReconRun(refusal)) {
        gErrorMsg = "[EOD027] " + refusal;
        return true;
    }
    if (!step_StartAudit(kStep, gBranch, "Infinity Recon")) return false;
    copySettings();
    const DateResult r = reconcileDate();
    if (!r.done) return failStarted(r.reason, r.notes);
    return step_EndAudit(kStep, "9", r.notes);
}

bool seod_EOD027_DeliverEarlier(const std::string& xLastClosed) {
    if (trimmed(xLastClosed).empty()) return true;
    const std::string from = sfg_Date(-seod_EOD027_LookBackDays);
    std::map<std::string, EarlierDate> dates;
    std::string firstNight;
    try {
        firstNight = firstOwnNight();
        dates = readEarlierDates(xLastClosed, from, firstNight);
    } catch (const ReadFailure& f) {
        gErrorMsg = f.reason;
        return false;
    }
    std::vector<std::string> due;
    for (const auto& [date, d] : dates) {
        if (d.completed) continue;
        // A held request is named whatever its age, and its date is sent once released.
        const bool inReach = date >= from || d.heldNotes || d.heldRequest;
        if (!inReach) continue;
        // A date failed before this program's first night was another program's.
        const bool ownFailure = d.failedByUs || (d.failed && d.heldNotes);
        if (ownFailure || d.heldRequest || (d.started && d.ours)) due.push_back(date);
        else if (d.failed)
            syss_WriteMemo("[EOD027] The Infinity Recon of " + date + " failed under an earlier program (its EOD027 "
                           "audit row is \"5\" from before " +
                           (firstNight.empty() ? std::string("this program sent any request")
                                               : "this program's first night, " + firstNight) +
                           "): what reached the loyalty platform is unknown, so nothing of it is sent",
                           lmtWarning);
        else if (d.started)
            syss_WriteMemo("[EOD027] The Infinity Recon of " + date + " was left unfinished by an earlier program "
                           "(its EOD027 audit row is \"0\" and no request of it is recorded): what reached the "
                           "loyalty platform is unknown, so nothing of it is sent",
                           lmtWarning);
    }
    if (due.empty()) return true;

    // The night's own run date comes back however this ends.
    struct RunDateKept {
        std::string date = gEODRunDate;
        ~RunDateKept() { gEODRunDate = date; }
    } kept;
    copySettings();
    int left = 0;
    std::string first;
    for (size_t i = 0; i < due.size(); ++i) {
        const std::string& date = due[i];
        // At most one request is out when a stop ends the run; the rest wait as they are.
        if (os::stopRequested()) {
            const std::string rest = std::to_string(due.size() - i) + " earlier date" +
                                     (due.size() - i == 1 ? "" : "s") + " from " + date;
            syss_WriteMemo("[EOD027] " + os::stopText() + ": the Infinity Recon of " + rest +
                               " is left for the next run",
                           lmtWarning);
            gErrorMsg = os::stopText() + ": " + rest + " left for the next run" +
                        (left ? " (" + std::to_string(left) + " not delivered before: " + first + ")" : "");
            return false;
        }
        gEODRunDate = date;
        syss_WriteMemo("[EOD027] Infinity Recon of " + date + ", left undelivered by an earlier run...Started");
        const DateResult r = reconcileDate();
        const bool closed = closeEarlierDate(r, from);
        if (r.done && closed) {
            syss_WriteMemo("[EOD027] Infinity Recon of " + date + "...Complete");
            continue;
        }
        std::string reason = r.done ? "its audit rows could not be completed: " + seod_ReturnMsg : r.reason;
        if (!r.done && !closed) reason += " / " + seod_ReturnMsg;
        syss_WriteMemo("[EOD027] Infinity Recon of " + date + "...ERROR: " + reason, lmtError);
        if (left++ == 0) first = date + ": " + reason;
    }
    if (left == 0) return true;
    gErrorMsg = std::to_string(left) + " of " + std::to_string(due.size()) +
                " earlier date" + (due.size() == 1 ? "" : "s") + " not delivered (" + first + ")";
    return false;
}

} // namespace qnl
