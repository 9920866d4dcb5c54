// The messaging gateway client against a local HTTPS stand-in: the requests as
// they arrive (every value encoded, the token only in its header), the replies
// that count as failures, and the settings check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/config.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/params.h"
#include "common/routines.h"
#include "platform/net/urlquery.h"
#include "reporting/whatsapp.h"
#include "support/fixture.h"
#include "support/https_stub.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// The query as received: keys in order, values decoded; a key without "=" maps to "(none)".
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& q) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t b = 0;
    // The comparison includes the end, so an empty query or a trailing "&" still yields a last,
    // empty item. The loop ends because b becomes e + 1, one past the size.
    while (b <= q.size()) {
        size_t e = q.find('&', b);
        if (e == std::string::npos) e = q.size();
        const std::string item = q.substr(b, e - b);
        // Split at the first "=" and decoded only afterwards. An "&" or "=" inside a value arrives
        // encoded and so cannot be taken for a separator; if the sender left it raw, the list
        // would come out different.
        const size_t eq = item.find('=');
        if (eq == std::string::npos) out.push_back({item, "(none)"});
        else out.push_back({item.substr(0, eq), net::decodeQueryValue(item.substr(eq + 1))});
        b = e + 1;
    }
    return out;
}

// Gives each test its own folder, local gateway and installation settings. A test sets the stub's
// answer, calls wa_InitVars to take over the parameters, fills the message globals and then looks
// at what the stub received.
class Messaging : public ::testing::Test {
protected:
    std::string folder = test::makeTempFolder("qnl-wa");
    test::HttpsStub stub;
    test::ScopedCaFile ca;
    std::string pdf;

    void SetUp() override {
        resetParamState();
        wa_Reset();
        gEXEPath = folder + "/";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the installation is loaded from it. The account holds "&", a space and "#", which would
        // break a query if sent unencoded.
        std::ofstream(folder + "/qnlEOD.ini") << "[Installation]\nCloudAccount=ACME&CO #7\n";
        resetInstallation();
        inst_LoadInstallationFrom(folder);
        setParams(stub.baseUrl() + "/", "tok-SECRET-42");
        pdf = folder + "/statement.pdf";
        // A few recognisable bytes, looked for later in the body of the request.
        std::ofstream(pdf) << "%PDF-1.4 statement";
    }
    void TearDown() override {
        // Parameters, installation and message state are global and would reach the next test, so
        // they are reset as well as the folder being removed.
        resetParamState();
        resetInstallation();
        wa_Reset();
        fs::remove_all(folder);
    }
    // Fills the address, company, user, token and version of the gateway. The tests call
    // wa_InitVars after it, as the parameters are read there.
    void setParams(const std::string& url, const std::string& token) {
        par_UpdateOrAddParamInDict("SYS", 186, url);
        par_UpdateOrAddParamInDict("SYS", 187, "QNL");
        par_UpdateOrAddParamInDict("SYS", 188, "shop1");
        par_UpdateOrAddParamInDict("SYS", 189, token);
        par_UpdateOrAddParamInDict("SYS", 190, "v2");
    }
};

TEST_F(Messaging, TheSendRequestArrivesWithEveryValueIntact) {
    stub.setAnswer(200, R"({"CODE":"0","MESSAGE":"Queued","LAST-BALANCE":"99.50"})");
    ASSERT_TRUE(wa_InitVars()) << wa_ReturnMsg;
    // The spaces around the number are to be dropped and the plus kept. Sent raw, the plus would
    // be decoded as a space.
    wa_CellNo = " +27821234567 ";
    wa_MessageTitle = "Tea & cake #1 +more=yes";
    wa_AttachPDFName = pdf;
    ASSERT_TRUE(wa_Send_Message()) << gErrorMsg;
    EXPECT_EQ(gErrorMsg, "");
    auto reqs = stub.requests();
    // Exactly one request, and a stop here if there is none, since the first is read next.
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/API/v2/Chat_PUT/");
    // The order counts as well as the values. "messenger" is sent with an empty value, whereas
    // "deviceid" and "version" come without any "=".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"action", "SEND_PREPAID_PDF"}, {"co", "QNL"}, {"usercode", "shop1"}, {"messenger", ""},
        {"account", "ACME&CO #7"}, {"phone", "+27821234567"}, {"message", "Tea & cake #1 +more=yes"},
        {"deviceid", "(none)"}, {"version", "(none)"}};
    EXPECT_EQ(queryOf(r.query), expected) << r.query;
    // The stub gives the header back masked, so the expected value goes through the same masking
    // before they are compared.
    EXPECT_EQ(r.header("Authorization"), test::HttpsStub::masked("Bearer tok-SECRET-42"));
    EXPECT_EQ(r.header("Accept"), "/");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/5.0 (compatible; MyApp/1.0");
    EXPECT_NE(r.header("Content-Type").find("multipart/form-data"), std::string::npos);
    // Only the file's base name is sent, not the folder it came from.
    EXPECT_NE(r.body.find("name=\"pdf\"; filename=\"statement.pdf\""), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("Content-Type: application/pdf"), std::string::npos);
    EXPECT_NE(r.body.find("%PDF-1.4 statement"), std::string::npos);
    EXPECT_EQ(r.query.find("SECRET"), std::string::npos);
}

