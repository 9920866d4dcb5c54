// Nights of the built programs against a mail server and a loyalty platform
// that misbehave: what a night could not mail goes with the next run, also
// one that finds no open date, and a connection dropped once costs nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/db/connection.h"
#include "support/fixture.h"
#include "support/https_stub.h"
#include "support/run_program.h"
#include "support/smtp_stub.h"

namespace qnl::test {
namespace {

namespace fs = std::filesystem;

// Each test builds its own demo suite in a temporary folder, points it at local stubs and runs the
// day end as a separate process. Results are read from the exit code, the log file, the company
// database and what the stubs received.
class LaterDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        bin = QNL_BINARY_DIR;
        // Skipping happens before folder is set, and TearDown() still runs after a skip, so it has
        // to cope with an empty folder.
        if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
        folder = makeTempFolder("qnl-later") + "/suite";
        ASSERT_EQ(demo("--branches 1 --days 3 " + shellQuoted(folder)), 0);
    }
    void TearDown() override {
        std::error_code ec;
        // The suite lies one level below the temporary folder, so the parent is removed, which
        // takes the CA bundle along. The error_code form keeps a failed removal from throwing.
        if (!folder.empty()) fs::remove_all(fs::path(folder).parent_path(), ec);
    }

    // env goes in front of the command as shell assignments and must end with a blank. The result
    // is what runShell() gives, 0 for success.
    int demo(const std::string& args, const std::string& env = "") {
        return runShell(env + shellQuoted(bin + "/qnl-demo") + " " + args + " >/dev/null");
    }
    // Can be called again between nights to change the port. The password travels in the
    // environment and must equal the one in mailOptions(), or the stub's login would not match.
    void pointMailAt(int port) {
        ASSERT_EQ(demo("--mail-port " + std::to_string(port) + " " + shellQuoted(folder),
                       "QNL_DEMO_MAIL_PASSWORD=" + shellQuoted(kPassword) + " "),
                  0);
    }
    void pointLoyaltyAt(const HttpsStub& platform) {
        ASSERT_EQ(demo("--loyalty-url " + shellQuoted(platform.baseUrl() + "/api") + " " + shellQuoted(folder)), 0);
    }
    // Both stand-ins' CAs in one bundle.
    std::string caBundle(const SmtpStub& mail) {
        const std::string path = fs::path(folder).parent_path().string() + "/ca-bundle.pem";
        std::ofstream(path) << readWholeFile(mail.caFile()) << readWholeFile(testCaFile());
        return path;
    }
    // The display variables are removed and Qt draws offscreen, so the program runs without a
    // desktop. QNL_CA_FILE names a single file, which is why the certificates of both stubs are
    // joined. The log lands in the suite folder for the tests to read.
    int night(const std::string& ca, const std::string& log) {
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QNL_HOME=" +
                                shellQuoted(folder + "/home") + " QNL_SYSTEM_ROOT=" + shellQuoted(folder + "/root") +
                                " QNL_CA_FILE=" + shellQuoted(ca) + " ";
        return runShell(env + shellQuoted(bin + "/qnlEOD") + " @DEMO >" + shellQuoted(folder + "/" + log) +
                        " 2>/dev/null");
    }
    // Opens and closes its own connection for each query, so nothing is held open while a night
    // runs. It returns the first column of the first row as text; counts are therefore compared
    // with strings.
    std::string value(const std::string& sql) {
        Connection company("later-test-company");
        company.open(sqliteConnectionString(folder + "/data", "QNLDEMO"));
        Dataset d = company.query(sql);
        d.first();
        const std::string v = d.field(0).asString();
        company.close();
        return v;
    }
    static SmtpStub::Options mailOptions() {
        SmtpStub::Options o;
        o.user = "dayend";
        o.password = kPassword;
        return o;
    }

    static constexpr const char* kPassword = "later-night-1";
    std::string bin, folder;
};

