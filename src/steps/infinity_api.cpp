/*
 * Posts request bodies to the platform and works out from each answer whether the request was
 * taken, refused or left in doubt. The endpoint methods only choose a resource and pass their body
 * to Send, which does all the network work. The setters must run before an endpoint is called,
 * because Send builds the request from the stored address and headers. Send overwrites the result
 * fields on each call, so a caller reads them before the next one. JSON arguments pass through
 * Serialise, while text arguments are sent as given.
 */
#include "steps/infinity_api.h"

#include <nlohmann/json.hpp>

#include "platform/net/https.h"
#include "platform/secret.h"

namespace qnl {

namespace {

// How much of an answer goes into an error text.
constexpr std::size_t kAnswerInError = 500;

// Blank means empty or only spaces, tabs and line ends. Send uses it for the platform address and
// for a success answer without content.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// An error status that says the request was left as it was: a client error,
// or 503 (the platform would not take it now). Any other (500, a gateway's
// 502 or 504) may come after the platform took it.
bool leftUntouched(long status) { return (status >= 400 && status <= 499) || status == 503; }

} // namespace

TInfinityAPI::TInfinityAPI() { SetHeader("Content-Type", "application/json"); }

// A name already present is replaced, so setting the password twice still sends one header. Names
// are compared exactly, including case. The secret mark is replaced as well: a later call without
// ASecret removes it.
void TInfinityAPI::SetHeader(const std::string& AName, const std::string& AValue, bool ASecret) {
    for (auto& h : FHeaders) {
        if (h.name == AName) {
            h.value = AValue;
            h.secret = ASecret;
            return;
        }
    }
    FHeaders.push_back({AName, AValue, ASecret});
}

void TInfinityAPI::SetBaseURL(const std::string& AValue) { FBaseURL = AValue; }

void TInfinityAPI::SetUsername(const std::string& AValue) {
    FUsername = AValue;
    SetHeader("X-USERNAME", AValue);
}

// The value is kept twice for two uses: the header sends it, and Send needs FPassword to mask it
// in answers quoted in error texts.
void TInfinityAPI::SetPassword(const std::string& AValue) {
    FPassword = AValue;
    SetHeader("X-PASSWORD", AValue, true);
}

void TInfinityAPI::SetPlatformType(const std::string& AValue) {
    FPlatformtype = AValue;
    SetHeader("X-PLATFORM-TYPE", AValue);
}

void TInfinityAPI::ConfigureRequest(const std::string& AResource, const std::string& AMethod) {
    FResource = AResource;
    FMethod = AMethod;
}

// The dump arguments ask for no indentation, ASCII output with escapes, and a replacement
// character for invalid UTF-8, which would otherwise throw. For example, {"d":"1/2"} becomes
// {"d":"1\/2"}.
std::string TInfinityAPI::Serialise(const nlohmann::json& AValue) {
    const std::string compact = AValue.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // In compact JSON a slash can only stand inside a string.
    std::string out;
    out.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

bool TInfinityAPI::Send(const std::string& ABody) {
    // Cleared before anything can fail, so an early return never shows the previous call's result.
    // FErrorMessage is not cleared: a text taken by ExtractFailedResponse stays until another
    // replaces it.
    FLastResponse.clear();
    FLastErrorMessage.clear();
    FStatusCode = 0;
    FOutcome = Outcome::NotSent;
    FServerFailed = false;
    net::HttpsRequest r;
    r.method = FMethod;
    r.url = net::joinUrl(FBaseURL, FResource);
    for (const auto& h : FHeaders) r.headers.push_back({h.name, h.value, h.secret});
    r.body = ABody;
    r.connectTimeoutMs = ConnectTimeoutMs;
    r.totalTimeoutMs = TimeoutMs;
    r.maxAnswerBytes = MaxAnswerBytes;
    // A missing address leaves the outcome NotSent and FServerFailed false, since the platform was
    // never tried.
    if (blank(FBaseURL)) {
        FLastErrorMessage = "No platform address is set; nothing was sent";
        return false;
    }
    const net::HttpsResponse a = net::httpsSend(r);
    FStatusCode = a.status;
    FServerFailed = a.serverFailed;
    const bool success = a.status >= 200 && a.status <= 299;
    if (!a.transportOk) {
        FLastErrorMessage = a.error;
        FLastResponse = a.body;
        // The status may be known even though the body was too long. A 404 is then Refused; a 200
        // is NoAnswer with the server flag left as reported; a 500 is NoAnswer and also marks the
        // server as failed.
        if (a.answerTooLarge) {
            FOutcome = leftUntouched(a.status) ? Outcome::Refused : Outcome::NoAnswer;
            if (!success && FOutcome == Outcome::NoAnswer) FServerFailed = true;
        } else FOutcome = a.requestMayHaveArrived ? Outcome::NoAnswer : Outcome::NotSent;
        return false;
    }
    if (!success) {
        // A platform or gateway failing under a request is not called again
        // in the run: one held request, not one per date.
        FOutcome = leftUntouched(a.status) ? Outcome::Refused : Outcome::NoAnswer;
        // Replaces the value taken from the response: 404 gives Refused and false, 502 gives
        // NoAnswer and true. A redirect such as 302 is treated like the 502.
        FServerFailed = FOutcome == Outcome::NoAnswer;
        // Masking comes before cutting. The other way round, a password split at the cut would no
        // longer match and its first part would stay readable.
        FLastErrorMessage = "Request failed: " + std::to_string(a.status) + " " +
                            net::cutForMessage(maskSecrets(a.body, {FPassword}), kAnswerInError);
        return false;
    }
    // The platform answers JSON; anything else (a proxy's page, a cut answer)
    // is no proof that the upload was taken.
    if (!blank(a.body) && !nlohmann::json::accept(a.body)) {
        // An empty body with a 2xx status does not come here and counts as accepted.
        FOutcome = Outcome::NoAnswer;
        FLastErrorMessage = "Unreadable answer: " + std::to_string(a.status) + " " +
                            net::cutForMessage(maskSecrets(a.body, {FPassword}), kAnswerInError);
        return false;
    }
    FLastResponse = a.body;
    FOutcome = Outcome::Accepted;
    return true;
}

bool TInfinityAPI::DailyTotals(const std::string& ADailyTotals) {
    ConfigureRequest("transaction/daily-totals", "POST");
    return Send(ADailyTotals);
}

bool TInfinityAPI::TransactionControlBatch(const nlohmann::json& AControlDetails) {
    ConfigureRequest("transaction/transaction-control-batch", "POST");
    return Send(Serialise(AControlDetails));
}

// A std::string argument selects this overload, so a stored body is not wrapped as a JSON string
// and escaped a second time.
bool TInfinityAPI::TransactionControlBatch(const std::string& AControlDetails) {
    ConfigureRequest("transaction/transaction-control-batch", "POST");
    return Send(AControlDetails);
}

bool TInfinityAPI::RedeemTransaction(const nlohmann::json& ARedeemDetails) {
    ConfigureRequest("transaction/redeem", "POST");
    return Send(Serialise(ARedeemDetails));
}

bool TInfinityAPI::LoadFunds(const nlohmann::json& AFundDetails) {
    ConfigureRequest("transaction/load-funds", "POST");
    return Send(Serialise(AFundDetails));
}

bool TInfinityAPI::TransactionBatch(const nlohmann::json& ABatchDetails) {
    ConfigureRequest("transaction/transaction-batch", "POST");
    return Send(Serialise(ABatchDetails));
}

bool TInfinityAPI::Product(const nlohmann::json& AProduct) {
    ConfigureRequest("transaction/product", "POST");
    return Send(Serialise(AProduct));
}

// The false passed to parse turns exceptions off, so bad JSON comes back as a discarded value. An
// "errorMessage" that is not a string is kept as its JSON text: 12 becomes "12".
void TInfinityAPI::ExtractFailedResponse(const std::string& AJson) {
    const auto j = nlohmann::json::parse(AJson, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return;
    const auto it = j.find("errorMessage");
    if (it == j.end()) return;
    FErrorMessage = it->is_string() ? it->get<std::string>() : it->dump();
}

} // namespace qnl
