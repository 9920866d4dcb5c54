#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/eodaudit.h"
#include "platform/os/stop.h"
#include "steps/eod027.h"
#include "steps/loyalty_fixture.h"
#include "support/https_stub.h"
#include "support/silent_server.h"

namespace {

using qnl::test::HttpsStub;
using qnl::test::LoyaltyFixture;

const char* const kDailyTotalsPath = "/api/transaction/daily-totals";
const char* const kControlBatchPath = "/api/transaction/transaction-control-batch";

// A card sale partly paid with a voucher redeem, a cash return without a card,
// a wallet load paid in cash and an account sale with a load-funds payment;
// beside them, documents of another day and another branch.
void seedTradingDay(LoyaltyFixture& f) {
    f.doc("POSCSH", "INV001", "08:01:15", "100.004", " 6001001 -Infinity");
    f.payment("POSCSH", "INV001", "VC", "I", "6009999", "20.00");
    f.doc("POSCSR", "CRN001", "09:10:00", "30.00");
    f.doc("POSWLD", "WLD001", "10:00:00", "50.00", "6001001-INFINITY", LoyaltyFixture::kCashAccount, "50.00");
    f.doc("POSASL", "ASL/001", "11:30:00", "12.50", "", "DEB001");
    f.payment("POSASL", "ASL/001", "VC", "J", "", "5.00");
    f.doc("POSCSH", "OLD001", "12:00:00", "999.00", "", "", "0", "2024/03/04");
    f.doc("POSCSH", "B2-001", "12:00:00", "888.00", "", "", "0", "2024/03/05", "002");
    f.doc("DEBINV", "INV900", "12:00:00", "777.00");
}

const char* const kGoldenDailyTotals =
    R"({"externalStoreId":"0","loadFunds":55,"loyaltyAmount":100,"nonLoyaltyAmount":-17.5,)"
    R"("partnerNumber":"P/778","redeems":20,"shiftEndDate":"2024-03-05T11:30:00Z",)"
    R"("shiftStartDate":"2024-03-05T08:01:15Z","totalAmount":82.5,"totalDate":"2024-03-06T07:30:00Z",)"
    R"("versionNumber":"1.12.16"})";

const char* const kGoldenControlBatch =
    R"({"transactions":[)"
    R"({"accountNumber":"","amount":100,"cardholderNumber":"6001001","deviceId":"T02","eCommerce":"No",)"
    R"("externalStoreId":"0","transactionDate":"2024-03-05T08:01:15Z","transactionId":"INV001","transactionType":"Reward"},)"
    R"({"accountNumber":"","amount":20,"cardholderNumber":"6009999","deviceId":"T02","eCommerce":"No",)"
    R"("externalStoreId":"0","transactionDate":"2024-03-05T08:01:15Z","transactionId":"INV001","transactionType":"Redeem"},)"
    R"({"accountNumber":"","amount":-30,"cardholderNumber":"0","deviceId":"T02","eCommerce":"No",)"
    R"("externalStoreId":"0","transactionDate":"2024-03-05T09:10:00Z","transactionId":"CRN001","transactionType":"Reward"},)"
    R"({"accountNumber":"","amount":50,"cardholderNumber":"6001001","deviceId":"T02","eCommerce":"No",)"
    R"("externalStoreId":"0","transactionDate":"2024-03-05T10:00:00Z","transactionId":"WLD001","transactionType":"Load Funds"},)"
    R"({"accountNumber":"DEB001","amount":12.5,"cardholderNumber":"0","deviceId":"T02","eCommerce":"No",)"
    R"("externalStoreId":"0","transactionDate":"2024-03-05T11:30:00Z","transactionId":"ASL\/001","transactionType":"Reward"},)"
    R"({"accountNumber":"DEB001","amount":5,"cardholderNumber":"0","deviceId":"T02","eCommerce":"No",)"
    R"("externalStoreId":"0","transactionDate":"2024-03-05T11:30:00Z","transactionId":"ASL\/001","transactionType":"Load Funds"}]})";

// The day of a daily totals request, blank for a control batch.
std::string shiftDay(const qnl::test::StubRequest& r) {
    const auto j = nlohmann::json::parse(r.path == kDailyTotalsPath ? r.body : std::string("{}"), nullptr, false);
    return j.is_object() && j.contains("shiftStartDate") ? j["shiftStartDate"].get<std::string>().substr(0, 10) : "";
}

TEST(EOD027, SendsTheDaysTotalsAndControlBatchAndLogsWhatWasAccepted) {
    LoyaltyFixture f;
    qnl::gParam_SYS[215] = "P/778";
    seedTradingDay(f);
    f.stub.setPathAnswer(kDailyTotalsPath, 201, R"({"status":"ok"})");
    f.stub.setPathAnswer(kControlBatchPath, 200, R"({"batchId":"B-1"})");

    ASSERT_TRUE(qnl::seod_EOD027()) << qnl::gErrorMsg;

    auto reqs = f.stub.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, kDailyTotalsPath);
    EXPECT_EQ(reqs[0].body, kGoldenDailyTotals);
    EXPECT_EQ(reqs[1].path, kControlBatchPath);
    EXPECT_EQ(reqs[1].body, kGoldenControlBatch);
    for (const auto& r : reqs) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("X-USERNAME"), "shop01");
        EXPECT_EQ(r.header("X-PLATFORM-TYPE"), "POS");
        EXPECT_EQ(r.header("X-PASSWORD"), HttpsStub::masked(LoyaltyFixture::kPassword));
    }

    EXPECT_EQ(f.auditStatuses(), std::vector<std::string>{"9"});
    EXPECT_EQ(f.rows("SELECT [Notes] FROM SysEODAudit WHERE [FormCode] = 'EOD027'"),
              std::vector<std::string>{"Infinity Recon - Completed"});
    const auto logRows = f.rows(
        "SELECT [CO], [Branch], [LogDate], [RunDate], [DocNo], [TxTp], [APIResponse], [APIErrorMsg], [APIEndpoint], "
        "[BaseURL], [XUsername], [XPassword], [XPlatformType], [CardNo] FROM SysInfinityLogs ORDER BY [RecID]");
    const std::string base = f.stub.baseUrl() + "/api/";
    EXPECT_EQ(logRows, (std::vector<std::string>{
                           "01|001|2024/03/06|2024/03/05||POSIDT|{\"status\":\"ok\"}||Daily Totals|" + base + "|shop01||POS|",
                           "01|001|2024/03/06|2024/03/05||POSICB|{\"batchId\":\"B-1\"}||Transaction Control Batch|" +
                               base + "|shop01||POS|"}));
    EXPECT_EQ(f.rows("SELECT [APIRequestbody] FROM SysInfinityLogs ORDER BY [RecID]"),
              (std::vector<std::string>{kGoldenDailyTotals, kGoldenControlBatch}));

    const std::string log = qnl::gEODLogs.text();
    size_t at = 0;
    for (const char* line : {"[EOD027] Uploading Daily Totals...", "[EOD027] Daily Totals Upload Complete...",
                             "[EOD027] Uploading Transaction Control Batch...",
                             "[EOD027] Transaction Control Batch Upload Complete..."}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
    }
    EXPECT_FALSE(f.passwordAnywhere());
}