TEST_F(LaterDelivery, MailDownOnNightOneGoesWithTheNextRunThatFindsNoOpenDate) {
    HttpsStub platform;
    platform.setAnswer(200, R"({"status":"Accepted"})");
    pointLoyaltyAt(platform);
    SmtpStub mail(mailOptions());
    ASSERT_TRUE(mail.started()) << mail.error();
    const std::string ca = caBundle(mail);

    // Nobody listens on this port, so sending fails on the first night although the stub is
    // already running elsewhere.
    pointMailAt(unusedLocalPort());
    EXPECT_EQ(night(ca, "night1.log"), 8);
    const int due = std::stoi(value("SELECT COUNT(*) FROM SysAutoRepEMailLogs"));
    // With a single mail the later check for duplicates would prove little.
    ASSERT_GT(due, 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SysAutoRepEMailLogs WHERE [Status] = ''"), std::to_string(due));
    // The missing mail does not keep the day's log row open, so the second run finds no date left
    // to process and can only deliver what was left over.
    EXPECT_EQ(value("SELECT COUNT(*) FROM SYSEODLog WHERE [DTOMacID] <> 'DEMO' AND [Status] <> '9'"), "0");

    // Mended in the morning: the day end is run again and finds no open date.
    pointMailAt(mail.port());
    EXPECT_EQ(night(ca, "night2.log"), 0) << readWholeFile(folder + "/night2.log");
    const auto mails = mail.waitForMails(static_cast<size_t>(due), 10000);
    EXPECT_EQ(mails.size(), static_cast<size_t>(due));
    std::set<std::string> distinct;
    for (const auto& m : mails) {
        ASSERT_EQ(m.attachments.size(), 1u);
        std::string rcpt;
        for (const auto& r : m.rcpt) rcpt += r + ",";
        // Recipients and attachment name form the key. The same report sent twice to the same
        // recipients gives one key for two mails, and the set becomes smaller than the list.
        distinct.insert(rcpt + m.attachments[0].name);
    }
    EXPECT_EQ(distinct.size(), mails.size());  // nobody got a report twice
    EXPECT_EQ(value("SELECT COUNT(*) FROM SysAutoRepEMailLogs WHERE [Status] = '9'"), std::to_string(due));
    const std::string log2 = readWholeFile(folder + "/night2.log");
    EXPECT_NE(log2.find("Report mail left by earlier runs: "), std::string::npos);
    EXPECT_EQ(log2.find("Failed to Send Email To"), std::string::npos);

    // And a third run mails nothing more.
    EXPECT_EQ(night(ca, "night3.log"), 0);
    // Asks for one mail more than is due, so the wait lasts to its limit and a surplus mail has
    // time to arrive. Asking for the due number would be satisfied at once.
    EXPECT_EQ(mail.waitForMails(static_cast<size_t>(due) + 1, 1000).size(), static_cast<size_t>(due));
}

TEST_F(LaterDelivery, EachServerDroppingItsFirstConnectionCostsNothing) {
    HttpsStub platform;
    platform.setAnswer(200, R"({"status":"Accepted"})");
    // The loyalty stub drops one connection here and the mail stub another below, so both clients
    // have to try again within the same night.
    platform.setDropFirst(1);
    pointLoyaltyAt(platform);
    SmtpStub::Options o = mailOptions();
    o.dropFirst = 1;
    SmtpStub mail(o);
    ASSERT_TRUE(mail.started()) << mail.error();
    pointMailAt(mail.port());

    EXPECT_EQ(night(caBundle(mail), "night.log"), 0) << readWholeFile(folder + "/night.log");
    const int due = std::stoi(value("SELECT COUNT(*) FROM SysAutoRepEMailLogs"));
    ASSERT_GT(due, 1);
    EXPECT_EQ(mail.waitForMails(static_cast<size_t>(due), 10000).size(), static_cast<size_t>(due));
    EXPECT_EQ(value("SELECT COUNT(*) FROM SysAutoRepEMailLogs WHERE [Status] <> '9'"), "0");
    // One connection for each mail plus the dropped one: 5 mails due would mean 6 connections. A
    // higher number would show needless retries.
    EXPECT_EQ(mail.connections(), due + 1);
    const int sent = std::stoi(value("SELECT COUNT(*) FROM SysInfinityLogs"));
    // Without this the checks that follow would also hold for a night that sent nothing to the
    // loyalty platform.
    ASSERT_GT(sent, 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SysInfinityLogs WHERE [Status] <> '9'"), "0");
    // The dropped connection carried no request the stub counted, so requests match the log rows
    // one to one while connections are one higher.
    EXPECT_EQ(platform.requests().size(), static_cast<size_t>(sent));
    EXPECT_EQ(platform.connections(), sent + 1);
}

} // namespace
} // namespace qnl::test
