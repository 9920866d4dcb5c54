// A whole night against a mail server and a loyalty platform that take the
// connection and never answer: each costs one time-out, the run ends, and
// every date closes. Runs the built programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/connection.h"
#include "support/fixture.h"
#include "support/run_program.h"
#include "support/silent_server.h"

namespace qnl::test {
namespace {

namespace fs = std::filesystem;

std::string value(Connection& c, const std::string& sql) {
    Dataset d = c.query(sql);
    d.first();
    return d.field(0).asString();
}

TEST(SilentServers, EachIsTriedOnceAndTheNightEnds) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
    SilentServer mail, platform;
    const std::string folder = makeTempFolder("qnl-silent") + "/suite";
    const std::string demo = shellQuoted(bin + "/qnl-demo");
    ASSERT_EQ(runShell(demo + " --branches 1 --days 4 " + shellQuoted(folder) + " >/dev/null"), 0);
    ASSERT_EQ(runShell(demo + " --loyalty-url https://127.0.0.1:" + std::to_string(platform.port()) + "/api " +
                       shellQuoted(folder) + " >/dev/null"),
              0);
    ASSERT_EQ(runShell("QNL_DEMO_MAIL_PASSWORD=silent-night-1 " + demo + " --mail-port " +
                       std::to_string(mail.port()) + " " + shellQuoted(folder) + " >/dev/null"),
              0);

    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QNL_HOME=" +
                            shellQuoted(folder + "/home") + " QNL_SYSTEM_ROOT=" + shellQuoted(folder + "/root") + " ";
    const int code = runShell(env + shellQuoted(bin + "/qnlEOD") + " @DEMO >" + shellQuoted(folder + "/run.log") +
                              " 2>/dev/null");
    // Failed steps may be told by the exit code; a stopped run may not.
    EXPECT_TRUE(code == 0 || code == 8) << code;
    EXPECT_GE(mail.connections(), 1);
    EXPECT_LE(mail.connections(), 2);
    EXPECT_GE(platform.connections(), 1);
    EXPECT_LE(platform.connections(), 2);

    const std::string log = readWholeFile(folder + "/run.log");
    EXPECT_NE(log.find("not tried: the mail server 127.0.0.1:" + std::to_string(mail.port()) +
                       " did not answer earlier in this run ("),
              std::string::npos);
    EXPECT_NE(log.find("not tried: the loyalty platform https://127.0.0.1:" + std::to_string(platform.port()) +
                       "/api did not answer earlier in this run ("),
              std::string::npos);

    Connection company("silent-test-company");
    company.open(sqliteConnectionString(folder + "/data", "QNLDEMO"));
    EXPECT_EQ(value(company, "SELECT COUNT(*) FROM SYSEODLog WHERE [DTOMacID] <> 'DEMO' AND [Status] <> '9'"), "0");
    EXPECT_EQ(value(company, "SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND [Status] = '9' "
                             "AND [Notes] LIKE '%Completed%'"),
              "0");
    EXPECT_GE(std::stoi(value(company, "SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND [Status] = '5'")),
              2);
    EXPECT_GE(std::stoi(value(company, "SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD026' AND [Status] = '5'")),
              1);
    // Nothing reached the platform: a later run sends every day.
    EXPECT_EQ(value(company, "SELECT COUNT(*) FROM SysInfinityLogs WHERE [Status] <> '0'"), "0");
    company.close();
    std::error_code ec;
    fs::remove_all(fs::path(folder).parent_path(), ec);
}

} // namespace
} // namespace qnl::test
