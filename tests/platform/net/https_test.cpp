/*
 * Drives the HTTPS client against local servers and checks both ends of an exchange: the answer
 * the client hands back and what the server recorded. A stub supplies the address and the prepared
 * answer, and a ScopedCaFile stays in scope beside it so that the stub's certificate is accepted.
 * The answer's flags keep the outcomes apart: refused means the client would not send, transportOk
 * that an HTTP answer came back whatever its status, and requestMayHaveArrived that a repeat could
 * act twice. The tests share the process environment and gPeerRetryPauseMs, so a test that changes
 * the pause puts it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/net/https.h"
#include "platform/net/tls.h"
#include "support/fixture.h"
#include "support/https_stub.h"
#include "support/silent_server.h"

namespace {

using qnl::net::HttpHeader;
using qnl::net::HttpsRequest;
using qnl::net::httpsSend;
using qnl::test::HttpsStub;
using qnl::test::ScopedCaFile;
using qnl::net::gPeerRetryPauseMs;
using qnl::net::httpsPost;

TEST(Https, PostCarriesBodyAndHeadersAndReturnsTheAnswer) {
    HttpsStub stub;
    ScopedCaFile ca;
    stub.setAnswer(201, R"({"id":7})");
    // The non-ASCII characters in the body and in two header values must arrive byte for byte. The
    // third member of a header, when true, marks a value that must stay out of error texts.
    auto a = qnl::net::httpsPost(stub.baseUrl() + "/api/transaction/x?mode=1", R"({"a":"é/1"})",
                                 {{"Content-Type", "application/json"}, {"X-USERNAME", "shöp"},
                                  {"X-PASSWORD", "pw-Ä1", true}});
    EXPECT_TRUE(a.transportOk);
    EXPECT_FALSE(a.refused);
    EXPECT_EQ(a.status, 201);
    EXPECT_EQ(a.body, R"({"id":7})");
    EXPECT_EQ(a.error, "");
    auto reqs = stub.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/api/transaction/x");
    EXPECT_EQ(reqs[0].query, "mode=1");
    EXPECT_EQ(reqs[0].body, R"({"a":"é/1"})");
    EXPECT_EQ(reqs[0].header("content-type"), "application/json");
    EXPECT_EQ(reqs[0].header("X-USERNAME"), "shöp");
    // The stub records this header in masked form, so the expected value goes through the same
    // masking.
    EXPECT_EQ(reqs[0].header("X-PASSWORD"), HttpsStub::masked("pw-Ä1"));
    // An Expect header would ask the server for an interim reply before the body is sent, an extra
    // wait the client must not cause.
    EXPECT_FALSE(reqs[0].hasHeader("Expect"));
}

TEST(Https, GetAndErrorStatusesAreAnswersNotTransportFailures) {
    HttpsStub stub;
    ScopedCaFile ca;
    // Answers are set per path, so one stub serves all three requests; the GET path has none of
    // its own and gets 200.
    stub.setPathAnswer("/bad", 400, R"({"errorMessage":"Partner unknown"})");
    stub.setPathAnswer("/down", 503, "maintenance");
    auto g = qnl::net::httpsGet(stub.baseUrl() + "/files/r.pdf?day=2024-03-05", {{"Authorization", "Bearer tok", true}});
    EXPECT_TRUE(g.transportOk);
    EXPECT_EQ(g.status, 200);
    auto bad = qnl::net::httpsPost(stub.baseUrl() + "/bad", "{}", {});
    EXPECT_TRUE(bad.transportOk);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body, R"({"errorMessage":"Partner unknown"})");
    EXPECT_EQ(bad.error, "");
    EXPECT_FALSE(bad.serverFailed);
    auto down = qnl::net::httpsPost(stub.baseUrl() + "/down", "{}", {});
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, "maintenance");
    auto reqs = stub.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].query, "day=2024-03-05");
    EXPECT_EQ(reqs[0].header("Authorization"), HttpsStub::masked("Bearer tok"));
}

TEST(Https, MultipartFormSendsFieldsAndTheFile) {
    HttpsStub stub;
    ScopedCaFile ca;
    const std::string dir = qnl::test::makeTempFolder("qnl-https");
    const std::string pdf = dir + "/Report 1.pdf";
    // The length covers nine bytes of the first line, two control bytes and five of " body": 16.
    // Binary mode keeps them as they are.
    std::ofstream(pdf, std::ios::binary) << std::string("%PDF-1.4\n\x01\x02 body", 16);
    HttpsRequest r;
    r.url = stub.baseUrl() + "/send";
    r.headers = {{"Authorization", "Bearer abc", true}};
    r.form = {{"to", "27820000000", "", "", ""}, {"pdf", "", pdf, "", "application/pdf"}};
    auto a = httpsSend(r);
    EXPECT_EQ(a.status, 200);
    auto reqs = stub.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // rfind with position 0 tests for a prefix; the boundary after it is the client's choice and
    // is not compared.
    EXPECT_EQ(reqs[0].header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_NE(reqs[0].body.find("name=\"to\"\r\n\r\n27820000000\r\n"), std::string::npos);
    // The file name sent is the last part of the path, so the temporary folder does not reach the
    // server.
    EXPECT_NE(reqs[0].body.find("name=\"pdf\"; filename=\"Report 1.pdf\"\r\nContent-Type: application/pdf"),
              std::string::npos);
    EXPECT_NE(reqs[0].body.find("%PDF-1.4\n"), std::string::npos);

    // The same request now names a file that does not exist. It must be refused before connecting,
    // which the stub's unchanged count of one request shows.
    r.form[1].filePath = dir + "/missing.pdf";
    auto missing = httpsSend(r);
    EXPECT_TRUE(missing.refused);
    EXPECT_NE(missing.error.find("missing.pdf"), std::string::npos);
    EXPECT_EQ(stub.requests().size(), 1u);
    std::filesystem::remove_all(dir);
}

// Nothing is sent to an address that is not https://, whatever else it names.
TEST(Https, OnlyHttpsAddressesAreSent) {
    HttpsStub stub;
    ScopedCaFile ca;
    // The rows that name a host name the live stub, so a request let through by mistake would
    // raise its count.
    const std::string hostPort = "127.0.0.1:" + std::to_string(stub.port());
    struct Case { std::string url; bool sent; };
    const Case cases[] = {
        {"http://" + hostPort + "/api", false},
        {"HTTP://" + hostPort + "/api", false},
        {"ftp://" + hostPort + "/api", false},
        {hostPort + "/api", false},
        {"", false},
        {"https://", false},
        {" https://" + hostPort + "/api", false},
        {"HTTPS://" + hostPort + "/api", true},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        auto a = qnl::net::httpsPost(c.url, "{}", {{"X-PASSWORD", "pw", true}});
        EXPECT_EQ(a.refused, !c.sent) << c.url;
        EXPECT_EQ(a.transportOk, c.sent) << c.url;
        if (!c.sent) {
            EXPECT_NE(a.error.find("https://"), std::string::npos) << a.error;
        }
        sent += c.sent;
    }
    EXPECT_EQ(stub.requests().size(), sent);
    // Here the address itself carries a log-in, and the refusal must not repeat its password.
    auto userInfo = qnl::net::httpsPost("http://shop:pw123@" + hostPort + "/api", "{}", {});
    EXPECT_TRUE(userInfo.refused);
    EXPECT_EQ(userInfo.error.find("pw123"), std::string::npos) << userInfo.error;
}

TEST(Https, TransportFailuresGiveTheirReasonAndNoSecret) {
    HttpsStub unknown(HttpsStub::Certificate::UnknownCa);
    HttpsStub silent;
    silent.setSilent(true);
    qnl::test::SilentServer mute;
    ScopedCaFile ca;
    // Whether the request may have reached the server decides whether a
    // caller may send it again.
    struct Case { std::string name; std::string url; std::string reasonPart; bool mayHaveArrived; };
    // "onnect" matches with either a capital or a small c. The unknown host contains the same text
    // as the secret header, so an error that names the host must show *** in its place.
    const Case cases[] = {
        {"unknown CA", unknown.baseUrl() + "/api", "certificate", false},
        {"refused", "https://127.0.0.1:" + std::to_string(qnl::test::unusedLocalPort()) + "/api", "onnect", false},
        {"silent after the request", silent.baseUrl() + "/api", "No answer in time", true},
        {"silent from the start", "https://127.0.0.1:" + std::to_string(mute.port()) + "/api", "No answer in time",
         false},
        {"unknown host", "https://s3cr3t-pw.invalid/api", "***", false},
    };
    for (const auto& c : cases) {
        HttpsRequest r;
        r.url = c.url;
        r.headers = {{"X-PASSWORD", "s3cr3t-pw", true}};
        r.body = "{}";
        r.connectTimeoutMs = 2000;
        // The total limit is below the connect limit, so a silent server runs into the 800 ms
        // first.
        r.totalTimeoutMs = 800;
        const auto t0 = std::chrono::steady_clock::now();
        auto a = httpsSend(r);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_FALSE(a.transportOk) << c.name;
        EXPECT_FALSE(a.refused) << c.name;
        EXPECT_EQ(a.status, 0) << c.name;
        EXPECT_NE(a.error.find(c.reasonPart), std::string::npos) << c.name << ": " << a.error;
        EXPECT_EQ(a.error.find("s3cr3t-pw"), std::string::npos) << c.name << ": " << a.error;
        EXPECT_TRUE(a.serverFailed) << c.name;
        EXPECT_EQ(a.requestMayHaveArrived, c.mayHaveArrived) << c.name;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
    }
    EXPECT_TRUE(unknown.requests().empty());
    // The silent stub read the request, so sending it again could act twice: it must see exactly
    // one. The mute server also sees one connection, so a time-out is not retried even where
    // nothing had arrived.
    EXPECT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(mute.connections(), 1);

    // Without the test CA trusted, the stub's own certificate is refused too.
    unsetenv("QNL_CA_FILE");
    HttpsStub plain;
    auto a = qnl::net::httpsPost(plain.baseUrl() + "/api", "{}", {});
    EXPECT_FALSE(a.transportOk);
    EXPECT_TRUE(plain.requests().empty());
}

// A connection dropped before anything was sent is tried once more after a
// short pause; a second drop in a row is the server failing. An answer with
// an error status is the platform refusing that request only.
TEST(Https, ADropBeforeAnythingWasSentIsTriedOnceMore) {
    ScopedCaFile ca;
    // The pause is a global that the client reads; it is saved here and restored after the loop
    // for the tests that follow.
    const long pause = gPeerRetryPauseMs;
    gPeerRetryPauseMs = 50;
    struct Case {
        const char* name;
        int drop, status;
        bool answered, serverFailed;
        int connections;
    };
    // One drop costs a second connection, which succeeds. Two drops use up both attempts, and
    // there is no third. A 503 is an answer, so one connection is enough.
    const Case cases[] = {
        {"first connection dropped", 1, 200, true, false, 2},
        {"two in a row", 2, 200, false, true, 2},
        {"refused with a status", 0, 503, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsStub stub;
        stub.setDropFirst(c.drop);
        stub.setAnswer(c.status, "{}");
        const auto a = httpsPost(stub.baseUrl() + "/api/x", "{}", {});
        EXPECT_EQ(a.transportOk, c.answered) << a.error;
        EXPECT_EQ(a.serverFailed, c.serverFailed) << a.error;
        // When no answer came, the flag must be false: both connections dropped before the request
        // went out, so the caller may repeat it.
        EXPECT_FALSE(a.requestMayHaveArrived && !c.answered);
        EXPECT_EQ(stub.requests().size(), c.answered ? 1u : 0u);
        EXPECT_EQ(stub.connections(), c.connections);
    }
    gPeerRetryPauseMs = pause;
}

TEST(Https, JoinAndCut) {
    struct Case { std::string base, resource, joined; };
    // Exactly one slash stands at the seam, however many the base ends with and whether or not the
    // resource starts with one.
    const Case joins[] = {
        {"https://h/api", "transaction/x", "https://h/api/transaction/x"},
        {"https://h/api/", "transaction/x", "https://h/api/transaction/x"},
        {"https://h/api//", "/transaction/x", "https://h/api/transaction/x"},
        {"https://h", "x", "https://h/x"},
    };
    for (const auto& c : joins) EXPECT_EQ(qnl::net::joinUrl(c.base, c.resource), c.joined);
    EXPECT_EQ(qnl::net::cutForMessage("abc", 3), "abc");
    EXPECT_EQ(qnl::net::cutForMessage("abcd", 3), "abc...");
    // The limit counts characters, not bytes: three é take six bytes in UTF-8, and a cut at 2
    // keeps four of them without splitting a character. A text exactly at the limit gets no dots.
    EXPECT_EQ(qnl::net::cutForMessage("ééé", 2), "éé...");
}

TEST(Https, AnAnswerPastItsBoundIsRefusedUnread) {
    HttpsStub stub;
    ScopedCaFile ca;
    stub.setAnswer(200, "{\"a\":\"" + std::string(300000, 'x') + "\"}");
    HttpsRequest r;
    r.url = stub.baseUrl() + "/api";
    r.body = "{}";
    r.maxAnswerBytes = 1000;
    auto a = httpsSend(r);
    EXPECT_FALSE(a.transportOk);
    EXPECT_TRUE(a.answerTooLarge);
    // The server did answer, so the request arrived and the server is not counted as failed,
    // although the caller gets no body.
    EXPECT_TRUE(a.requestMayHaveArrived);
    EXPECT_FALSE(a.serverFailed);
    EXPECT_TRUE(a.body.empty());
    EXPECT_EQ(a.error, "Unreadable answer: 200 longer than 1000 bytes");
    // Zero lifts the bound. The full body is 6 bytes before the x's, 300000 of them and 2 after:
    // 300008.
    r.maxAnswerBytes = 0;
    EXPECT_EQ(httpsSend(r).body.size(), 300008u);
}

} // namespace
