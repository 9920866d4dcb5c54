#pragma once
// Client of the loyalty platform "Infinity": JSON bodies posted over HTTPS
// with the platform's X- credential headers. One object serves one upload: its
// caller configures it, calls one endpoint and reads the outcome.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace qnl {

class TInfinityAPI {
public:
    TInfinityAPI();

    const std::string& BaseURL() const { return FBaseURL; }
    const std::string& Username() const { return FUsername; }
    const std::string& Password() const { return FPassword; }
    const std::string& PlatformType() const { return FPlatformtype; }
    void SetBaseURL(const std::string& AValue);
    void SetUsername(const std::string& AValue);
    void SetPassword(const std::string& AValue);
    void SetPlatformType(const std::string& AValue);

    // The content of the last accepted answer (or what arrived before a transport failure).
    const std::string& LastResponse() const { return FLastResponse; }
    // Why the last call failed; blank after a success. Never holds the password.
    const std::string& LastErrorMessage() const { return FLastErrorMessage; }
    // The platform's own "errorMessage", set by ExtractFailedResponse.
    const std::string& APIErrorMessage() const { return FErrorMessage; }
    // HTTP status of the last call, 0 when nothing answered.
    long LastStatusCode() const { return FStatusCode; }

    // What became of the last request, which decides whether it may be sent again.
    enum class Outcome {
        Accepted, // a readable answer of success
        NotSent,  // it never reached the platform (refused, TLS, connect time-out, bad settings)
        Refused,  // the platform answered that it did not take it (4xx, 503)
        NoAnswer, // it may have arrived, and no answer says it was not taken (none, unreadable, other 5xx)
    };
    Outcome LastOutcome() const { return FOutcome; }
    // The platform itself failed (refused, silent, TLS, dropped, an error
    // status other than 4xx and 503): not worth another call this run.
    bool LastServerFailed() const { return FServerFailed; }

    void ConfigureRequest(const std::string& AResource, const std::string& AMethod);

    bool DailyTotals(const std::string& ADailyTotals);
    bool TransactionControlBatch(const nlohmann::json& AControlDetails);
    // The same with a body serialised before (a stored request sent again as it was).
    bool TransactionControlBatch(const std::string& AControlDetails);
    bool RedeemTransaction(const nlohmann::json& ARedeemDetails);
    bool LoadFunds(const nlohmann::json& AFundDetails);
    bool TransactionBatch(const nlohmann::json& ABatchDetails);
    bool Product(const nlohmann::json& AProduct);

    // Takes "errorMessage" of a JSON object answer into APIErrorMessage; anything else changes nothing.
    void ExtractFailedResponse(const std::string& AJson);

    // Compact JSON, every character outside 32..127 written as an escape and
    // "/" inside strings as "\/".
    static std::string Serialise(const nlohmann::json& AValue);

    long ConnectTimeoutMs = 15000;
    long TimeoutMs = 60000;
    // The platform's answers are small JSON objects: a longer one is refused unread.
    std::size_t MaxAnswerBytes = 1024 * 1024;

private:
    bool Send(const std::string& ABody);
    void SetHeader(const std::string& AName, const std::string& AValue, bool ASecret = false);

    std::string FBaseURL, FUsername, FPassword, FPlatformtype;
    std::string FLastResponse, FLastErrorMessage, FErrorMessage;
    long FStatusCode = 0;
    Outcome FOutcome = Outcome::NotSent;
    bool FServerFailed = false;
    std::string FResource, FMethod = "POST";
    struct Header {
        std::string name, value;
        bool secret;
    };
    std::vector<Header> FHeaders;
};

} // namespace qnl
