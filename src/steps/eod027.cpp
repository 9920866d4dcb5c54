#include "steps/eod027.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "common/text.h"
#include "platform/net/https.h"
#include "platform/raised_error.h"
#include "steps/infinity_api.h"
#include "platform/text.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD027", "Infinity Recon", StepAuditStyle::Bracketed, "", "seod_EOD027"};

const char* const kEndpointDailyTotals = "Daily Totals";
const char* const kEndpointControlBatch = "Transaction Control Batch";

std::string sqlError(const std::string& table, const std::string& message) {
    return "SQL Error on Table: " + table + " :-" + "\r" + message;
}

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
        if (sameText(text.substr(i, part.size()), part)) return true;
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
        throw ReadFailure{sqlError(table, e.what())};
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
    j["partnerNumber"] = seod_EOD027_PartnerNo;
    j["redeems"] = jsonAmount(textAmount(redeems));
    j["shiftEndDate"] = shiftEnd;
    j["shiftStartDate"] = shiftStart;
    j["totalAmount"] = jsonAmount(textAmount(total));
    j["totalDate"] = sfg_DateTime();
    j["versionNumber"] = gVersion;
    return replaceAll(TInfinityAPI::Serialise(j), "\\/", "/");
}

nlohmann::json entry(const std::string& account, double amount, const std::string& card, const std::string& device,
                     const std::string& date, const std::string& docNo, const std::string& type) {
    nlohmann::json e;
    e["accountNumber"] = account;
    e["amount"] = jsonAmount(amount);
    e["cardholderNumber"] = card;
    e["deviceId"] = device;
    e["eCommerce"] = "No";
    e["externalStoreId"] = "0";
    e["transactionDate"] = date;
    e["transactionId"] = docNo;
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
        if (sameText(trimmed(txTp), "POSCSR") || sameText(trimmed(txTp), "POSART")) amount = -amount;
        const std::string date = replaceAll(docs.fieldByName("Trandate").asString() + "T" +
                                                trimmed(docs.fieldByName("Trantime").asString()) + "Z",
                                            "/", "-");
        std::string account = docs.fieldByName("Account").asString();
        if (sameText(account, cashAccount)) account.clear();
        std::string card = cardholderOf(docs.fieldByName("UField4").asString());
        const bool walletLoad = sameText(trimmed(txTp), "POSWLD");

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

// Which of the two uploads of the run date the platform already took.
struct Accepted {
    bool dailyTotals = false;
    bool controlBatch = false;
};

Accepted readAccepted() {
    std::string sql = "SELECT [TxTp] FROM SysInfinityLogs WITH (NOLOCK)";
    sql += "\r\n WHERE [CO] = " + sqlQuoted(gCO);
    sql += "\r\n   AND [Branch] = " + sqlQuoted(gBranch);
    sql += "\r\n   AND [RunDate] = " + sqlQuoted(gEODRunDate);
    sql += "\r\n   AND [TxTp] IN ( " + sqlQuoted(kInfinityDailyTotalsTxTp) + ", " +
           sqlQuoted(kInfinityControlBatchTxTp) + " )";
    Dataset q = readOn(sql, "SysInfinityLogs");
    Accepted a;
    for (q.first(); !q.eof(); q.next()) {
        const std::string t = q.fieldByName("TxTp").asString();
        if (sameText(t, kInfinityDailyTotalsTxTp)) a.dailyTotals = true;
        if (sameText(t, kInfinityControlBatchTxTp)) a.controlBatch = true;
    }
    return a;
}

bool seod_EOD027_WriteInfinityLogs(const std::string& xRequest, const std::string& xResponse,
                                   const std::string& xError, const std::string& xTxTp, const std::string& xEndpoint) {
    const std::vector<std::string> secrets{seod_EOD027_Password};
    const std::string values[] = {gCO,
                                  gBranch,
                                  sfg_Date(0).substr(0, 10),
                                  "",
                                  xTxTp,
                                  net::redactSecrets(xRequest, secrets),
                                  net::redactSecrets(xResponse, secrets),
                                  net::redactSecrets(xError, secrets),
                                  xEndpoint,
                                  seod_EOD027_BaseURL,
                                  seod_EOD027_Username,
                                  "",
                                  seod_EOD027_PlatformType,
                                  "",
                                  gEODRunDate};
    std::string sql = "INSERT INTO SysInfinityLogs ( ";
    sql += "[CO], [Branch], [LogDate], [DocNo], [TxTp], [APIRequestbody], [APIResponse], [APIErrorMsg], ";
    sql += "[APIEndpoint], [BaseURL], [XUsername], [XPassword], [XPlatformType], [CardNo], [RunDate] ";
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

void logAccepted(const std::string& request, const TInfinityAPI& api, const char* txTp, const char* endpoint) {
    if (!seod_EOD027_WriteInfinityLogs(request, api.LastResponse(), api.LastErrorMessage(), txTp, endpoint))
        syss_WriteMemo("[EOD027] The accepted upload could not be logged: " + gErrorMsg, lmtWarning);
}

// False with the reason in `reason`.
bool seod_EOD027_ProcessDailyTotals(const std::string& body, std::string& reason) {
    syss_WriteMemo("[EOD027] Uploading Daily Totals...", lmtInformation, ldOut);
    TInfinityAPI api = makeClient();
    if (!api.DailyTotals(body)) {
        api.ExtractFailedResponse(api.LastResponse());
        syss_WriteMemo("[EOD027] Daily Totals Upload Error...", lmtError);
        reason = "Failed To Upload Daily Totals: " + api.LastErrorMessage();
        return false;
    }
    logAccepted(body, api, kInfinityDailyTotalsTxTp, kEndpointDailyTotals);
    syss_WriteMemo("[EOD027] Daily Totals Upload Complete...");
    return true;
}

bool seod_EOD027_ProcessTransactionControlBatch(const nlohmann::json& body, std::string& reason) {
    syss_WriteMemo("[EOD027] Uploading Transaction Control Batch...", lmtInformation, ldOut);
    TInfinityAPI api = makeClient();
    if (!api.TransactionControlBatch(body)) {
        api.ExtractFailedResponse(api.LastResponse());
        syss_WriteMemo("[EOD027] Transaction Control Batch Upload Error...", lmtError);
        reason = "Failed To Upload Transaction Control Batch: " + api.LastErrorMessage();
        return false;
    }
    logAccepted(TInfinityAPI::Serialise(body), api, kInfinityControlBatchTxTp, kEndpointControlBatch);
    syss_WriteMemo("[EOD027] Transaction Control Batch Upload Complete...");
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
        gErrorMsg = sqlError("SysEODAudit", e.what());
        return true;
    }
}

// The step has its start row: it fails with "5" and the reason.
bool failStarted(const std::string& reason) {
    seod_ReturnMsg = reason;
    const bool closed = step_EndAudit(kStep, "5", "Infinity Recon - Failed");
    gErrorMsg = closed ? reason : reason + " / " + seod_ReturnMsg;
    return false;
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
        gErrorMsg = sqlError("SVRVIPTrig", e.what());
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

    seod_EOD027_BaseURL = gParam_SYS[211];
    seod_EOD027_Username = gParam_SYS[212];
    seod_EOD027_Password = gParam_SYS[213];
    seod_EOD027_PlatformType = gParam_SYS[214];
    seod_EOD027_PartnerNo = gParam_SYS[215];

    // Everything is read before anything is sent, so a failed read never
    // sends a wrong figure that a re-run could not take back.
    Accepted accepted;
    Dataset docs;
    std::string dailyTotals;
    nlohmann::json controlBatch;
    try {
        accepted = readAccepted();
        docs = readDocuments();
        if (docs.isEmpty()) {
            syss_WriteMemo("[EOD027] No Transactions Found!");
            return step_EndAudit(kStep, "9", "Infinity Recon - No Transactions");
        }
        if (!accepted.dailyTotals) dailyTotals = buildDailyTotals();
        if (!accepted.controlBatch) controlBatch = buildControlBatch(docs);
    } catch (const ReadFailure& f) {
        return failStarted(f.reason);
    }

    std::string reason;
    if (accepted.dailyTotals) syss_WriteMemo("[EOD027] Daily Totals Already Accepted...");
    else if (!seod_EOD027_ProcessDailyTotals(dailyTotals, reason)) return failStarted(reason);
    if (accepted.controlBatch) syss_WriteMemo("[EOD027] Transaction Control Batch Already Accepted...");
    else if (!seod_EOD027_ProcessTransactionControlBatch(controlBatch, reason)) return failStarted(reason);

    return step_EndAudit(kStep, "9", "Infinity Recon - Completed");
}

} // namespace qnl
