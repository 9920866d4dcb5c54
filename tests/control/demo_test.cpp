// The demo command's road: qnl-demo makes a suite, qnlEOD @DEMO closes its days
// headless, the account reads them back. Runs the built programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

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
    EXPECT_EQ(run("cd " + shellQuoted(parent) + " && bash -c '. \"$1\" && printf %s \"$QNL_HOME\"' bash " +
                  shellQuoted(folder + "/demo.env") + " >" + shellQuoted(out)),
              0);
    std::ifstream in(out);
    std::stringstream home;
    home << in.rdbuf();
    EXPECT_EQ(home.str(), folder + "/home");
    EXPECT_FALSE(fs::exists(parent + "/pwned"));
    // A shell that cannot tell where the file lies is refused, not given a folder.
    EXPECT_NE(run("cd " + shellQuoted(parent) + " && sh -c '. \"$1\" && printf %s \"$QNL_HOME\"' sh " +
                  shellQuoted(folder + "/demo.env") + " >" + shellQuoted(out) + " 2>/dev/null"),
              0);
    EXPECT_EQ(readWholeFile(out), "");
    EXPECT_FALSE(fs::exists(parent + "/pwned"));
    std::error_code ec;
    fs::remove_all(parent, ec);
}

// Every file below a folder with its size and time of last change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> filesOf(const std::string& folder) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[e.path().string()] = {e.file_size(), e.last_write_time()};
    return out;
}

int count(Connection& c, const std::string& sql) {
    Dataset d = c.query(sql);
    d.first();
    return d.field(0).asInteger();
}

const char* kHeadless = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen ";

TEST(Demo, ACopyOfASuiteRunsOnItsOwnRowsAndLeavesTheOriginalAlone) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
    const std::string parent = makeTempFolder("qnl-demo-copy");
    const std::string original = parent + "/first suite", copy = parent + "/second";
    ASSERT_EQ(run(shellQuoted(bin + "/qnl-demo") + " --branches 1 --days 2 " + shellQuoted(original) + " >/dev/null"), 0);
    fs::copy(original, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const auto before = filesOf(original);

    // By hand, as the demo's documents say: the copy's environment file, then the program.
    EXPECT_EQ(run("cd / && bash -c '. \"$1/demo.env\" && exec " + std::string(kHeadless) +
                  "\"$2\" @DEMO >\"$1/run.log\" 2>\"$1/dialogs.log\"' bash " + shellQuoted(copy) + " " +
                  shellQuoted(bin + "/qnlEOD")),
              kExitStepFailed);  // no mail server or loyalty platform here

    EXPECT_EQ(filesOf(original), before) << "the run of the copy touched the original";
    for (const auto& [folder, closed, uploaded] : {std::tuple{copy, 4, 2}, std::tuple{original, 0, 0}}) {
        SCOPED_TRACE(folder);
        Connection company("demo-copy-company"), control("demo-copy-control");
        company.open(sqliteConnectionString(folder + "/data", "QNLDEMO"));
        control.open(sqliteConnectionString(folder + "/data", "QuenlarControl"));
        EXPECT_EQ(count(company, "SELECT COUNT(*) FROM SYSEODLog WHERE [DTOMacID] <> 'DEMO' AND [Status] = '9'"), closed);
        EXPECT_EQ(count(control, "SELECT COUNT(*) FROM DayEndLog"), uploaded);
    }
    EXPECT_EQ(run(shellQuoted(bin + "/qnl-demo") + " --account " + shellQuoted(copy) + " >/dev/null"), 0);
    std::error_code ec;
    fs::remove_all(parent, ec);
}

// Runs the day end on a suite as scripts/demo does, with the demo's stand-ins
// of the mail server and the loyalty platform; what the stand-ins and the
// pointing of the suite at them print goes to `said`. The program's exit code.
int runWithStandIns(const std::string& folder, const std::string& said) {
    const std::string bin = QNL_BINARY_DIR;
    const std::string script =
        ". \"$1/tests/support/demo_standins.sh\" && trap demo_standins_stop EXIT && "
        "demo_standins_start \"$2\" \"$3/qnl-demo\" >\"$4\" 2>&1 || exit 99; . \"$2/demo.env\"; " +
        std::string(kHeadless) + "QNL_CA_FILE=\"$DEMO_CA_FILE\" \"$3/qnlEOD\" @DEMO >\"$2/run.log\" "
        "2>\"$2/dialogs.log\"; rc=$?; demo_standins_stop; exit $rc";
    return run("bash -c " + shellQuoted(script) + " bash " + shellQuoted(QNL_SOURCE_DIR) + " " + shellQuoted(folder) +
               " " + shellQuoted(bin) + " " + shellQuoted(said));
}