// Each way an upload can fail fails the step with its reason, leaves the date
// open for a re-run ("5") and logs no accepted upload.
TEST(EOD027, FailedUploadsFailTheStepWithTheirReason) {
    struct Case {
        std::string name;
        std::function<void(LoyaltyFixture&, std::unique_ptr<HttpsStub>&)> setUp;
        std::string reasonStart;
        std::string reasonPart;
        size_t requests;
        // SysInfinityLogs' Status of each recorded request: "0" not taken, so
        // a re-run sends it; "2" may have arrived, so it is held.
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"4xx with a failure body",
         [](LoyaltyFixture& f, auto&) { f.stub.setAnswer(400, R"({"errorMessage":"Unknown partner P-778"})"); },
         "Failed To Upload Daily Totals: Request failed: 400 ", R"({"errorMessage":"Unknown partner P-778"})", 1, {"POSIDT|0"}},
        {"5xx", [](LoyaltyFixture& f, auto&) { f.stub.setAnswer(503, "Service Unavailable"); },
         "Failed To Upload Daily Totals: Request failed: 503 ", "Service Unavailable", 1, {"POSIDT|0"}},
        {"control batch refused",
         [](LoyaltyFixture& f, auto&) { f.stub.setPathAnswer(kControlBatchPath, 422, R"({"errorMessage":"bad"})"); },
         "Failed To Upload Transaction Control Batch: Request failed: 422 ", "bad", 2, {"POSIDT|9", "POSICB|0"}},
        {"answer that is no JSON", [](LoyaltyFixture& f, auto&) { f.stub.setAnswer(200, "<html>proxy</html>"); },
         "Failed To Upload Daily Totals: Unreadable answer: 200 ", "<html>proxy</html>", 1, {"POSIDT|2"}},
        {"connection refused",
         [](LoyaltyFixture& f, auto&) {
             f.setBaseUrl("https://127.0.0.1:" + std::to_string(qnl::test::unusedLocalPort()) + "/api");
         },
         "Failed To Upload Daily Totals: ", "onnect", 0, {"POSIDT|0"}},
        {"platform that never answers", [](LoyaltyFixture& f, auto&) { f.stub.setSilent(true); },
         "Failed To Upload Daily Totals: No answer in time", "held and not sent again until released", 1, {"POSIDT|2"}},
        {"certificate of an unknown CA",
         [](LoyaltyFixture& f, std::unique_ptr<HttpsStub>& other) {
             other = std::make_unique<HttpsStub>(HttpsStub::Certificate::UnknownCa);
             f.setBaseUrl(other->baseUrl() + "/api");
         },
         "Failed To Upload Daily Totals: ", "certificate", 0, {"POSIDT|0"}},
        {"plain http address",
         [](LoyaltyFixture& f, auto&) { f.setBaseUrl("http://127.0.0.1:" + std::to_string(f.stub.port()) + "/api"); },
         "Failed To Upload Daily Totals: Only https:// addresses are used", "", 0, {"POSIDT|0"}},
        {"no address", [](LoyaltyFixture& f, auto&) { f.setBaseUrl(" "); },
         "Failed To Upload Daily Totals: No platform address is set; nothing was sent", "", 0, {"POSIDT|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoyaltyFixture f;
        seedTradingDay(f);
        std::unique_ptr<HttpsStub> other;
        c.setUp(f, other);
        EXPECT_FALSE(qnl::seod_EOD027());
        EXPECT_EQ(qnl::gErrorMsg.rfind(c.reasonStart, 0), 0u) << qnl::gErrorMsg;
        EXPECT_NE(qnl::gErrorMsg.find(c.reasonPart), std::string::npos) << qnl::gErrorMsg;
        EXPECT_EQ(f.stub.requests().size(), c.requests);
        if (other) {
            EXPECT_TRUE(other->requests().empty());
        }
        EXPECT_EQ(f.auditStatuses(), std::vector<std::string>{"5"});
        EXPECT_EQ(f.rows("SELECT [ReturnMsg] FROM SysEODAudit WHERE [FormCode] = 'EOD027'"),
                  std::vector<std::string>{qnl::gErrorMsg});
        EXPECT_EQ(f.rows("SELECT [TxTp], [Status] FROM SysInfinityLogs ORDER BY [RecID]"), c.records);
        EXPECT_FALSE(f.passwordAnywhere());
    }
}

// The platform echoing the password back never puts it into a text of ours.
TEST(EOD027, AnAnswerThatEchoesThePasswordIsMasked) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.stub.setPathAnswer(kDailyTotalsPath, 200, std::string(R"({"you sent":")") + LoyaltyFixture::kPassword + "\"}");
    f.stub.setPathAnswer(kControlBatchPath, 401, std::string("wrong password ") + LoyaltyFixture::kPassword);
    EXPECT_FALSE(qnl::seod_EOD027());
    EXPECT_NE(qnl::gErrorMsg.find("Request failed: 401 wrong password ***"), std::string::npos) << qnl::gErrorMsg;
    EXPECT_EQ(f.rows("SELECT [Status], [APIResponse] FROM SysInfinityLogs ORDER BY [RecID]"),
              (std::vector<std::string>{R"(9|{"you sent":"***"})", "0|"}));
    EXPECT_FALSE(f.passwordAnywhere());
}