TEST_F(Messaging, FailedSendsSayWhyAndNeverShowTheToken) {
    struct Case {
        const char* what;
        std::string cellNo;
        int status;
        std::string reply;
        std::string errorStart;   // gErrorMsg begins with it
        size_t requests;
    };
    // Every failure of a send starts with this text, and the cause follows. The code is compared
    // as text, so "00" fails although it equals 0 as a number. A token echoed by the gateway is
    // replaced by "***".
    const std::string failed = "WhatsApp Message Sending FAILED\r\r";
    const Case cases[] = {
        {"code 00 is not 0", "27821234567", 200, R"({"CODE":"00","MESSAGE":"No credit"})", failed + "No credit", 1},
        {"no code at all", "27821234567", 200, R"({"MESSAGE":"odd"})", failed + "odd", 1},
        {"an error status without a reply", "27821234567", 502, "Bad gateway", failed + "The gateway answered with HTTP status 502", 1},
        {"the reply echoes the token", "27821234567", 200, R"({"CODE":"9","MESSAGE":"bad token tok-SECRET-42"})", failed + "bad token ***", 1},
        {"a number with other characters", "0821&phone=1", 200, R"({"CODE":"0"})", failed + "Invalid WhatsApp Number: 0821&phone=1", 0},
        {"a blank number", "  ", 200, R"({"CODE":"0"})", failed + "Invalid WhatsApp Number: ", 0},
        {"a plus alone", "+", 200, R"({"CODE":"0"})", failed + "Invalid WhatsApp Number: +", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the requests of earlier cases would add up and the count below would be
        // wrong.
        stub.clearRequests();
        stub.setAnswer(c.status, c.reply);
        ASSERT_TRUE(wa_InitVars());
        wa_CellNo = c.cellNo;
        wa_MessageTitle = "Hello";
        EXPECT_FALSE(wa_Send_Message());
        EXPECT_EQ(gErrorMsg.rfind(c.errorStart, 0), 0u) << gErrorMsg;
        EXPECT_EQ(gErrorMsg.find("tok-SECRET"), std::string::npos);
        // The three malformed numbers expect no request at all: they are refused before the
        // gateway is contacted.
        EXPECT_EQ(stub.requests().size(), c.requests);
    }
}

TEST_F(Messaging, ATransportErrorKeepsItsOwnText) {
    // Nothing listens on this port, so the connection itself fails and there is no reply to read a
    // cause from.
    setParams("https://127.0.0.1:" + std::to_string(test::unusedLocalPort()) + "/", "tok-SECRET-42");
    ASSERT_TRUE(wa_InitVars());
    wa_CellNo = "27821234567";
    wa_MessageTitle = "Hello";
    EXPECT_FALSE(wa_Send_Message());
    EXPECT_EQ(gErrorMsg.rfind("WhatsApp Message Sending FAILED\r\r", 0), 0u);
    // The transport's wording differs between systems, so the test only asks that something
    // follows the prefix and that the same text stands in wa_ReturnResponse.
    EXPECT_GT(gErrorMsg.size(), std::string("WhatsApp Message Sending FAILED\r\r").size()) << gErrorMsg;
    EXPECT_EQ(wa_ReturnResponse, gErrorMsg.substr(std::string("WhatsApp Message Sending FAILED\r\r").size()));
    EXPECT_FALSE(wa_Get_Balance());
    // A balance query that fails in transport has a prefix of its own, unlike one the gateway
    // answers with an error.
    EXPECT_EQ(gErrorMsg.rfind("WhatsAPP Message Sending API Error\r", 0), 0u) << gErrorMsg;
    EXPECT_EQ(gErrorMsg.find("tok-SECRET"), std::string::npos);
}

TEST_F(Messaging, AnUnknownCertificateIsRefused) {
    test::HttpsStub other(test::HttpsStub::Certificate::UnknownCa);
    setParams(other.baseUrl() + "/", "tok-SECRET-42");
    ASSERT_TRUE(wa_InitVars());
    wa_CellNo = "27821234567";
    wa_MessageTitle = "Hello";
    EXPECT_FALSE(wa_Send_Message());
    // The handshake fails before anything is sent, so neither the token nor the message reaches
    // the other side.
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(Messaging, TheBalanceFillsTheResultSlots) {
    stub.setAnswer(200, R"({"CODE":"0","MESSAGE":"ok","ACCOUNT":"A1","CO":"QNL","STATUS":"ACTIVE","BALANCE":"123.456"})");
    ASSERT_TRUE(wa_InitVars());
    // Filled beforehand so that the check below shows the slot is cleared, not merely left alone.
    gSParam4 = "stale";
    ASSERT_TRUE(wa_Get_Balance()) << gErrorMsg;
    // The balance is rounded to two decimals: 123.456 becomes 123.46.
    EXPECT_DOUBLE_EQ(gDParam1, 123.46);
    EXPECT_EQ(gSParam1, "QNL");
    EXPECT_EQ(gSParam2, "A1");
    EXPECT_EQ(gSParam3, "ACTIVE");
    EXPECT_EQ(gSParam4, "");
    auto reqs = stub.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/API/v2/GET_CMS/");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"action", "PREPAID_ACCOUNT"}, {"co", "QNL"}, {"usercode", "shop1"}, {"currency", "ZAR"},
        {"account", "ACME&CO #7"}, {"deviceid", "(none)"}, {"version", "(none)"}};
    EXPECT_EQ(queryOf(reqs[0].query), expected);
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");

    // An empty error text marks a reply that is to succeed. In the last case the balance "n/a" is
    // not a number and counts as 0, without failing the call.
    const struct { const char* reply; const char* error; } failures[] = {
        {R"({"CODE":"1","MESSAGE":"Account closed"})", "WhatsApp Message Sending FAILED\r\rAccount closed"},
        {"<html>maintenance</html>", "WhatsApp Message Sending FAILED\r\rThe gateway's reply is not a JSON object"},
        {R"({"CODE":"0","BALANCE":"n/a","CO":"XYZ"})", ""},
    };
    for (const auto& f : failures) {
        stub.setAnswer(200, f.reply);
        const bool ok = wa_Get_Balance();
        // True when the expected error is the empty string, that is, when its first character is
        // the terminator.
        EXPECT_EQ(ok, *f.error == '\0') << f.reply;
        if (ok) EXPECT_DOUBLE_EQ(gDParam1, 0);
        else EXPECT_EQ(gErrorMsg, f.error);
    }
}

TEST_F(Messaging, BlankSettingsAreNamedInOrder) {
    const struct { int param; const char* message; } cases[] = {
        {186, "URL is Blank \r\nSystem Parameter [186]"},
        {189, "Token is Blank \r\nSystem Parameter [189]"},
        {188, "qnlChat USER is Blank \r\nSystem Parameter [188]"},
        {190, "qnlChat Version is Blank \r\nSystem Parameter [190]"},
        {187, "qnlChat Company Code is Blank \r\nSystem Parameter [187]"},
    };
    for (const auto& c : cases) {
        // Fills all five settings again, so the one blanked in the round before does not spill
        // into this one.
        setParams(stub.baseUrl() + "/", "tok");
        // Spaces alone count as blank.
        par_UpdateOrAddParamInDict("SYS", c.param, "   ");
        EXPECT_FALSE(wa_InitVars());
        EXPECT_EQ(wa_ReturnMsg, c.message);
    }
    setParams(stub.baseUrl() + "/", "tok");
    EXPECT_TRUE(wa_InitVars());
    // The message of the last failed check must be gone after a successful one.
    EXPECT_EQ(wa_ReturnMsg, "");
    EXPECT_EQ(wa_Action, "SEND_PREPAID_PDF");
    EXPECT_EQ(wa_Account, "ACME&CO #7");
    EXPECT_EQ(wa_PDFPath, folder + "/PDF");
}

} // namespace
} // namespace qnl
