// Nights of the real program on a demo suite with the loyalty platform's
// stand-in counting what it receives: what one night could not deliver is
// delivered by a later one, once; a request held for an operator is named by
// every run until the operator acts; a failed cloud log upload fails the run.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "control/startup.h"
#include "platform/db/connection.h"
#include "support/fixture.h"
#include "support/https_stub.h"
#include "support/run_program.h"

namespace qnl::test {
namespace {

namespace fs = std::filesystem;

const char* const kDailyTotals = "/api/transaction/daily-totals";
const char* const kControlBatch = "/api/transaction/transaction-control-batch";

class Suite {
public:
    explicit Suite(const std::string& name) : folder_(makeTempFolder(name) + "/suite") {}
    ~Suite() {
        std::error_code ec;
        fs::remove_all(fs::path(folder_).parent_path(), ec);
    }
    static bool programsBuilt() {
        const std::string bin = QNL_BINARY_DIR;
        return fs::exists(bin + "/qnl-demo") && fs::exists(bin + "/qnlEOD");
    }
    // Two branches, three open days ending yesterday; no scheduled reports
    // (no mail server runs here), so only the loyalty and the cloud decide.
    void make() {
        ASSERT_EQ(runShell(demo() + " --branches 1 --days 3 " + shellQuoted(folder_) + " >/dev/null"), 0);
        execute("UPDATE SYSParameter SET [ParamValue] = 'N' WHERE [ModCode] = 'SYS' AND [ParamNo] = '125' ;");
    }
    void pointAt(const std::string& url) {
        ASSERT_EQ(runShell(demo() + " --loyalty-url " + shellQuoted(url) + " " + shellQuoted(folder_) + " >/dev/null"), 0);
    }
    // One night: qnlEOD @DEMO headless; its exit code, its output in lastLog().
    int night() {
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QNL_HOME=" +
                                shellQuoted(folder_ + "/home") + " QNL_SYSTEM_ROOT=" + shellQuoted(folder_ + "/root") +
                                " ";
        const std::string log = folder_ + "/night" + std::to_string(++nights_) + ".log";
        const int code = runShell(env + shellQuoted(std::string(QNL_BINARY_DIR) + "/qnlEOD") + " @DEMO >" +
                                  shellQuoted(log) + " 2>/dev/null");
        lastLog_ = readWholeFile(log);
        return code;
    }
    const std::string& lastLog() const { return lastLog_; }