// A quiet day tells the platform so: its totals with zero amounts, and no
// control batch, whether the night sends it or a later run does.
TEST(EOD027, ADayWithoutDocumentsSendsZeroTotalsAndNoBatch) {
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a later run" : "the night itself");
        LoyaltyFixture f;
        f.doc("DEBINV", "INV900", "12:00:00", "777.00");
        f.doc("POSCSH", "OLD001", "12:00:00", "999.00", "", "", "0", "2024/03/04");
        if (later) {
            f.setBaseUrl("https://127.0.0.1:" + std::to_string(qnl::test::unusedLocalPort()) + "/api");
            EXPECT_FALSE(qnl::seod_EOD027());
            qnl::net::forgetPeerFailures();
            f.setBaseUrl(f.stub.baseUrl() + "/api/");
            qnl::gEODRunDate = "2024/03/06";
            EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05")) << qnl::gErrorMsg;
        } else {
            EXPECT_TRUE(qnl::seod_EOD027()) << qnl::gErrorMsg;
        }
        const auto reqs = f.stub.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].path, kDailyTotalsPath);
        EXPECT_EQ(reqs[0].body,
                  R"({"externalStoreId":"0","loadFunds":0,"loyaltyAmount":0,"nonLoyaltyAmount":0,"partnerNumber":"P-778",)"
                  R"("redeems":0,"shiftEndDate":"2024/03/05","shiftStartDate":"2024/03/05","totalAmount":0,)"
                  R"("totalDate":"2024-03-06T07:30:00Z","versionNumber":"1.12.16"})");
        EXPECT_EQ(f.rows("SELECT [Status], [Notes] FROM SysEODAudit WHERE [FormCode] = 'EOD027'"),
                  std::vector<std::string>{"9|Infinity Recon - No Transactions"});
        EXPECT_EQ(f.rows("SELECT [TxTp], [Status] FROM SysInfinityLogs ORDER BY [RecID]").back(), "POSIDT|9");
        EXPECT_NE(qnl::gEODLogs.text().find("[EOD027] No Transactions Found!"), std::string::npos);
    }
}

// A run that failed after the daily totals were taken is run again: only the
// control batch goes out, then the date is done and refused from then on,
// while the day's failed loyalty triggers are still re-queued.
TEST(EOD027, AFailedRunIsRunAgainAndSendsEachUploadOnce) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.stub.setSequence(kControlBatchPath, {{503, "busy"}, {200, R"({"batchId":"B-2"})"}});

    EXPECT_FALSE(qnl::seod_EOD027());
    EXPECT_EQ(qnl::gErrorMsg, "Failed To Upload Transaction Control Batch: Request failed: 503 busy");
    EXPECT_EQ(f.auditStatuses(), std::vector<std::string>{"5"});

    EXPECT_TRUE(qnl::seod_EOD027()) << qnl::gErrorMsg;
    EXPECT_EQ(f.requestPaths(), (std::vector<std::string>{kDailyTotalsPath, kControlBatchPath, kControlBatchPath}));
    EXPECT_EQ(f.auditStatuses(), (std::vector<std::string>{"9", "9"}));
    EXPECT_EQ(f.rows("SELECT [TxTp], [Status] FROM SysInfinityLogs ORDER BY [RecID]"),
              (std::vector<std::string>{"POSIDT|9", "POSICB|0", "POSICB|9"}));
    EXPECT_NE(qnl::gEODLogs.text().find("[EOD027] Daily Totals Already Accepted..."), std::string::npos);
    EXPECT_EQ(f.stub.requests()[2].body, f.stub.requests()[1].body);

    f.trigger("POSINF", "5");
    f.trigger("POSINF", "5", "2024/03/04");
    f.trigger("POSOTH", "5");
    EXPECT_TRUE(qnl::seod_EOD027());
    EXPECT_EQ(qnl::gErrorMsg, "[EOD027] Infinity Recon Has Already Been Processed");
    EXPECT_EQ(f.stub.requests().size(), 3u);
    EXPECT_EQ(f.auditStatuses().size(), 2u);
    EXPECT_EQ(f.rows("SELECT [TxTp], [CreateDate], [Status] FROM SVRVIPTrig ORDER BY [RecID]"),
              (std::vector<std::string>{"POSINF|2024/03/05|0", "POSINF|2024/03/04|5", "POSOTH|2024/03/05|5"}));
    EXPECT_FALSE(f.passwordAnywhere());
}