// The run log's lines of entries that ended with an error.
std::vector<std::string> errorLines(const std::string& runLog) {
    std::vector<std::string> out;
    std::istringstream in(readWholeFile(runLog));
    for (std::string line; std::getline(in, line);)
        if (line.find("...ERROR") != std::string::npos) out.push_back(line);
    return out;
}

TEST(Demo, EveryOptionMakesASuiteWhoseDaysEndWell) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
    // Without a sale the reports that need rows have none: a quiet night, not a failed one.
    const char* const cases[] = {
        "--branches 1 --items 3 --days 2 --docs 2",   // fewer items than the recurring invoices name
        "--items 1 --days 2",                         // one item: no kit, every invoice of it
        "--items 2 --days 1",
        "--items 13 --days 2 --docs 3",               // the archived item is the one marked for deletion
        "--branches 3 --items 5 --days 1 --docs 1",
        "--items 0 --days 1",
        "--docs 0 --days 2",
    };
    for (const char* options : cases) {
        SCOPED_TRACE(options);
        const std::string parent = makeTempFolder("qnl-demo-options");
        const std::string folder = parent + "/suite";
        ASSERT_EQ(run(shellQuoted(bin + "/qnl-demo") + " " + options + " " + shellQuoted(folder) + " >/dev/null"), 0);
        const int rc = runWithStandIns(folder, parent + "/said.txt");
        const std::vector<std::string> errors = errorLines(folder + "/run.log");
        std::string shown;
        for (const auto& e : errors) shown += e + "\n";
        EXPECT_EQ(rc, 0) << shown << readWholeFile(parent + "/said.txt");
        EXPECT_TRUE(errors.empty()) << shown;
        Connection company("demo-options-company");
        company.open(sqliteConnectionString(folder + "/data", "QNLDEMO"));
        EXPECT_EQ(count(company, "SELECT COUNT(*) FROM DEBRecureDetl D WHERE D.StockType <> 'H' AND NOT EXISTS "
                                 "(SELECT 1 FROM STKMaster M WHERE M.CO = D.CO AND M.Branch = D.Branch AND "
                                 "M.StockCode = D.StockCode AND M.LinkCode = D.LinkCode AND M.Status = 'A')"),
                  0);
        EXPECT_EQ(count(company, "SELECT COUNT(*) FROM SYSEODLog WHERE [DTOMacID] <> 'DEMO' AND [Status] <> '9'"), 0);
        company.close();
        std::error_code ec;
        fs::remove_all(parent, ec);
    }
}

// The figure a line of the account gives as "N of M".
std::pair<int, int> ofIn(const std::string& account, const std::string& label) {
    const std::regex r(label + R"(: (\d+) of (\d+))");
    std::smatch m;
    if (!std::regex_search(account, m, r)) return {-1, -1};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST(Demo, AWeekWithItsStandInsEndsWellAndItsReportsAgreeOnDiscountsAndPayouts) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
    const std::string parent = makeTempFolder("qnl-demo-week");
    const std::string folder = parent + "/suite";
    ASSERT_EQ(run(shellQuoted(bin + "/qnl-demo") + " --days 7 " + shellQuoted(folder) + " >/dev/null"), 0);
    EXPECT_EQ(runWithStandIns(folder, parent + "/said.txt"), 0) << readWholeFile(folder + "/run.log");
    // The stand-ins speak to their own logs only: a demo's terminal shows its account.
    EXPECT_EQ(readWholeFile(parent + "/said.txt"), "");
    EXPECT_TRUE(fs::exists(folder + "/mail/server.log"));
    EXPECT_TRUE(fs::exists(folder + "/loyalty/server.log"));

    ASSERT_EQ(run(shellQuoted(bin + "/qnl-demo") + " --account " + shellQuoted(folder) + " --exit-code 0 >" +
                  shellQuoted(parent + "/account.txt")),
              0);
    const std::string account = readWholeFile(parent + "/account.txt");
    for (const char* label :
         {"Catalogue reports mailed", "Catalogue figures checked", "Discount and payout figures agreeing"}) {
        const auto [good, all] = ofIn(account, label);
        EXPECT_GT(all, 0) << label << "\n" << account;
        EXPECT_EQ(good, all) << label << "\n" << account;
    }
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