    std::vector<std::string> rows(const std::string& sql) {
        Connection c("loyalty-nights-company");
        c.open(sqliteConnectionString(folder_ + "/data", "QNLDEMO"));
        Dataset d = c.query(sql);
        std::vector<std::string> out;
        for (d.first(); !d.eof(); d.next()) {
            std::string r;
            for (int i = 0; i < d.fieldCount(); ++i) r += (i ? "|" : "") + d.field(i).asString();
            out.push_back(r);
        }
        c.close();
        return out;
    }
    void execute(const std::string& sql) {
        Connection c("loyalty-nights-company");
        c.open(sqliteConnectionString(folder_ + "/data", "QNLDEMO"));
        c.execute(sql);
        c.close();
    }
    const std::string& folder() const { return folder_; }
    // The platform password of system parameter 213, kept in the common database.
    void setPlatformPassword(const std::string& password) {
        Connection c("loyalty-nights-common");
        c.open(sqliteConnectionString(folder_ + "/data", "QuenlarCommon"));
        c.execute("UPDATE vcSysParmControl SET [DefaultValue] = '" + password +
                  "' WHERE [ModCode] = 'SYS' AND [ParmNo] = '213' ;");
        c.close();
    }

private:
    static std::string demo() { return shellQuoted(std::string(QNL_BINARY_DIR) + "/qnl-demo"); }
    std::string folder_;
    std::string lastLog_;
    int nights_ = 0;
};

// What the stand-in received, each request counted (the send time masked).
std::map<std::string, int> received(const std::vector<StubRequest>& reqs) {
    static const std::regex sentAt("\"totalDate\":\"[^\"]*\"");
    std::map<std::string, int> out;
    for (const auto& r : reqs) out[r.path + " " + std::regex_replace(r.body, sentAt, "\"totalDate\":\"\"")]++;
    return out;
}

// Each branch's accepted requests in the order they went: dates ascending,
// daily totals before the control batch of a date.
void expectDateOrder(Suite& s) {
    std::map<std::string, std::string> last;
    for (const auto& r : s.rows("SELECT [Branch], [RunDate], [TxTp] FROM SysInfinityLogs WHERE [Status] = '9' "
                                "ORDER BY [RecID]")) {
        const std::string branch = r.substr(0, r.find('|'));
        const std::string key = r.substr(r.find('|') + 1);
        // "date|POSIDT" sorts before "date|POSICB" the wrong way round: compare as date, then kind.
        const std::string ordered = key.substr(0, 10) + (key.substr(11) == "POSIDT" ? "a" : "b");
        EXPECT_LT(last[branch], ordered) << r;
        last[branch] = ordered;
    }
}

// The platform refuses every connection on night 1 and is well on night 2:
// night 2 sends every request of night 1 once, as a clean night would have,
// in date order, whether it finds a new date or none; night 3 sends nothing.
TEST(LoyaltyNights, WhatANightCouldNotDeliverTheNextDeliversOnce) {
    if (!Suite::programsBuilt()) GTEST_SKIP() << "programs not built";
    for (const bool newDate : {false, true}) {
        SCOPED_TRACE(newDate ? "night 2 finds a new date" : "night 2 finds no open date");
        HttpsStub stub;
        ScopedCaFile ca;
        Suite suite("qnl-loyalty-nights"), clean("qnl-loyalty-clean");
        // The same suite twice (qnl-demo makes the same one each time): one for a clean night.
        suite.make();
        clean.make();

        clean.pointAt(stub.baseUrl() + "/api");
        ASSERT_EQ(clean.night(), 0) << clean.lastLog();
        const auto reference = received(stub.requests());
        ASSERT_FALSE(reference.empty());
        stub.clearRequests();

        suite.pointAt("https://127.0.0.1:" + std::to_string(unusedLocalPort()) + "/api");
        EXPECT_EQ(suite.night(), kExitStepFailed);
        EXPECT_TRUE(stub.requests().empty());
        // A new day to close: the last one is listed again, as a new night would list its yesterday.
        std::string reopened;
        if (newDate) {
            reopened = suite.rows("SELECT MAX([RunDate]) FROM SYSEODLog").at(0);
            suite.execute("DELETE FROM SYSEODLog WHERE [RunDate] = '" + reopened + "' ;");
        }

        suite.pointAt(stub.baseUrl() + "/api");
        EXPECT_EQ(suite.night(), 0) << suite.lastLog();
        const auto got = received(stub.requests());
        EXPECT_EQ(got, reference);
        for (const auto& [request, n] : got) EXPECT_EQ(n, 1) << request;
        expectDateOrder(suite);
        EXPECT_EQ(suite.rows("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND [Status] <> '9'"),
                  std::vector<std::string>{"0"});
        // The earlier dates keep one audit row each, completed where it stood
        // (a date run again by the night gets its own row, as every step does).
        const std::string earlier = " WHERE [FormCode] = 'EOD027' AND [RunDate] <> '" + reopened + "'";
        EXPECT_EQ(suite.rows("SELECT COUNT(*) FROM SysEODAudit" + earlier),
                  suite.rows("SELECT COUNT(DISTINCT [Branch] || [RunDate]) FROM SysEODAudit" + earlier));

        const size_t sent = stub.requests().size();
        EXPECT_EQ(suite.night(), 0) << suite.lastLog();
        EXPECT_EQ(stub.requests().size(), sent);
    }
}

// The platform password is this year: its characters stand in every date of
// the daily totals. Night 1 the platform refuses (503) every request; night 2
// it receives exactly the bytes that night 1 built, and the password only in
// its header.
TEST(LoyaltyNights, ARequestSentAgainIsTheBodyNightOneBuilt) {
    if (!Suite::programsBuilt()) GTEST_SKIP() << "programs not built";
    HttpsStub stub;
    ScopedCaFile ca;
    Suite suite("qnl-loyalty-body");
    suite.make();
    suite.pointAt(stub.baseUrl() + "/api");
    const std::time_t now = std::time(nullptr);
    char year[8];
    std::strftime(year, sizeof year, "%Y", std::localtime(&now));
    suite.setPlatformPassword(year);

    stub.setAnswer(503, "down for maintenance");
    EXPECT_EQ(suite.night(), kExitStepFailed);
    const auto built = stub.requests();
    ASSERT_GT(built.size(), 1u);
    stub.clearRequests();
    stub.setAnswer(200, R"({"status":"Accepted"})");
    EXPECT_EQ(suite.night(), 0) << suite.lastLog();

    std::vector<std::string> sentAgain;
    for (const auto& r : stub.requests()) {
        EXPECT_EQ(r.header("X-PASSWORD"), HttpsStub::masked(year));
        if (r.path == kDailyTotals) sentAgain.push_back(r.body);
    }
    ASSERT_EQ(sentAgain.size(), built.size());
    for (size_t i = 0; i < built.size(); ++i) {
        EXPECT_EQ(built[i].path, kDailyTotals);
        EXPECT_NE(built[i].body.find(std::string("\"totalDate\":\"") + year), std::string::npos) << built[i].body;
        EXPECT_EQ(sentAgain[i], built[i].body);
    }
    EXPECT_EQ(suite.rows("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND [Status] <> '9'"),
              std::vector<std::string>{"0"});
}

// A request that went out without a readable answer is held: every later run
// names it and ends with 8, and nothing of its date goes; the operator's
// release sends it once with the batch after it, a '9' lets the batch go.
TEST(LoyaltyNights, AHeldRequestIsNamedEveryNightUntilTheOperatorActs) {
    if (!Suite::programsBuilt()) GTEST_SKIP() << "programs not built";
    struct Case {
        const char* name;
        const char* status;
        std::vector<std::string> thenSent;
    };
    const Case cases[] = {
        {"released", "0", {kDailyTotals, kControlBatch}},
        {"marked as arrived", "9", {kControlBatch}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsStub stub;
        ScopedCaFile ca;
        Suite suite("qnl-loyalty-held");
        suite.make();
        suite.pointAt(stub.baseUrl() + "/api");
        // The first daily totals get a proxy's page instead of the platform's answer.
        stub.setSequence(kDailyTotals, {{200, "<html>proxy</html>"}, {200, R"({"status":"ok"})"}});
        EXPECT_EQ(suite.night(), kExitStepFailed);
        const auto held = suite.rows("SELECT [RecID], [Branch], [RunDate] FROM SysInfinityLogs WHERE [Status] = '2'");
        ASSERT_EQ(held.size(), 1u);
        const std::string recID = held[0].substr(0, held[0].find('|'));
        const std::string date = held[0].substr(held[0].rfind('|') + 1);
        const size_t sent = stub.requests().size();

        for (int night = 2; night <= 3; ++night) {
            EXPECT_EQ(suite.night(), kExitStepFailed) << night;
            EXPECT_NE(suite.lastLog().find("The Daily Totals of " + date + " went to the loyalty platform on "),
                      std::string::npos)
                << night;
            EXPECT_NE(suite.lastLog().find("UPDATE SysInfinityLogs SET [Status] = '0' WHERE [RecID] = " + recID),
                      std::string::npos);
            EXPECT_EQ(stub.requests().size(), sent);
        }

        suite.execute(std::string("UPDATE SysInfinityLogs SET [Status] = '") + c.status + "' WHERE [RecID] = " + recID +
                      " ;");
        EXPECT_EQ(suite.night(), 0) << suite.lastLog();
        const auto all = stub.requests();
        std::vector<std::string> after;
        for (size_t i = sent; i < all.size(); ++i) after.push_back(all[i].path);
        EXPECT_EQ(after, c.thenSent);
        EXPECT_EQ(suite.rows("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND [Status] <> '9'"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(suite.night(), 0);
        EXPECT_EQ(stub.requests().size(), all.size());
    }
}

// A till holds the company database while the platform accepts the first
// daily totals: the night says that the acceptance could not be recorded, the
// next night's reason says what happened (not that the run ended), and the
// operator's '9' lets the date's control batch go.
TEST(LoyaltyNights, AnAcceptanceTheDatabaseCouldNotRecordIsSaidSo) {
    if (!Suite::programsBuilt()) GTEST_SKIP() << "programs not built";
    HttpsStub stub;
    ScopedCaFile ca;
    Suite suite("qnl-loyalty-locked");
    suite.make();
    suite.pointAt(stub.baseUrl() + "/api");
    // Longer than the program waits for a lock (10 s), short of the next write after it.
    stub.lockDatabaseOnce(kDailyTotals, suite.folder() + "/data/QNLDEMO.db", 13);
    EXPECT_EQ(suite.night(), kExitStepFailed);
    const std::string accepted = "The loyalty platform accepted the Daily Totals of ";
    const size_t at = suite.lastLog().find(accepted);
    ASSERT_NE(at, std::string::npos) << suite.lastLog();
    const std::string date = suite.lastLog().substr(at + accepted.size(), 10);
    EXPECT_NE(suite.lastLog().find(", but that could not be recorded (", at), std::string::npos);
    const auto held = suite.rows("SELECT [RecID] FROM SysInfinityLogs WHERE [Status] = '1'");
    ASSERT_EQ(held.size(), 1u);
    const size_t sent = stub.requests().size();

    EXPECT_EQ(suite.night(), kExitStepFailed);
    EXPECT_NE(suite.lastLog().find("The Daily Totals of " + date + " went to the loyalty platform on "),
              std::string::npos)
        << suite.lastLog();
    EXPECT_NE(suite.lastLog().find("was accepted at "), std::string::npos);
    EXPECT_EQ(suite.lastLog().find("the run ended while it was out"), std::string::npos);
    EXPECT_NE(suite.lastLog().find("UPDATE SysInfinityLogs SET [Status] = '9' WHERE [RecID] = " + held[0]),
              std::string::npos);
    EXPECT_EQ(stub.requests().size(), sent);

    suite.execute("UPDATE SysInfinityLogs SET [Status] = '9' WHERE [RecID] = " + held[0] + " ;");
    EXPECT_EQ(suite.night(), 0) << suite.lastLog();
    const auto all = stub.requests();
    ASSERT_EQ(all.size(), sent + 1);
    EXPECT_EQ(all.back().path, kControlBatch);
}

// A cloud control database that cannot be read fails the upload, and the
// night says so with its exit code; every date still closes.
TEST(LoyaltyNights, AFailedCloudLogUploadFailsTheNight) {
    if (!Suite::programsBuilt()) GTEST_SKIP() << "programs not built";
    HttpsStub stub;
    ScopedCaFile ca;
    Suite suite("qnl-cloud-damaged");
    suite.make();
    suite.pointAt(stub.baseUrl() + "/api");
    {
        std::ofstream damaged(suite.folder() + "/data/QuenlarControl.db", std::ios::binary | std::ios::trunc);
        damaged << std::string(8192, 'x');
    }
    EXPECT_EQ(suite.night(), kExitStepFailed) << suite.lastLog();
    EXPECT_NE(suite.lastLog().find("Cloud Process: "), std::string::npos);
    EXPECT_EQ(suite.rows("SELECT COUNT(*) FROM SYSEODLog WHERE [Status] <> '9'"), std::vector<std::string>{"0"});
    EXPECT_EQ(suite.rows("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND [Status] <> '9'"),
              std::vector<std::string>{"0"});
}

} // namespace
} // namespace qnl::test