// What the platform's error status says decides the request: a 4xx or 503
// left it untouched, so the next night sends it again; any other status
// (a 500, a gateway's 502 or 504, a redirect) may come after it was taken,
// so it is held and the platform is not called again that night.
TEST(EOD027, AnErrorStatusIsSentAgainOnlyWhenItSaysTheRequestWasNotTaken) {
    struct Case {
        int status;
        const char* stored; // Status of the refused request's row
        bool sentAgain;     // by the next night, or held for an operator
    };
    const Case cases[] = {
        {400, "0", true}, {404, "0", true},   {422, "0", true},  {429, "0", true},  {503, "0", true},
        {500, "2", false}, {501, "2", false}, {502, "2", false}, {504, "2", false}, {599, "2", false},
        {303, "2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        LoyaltyFixture f;
        seedTradingDay(f); // documents on 2024/03/04 and 2024/03/05
        f.stub.setSequence(kDailyTotalsPath, {{c.status, "gateway says no"}, {200, "{}"}});
        // Night 1 closes two dates; the first one's daily totals get the status.
        qnl::gEODRunDate = "2024/03/04";
        EXPECT_FALSE(qnl::seod_EOD027());
        EXPECT_NE(qnl::gErrorMsg.find("Request failed: " + std::to_string(c.status) + " gateway says no"),
                  std::string::npos)
            << qnl::gErrorMsg;
        qnl::gEODRunDate = "2024/03/05";
        EXPECT_EQ(qnl::seod_EOD027(), c.sentAgain) << qnl::gErrorMsg;
        EXPECT_EQ(f.stub.requests().size(), c.sentAgain ? 3u : 1u);
        EXPECT_EQ(f.rows("SELECT [Status] FROM SysInfinityLogs WHERE [RunDate] = '2024/03/04'"),
                  std::vector<std::string>{c.stored});

        // Night 2, the platform well.
        qnl::net::forgetPeerFailures();
        f.stub.clearRequests();
        qnl::gEODRunDate = "2024/03/06";
        EXPECT_EQ(qnl::seod_EOD027_DeliverEarlier("2024/03/05"), c.sentAgain) << qnl::gErrorMsg;
        const auto reqs = f.stub.requests();
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(shiftDay(reqs[0]), c.sentAgain ? "2024-03-04" : "2024-03-05");
        if (!c.sentAgain) {
            EXPECT_NE(qnl::gErrorMsg.find("The Daily Totals of 2024/03/04 went to the loyalty platform on 2024/03/06 "
                                          "without an answer (SysInfinityLogs RecID 1, Request failed: " +
                                          std::to_string(c.status)),
                      std::string::npos)
                << qnl::gErrorMsg;
        }
        EXPECT_EQ(f.rows("SELECT [RunDate], [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027' ORDER BY [RunDate]"),
                  (std::vector<std::string>{std::string("2024/03/04|") + (c.sentAgain ? "9" : "5"), "2024/03/05|9"}));
    }
}

// A request sent again is the body that was built, byte for byte, also when
// the password's characters stand in it (a year, an amount, a store id): the
// password only travels in its header, so nothing is masked out of a body.
TEST(EOD027, ARequestSentAgainIsTheBodyThatWasBuilt) {
    for (const char* password : {"2024", "100", "0"}) {
        SCOPED_TRACE(password);
        LoyaltyFixture f;
        qnl::gParam_SYS[213] = password;
        qnl::gParam_SYS[215] = "P/778";
        seedTradingDay(f);
        f.stub.setSequence(kDailyTotalsPath, {{503, "down"}, {200, "{}"}});
        f.stub.setSequence(kControlBatchPath, {{503, "down"}, {200, "{}"}});
        EXPECT_FALSE(qnl::seod_EOD027());
        // The next two nights: the daily totals go again, then the batch.
        for (int night = 0; night < 2; ++night) {
            qnl::net::forgetPeerFailures();
            qnl::gEODRunDate = "2024/03/06";
            EXPECT_EQ(qnl::seod_EOD027_DeliverEarlier("2024/03/05"), night == 1) << qnl::gErrorMsg;
        }
        const auto reqs = f.stub.requests();
        ASSERT_EQ(reqs.size(), 4u);
        EXPECT_EQ(reqs[0].body, kGoldenDailyTotals);
        EXPECT_EQ(reqs[1].body, reqs[0].body);
        EXPECT_EQ(reqs[2].path, kControlBatchPath);
        EXPECT_EQ(reqs[3].body, reqs[2].body);
        EXPECT_NE(reqs[2].body.find(R"("amount":100,)"), std::string::npos);
        for (const auto& r : reqs) EXPECT_EQ(r.header("X-PASSWORD"), HttpsStub::masked(password));
        EXPECT_EQ(f.rows("SELECT [APIRequestbody] FROM SysInfinityLogs WHERE [TxTp] = 'POSIDT' ORDER BY [RecID]"),
                  (std::vector<std::string>{reqs[0].body, reqs[0].body}));
        EXPECT_EQ(f.rows("SELECT DISTINCT [XPassword] FROM SysInfinityLogs"), std::vector<std::string>{""});
        // Each retry names the refusal before it and the statement that ends the retries.
        EXPECT_NE(qnl::gEODLogs.text().find(
                      "[EOD027] The Daily Totals of 2024/03/05 was not taken on 2024/03/06 (SysInfinityLogs RecID 1: "
                      "Request failed: 503 down) and is sent again as it was; to stop sending one the platform keeps "
                      "refusing: UPDATE SysInfinityLogs SET [Status] = '9' WHERE [RecID] = 1"),
                  std::string::npos)
            << qnl::gEODLogs.text();
        EXPECT_EQ(f.rows("SELECT [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027'"), std::vector<std::string>{"9"});
    }
}

// A request the platform keeps refusing is retried each night until an
// operator settles its latest row by hand, as the retry's line says: then
// the date goes on with what follows it and is not sent again.
TEST(EOD027, ARequestSettledByHandIsNotSentAgain) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.stub.setPathAnswer(kDailyTotalsPath, 422, R"({"errorMessage":"shift already closed"})");
    EXPECT_FALSE(qnl::seod_EOD027());
    qnl::gEODRunDate = "2024/03/06";
    EXPECT_FALSE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
    const std::string latest = f.rows("SELECT MAX([RecID]) FROM SysInfinityLogs").at(0);
    const std::string settle = "UPDATE SysInfinityLogs SET [Status] = '9' WHERE [RecID] = " + latest;
    EXPECT_NE(qnl::gEODLogs.text().find("(SysInfinityLogs RecID 1: Request failed: 422 "), std::string::npos);
    f.company().execute(settle + " ;");
    f.stub.clearRequests();
    EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05")) << qnl::gErrorMsg;
    EXPECT_EQ(f.requestPaths(), std::vector<std::string>{kControlBatchPath});
    EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
    EXPECT_EQ(f.requestPaths(), std::vector<std::string>{kControlBatchPath});
}

