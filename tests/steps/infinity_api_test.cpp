#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "steps/infinity_api.h"
#include "support/https_stub.h"

namespace {

using qnl::TInfinityAPI;
using qnl::test::HttpsStub;
using qnl::test::ScopedCaFile;

// Returns a new client by value, so no result of an earlier call is carried into the next case.
TInfinityAPI client(const std::string& base) {
    TInfinityAPI api;
    api.SetBaseURL(base);
    api.SetUsername("shop01");
    api.SetPassword("pw-9");
    api.SetPlatformType("POS");
    api.TimeoutMs = 3000;
    return api;
}

// Every endpoint posts its body to its own resource under the base URL, with or
// without a closing slash on the base, and carries the four headers.
TEST(InfinityAPI, EndpointsPostToTheirResources) {
    HttpsStub stub;
    ScopedCaFile ca;
    stub.setAnswer(201, R"({"ok":true})");
    const nlohmann::json body = {{"id", "A/1"}};
    struct Case {
        std::function<bool(TInfinityAPI&)> call;
        std::string path, body;
    };
    // DailyTotals takes finished text and sends it unchanged, slash included. The other five take
    // JSON and serialise it with escaped slashes, so A/1 goes out as A\/1.
    const Case cases[] = {
        {[](TInfinityAPI& a) { return a.DailyTotals(R"({"x":"a/b"})"); }, "/v1/transaction/daily-totals",
         R"({"x":"a/b"})"},
        {[&](TInfinityAPI& a) { return a.TransactionControlBatch(body); }, "/v1/transaction/transaction-control-batch",
         R"({"id":"A\/1"})"},
        {[&](TInfinityAPI& a) { return a.RedeemTransaction(body); }, "/v1/transaction/redeem", R"({"id":"A\/1"})"},
        {[&](TInfinityAPI& a) { return a.LoadFunds(body); }, "/v1/transaction/load-funds", R"({"id":"A\/1"})"},
        {[&](TInfinityAPI& a) { return a.TransactionBatch(body); }, "/v1/transaction/transaction-batch",
         R"({"id":"A\/1"})"},
        {[&](TInfinityAPI& a) { return a.Product(body); }, "/v1/transaction/product", R"({"id":"A\/1"})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Even cases get a base with a closing slash and odd ones a base without; both must give
        // the same path, with no doubled or lost slash.
        TInfinityAPI api = client(stub.baseUrl() + (n++ % 2 ? "/v1" : "/v1/"));
        EXPECT_TRUE(c.call(api)) << c.path << ": " << api.LastErrorMessage();
        EXPECT_EQ(api.LastResponse(), R"({"ok":true})");
        EXPECT_EQ(api.LastErrorMessage(), "");
        EXPECT_EQ(api.LastStatusCode(), 201);
    }
    auto reqs = stub.requests();
    // One request per call, in call order. A wrong count must stop the test here, because the loop
    // uses the same index for requests and cases.
    ASSERT_EQ(reqs.size(), std::size(cases));
    for (size_t i = 0; i < reqs.size(); ++i) {
        EXPECT_EQ(reqs[i].method, "POST");
        EXPECT_EQ(reqs[i].path, cases[i].path);
        EXPECT_EQ(reqs[i].body, cases[i].body);
        EXPECT_EQ(reqs[i].header("Content-Type"), "application/json");
        EXPECT_EQ(reqs[i].header("X-USERNAME"), "shop01");
        EXPECT_EQ(reqs[i].header("X-PLATFORM-TYPE"), "POS");
        // The password is compared in the stub's masked form, so a failed check does not print it.
        EXPECT_EQ(reqs[i].header("X-PASSWORD"), HttpsStub::masked("pw-9"));
    }
}

TEST(InfinityAPI, RefusedAndFailedCallsLeaveTheirReason) {
    HttpsStub stub;
    ScopedCaFile ca;
    const std::string longBody(2000, 'x');
    stub.setPathAnswer("/redirect/transaction/daily-totals", 302, "moved");
    stub.setPathAnswer("/long/transaction/daily-totals", 500, longBody);
    stub.setPathAnswer("/echo/transaction/daily-totals", 403, "bad password pw-9");

    TInfinityAPI moved = client(stub.baseUrl() + "/redirect");
    // The redirect is not followed but counts as a refusal: its body appears in the error message
    // while LastResponse stays empty.
    EXPECT_FALSE(moved.DailyTotals("{}"));
    EXPECT_EQ(moved.LastErrorMessage(), "Request failed: 302 moved");
    EXPECT_EQ(moved.LastResponse(), "");

    TInfinityAPI longOne = client(stub.baseUrl() + "/long");
    EXPECT_FALSE(longOne.DailyTotals("{}"));
    // The 2000 characters of the answer are cut to the first 500, with dots to mark the cut.
    EXPECT_EQ(longOne.LastErrorMessage(), "Request failed: 500 " + longBody.substr(0, 500) + "...");

    TInfinityAPI echo = client(stub.baseUrl() + "/echo");
    EXPECT_FALSE(echo.DailyTotals("{}"));
    // The server repeats the password in its answer, and the message must show stars in its place.
    EXPECT_EQ(echo.LastErrorMessage(), "Request failed: 403 bad password ***");

    TInfinityAPI down = client("https://127.0.0.1:" + std::to_string(qnl::test::unusedLocalPort()));
    EXPECT_FALSE(down.DailyTotals("{}"));
    EXPECT_NE(down.LastErrorMessage(), "");
    // Nothing listens on that port, so there is no HTTP answer and the status is 0.
    EXPECT_EQ(down.LastStatusCode(), 0);

    // A failure after a success leaves nothing of the success behind.
    stub.setPathAnswer("/ok/transaction/daily-totals", 200, "{}");
    TInfinityAPI again = client(stub.baseUrl() + "/ok");
    EXPECT_TRUE(again.DailyTotals("{}"));
    // The same object is used again, since only a reused client could still hold the earlier "{}".
    again.SetBaseURL(stub.baseUrl() + "/redirect");
    EXPECT_FALSE(again.DailyTotals("{}"));
    EXPECT_EQ(again.LastResponse(), "");
}

TEST(InfinityAPI, ExtractFailedResponseTakesOnlyAnErrorMessageOfAnObject) {
    struct Case {
        std::string json, expected;
    };
    const Case cases[] = {
        {R"({"errorMessage":"Card blocked","code":7})", "Card blocked"},
        {R"({"errorMessage":42})", "42"},
        {"", "kept"},
        {"not json", "kept"},
        {R"(["errorMessage"])", "kept"},
        {R"({"message":"other"})", "kept"},
    };
    for (const auto& c : cases) {
        TInfinityAPI api;
        // Puts a known message in place first, so that "kept" proves the second call changed
        // nothing.
        api.ExtractFailedResponse(R"({"errorMessage":"kept"})");
        api.ExtractFailedResponse(c.json);
        EXPECT_EQ(api.APIErrorMessage(), c.expected) << c.json;
    }
}

TEST(InfinityAPI, SerialiseEscapesSlashesControlAndNonAsciiCharacters) {
    nlohmann::json j;
    j["a"] = "x/y";
    j["b"] = "é\t€";
    j["c"] = 12.5;
    j["d"] = 100;
    // nlohmann's own dump leaves slashes alone, so the \/ has to come from Serialise. The keys
    // come out in alphabetical order, the library's default, and 100 stays a whole number.
    EXPECT_EQ(TInfinityAPI::Serialise(j), R"({"a":"x\/y","b":"\u00e9\t\u20ac","c":12.5,"d":100})");
}

} // namespace
