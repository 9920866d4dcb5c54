// A whole night against a mail server and a loyalty platform that take the
// connection and never answer: each costs one time-out, the run ends, and
// every date closes. Runs the built programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <utility>

#include "control/startup.h"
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


// A database server that takes the connection and never answers (FreeTDS to a
// silent port): the log-in ends at its time-out, the run ends with the code of
// the database that failed, and the run log says which and why.
TEST(SilentServers, ADatabaseServerThatNeverAnswersEndsTheRunAtTheLogInTimeOut) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
    struct Case {
        const char* name;
        bool common;  // the common database on the silent server, else the company database
        int code;
        std::string said;
        std::string driver = "FreeTDS";  // another name: FreeTDS registered under it in an odbcinst.ini of the test
    };
    const Case cases[] = {
        {"common database", true, kExitNoCommonDB, "CommonConnect - Failed to connect to database [QuenlarCommon]"},
        {"company database", false, kExitIncomplete, "FAILED on database QNLDEMO"},
        // A site's own name for the driver: FreeTDS is known by its library.
        {"company database, FreeTDS registered as SQL Server", false, kExitIncomplete, "FAILED on database QNLDEMO",
         "SQL Server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentServer server;
        const std::string folder = makeTempFolder("qnl-silentdb") + "/suite";
        ASSERT_EQ(runShell(shellQuoted(bin + "/qnl-demo") + " --branches 1 --days 2 " + shellQuoted(folder) +
                           " >/dev/null"),
                  0);
        if (c.common) {
            const std::string cnf =
                folder + "/root/Program Files (x86)/Common Files/Microsoft Shared/MSHelp16/MSHelp16.cnf";
            // With a user and password, as a server log-in is: without them the
            // driver gives up sooner by another road.
            std::string text = readWholeFile(cnf);
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"Host", "127.0.0.1"},
                                             {"User", "sa"},
                                             {"Pswd", "silent-1"}})
                text = std::regex_replace(text, std::regex(key + "=[^\r\n]*"), key + "=" + value,
                                          std::regex_constants::format_first_only);
            std::ofstream(cnf, std::ios::binary | std::ios::trunc) << text;
        } else {
            Connection common("silent-db-common");
            common.open(sqliteConnectionString(folder + "/data", "QuenlarCommon"));
            common.execute("UPDATE vcSettings SET [DBHost] = '127.0.0.1', [DBUser] = 'sa', [DBPswd] = 'silent-1'");
        }
        std::string odbcinst;
        if (c.driver != "FreeTDS") {
            std::ofstream(folder + "/odbcinst.ini") << "[" << c.driver << "]\nDriver=libtdsodbc.so\n";
            odbcinst = " ODBCSYSINI=" + shellQuoted(folder) + " ODBCINSTINI=odbcinst.ini";
        }
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QNL_HOME=" +
                                shellQuoted(folder + "/home") + " QNL_SYSTEM_ROOT=" + shellQuoted(folder + "/root") +
                                odbcinst + " QNL_ODBC_DRIVER=" + shellQuoted(c.driver) + " QNL_ODBC_EXTRA=Port=" +
                                std::to_string(server.port()) + " QNL_ODBC_LOGIN_TIMEOUT=2 ";
        // A run that waits for ever is ended by timeout (124; 137 when the stop
        // signal cannot end a log-in that never returns), which fails the case.
        const int code = runShell("timeout -k 5 120 " + env + shellQuoted(bin + "/qnlEOD") + " @DEMO >" +
                                  shellQuoted(folder + "/run.log") + " 2>/dev/null");
        const std::string log = readWholeFile(folder + "/run.log");
        EXPECT_EQ(code, c.code) << log;
        EXPECT_GE(server.connections(), 1);
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_NE(log.find("no answer within the log-in time-out of 2 s"), std::string::npos) << log;
        std::error_code ec;
        fs::remove_all(fs::path(folder).parent_path(), ec);
    }
}

} // namespace
} // namespace qnl::test