// A start row left at "0" by a run that never finished does not stop the date.
TEST(EOD027, AnInterruptedRunDoesNotBlockTheDate) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.company().execute("INSERT INTO SysEODAudit ([CO], [Branch], [RunDate], [FormCode], [Status]) "
                        "VALUES ('01', '001', '2024/03/05', 'EOD027', '0') ;");
    EXPECT_TRUE(qnl::seod_EOD027()) << qnl::gErrorMsg;
    EXPECT_EQ(f.stub.requests().size(), 2u);
    EXPECT_EQ(f.auditStatuses(), (std::vector<std::string>{"9", "9"}));
}

// A failed housekeeping is reported with its own reason and the upload goes on.
TEST(EOD027, AFailedHousekeepingKeepsItsReasonAndTheUploadGoesOn) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.company().execute("DROP TABLE SVRVIPTrig ;");
    qnl::sfg_AddSQL("DELETE FROM DOCHeader", "NEW"); // left pending by someone else: never run
    EXPECT_TRUE(qnl::seod_EOD027()) << qnl::gErrorMsg;
    EXPECT_NE(qnl::gEODLogs.text().find("[EOD027] SQL Error on Table: SVRVIPTrig :-\r"), std::string::npos);
    EXPECT_EQ(f.stub.requests().size(), 2u);
    EXPECT_EQ(f.rows("SELECT COUNT(*) FROM DOCHeader"), std::vector<std::string>{"7"});
}

// A failed read sends nothing rather than wrong figures.
TEST(EOD027, AFailedReadSendsNothing) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.company().execute("DROP TABLE DOCPayments ;");
    EXPECT_FALSE(qnl::seod_EOD027());
    EXPECT_EQ(qnl::gErrorMsg.rfind("SQL Error on Table: DocPayments :-\r", 0), 0u) << qnl::gErrorMsg;
    EXPECT_TRUE(f.stub.requests().empty());
    EXPECT_EQ(f.auditStatuses(), std::vector<std::string>{"5"});
}

// A request that may have reached the platform without an answer (a kill
// while it was out, a time-out after sending) is not sent again on its own:
// the date fails with a reason that says what to check and how to release it,
// and once released it is sent once.
TEST(EOD027, ARequestOutWithoutAnAnswerIsHeldUntilReleased) {
    struct Case {
        const char* name;
        std::function<void(LoyaltyFixture&)> firstRun;
        std::string heldWhy;
    };
    const Case cases[] = {
        {"killed while the request was out",
         [](LoyaltyFixture& f) {
             f.company().execute("INSERT INTO SysInfinityLogs ([CO], [Branch], [LogDate], [TxTp], [RunDate], "
                                 "[Status]) VALUES ('01', '001', '2024/03/06', 'POSIDT', '2024/03/05', '1') ;");
         },
         "the run ended while it was out"},
        {"no answer in time",
         [](LoyaltyFixture& f) {
             f.stub.setSilent(true);
             EXPECT_FALSE(qnl::seod_EOD027());
             f.stub.setSilent(false);
             qnl::net::forgetPeerFailures(); // the next run
         },
         "No answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoyaltyFixture f;
        seedTradingDay(f);
        c.firstRun(f);
        f.stub.clearRequests();

        EXPECT_FALSE(qnl::seod_EOD027());
        EXPECT_TRUE(f.stub.requests().empty());
        EXPECT_EQ(f.auditStatuses().back(), "5");
        const std::string recID = f.rows("SELECT [RecID] FROM SysInfinityLogs WHERE [TxTp] = 'POSIDT'").at(0);
        const std::string release = "UPDATE SysInfinityLogs SET [Status] = '0' WHERE [RecID] = " + recID;
        EXPECT_EQ(qnl::gErrorMsg.rfind("The Daily Totals of 2024/03/05 went to the loyalty platform on 2024/03/06 "
                                       "without an answer (SysInfinityLogs RecID " + recID + ", " + c.heldWhy,
                                       0),
                  0u)
            << qnl::gErrorMsg;
        EXPECT_NE(qnl::gErrorMsg.find("Check on the platform whether it arrived; to send it again: " + release),
                  std::string::npos)
            << qnl::gErrorMsg;
        EXPECT_EQ(f.rows("SELECT [ReturnMsg] FROM SysEODAudit WHERE [FormCode] = 'EOD027' ORDER BY [RecID] DESC")[0],
                  qnl::gErrorMsg);

        f.company().execute(release + " ;");
        EXPECT_TRUE(qnl::seod_EOD027()) << qnl::gErrorMsg;
        EXPECT_EQ(f.requestPaths(), (std::vector<std::string>{kDailyTotalsPath, kControlBatchPath}));
        EXPECT_EQ(f.rows("SELECT [TxTp], [Status] FROM SysInfinityLogs ORDER BY [RecID]"),
                  (std::vector<std::string>{"POSIDT|0", "POSIDT|9", "POSICB|9"}));
        EXPECT_FALSE(f.passwordAnywhere());
    }
}

// A platform that fails as a whole is called once in a run: the later dates
// fail at once with the first reason. One that refused a request is called again.
TEST(EOD027, APlatformThatFailedIsNotCalledAgainInTheRun) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.doc("POSCSH", "INV002", "08:00:00", "10.00", "", LoyaltyFixture::kCashAccount, "0", "2024/03/06");
    qnl::test::SilentServer silent;
    f.setBaseUrl("https://127.0.0.1:" + std::to_string(silent.port()) + "/api");
    qnl::seod_EOD027_ConnectTimeoutMs = 300;

    EXPECT_FALSE(qnl::seod_EOD027());
    const std::string first = qnl::gErrorMsg;
    qnl::gEODRunDate = "2024/03/06";
    EXPECT_FALSE(qnl::seod_EOD027());
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_EQ(qnl::gErrorMsg, "Failed To Upload Daily Totals: not tried: the loyalty platform https://127.0.0.1:" +
                                  std::to_string(silent.port()) + "/api did not answer earlier in this run (" +
                                  first.substr(std::string("Failed To Upload Daily Totals: ").size()) + ")");
    // Nothing reached it: the record says so, and a later run sends both days.
    EXPECT_EQ(f.rows("SELECT [RunDate], [Status] FROM SysInfinityLogs ORDER BY [RecID]"),
              std::vector<std::string>{"2024/03/05|0"});
    EXPECT_EQ(f.auditStatuses(), (std::vector<std::string>{"5", "5"}));

    f.setBaseUrl(f.stub.baseUrl() + "/api/");
    f.stub.setPathAnswer(kDailyTotalsPath, 400, R"({"errorMessage":"no"})");
    qnl::gEODRunDate = "2024/03/05";
    EXPECT_FALSE(qnl::seod_EOD027());
    qnl::gEODRunDate = "2024/03/06";
    EXPECT_FALSE(qnl::seod_EOD027());
    EXPECT_EQ(f.stub.requests().size(), 2u);
}

