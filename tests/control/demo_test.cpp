// The demo command's road: qnl-demo makes a suite, qnlEOD @DEMO closes its days
// headless, the account reads them back. Runs the built programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include <clocale>
#include <locale.h>

#include "control/startup.h"
#include "platform/db/connection.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace qnl::test {
namespace {

namespace fs = std::filesystem;

int run(const std::string& cmd) { return runShell(cmd); }

// The same night under the machine's plain locale and under Turkish ones, whose
// case folding turns "i" into a dotted capital: names, keywords and the
// "sqlite:" prefix must fold as ASCII all the same.
TEST(Demo, ASmallSuiteClosesEveryDayAndUploadsItsLog) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
    for (const char* locale : {"", "tr_TR.UTF-8", "tr_TR"}) {
    SCOPED_TRACE(*locale ? locale : "no locale");
    std::string localeEnv;
    if (*locale) {
        locale_t l = newlocale(LC_CTYPE_MASK, locale, static_cast<locale_t>(0));
        ASSERT_NE(l, static_cast<locale_t>(0)) << "locale " << locale << " is not generated (scripts/install-deps)";
        freelocale(l);
        // The UTF-8 one for everything; the single-byte one for the character classes only.
        localeEnv = std::string(locale) == "tr_TR" ? "LANG=C LC_CTYPE=tr_TR " : "LC_ALL=tr_TR.UTF-8 ";
    }
    const std::string folder = makeTempFolder("qnl-demo-test") + "/suite";
    ASSERT_EQ(run(shellQuoted(bin + "/qnl-demo") + " --branches 1 --days 3 " + shellQuoted(folder) + " >/dev/null"), 0);

    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL " + localeEnv +
                            "QT_QPA_PLATFORM=offscreen QNL_HOME=" + shellQuoted(folder + "/home") +
                            " QNL_SYSTEM_ROOT=" + shellQuoted(folder + "/root") + " ";
    // Neither the mail server nor the loyalty platform runs here: their steps fail, every date closes.
    EXPECT_EQ(run(env + shellQuoted(bin + "/qnlEOD") + " @DEMO >" + shellQuoted(folder + "/run.log") + " 2>" +
                  shellQuoted(folder + "/dialogs.log")),
              kExitStepFailed);

    Connection company("demo-test-company"), control("demo-test-control");
    company.open(sqliteConnectionString(folder + "/data", "QNLDEMO"));
    control.open(sqliteConnectionString(folder + "/data", "QuenlarControl"));
    Dataset d = company.query("SELECT [Branch], COUNT(*) AS N, MIN([Status]) AS Lo, MAX([Status]) AS Hi FROM SYSEODLog "
                              "WHERE [DTOMacID] <> 'DEMO' GROUP BY [Branch] ORDER BY [Branch]");
    std::vector<std::string> rows;
    for (d.first(); !d.eof(); d.next())
        rows.push_back(d.fieldByName("Branch").asString() + " " + d.fieldByName("N").asString() + " " +
                       d.fieldByName("Lo").asString() + d.fieldByName("Hi").asString());
    EXPECT_EQ(rows, (std::vector<std::string>{"B01 3 99", "HO 3 99"}));
    Dataset a = company.query("SELECT COUNT(*) AS N FROM SysEODAudit WHERE [FormCode] = 'EOD000'");
    a.first();
    EXPECT_EQ(a.fieldByName("N").asInteger(), 12);
    Dataset c = control.query("SELECT COUNT(*) AS N FROM DayEndLog");
    c.first();
    EXPECT_EQ(c.fieldByName("N").asInteger(), 2);

    std::ifstream dialogs(folder + "/dialogs.log");
    std::stringstream ds;
    ds << dialogs.rdbuf();
    EXPECT_EQ(ds.str().find("SQL Error"), std::string::npos) << ds.str();

    EXPECT_EQ(run(shellQuoted(bin + "/qnl-demo") + " --account " + shellQuoted(folder) + " >/dev/null"), 0);
    std::error_code ec;
    fs::remove_all(fs::path(folder).parent_path(), ec);
    }
}

TEST(Demo, TheEnvironmentFileNamesAFolderWithAQuoteAsItIs) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo")) GTEST_SKIP() << "qnl-demo not built";
    const std::string parent = makeTempFolder("qnl-demo-test");
    const std::string folder = parent + "/it's $(touch pwned)";
    ASSERT_EQ(run(shellQuoted(bin + "/qnl-demo") + " --branches 1 --days 1 " + shellQuoted(folder) + " >/dev/null"), 0);
    const std::string out = parent + "/home.txt";
    EXPECT_EQ(run("cd " + shellQuoted(parent) + " && sh -c '. \"$1\" && printf %s \"$QNL_HOME\"' sh " +
                  shellQuoted(folder + "/demo.env") + " >" + shellQuoted(out)),
              0);
    std::ifstream in(out);
    std::stringstream home;
    home << in.rdbuf();
    EXPECT_EQ(home.str(), folder + "/home");
    EXPECT_FALSE(fs::exists(parent + "/pwned"));
    std::error_code ec;
    fs::remove_all(parent, ec);
}

TEST(Demo, RefusesAFolderThatHoldsSomethingElse) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo")) GTEST_SKIP() << "qnl-demo not built";
    const std::string folder = makeTempFolder("qnl-demo-test");
    std::ofstream(folder + "/keep.txt") << "mine";
    EXPECT_NE(run(shellQuoted(bin + "/qnl-demo") + " " + shellQuoted(folder) + " 2>/dev/null"), 0);
    EXPECT_TRUE(fs::exists(folder + "/keep.txt"));
    EXPECT_NE(run(shellQuoted(bin + "/qnl-demo") + " --branches 0 " + shellQuoted(folder + "/x") + " 2>/dev/null"), 0);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace
} // namespace qnl::test