// An answer is read up to a bound and stored up to a smaller one.
TEST(EOD027, LongAnswersAreCutWhenStoredAndRefusedPastTheirBound) {
    LoyaltyFixture f;
    seedTradingDay(f);
    const std::string longAnswer = "{\"note\":\"" + std::string(200000, 'n') + "\"}";
    f.stub.setPathAnswer(kDailyTotalsPath, 200, longAnswer);
    f.stub.setPathAnswer(kControlBatchPath, 200, "{\"x\":\"" + std::string(3 * 1024 * 1024, 'x') + "\"}");
    EXPECT_FALSE(qnl::seod_EOD027());
    EXPECT_EQ(qnl::gErrorMsg.rfind("Failed To Upload Transaction Control Batch: Unreadable answer: 200 longer than "
                                   "1048576 bytes", 0),
              0u)
        << qnl::gErrorMsg.substr(0, 300);
    const auto stored = f.rows("SELECT [Status], [APIResponse] FROM SysInfinityLogs ORDER BY [RecID]");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], "9|" + longAnswer.substr(0, 10000) + "...");
    EXPECT_EQ(stored[1], "2|");
}

// A stored text far longer than any real one goes into the request cut.
TEST(EOD027, HugeStoredTextsGoIntoTheRequestCut) {
    LoyaltyFixture f;
    const std::string docNo(100000, 'D');
    f.doc("POSCSH", docNo, "08:01:15", "10.00", std::string(100000, '6') + "-Infinity");
    ASSERT_TRUE(qnl::seod_EOD027()) << qnl::gErrorMsg.substr(0, 300);
    const auto reqs = f.stub.requests();
    ASSERT_EQ(reqs.size(), 2u);
    const auto batch = nlohmann::json::parse(reqs[1].body);
    EXPECT_EQ(batch["transactions"][0]["transactionId"], std::string(255, 'D'));
    EXPECT_EQ(batch["transactions"][0]["cardholderNumber"], std::string(255, '6'));
}

// The night's documents of three days; the platform refuses every connection.
void downForThreeDays(LoyaltyFixture& f) {
    qnl::gParam_SYS[215] = "P/778";
    seedTradingDay(f);
    f.doc("POSCSH", "MAR03", "09:00:00", "10.00", "", LoyaltyFixture::kCashAccount, "0", "2024/03/03");
    f.setBaseUrl("https://127.0.0.1:" + std::to_string(qnl::test::unusedLocalPort()) + "/api");
    for (const char* d : {"2024/03/03", "2024/03/04", "2024/03/05"}) {
        qnl::gEODRunDate = d;
        EXPECT_FALSE(qnl::seod_EOD027()) << d;
    }
    // The next night: the platform is back.
    qnl::net::forgetPeerFailures();
    f.setBaseUrl(f.stub.baseUrl() + "/api/");
    f.stub.clearRequests();
    qnl::gEODRunDate = "2024/03/06";
}

// A night the platform was down: the next run sends every request of it
// once, date by date and daily totals before the control batch, completes
// each date's own audit row and sends nothing on the run after.
TEST(EOD027, ANightThePlatformWasDownIsDeliveredByTheNextRun) {
    LoyaltyFixture f;
    downForThreeDays(f);
    f.trigger("POSINF", "5", "2024/03/03"); // re-queued by the nights' own dates only
    ASSERT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05")) << qnl::gErrorMsg;
    EXPECT_EQ(qnl::gEODRunDate, "2024/03/06");
    EXPECT_EQ(f.requestPaths(), (std::vector<std::string>{kDailyTotalsPath, kControlBatchPath, kDailyTotalsPath,
                                                          kControlBatchPath, kDailyTotalsPath, kControlBatchPath}));
    const auto reqs = f.stub.requests();
    EXPECT_EQ(shiftDay(reqs[0]), "2024-03-03");
    EXPECT_EQ(shiftDay(reqs[2]), "2024-03-04");
    EXPECT_EQ(shiftDay(reqs[4]), "2024-03-05");
    EXPECT_EQ(reqs[4].body, kGoldenDailyTotals);
    EXPECT_EQ(reqs[5].body, kGoldenControlBatch);
    EXPECT_EQ(f.rows("SELECT [RunDate], [Status], [Notes], [ReturnMsg] FROM SysEODAudit WHERE [FormCode] = 'EOD027' "
                     "ORDER BY [RunDate]"),
              (std::vector<std::string>{"2024/03/03|9|Infinity Recon - Completed|",
                                        "2024/03/04|9|Infinity Recon - Completed|",
                                        "2024/03/05|9|Infinity Recon - Completed|"}));
    const std::string log = qnl::gEODLogs.text();
    EXPECT_NE(log.find("[EOD027] Infinity Recon of 2024/03/03, left undelivered by an earlier run...Started"),
              std::string::npos);

    EXPECT_EQ(f.rows("SELECT [Status] FROM SVRVIPTrig"), std::vector<std::string>{"5"});

    EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/06"));
    EXPECT_EQ(f.stub.requests().size(), 6u);
    EXPECT_FALSE(f.passwordAnywhere());
}

// The platform refuses one date's batch: that date stays failed with its
// reason and is tried again by the run after; the other dates go.
TEST(EOD027, ARefusedDateStaysForTheNextRunAndTheOthersGo) {
    LoyaltyFixture f;
    downForThreeDays(f);
    f.stub.setSequence(kControlBatchPath, {{200, "{}"}, {422, R"({"errorMessage":"bad"})"}, {200, "{}"}});
    EXPECT_FALSE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
    EXPECT_EQ(qnl::gErrorMsg, "1 of 3 earlier dates not delivered (2024/03/04: Failed To Upload Transaction "
                              "Control Batch: Request failed: 422 {\"errorMessage\":\"bad\"})");
    EXPECT_EQ(f.stub.requests().size(), 6u);
    EXPECT_EQ(f.rows("SELECT [RunDate], [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027' ORDER BY [RunDate]"),
              (std::vector<std::string>{"2024/03/03|9", "2024/03/04|5", "2024/03/05|9"}));
    EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05")) << qnl::gErrorMsg;
    EXPECT_EQ(f.requestPaths().size(), 7u);
    EXPECT_EQ(f.requestPaths().back(), kControlBatchPath);
    EXPECT_EQ(f.stub.requests()[6].body, f.stub.requests()[3].body);
}

// A request held for an operator is named by every run, however old its
// date; released it is sent once, marked accepted ('9') the batch after it goes.
TEST(EOD027, AHeldRequestIsNamedByEveryRunUntilTheOperatorActs) {
    struct Case {
        const char* name;
        const char* status;
        std::vector<std::string> thenSent;
    };
    const Case cases[] = {
        {"released", "0", {kDailyTotalsPath, kControlBatchPath}},
        {"marked as arrived", "9", {kControlBatchPath}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoyaltyFixture f;
        f.doc("POSCSH", "OCT01", "09:00:00", "10.00", "", LoyaltyFixture::kCashAccount, "0", "2023/10/01");
        qnl::gEODRunDate = "2023/10/01"; // far beyond the look-back
        f.stub.setAnswer(200, "<html>proxy</html>");
        EXPECT_FALSE(qnl::seod_EOD027());
        f.stub.setAnswer(200, "{}");
        f.stub.clearRequests();
        qnl::gEODRunDate = "2024/03/06";
        const std::string recID = f.rows("SELECT [RecID] FROM SysInfinityLogs").at(0);
        for (int night = 0; night < 3; ++night) {
            qnl::net::forgetPeerFailures();
            EXPECT_FALSE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
            EXPECT_NE(qnl::gErrorMsg.find("The Daily Totals of 2023/10/01 went to the loyalty platform on 2024/03/06 "
                                          "without an answer (SysInfinityLogs RecID " + recID),
                      std::string::npos)
                << qnl::gErrorMsg;
            EXPECT_TRUE(f.stub.requests().empty());
        }
        EXPECT_EQ(f.rows("SELECT [Status], [Notes] FROM SysEODAudit WHERE [FormCode] = 'EOD027'"),
                  std::vector<std::string>{"5|Infinity Recon - Held"});

        f.company().execute(std::string("UPDATE SysInfinityLogs SET [Status] = '") + c.status +
                            "' WHERE [RecID] = " + recID + " ;");
        // The first night after the operator acted the platform refuses: the
        // old date is not dropped for its age.
        f.stub.setAnswer(503, "busy");
        EXPECT_FALSE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
        f.stub.setAnswer(200, "{}");
        f.stub.clearRequests();
        EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05")) << qnl::gErrorMsg;
        EXPECT_EQ(f.requestPaths(), c.thenSent);
        EXPECT_EQ(f.rows("SELECT [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027'"),
                  std::vector<std::string>{"9"});
        EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
        EXPECT_EQ(f.requestPaths(), c.thenSent);
    }
}

// Only what this program left failed is sent again: a date another program
// left at "0", or at "5" before this program's first night (its first
// request of the company), is named; one older than the look-back, one never
// reconciled and one completed are left alone.
TEST(EOD027, DatesThisProgramDidNotLeaveFailedAreNotSentOnAGuess) {
    LoyaltyFixture f;
    auto audit = [&](const std::string& date, const std::string& status, const std::string& closed = "") {
        f.company().execute("INSERT INTO SysEODAudit ([CO], [Branch], [RunDate], [FormCode], [Status], [EndDate]) "
                            "VALUES ('01', '001', '" + date + "', 'EOD027', '" + status + "', '" + closed + "') ;");
    };
    for (const char* d : {"2023/12/01", "2024/02/19", "2024/02/20", "2024/02/21", "2024/02/22", "2024/02/23",
                          "2024/02/25"})
        f.doc("POSCSH", std::string("D") + d, "09:00:00", "10.00", "", LoyaltyFixture::kCashAccount, "0", d);
    audit("2023/12/01", "5"); // older than the look-back
    audit("2024/02/19", "5", "2024/02/20"); // another program's, inside the look-back
    audit("2024/02/20", "0"); // another program's
    audit("2024/02/22", "5");
    audit("2024/02/22", "9");
    // Ours, though its row stayed "0" (it could not be closed): its daily totals went.
    audit("2024/02/23", "0");
    f.company().execute("INSERT INTO SysInfinityLogs ([CO], [Branch], [LogDate], [TxTp], [RunDate], [Status]) VALUES "
                        "('01', '001', '2024/02/24', 'POSIDT', '2024/02/23', '9') ;");
    // Ours, failed on a night after that first request, before a request of it went out.
    audit("2024/02/25", "5", "2024/02/26");
    qnl::gEODRunDate = "2024/03/06";
    EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05")) << qnl::gErrorMsg;
    EXPECT_EQ(f.requestPaths(), (std::vector<std::string>{kControlBatchPath, kDailyTotalsPath, kControlBatchPath}));
    EXPECT_NE(f.stub.requests()[0].body.find("D2024\\/02\\/23"), std::string::npos) << f.stub.requests()[0].body;
    EXPECT_EQ(shiftDay(f.stub.requests()[1]), "2024-02-25");
    EXPECT_EQ(f.rows("SELECT [RunDate], [Status] FROM SysEODAudit WHERE [RunDate] IN ('2024/02/19', '2024/02/23', "
                     "'2024/02/25') ORDER BY [RunDate]"),
              (std::vector<std::string>{"2024/02/19|5", "2024/02/23|9", "2024/02/25|9"}));
    f.stub.clearRequests();
    const std::string log = qnl::gEODLogs.text();
    EXPECT_NE(log.find("[EOD027] The Infinity Recon of 2024/02/20 was left unfinished by an earlier program"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[EOD027] The Infinity Recon of 2024/02/19 failed under an earlier program (its EOD027 audit "
                       "row is \"5\" from before this program's first night, 2024/02/24): what reached the loyalty "
                       "platform is unknown, so nothing of it is sent"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("2023/12/01"), std::string::npos);
    EXPECT_EQ(log.find("2024/02/21"), std::string::npos);

    // The look-back is counted from today: the same date inside it is seen,
    // and it is as much another program's as the other one.
    qnl::seod_EOD027_LookBackDays = 120;
    EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
    qnl::seod_EOD027_LookBackDays = 62;
    EXPECT_TRUE(f.stub.requests().empty());
    EXPECT_NE(qnl::gEODLogs.text().find("[EOD027] The Infinity Recon of 2023/12/01 failed under an earlier program"),
              std::string::npos);
}

// A stop before or between the dates a later run delivers sends nothing
// more: the dates left keep their rows, and the next run sends each once.
TEST(EOD027, AStopLeavesTheEarlierDatesForTheNextRun) {
    LoyaltyFixture f;
    downForThreeDays(f);
    qnl::os::requestStop(SIGTERM);
    EXPECT_FALSE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
    qnl::os::clearStopRequest();
    EXPECT_EQ(qnl::gErrorMsg, "the run was stopped by SIGTERM: 3 earlier dates from 2024/03/03 left for the next run");
    EXPECT_TRUE(f.stub.requests().empty());
    EXPECT_EQ(f.rows("SELECT DISTINCT [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027'"),
              std::vector<std::string>{"5"});
    EXPECT_TRUE(qnl::seod_EOD027_DeliverEarlier("2024/03/05")) << qnl::gErrorMsg;
    EXPECT_EQ(f.stub.requests().size(), 6u);
}

// The platform took a request and the database refused to record it: the
// run log says so, the row holds the request, and the next run's reason says
// what happened and how to go on.
TEST(EOD027, AnAcceptedAnswerThatCannotBeRecordedIsSaidSo) {
    LoyaltyFixture f;
    seedTradingDay(f);
    f.company().executeNative("CREATE TRIGGER refuse_outcome BEFORE UPDATE ON SysInfinityLogs "
                              "BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
    EXPECT_FALSE(qnl::seod_EOD027());
    EXPECT_EQ(f.requestPaths(), std::vector<std::string>{kDailyTotalsPath});
    const std::string recID = f.rows("SELECT [RecID] FROM SysInfinityLogs").at(0);
    EXPECT_EQ(qnl::gErrorMsg.rfind("The loyalty platform accepted the Daily Totals of 2024/03/05, but that could not "
                                   "be recorded (", 0),
              0u)
        << qnl::gErrorMsg;
    EXPECT_NE(qnl::gErrorMsg.find("database is locked"), std::string::npos);
    EXPECT_NE(qnl::gEODLogs.text().find("[EOD027] The loyalty platform accepted the Daily Totals of 2024/03/05, but"),
              std::string::npos);
    EXPECT_EQ(f.rows("SELECT [Status] FROM SysInfinityLogs"), std::vector<std::string>{"1"});

    f.company().executeNative("DROP TRIGGER refuse_outcome");
    qnl::gEODRunDate = "2024/03/06";
    EXPECT_FALSE(qnl::seod_EOD027_DeliverEarlier("2024/03/05"));
    EXPECT_NE(qnl::gErrorMsg.find("The Daily Totals of 2024/03/05 went to the loyalty platform on 2024/03/06 and was "
                                  "accepted at 2024/03/06 07:30:00, but that could not be recorded: "),
              std::string::npos)
        << qnl::gErrorMsg;
    EXPECT_NE(qnl::gErrorMsg.find("UPDATE SysInfinityLogs SET [Status] = '9' WHERE [RecID] = " + recID),
              std::string::npos);
    EXPECT_EQ(qnl::gErrorMsg.find("the run ended while it was out"), std::string::npos);
    EXPECT_EQ(f.requestPaths().size(), 1u);
}

} // namespace
