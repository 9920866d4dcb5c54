// The built program on bad input, as a scheduler runs it: each case spoils one
// thing of a fresh demo suite and checks the exit code and what was said.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "control/startup.h"
#include "platform/db/connection.h"
#include "support/displays.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace qnl::test {
namespace {

namespace fs = std::filesystem;

int run(const std::string& cmd) { return runShell(cmd); }
std::string readAll(const std::string& path) { return readWholeFile(path); }

// Counts matches that do not overlap, because the search resumes behind the whole match: "aa" is
// found twice in "aaaa". The text looked for must not be empty, or the position would stop moving
// and the loop would not end.
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

// A demo suite of one trading branch beside the head office, two open days.
struct Suite {
    // Paths of the generated suite. They are read again at each call of runDayEnd, so a test can
    // point home or outDir elsewhere between building the suite and running it.
    std::string folder, home, configDir, data;
    std::string outDir;  // where the run's standard output and error go
    // Goes into the shell command unquoted, so several NAME=value words separated by blanks set
    // several variables. A value that may hold blanks or shell characters has to be passed through
    // shellQuoted by the test.
    std::string env;  // extra environment of the run
    // One word with a leading @ names a server category. Two words, such as DEMO and B01, choose
    // company mode with one company and branch.
    std::vector<std::string> args{"@DEMO"};
    std::shared_ptr<void> keep;  // what must outlive the run (a lock holder)
    bool offscreen = true;  // false: QT_QPA_PLATFORM unset, the display decides

    // Has qnl-demo generate a complete suite below the parent folder, so each test spoils
    // databases of its own. A generator that fails throws, which ends the test there instead of
    // running the day end on half a suite.
    explicit Suite(const std::string& parent, int days = 2) {
        folder = parent + "/suite";
        home = folder + "/home";
        configDir = folder + "/root/Program Files (x86)/Common Files/Microsoft Shared/MSHelp16";
        data = folder + "/data";
        outDir = folder;
        const std::string bin = QNL_BINARY_DIR;
        if (run(shellQuoted(bin + "/qnl-demo") + " --branches 1 --days " + std::to_string(days) + " " + shellQuoted(folder) + " >/dev/null") != 0)
            throw std::runtime_error("qnl-demo failed");
    }
    std::string config() const { return configDir + "/MSHelp16.cnf"; }
    std::string ini() const { return configDir + "/qnlEOD.ini"; }
    // The connection is local to the call, so it is gone before the day end starts and holds no
    // lock against it. The same goes for company().
    void common(const std::string& sql) const {
        Connection c("inputs-common");
        c.open(sqliteConnectionString(data, "QuenlarCommon"));
        c.execute(sql);
    }
    void company(const std::string& sql) const {
        Connection c("inputs-company");
        c.open(sqliteConnectionString(data, "QNLDEMO"));
        c.execute(sql);
    }
    // Runs qnlEOD headless; standard output and error go to out and err.
    int runDayEnd(std::string& out, std::string& err) const {
        // The display variables of the tester's own session are removed first. The env program
        // handles its -u options before the assignments, so a DISPLAY given in the suite's env
        // member still takes effect. For the same reason "-u QT_QPA_PLATFORM" has to stand before
        // the first NAME=value word.
        std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") +
                          (offscreen ? "QT_QPA_PLATFORM=offscreen" : "-u QT_QPA_PLATFORM") + " QNL_HOME=" + shellQuoted(home) +
                          " QNL_SYSTEM_ROOT=" + shellQuoted(folder + "/root") + " " + env + " " +
                          shellQuoted(std::string(QNL_BINARY_DIR) + "/qnlEOD");
        for (const auto& a : args) cmd += " " + shellQuoted(a);
        // Each run overwrites both files, so the texts read below belong to this run alone. Two
        // runs at the same time need different outDir values.
        cmd += " >" + shellQuoted(outDir + "/out.txt") + " 2>" + shellQuoted(outDir + "/err.txt");
        const int code = run(cmd);
        out = readAll(outDir + "/out.txt");
        err = readAll(outDir + "/err.txt");
        return code;
    }
};

// Tests that start the real programs skip themselves when one of the two is absent, so a partial
// build does not show up as failures.
bool programsBuilt() {
    const std::string bin = QNL_BINARY_DIR;
    return fs::exists(bin + "/qnl-demo") && fs::exists(bin + "/qnlEOD");
}

// Each heading line switches the skipping on or off, so the named heading and its lines up to the
// next heading drop out. The heading is compared as a prefix, because getline leaves the carriage
// return of a CRLF file on the line; kept lines therefore keep their ending too.
std::string withoutSection(const std::string& text, const std::string& section) {
    std::stringstream in(text);
    std::string line, out;
    bool skip = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') skip = line.rfind("[" + section + "]", 0) == 0;
        if (!skip) out += line + "\n";
    }
    return out;
}

// Drops lines with the prefix inside [Common] and nowhere else, so a key of the same name in
// another section, such as a second Host=, stays as it was.
std::string withoutLine(const std::string& text, const std::string& prefix) {
    std::stringstream in(text);
    std::string line, out;
    bool inCommon = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') inCommon = line.rfind("[Common]", 0) == 0;
        if (inCommon && line.rfind(prefix, 0) == 0) continue;
        out += line + "\n";
    }
    return out;
}

void writeText(const std::string& path, const std::string& text) {
    // Truncating replaces the whole content, and binary mode writes the text byte for byte, so
    // carriage returns taken over from the old file are kept.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// Another process holding an exclusive flock on the file until the result is dropped.
std::shared_ptr<void> holdLock(const std::string& file, const std::string& said) {
    // The lock has to belong to another process for the day end to meet it as a stranger's. The
    // script prints its word once flock has returned and then blocks reading standard input, which
    // keeps the file open and the lock held.
    const std::string holder = "/usr/bin/python3 -c " +
                               shellQuoted("import fcntl,sys\n"
                                           "f=open(sys.argv[1],'a')\n"
                                           "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                           "print('locked', flush=True)\n"
                                           "sys.stdin.read()\n") +
                               " " + shellQuoted(file);
    // Opened for writing, the pipe becomes the holder's standard input. Its standard output goes
    // to the file `said`, as popen offers one direction only.
    FILE* p = popen(("sh -c " + shellQuoted(holder + " >" + shellQuoted(said))).c_str(), "w");
    if (!p) throw std::runtime_error("no lock holder");
    // The holder starts in its own time, so the file is polled up to 100 times at 50 ms, five
    // seconds in all. Starting the day end earlier could let it take the lock first.
    for (int i = 0; i < 100 && readAll(said).find("locked") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The deleter closes the pipe, which ends the holder's read, and then waits for the process to
    // exit. Once the last copy of the pointer is dropped, the lock is free again.
    return std::shared_ptr<void>(p, [](void* f) { pclose(static_cast<FILE*>(f)); });
}

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
int closedPort() {
    // The zeroed address asks for port 0, so the kernel picks a free port at bind and getsockname
    // reads back which one. As listen is not called and the socket is closed again, a connection
    // to that port is refused at once instead of timing out.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no port");
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string withCommonHost(const std::string& text, const std::string& host) {
    std::stringstream in(text);
    std::string line, out;
    bool inCommon = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') inCommon = line.rfind("[Common]", 0) == 0;
        if (inCommon && line.rfind("Host=", 0) == 0) line = "Host=" + host + (line.back() == '\r' ? "\r" : "");
        out += line + "\n";
    }
    return out;
}

// Every code of the documented table but 1 (the error dialog's terminate
// button, which a run without a display never presses), each with its line in
// the run log on standard output.
TEST(BadInput, EachEndsWithItsCodeAndSaysWhy) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    // One way to spoil a suite and what must follow. `said` is searched as a part of the output,
    // so the texts stop where a path, a date or a system message that varies would begin.
    struct Case {
        const char* name;
        std::function<void(Suite&)> spoil;
        int code;
        std::string said;  // in the run log
        std::string notSaid = "";  // nowhere in the run log
    };
    const std::vector<Case> cases = {
        {"a night without a mail server and a loyalty platform", [](Suite&) {}, kExitStepFailed,
         "Process Auto Reports...ERROR: "},
        // The first night's mail is tried again, and fails again without a server.
        {"a second night with nothing open",
         [](Suite& s) {
             // This first run closes the open dates, and its code and output are dropped. The run
             // that is checked afterwards is the second one, which finds nothing open.
             std::string out, err;
             s.runDayEnd(out, err);
         },
         kExitStepFailed, "nothing open for B01 (last closed "},
        {"no qnlEOD.ini", [](Suite& s) { fs::remove(s.ini()); }, kExitIncomplete,
         "Log-in FAILED for Company/Branch: DEMO / B01 on database QNLDEMO - Password INVALID (the installation "
         "settings file "},
        {"no qnlEOD.ini, said where", [](Suite& s) { fs::remove(s.ini()); }, kExitIncomplete,
         "Installation settings file qnlEOD.ini is missing (looked for "},
        {"no configuration file", [](Suite& s) { fs::remove(s.config()); }, kExitNoConfiguration,
         "500001 This machine is NOT set up to use QUENLAR"},
        {"common database missing", [](Suite& s) { fs::remove(s.data + "/QuenlarCommon.db"); }, kExitNoCommonDB,
         "DataUCMN.CommonConnect - Failed to connect to database [QuenlarCommon]. Reason: Cannot open database"},
        {"common database damaged",
         [](Suite& s) {
             // Pages in a write-ahead log take precedence over those in the database file, so the
             // log and its shared-memory file have to go too. The 8192 bytes written next lack the
             // SQLite header, which gives "file is not a database".
             fs::remove(s.data + "/QuenlarCommon.db-wal");
             fs::remove(s.data + "/QuenlarCommon.db-shm");
             writeText(s.data + "/QuenlarCommon.db", std::string(8192, 'x'));
         },
         kExitNoCommonDB, "Failed to connect to database [QuenlarCommon]. Reason: Cannot open database \"QuenlarCommon\": "
                          "file is not a database"},
        {"common database without its tables", [](Suite& s) { s.common("DROP TABLE vcSvrCategory ;"); },
         kExitNoCommonDB, "The common database QuenlarCommon cannot be read (vcSvrCategory): "},
        {"common database server refuses the connection",
         [](Suite& s) {
             // With an address as Host the common database is reached through ODBC instead of a
             // file. The driver gets a port where nothing listens, so the connection itself is
             // what fails.
             writeText(s.config(), withCommonHost(readAll(s.config()), "127.0.0.1"));
             s.env = "QNL_ODBC_DRIVER=FreeTDS QNL_ODBC_EXTRA=Port=" + std::to_string(closedPort());
         },
         kExitNoCommonDB, "Failed to connect to database [QuenlarCommon]. Reason: "},
        {"misspelled ODBC driver",
         [](Suite& s) {
             // Here no server is ever asked: the ODBC driver manager cannot load a library of that
             // name, and the message has to carry the name the operator typed.
             writeText(s.config(), withCommonHost(readAll(s.config()), "127.0.0.1"));
             s.env = "QNL_ODBC_DRIVER=NoSuchDriver";
         },
         kExitNoCommonDB, "Can't open lib 'NoSuchDriver'"},
        {"log-in time-out not a number",
         [](Suite& s) {
             writeText(s.config(), withCommonHost(readAll(s.config()), "127.0.0.1"));
             s.env = "QNL_ODBC_LOGIN_TIMEOUT=soon";
         },
         kExitNoCommonDB, "QNL_ODBC_LOGIN_TIMEOUT=soon is not a number of seconds from 1 to 3600"},
        {"run lock held by another program",
         [](Suite& s) { s.keep = holdLock(s.data + "/QuenlarCommon.qnlEOD.lock", s.folder + "/holder.txt"); },
         kExitLocked, "Another program holds the day-end lock file "},
        {"qnlEOD.ini unreadable", [](Suite& s) { fs::remove(s.ini()); fs::create_directory(s.ini()); },
         kExitIncomplete, "Installation settings file qnlEOD.ini could not be read"},
        {"wrong day-end password", [](Suite& s) { s.env = "QNL_DAYEND_PASSWORD=wrong"; }, kExitIncomplete,
         "Log-in FAILED for Company/Branch: DEMO / HO on database QNLDEMO - Password INVALID"},
        {"empty day-end password", [](Suite& s) { writeText(s.ini(), "[Installation]\nDayEndPassword=\n"); },
         kExitIncomplete, "Password INVALID"},
        {"company parameter 40 not a number",
         [](Suite& s) {
             // The old row is deleted first, so that 'x' is the one company-wide value of the
             // parameter and not a second row beside a valid one.
             s.company("DELETE FROM SYSParameter WHERE [ModCode] = '' AND [Branch] = '' AND [ParamNo] = 40 ;"
                       "INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) "
                       "VALUES ('DEMO', '', '', '', 40, 'x') ;");
         },
         kExitIncomplete, "Company Parameter 40 (Cost Decimals) is NOT a number"},
        {"no SYSTEM user", [](Suite& s) { s.company("DELETE FROM SysUser WHERE [UserCode] = 'SYSTEM' ;"); },
         kExitIncomplete, "The User Code is INVALID"},
        {"no SYSEODLog table", [](Suite& s) { s.company("DROP TABLE SYSEODLog ;"); }, kExitIncomplete,
         "SQL Error on Table: SYSEODLog"},
        {"no SysAP table", [](Suite& s) { s.company("DROP TABLE SYSAP ;"); }, kExitIncomplete, "Log-in FAILED"},
        {"no SYSParameter table", [](Suite& s) { s.company("DROP TABLE SYSParameter ;"); }, kExitIncomplete,
         "Log-in FAILED"},
        {"corrupted company database",
         [](Suite& s) { writeText(s.data + "/QNLDEMO.db", std::string(8192, 'x')); }, kExitIncomplete,
         "QNLDEMO"},
        {"last closed date 1900/01/01",
         [](Suite& s) { s.company("UPDATE SYSEODLog SET [RunDate] = '1900/01/01' ;"); }, kExitIncomplete,
         "lies more than ten years back"},
        {"last closed date 9999/12/31",
         [](Suite& s) { s.company("UPDATE SYSEODLog SET [RunDate] = '9999/12/31' ;"); }, kExitIncomplete,
         "lies after today"},
        {"run date in no accounting period",
         [](Suite& s) {
             // Two years back lies before the demo's periods.
             const std::time_t t = std::time(nullptr);
             // tm_year counts from 1900, so in 2026 this gives 126 + 1900 - 2 = 2024 and the date
             // 2024/12/29. That is recent enough to pass the ten-year limit which the 1900/01/01
             // case runs into, so the check of accounting periods is the one that answers.
             std::tm tm{};
             localtime_r(&t, &tm);
             s.company("UPDATE SYSEODLog SET [RunDate] = '" + std::to_string(tm.tm_year + 1900 - 2) + "/12/29' ;");
         },
         kExitIncomplete, "No accounting period (SysAP) of company DEMO holds the run date"},
        {"empty accounting period table", [](Suite& s) { s.company("DELETE FROM SysAP ;"); }, kExitIncomplete,
         "No accounting period (SysAP) of company DEMO holds the run date"},
        {"opening audit row not written", [](Suite& s) { s.company("DROP TABLE SysEODAudit ;"); }, kExitIncomplete,
         "Day End NOT started for"},
        {"configuration without [Common]",
         [](Suite& s) { writeText(s.config(), withoutSection(readAll(s.config()), "Common")); }, kExitRaisedError,
         "has no [Common] section"},
        {"configuration without Host",
         [](Suite& s) { writeText(s.config(), withoutLine(readAll(s.config()), "Host=")); }, kExitRaisedError,
         "has no Host in its [Common] section"},
        {"unknown server category", [](Suite& s) { s.args = {"@NOSUCH"}; }, kExitRunStopped,
         "Server Category Code is NOT FOUND on File: NOSUCH"},
        // The services run in branch order: B01 first, then the head office.
        {"a service row without settings stops the whole category",
         [](Suite& s) { s.common("DELETE FROM vcSettings WHERE [DefBranch] = 'B01' ;"); }, kExitRunStopped,
         "Database Settings NOT FOUND FOR : QNLDEMO", "Start Day-End: Company/Branch: DEMO / HO"},
        {"company mode, wrong password",
         [](Suite& s) {
             // The same wrong password ends differently by mode: a category run reports
             // kExitIncomplete, as above, while a run for one named company reports
             // kExitRunStopped.
             s.args = {"DEMO", "B01"};
             s.env = "QNL_DAYEND_PASSWORD=wrong";
         },
         kExitRunStopped, "Password INVALID"},
    };
    // Each case gets a new folder and suite, so the damage of one cannot reach the next. The
    // checks are EXPECT and not ASSERT, so that a failing case still removes its folder and the
    // remaining cases run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = makeTempFolder("qnl-inputs");
        Suite s(parent);
        c.spoil(s);
        std::string out, err;
        EXPECT_EQ(s.runDayEnd(out, err), c.code) << out << err;
        EXPECT_NE(out.find(c.said), std::string::npos) << out << err;
        // An empty text means there is nothing to rule out. Searching for it would find it at
        // position 0 and fail each such case.
        if (!c.notSaid.empty()) {
            EXPECT_EQ(out.find(c.notSaid), std::string::npos) << out;
        }
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // fail the test. A lock holder kept in the suite is still running here and ends when the
        // suite goes out of scope.
        std::error_code ec;
        fs::remove_all(parent, ec);
    }
}

// Another program holds the company database: each of its companies fails after
// the busy timeout with the database's name, and the run says it is incomplete.
TEST(BadInput, ALockedCompanyDatabaseFailsItsCompaniesAndTheRunGoesOn) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    const std::string parent = makeTempFolder("qnl-inputs");
    Suite s(parent);
    // The lock holder: sqlite3's own exclusive lock, held until the pipe closes.
    const std::string holder = "/usr/bin/python3 -c " +
                               shellQuoted("import sqlite3,sys\n"
                                           "c=sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                           "c.execute('BEGIN EXCLUSIVE')\n"
                                           "print('locked', flush=True)\n"
                                           "sys.stdin.read()\n") +
                               " " + shellQuoted(s.data + "/QNLDEMO.db");
    // The script opens its connection with isolation_level=None, so Python leaves transactions
    // alone and BEGIN EXCLUSIVE reaches SQLite as written. The write pipe keeps the script waiting
    // on its input, as in holdLock.
    FILE* lock = popen(("sh -c " + shellQuoted(holder + " >" + shellQuoted(parent + "/lock.txt"))).c_str(), "w");
    ASSERT_NE(lock, nullptr);
    for (int i = 0; i < 100 && readAll(parent + "/lock.txt").find("locked") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Without the lock the day end would find the database free, and the checks below would say
    // nothing about a locked one.
    ASSERT_NE(readAll(parent + "/lock.txt").find("locked"), std::string::npos);
    std::string out, err;
    const int code = s.runDayEnd(out, err);
    // Released after the run has ended and not before, so the database stays locked for both
    // companies. pclose also waits for the holder, which leaves nothing using the folder when it
    // is removed.
    pclose(lock);
    EXPECT_EQ(code, kExitIncomplete) << out << err;
    // Two failures are expected because the head office and B01 share the one database QNLDEMO. A
    // count of 1 would mean that the run stopped at the first of them.
    EXPECT_EQ(countOf(out, "FAILED on database QNLDEMO"), 2u) << out;
    std::error_code ec;
    fs::remove_all(parent, ec);
}

// Today's date as the reports name their files.
std::string todayStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Eight digits and the closing zero need 9 of the 16 bytes; 15 March 2026 gives 20260315. The
    // date is local time, not UTC.
    char b[16];
    std::strftime(b, sizeof b, "%Y%m%d", &tm);
    return b;
}

// lstat looks at the name itself and not at what a link points to. A missing file gives 0, which
// cannot equal an expected mode such as 0600. The mask keeps the set-id and sticky bits, so an
// extra one of those is noticed as well.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// No mail server or loyalty platform runs beside these suites: their steps
// fail, every date still closes, and the run says so with its code.
constexpr int kDemoWithoutPeers = kExitStepFailed;

// Links planted in every folder the run writes, under umask 000: neither a
// symbolic nor a hard link is written through, and what the run writes is 0600.
TEST(BadInput, LinksPlantedInTheWrittenFoldersAreNotFollowed) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    const std::string parent = makeTempFolder("qnl-inputs");
    Suite s(parent);
    // Both symbolic links and the hard link lead to this one file, so its unchanged text shows
    // that none of the three was written through.
    const std::string target = parent + "/precious.txt";
    writeText(target, "keep me");
    const std::string pdf = s.home + "/PDF/ZQR_RPS001-" + todayStamp() + ".PDF";
    const std::string pdfHard = s.home + "/PDF/ZQR_RPS003-" + todayStamp() + ".PDF";
    const std::string failure = s.home + "/SQL/SQLError-Quenlar.TXT";
    // The folders must exist before the run so that the links can be put at the names it is going
    // to write. create_directories accepts a folder that is already there.
    fs::create_directories(s.home + "/PDF");
    fs::create_directories(s.home + "/SQL");
    fs::create_symlink(target, pdf);
    // A hard link looks like an ordinary file; its link count is what tells it apart. After this
    // the target has two names, which is why a count of 1 is asked for below.
    fs::create_hard_link(target, pdfHard);
    fs::create_symlink(target, failure);
    s.company("DROP TABLE SvrTrig ;");  // every trigger batch fails and leaves its failure file
    // The day end inherits the umask. With 0 nothing is taken away from the modes it asks for, so
    // a file made without an explicit 0600 would show up with wider rights. The old mask returns
    // right after the run, as it is shared by the whole test program.
    const mode_t mask = ::umask(0);
    std::string out, err;
    const int code = s.runDayEnd(out, err);
    ::umask(mask);
    EXPECT_EQ(code, kDemoWithoutPeers) << out << err;
    EXPECT_EQ(readAll(target), "keep me");
    // At each planted name there must now be a new file of the run's own: no symbolic link, no
    // second name, and readable and writable by its owner alone.
    for (const auto& f : {pdf, pdfHard, failure}) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(fs::is_symlink(f));
        EXPECT_EQ(fs::hard_link_count(f), 1u);
        EXPECT_EQ(modeOf(f), 0600u);
    }
    // An untouched target could also mean that nothing was written at all. The PDF header and the
    // table name in the failure file show that the run did produce its files at these names.
    EXPECT_EQ(readAll(pdf).rfind("%PDF", 0), 0u);
    EXPECT_NE(readAll(failure).find("SvrTrig"), std::string::npos);
    // Covers the other reports too, not just the two planted names. rfind with position 0 matches
    // at the start alone, so the check is for names that begin with a dot.
    for (const auto& e : fs::directory_iterator(s.home + "/PDF")) {
        EXPECT_EQ(modeOf(e.path().string()), 0600u) << e.path();
        EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << "a temporary file stayed";
    }
    struct stat st {};
    // Under umask 0 a folder made with default rights would be 0777, so 0700 has to come from the
    // run or from the generator asking for it.
    for (const char* f : {"TEMP", "LOGS", "PDF", "Upgrades", "Session"}) {
        ASSERT_EQ(stat((s.home + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    for (const auto& secret : {s.config(), s.ini()}) {
        ASSERT_EQ(stat(secret.c_str(), &st), 0) << secret;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << secret << " holds Pswd= keys or the day-end password";
    }
    std::error_code ec;
    fs::remove_all(parent, ec);
}

// What the run refuses to start with, and the folders whose work fails alone.
TEST(BadInput, FoldersAndLockFilesThatAreNotTheRunsOwn) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    // `spoil` also gets the parent folder, because some cases put files beside the suite, outside
    // anything the day end itself uses.
    struct Case {
        const char* name;
        std::function<void(Suite&, const std::string& parent)> spoil;
        int code;
        std::string said;
        // With npos the PDF folder is not opened at all, which matters for the cases where the
        // home is missing or is a plain file and listing it would throw.
        size_t pdfsInHome;  // PDFs the run left in the home's PDF folder (npos: not looked at)
    };
    // Appended to each case's own parent folder. Cases that plant a link create the file there,
    // and the loop checks its text wherever it exists.
    const std::string target = "/precious.txt";
    const std::vector<Case> cases = {
        {"home missing", [](Suite& s, const std::string& p) { s.home = p + "/no/such/home"; }, kExitRaisedError,
         "/no/such/home/ does not exist: No such file or directory: the day end cannot run", std::string::npos},
        {"home is a file",
         [](Suite& s, const std::string&) {
             fs::remove_all(s.home);
             writeText(s.home, "x");
         },
         kExitRaisedError, "home/ is not a folder: the day end cannot run", std::string::npos},
        {"lock file in Session is a hard link",
         [&](Suite& s, const std::string& p) {
             writeText(p + target, "keep me");
             // The name the run locks: one run made it, a link takes its place.
             std::string out, err;
             // The test does not know the name of the lock file in Session, so a complete run is
             // made first to create it. The file is then found by its extension and replaced.
             s.runDayEnd(out, err);
             for (const auto& e : fs::directory_iterator(s.home + "/Session")) {
                 if (e.path().extension() != ".lock") continue;
                 fs::remove(e.path());
                 // The file now has two names, precious.txt and the lock's, which is the "2 links"
                 // of the expected message.
                 fs::create_hard_link(p + target, e.path());
             }
         },
         kExitRaisedError, "has 2 links (a planted hard link?): this run ends without processing", std::string::npos},
        {"lock beside the common database is a symbolic link",
         [&](Suite& s, const std::string& p) {
             writeText(p + target, "keep me");
             fs::create_symlink(p + target, s.data + "/QuenlarCommon.qnlEOD.lock");
         },
         kExitRaisedError, "QuenlarCommon.qnlEOD.lock is a symbolic link (a planted link): it is not followed",
         std::string::npos},
        {"Session writable by its group",
         [](Suite& s, const std::string&) {
             // The mode is set by a separate chmod, because a folder made here would get rights
             // that depend on the umask, and one that already exists would keep its old ones.
             fs::create_directories(s.home + "/Session");
             ::chmod((s.home + "/Session").c_str(), 0770);
         },
         kExitRaisedError, "/Session is writable by group or others (mode 0770)", std::string::npos},
        {"PDF writable by everyone",
         [](Suite& s, const std::string&) {
             // Unlike Session, which holds the run's lock, a PDF folder with such rights does not
             // stop the night. The dates still close with the usual code of these suites, and no
             // PDF is written.
             fs::create_directories(s.home + "/PDF");
             ::chmod((s.home + "/PDF").c_str(), 0777);
         },
         kDemoWithoutPeers, "/PDF is writable by group or others (mode 0777): nothing is written into it in this run", 0},
        {"PDF a link to another user's folder",
         [](Suite& s, const std::string& p) {
             // The old folder goes first, since a link cannot be made over an existing name. The
             // owner is changed on the folder behind the link, with -1 leaving its group alone, so
             // the expected message speaks of the folder the link leads to.
             fs::remove_all(s.home + "/PDF");
             fs::create_directory(p + "/theirs");
             (void)::chown((p + "/theirs").c_str(), 54321, -1);
             fs::create_symlink(p + "/theirs", s.home + "/PDF");
         },
         kDemoWithoutPeers,
         "/PDF is owned by user 54321, not by the run's user " + std::to_string(::geteuid()) +
             ": nothing is written into it in this run",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = makeTempFolder("qnl-inputs");
        Suite s(parent);
        c.spoil(s, parent);
        std::string out, err;
        EXPECT_EQ(s.runDayEnd(out, err), c.code) << out << err;
        // Both streams are searched, so the check does not depend on which of them carries the
        // refusal.
        EXPECT_NE((out + err).find(c.said), std::string::npos) << out << err;
        // A run that refuses to start must not have begun any company. One that goes on must name
        // the unusable folder exactly once, even though more than one report would be written
        // there.
        if (c.code == kExitRaisedError) {
            EXPECT_EQ(out.find("Start Day-End"), std::string::npos) << out;
        } else {
            EXPECT_EQ(countOf(out, c.said), 1u) << "said once";
        }
        if (fs::exists(parent + target)) {
            EXPECT_EQ(readAll(parent + target), "keep me");
        }
        if (c.pdfsInHome != std::string::npos) {
            size_t n = 0;
            // The comparison adds 1 or 0. Opening the folder follows a link, so in the linked case
            // the files of the other folder are counted.
            for (const auto& e : fs::directory_iterator(s.home + "/PDF")) n += e.path().extension() == ".PDF";
            EXPECT_EQ(n, c.pdfsInHome);
        }
        std::error_code ec;
        fs::remove_all(parent, ec);
    }
}

// Directory iteration has no fixed order, so the names are sorted to make a listing before the run
// comparable with one after it.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A home that another user could write into (or rename from above) ends the
// run before any folder is made or used in it; a link planted in it is not followed.
TEST(BadInput, AnUnsafeHomeEndsTheRunBeforeAnythingIsMadeInIt) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    struct Case {
        const char* name;
        std::function<void(Suite&, const std::string& parent)> spoil;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"home writable by its group, no working folders yet",
         [](Suite& s, const std::string&) {
             // With the working folders gone, any that the run makes before it checks the home
             // would appear as a new entry in the comparison below.
             for (const char* f : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"}) fs::remove_all(s.home + "/" + f);
             ::chmod(s.home.c_str(), 0775);
         },
         "is writable by group or others (mode 0775)"},
        {"home writable by everyone, PDF a link planted in it",
         [](Suite& s, const std::string& p) {
             // The link leads out of the home to an empty folder, where anything written through
             // it would be visible.
             fs::remove_all(s.home + "/PDF");
             fs::create_directory(p + "/elsewhere");
             fs::create_symlink(p + "/elsewhere", s.home + "/PDF");
             ::chmod(s.home.c_str(), 0777);
         },
         "is writable by group or others (mode 0777)"},
        {"a folder above the home writable by everyone",
         [](Suite& s, const std::string&) { ::chmod(s.folder.c_str(), 0777); },
         "/suite above it is writable by group or others (mode 0777)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = makeTempFolder("qnl-inputs");
        Suite s(parent);
        c.spoil(s, parent);
        // Taken after the case has spoiled the suite, so the listing includes planted links and
        // leaves out removed folders. Whatever differs later was done by the run.
        const auto before = entriesOf(s.home);
        std::string out, err;
        EXPECT_EQ(s.runDayEnd(out, err), kExitRaisedError) << out << err;
        EXPECT_NE(out.find(c.said), std::string::npos) << out << err;
        EXPECT_NE(out.find(": the day end cannot run"), std::string::npos) << out;
        EXPECT_EQ(out.find("Start Day-End"), std::string::npos) << out;
        EXPECT_EQ(entriesOf(s.home), before);
        // Exists in the case with the planted link alone. Comparing entries of the home would not
        // show a file written behind the link, so that folder is checked by itself.
        if (fs::exists(parent + "/elsewhere")) {
            EXPECT_TRUE(fs::is_empty(parent + "/elsewhere"));
        }
        ::chmod(s.folder.c_str(), 0700);
        std::error_code ec;
        fs::remove_all(parent, ec);
    }
}

// An operator's PDF disk linked in as the PDF folder keeps working.
TEST(BadInput, APdfFolderLinkedToASafeFolderKeepsWorking) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    const std::string parent = makeTempFolder("qnl-inputs");
    Suite s(parent);
    const std::string disk = parent + "/pdfdisk";
    // Mode 0750 lets the group read but not write. That keeps within the rule broken by the 0770
    // and 0777 cases above, so being a link is the one unusual thing about this PDF folder.
    fs::create_directory(disk);
    ::chmod(disk.c_str(), 0750);
    fs::remove_all(s.home + "/PDF");
    fs::create_symlink(disk, s.home + "/PDF");
    std::string out, err;
    EXPECT_EQ(s.runDayEnd(out, err), kDemoWithoutPeers) << out << err;
    // Looked up in the real folder and not through the link, which shows that the link was
    // followed and not replaced by a folder of the run's own.
    EXPECT_TRUE(fs::exists(disk + "/ZQR_RPS001-" + todayStamp() + ".PDF"));
    EXPECT_EQ(out.find("nothing is written into it"), std::string::npos) << out;
    std::error_code ec;
    fs::remove_all(parent, ec);
}

// A damaged page in the middle of a database file: it opens, and the table
// whose first page it is cannot be read ("database disk image is malformed").
void damageTable(const std::string& db, const std::string& table) {
    // Pages are numbered from 1, so page n begins at (n - 1) * size: with pages of 4096 bytes,
    // root page 5 begins at byte 16384. Page 1 with the file header and the schema is left as it
    // is, which is why the database still opens. The connection is closed before the bytes are
    // written past it.
    const std::string py = "import sqlite3,sys\n"
                           "c=sqlite3.connect(sys.argv[1])\n"
                           "size=c.execute('PRAGMA page_size').fetchone()[0]\n"
                           "page=c.execute('SELECT rootpage FROM sqlite_master WHERE name=?',(sys.argv[2],)).fetchone()[0]\n"
                           "c.close()\n"
                           "f=open(sys.argv[1],'r+b'); f.seek((page-1)*size); f.write(b'\\xff'*size)\n";
    if (run("/usr/bin/python3 -c " + shellQuoted(py) + " " + shellQuoted(db) + " " + shellQuoted(table)) != 0)
        throw std::runtime_error("cannot damage " + db);
}

// The texts of a case with the suite's own paths put in.
std::string withPaths(std::string text, const Suite& s) {
    // After each replacement the search goes on behind the inserted path, so a path that happened
    // to contain a placeholder could not make the loop run forever. With the home /t/suite/home,
    // "{home}/../data" becomes "/t/suite/home/../data"; the path is not shortened, as the program
    // prints it that way too.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"{data}", s.data}, {"{home}", s.home}, {"{config}", s.config()}, {"{ini}", s.ini()}})
        for (size_t p = text.find(name); p != std::string::npos; p = text.find(name, p + value.size()))
            text.replace(p, name.size(), value);
    return text;
}

// A new operator's mistakes, as the program meets them: each message says what
// is wrong and where (the run log on standard output), and every run ends with
// its documented code (nothing crashes).
TEST(BadInput, EachMessageSaysWhatIsWrongAndWhere) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    // Used as the wrong password in two cases and also as their notSaid text: the messages must
    // name where the password came from without printing it.
    const std::string secret = "Wr0ng-Pass";
    // All texts in `said` must appear, in any order. They may hold placeholders, because the
    // suite's folder is not known until the case runs.
    struct Case {
        const char* name;
        std::function<void(Suite&)> spoil;
        int code;
        std::vector<std::string> said;  // in the run log, {data} {home} {config} {ini} replaced
        std::string notSaid = "";       // nowhere in the run log or on standard error
        // False for a case that relies on file permissions. Root reads a file of mode 0 all the
        // same, so the expected failure would not come about.
        bool asRootToo = true;          // root reads any file
    };
    const std::vector<Case> cases = {
        {"a damaged company database", [](Suite& s) { damageTable(s.data + "/QNLDEMO.db", "SysUser"); },
         kExitIncomplete,
         {"Log-in FAILED for Company/Branch: DEMO / B01 on database QNLDEMO - SQL Error reading Table: SysUser: "
          "database disk image is malformed"}},
        {"no company database file",
         [](Suite& s) {
             // The log and shared-memory files belong to the database, so all three are removed to
             // leave no trace of it.
             for (const char* ext : {".db", ".db-wal", ".db-shm"}) fs::remove(s.data + "/QNLDEMO" + ext);
         },
         kExitIncomplete,
         {"Cannot open database \"QNLDEMO\" requested by the login. The login failed. (no database file "
          "\"{home}/../data/QNLDEMO.db\")"}},
        {"a blank after the common database's Host",
         [](Suite& s) { writeText(s.config(), withCommonHost(readAll(s.config()), "sqlite:../data ")); },
         kExitNoCommonDB,
         {"Cannot open database \"QuenlarCommon\" requested by the login. The login failed. (no database file "
          "\"{home}/../data /QuenlarCommon.db\")"}},
        {"no [Local] section",
         [](Suite& s) { writeText(s.config(), withoutSection(readAll(s.config()), "Local")); }, kExitIncomplete,
         {"DataUTIL.ConnectDB_TIL - Failed to connect to database [].",
          "The configuration file {config} has no [Local] section: the till database is not known"},
         "FreeTDS"},
        {"a wrong password in QNL_DAYEND_PASSWORD", [&](Suite& s) { s.env = "QNL_DAYEND_PASSWORD=" + secret; },
         kExitIncomplete, {"Password INVALID (the password comes from QNL_DAYEND_PASSWORD)"}, secret},
        {"a wrong password in qnlEOD.ini",
         [&](Suite& s) { writeText(s.ini(), "[Installation]\nDayEndPassword=" + secret + "\n"); }, kExitIncomplete,
         {"Password INVALID (the password comes from DayEndPassword of {ini})"}, secret},
        {"no arguments", [](Suite& s) { s.args.clear(); }, kExitRunStopped,
         {"NO Company/Branch Parameter Found :  - ", "qnlEOD --help tells more"}},
        {"the configuration file is a folder",
         [](Suite& s) {
             // A folder under the file's name exists but cannot be read as a file. The message
             // must therefore give the system's reason and must not claim that the file was not
             // found.
             fs::remove(s.config());
             fs::create_directory(s.config());
         },
         kExitNoConfiguration,
         {"500001 This machine is NOT set up to use QUENLAR: the configuration file {config} cannot be read: Is a "
          "directory."},
         "was not found"},
        {"the configuration file is not readable by the account",
         [](Suite& s) { ::chmod(s.config().c_str(), 0); }, kExitNoConfiguration,
         {"the configuration file {config} cannot be read: Permission denied."}, "was not found", false},
        {"qnlEOD.ini is a folder",
         [](Suite& s) {
             // Two lines are expected for one cause: the notice about the settings file itself,
             // and the failed log-in that follows because no password could be read from it.
             fs::remove(s.ini());
             fs::create_directory(s.ini());
         },
         kExitIncomplete,
         {"Installation settings file qnlEOD.ini could not be read: {ini} cannot be read: Is a directory",
          "Password INVALID (the installation settings file {ini} cannot be read: Is a directory)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves before the folder is made, so there is nothing to remove for a skipped case.
        if (!c.asRootToo && ::geteuid() == 0) continue;
        const std::string parent = makeTempFolder("qnl-inputs");
        Suite s(parent);
        c.spoil(s);
        std::string out, err;
        EXPECT_EQ(s.runDayEnd(out, err), c.code) << out << err;
        for (const auto& said : c.said) {
            EXPECT_NE(out.find(withPaths(said, s)), std::string::npos) << withPaths(said, s) << "\n" << out << err;
        }
        if (!c.notSaid.empty()) {
            // Standard error is searched as well, since a password printed there would be just as
            // visible.
            EXPECT_EQ((out + err).find(c.notSaid), std::string::npos) << out << err;
        }
        std::error_code ec;
        fs::remove_all(parent, ec);
    }
}

// A display named in the environment that cannot show the window, as a cron
// line that exports DISPLAY meets it once the desktop session has ended: the
// run says so and ends as the run without a display does, its night closed.
TEST(Display, ADisplayThatCannotBeOpenedMakesAHeadlessRun) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    // Serves as XDG_RUNTIME_DIR, the folder in which a Wayland display name is looked up as a
    // socket. It is shared by the cases and stays outside their own folders, so removing a case
    // does not take the socket away.
    const std::string runtime = makeTempFolder("qnl-runtime");
    const std::string dead = deadXDisplay();
    // Declared before the loop so that the socket still exists when the last case uses it.
    DroppingSocket dropping(runtime + "/wayland-drop");
    struct Case {
        const char* name;
        std::string env;
        std::string said;
    } cases[] = {
        {"DISPLAY with no X server there", "DISPLAY=" + dead,
         "The X display \"" + dead + "\" (DISPLAY) cannot be opened (no X server answers there, or it refuses this user)"},
        {"WAYLAND_DISPLAY pointing at nothing", "WAYLAND_DISPLAY=wayland-none XDG_RUNTIME_DIR=" + shellQuoted(runtime),
         "The Wayland display \"wayland-none\" (WAYLAND_DISPLAY) cannot be opened: " + runtime +
             "/wayland-none: No such file or directory"},
        {"a Wayland socket on which Qt shows no window",
         "WAYLAND_DISPLAY=wayland-drop XDG_RUNTIME_DIR=" + shellQuoted(runtime),
         "Qt cannot show the window on WAYLAND_DISPLAY=\"wayland-drop\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = makeTempFolder("qnl-display");
        Suite s(parent);
        // Leaves QT_QPA_PLATFORM unset, so the display variables in env decide. With the offscreen
        // platform set, the display named there would not be tried.
        s.offscreen = false;
        s.env = c.env;
        std::string out, err;
        EXPECT_EQ(s.runDayEnd(out, err), kDemoWithoutPeers) << out << err;
        EXPECT_NE(out.find(c.said), std::string::npos) << out << err;
        EXPECT_NE(out.find(": the day end runs headless, as without a display"), std::string::npos) << out;
        EXPECT_NE(out.find("-- Start Day-End: Company/Branch: DEMO / B01"), std::string::npos) << out;
        Connection co("display-company");
        co.open(sqliteConnectionString(s.data, "QNLDEMO"));
        // Rows marked 'DEMO' are left out, so that the count covers the days closed by this run
        // and not log rows marked that way in the generated data.
        Dataset d = co.query("SELECT COUNT(*) AS N FROM SYSEODLog WHERE [Status] = '9' AND [DTOMacID] <> 'DEMO'");
        d.first();
        // Two branches times two open days gives 4 rows.
        EXPECT_EQ(d.fieldByName("N").asInteger(), 2 * 2) << "both branches closed both days";
        std::error_code ec;
        fs::remove_all(parent, ec);
    }
    std::error_code ec;
    fs::remove_all(runtime, ec);
}

// After an ordinary night its lock files keep the line it wrote. Another program
// that holds one of them later is not taken for that night: the refusal names
// the file and no holder. With a window up, the refusal is on standard error too.
TEST(RunLock, ALineLeftByAFinishedRunNeverNamesTheHolder) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    const std::string parent = makeTempFolder("qnl-lock");
    Suite s(parent);
    std::string out, err;
    // The rest needs lock files left behind by a finished night, so the test stops here if that
    // night did not end as expected.
    ASSERT_EQ(s.runDayEnd(out, err), kDemoWithoutPeers) << out << err;
    const std::string suiteLock = s.data + "/QuenlarCommon.qnlEOD.lock";
    // The run names it by the configuration's folder, relative to its home.
    const std::string suiteLockNamed = s.home + "/../data/QuenlarCommon.qnlEOD.lock";
    // The name of the lock in Session is not fixed here, so it is found by its extension. An empty
    // result stops the test before the loop would use it as a path.
    std::string homeLock;
    for (const auto& e : fs::directory_iterator(s.home + "/Session"))
        if (e.path().extension() == ".lock") homeLock = e.path().string();
    ASSERT_FALSE(homeLock.empty());
    // Each pair holds the path the test opens and the spelling the message uses. Both locks are
    // tried, as the day end takes one beside the common database and one in its home.
    for (const auto& [lock, named] : {std::pair{suiteLock, suiteLockNamed}, std::pair{homeLock, homeLock}}) {
        SCOPED_TRACE(lock);
        const std::string left = readAll(lock);
        // The first word of the line the finished night left, up to the first blank: "4711 and
        // more" gives "4711". The refusal must not contain "process 4711", since that run is over
        // and the holder is another program.
        const std::string night = left.substr(0, left.find(' '));
        ASSERT_FALSE(night.empty()) << "the finished night's line: " << left;
        // Belongs to one round of the loop, so this lock is released before the next file is
        // tried.
        auto holder = holdLock(lock, parent + "/holder.txt");
        EXPECT_EQ(s.runDayEnd(out, err), kExitLocked) << out << err;
        EXPECT_NE(out.find("Another program holds the day-end lock file " + named +
                           " (no running day end has written itself into it): this run ends without processing"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("process " + night), std::string::npos) << out;
        EXPECT_EQ(out.find("Start Day-End"), std::string::npos) << out;
    }
    Xvfb x;
    // An empty name means there is no virtual X server to use, and the part with a window is left
    // out.
    if (!x.display().empty()) {
        auto holder = holdLock(suiteLock, parent + "/holder.txt");
        s.offscreen = false;
        s.env = "DISPLAY=" + x.display();
        EXPECT_EQ(s.runDayEnd(out, err), kExitLocked) << out << err;
        // With a display the run log goes to the window, so standard output stays empty. Standard
        // error is then the place where the caller of the program can still read the refusal.
        EXPECT_EQ(out, "") << "a window shows the run log";
        EXPECT_NE(err.find("qnlEOD: -->> ERROR : Another program holds the day-end lock file " + suiteLockNamed),
                  std::string::npos)
            << err;
    }
    std::error_code ec;
    fs::remove_all(parent, ec);
}

// Two runs started together on one suite: one does the work, the other leaves
// at once with its code, and the suite ends as after one run.
// The second is started from the same home, or from another home (another
// machine) on the same databases.
TEST(RunLock, ASecondRunOfTheSameSuiteLeavesWithoutWriting) {
    if (!programsBuilt()) GTEST_SKIP() << "programs not built";
    for (const bool otherHome : {false, true}) {
    SCOPED_TRACE(otherHome ? "another home" : "the same home");
    const std::string parent = makeTempFolder("qnl-lock");
    const int days = 20;  // long enough that the second start falls inside the first run
    Suite s(parent, days);
    const std::string lockFile = s.data + "/QuenlarCommon.qnlEOD.lock";
    std::string out1, err1, out2, err2;
    // Starts at a value that no check below accepts, so a thread that never stored a code would be
    // noticed.
    int code1 = -1;
    // The thread writes code1, out1 and err1 by reference, so they must not be read before the
    // join.
    std::thread first([&] { code1 = s.runDayEnd(out1, err1); });
    // The second starts once the first has taken its locks.
    for (int i = 0; i < 500 && !fs::exists(lockFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The copy keeps the same paths, so both runs work on the same databases. A folder of its own
    // for the output keeps the runs from overwriting each other's files.
    Suite second = s;
    second.outDir = parent + "/second";
    fs::create_directory(second.outDir);
    if (otherHome) {
        // Beside the first: the suite names its data folder from the home.
        second.home = s.folder + "/home2";
        // Being a sibling of the first home, home2 resolves "../data" to the same data folder. The
        // home's own lock is then a different file, and the lock beside the common database is
        // what stops the second run.
        fs::create_directory(second.home);
    }
    const int code2 = second.runDayEnd(out2, err2);
    first.join();
    EXPECT_EQ(code1, kDemoWithoutPeers) << out1 << err1;
    EXPECT_EQ(code2, kExitLocked) << out2 << err2;
    // The refusal names the holder: the first run's process, this host, since when.
    char host[256] = {0};
    ::gethostname(host, sizeof host - 1);
    EXPECT_NE(out2.find("Another day end of this suite is running (process "), std::string::npos) << out2;
    // The year is checked as far as its slash, as in "since 2026/", which leaves the exact
    // starting time open.
    EXPECT_NE(out2.find(std::string(" on host ") + host + " since " + todayStamp().substr(0, 4) + "/"),
              std::string::npos)
        << out2;
    EXPECT_EQ(out2.find("Start Day-End"), std::string::npos) << out2;
    Connection c("lock-company");
    c.open(sqliteConnectionString(s.data, "QNLDEMO"));
    // Reads the state after both runs. If the refused run had done any of the work as well, these
    // counts would be higher than for one run.
    auto count = [&](const std::string& sql) {
        Dataset d = c.query(sql);
        d.first();
        return d.fieldByName("N").asInteger();
    };
    // Two branches (head office and B01), each date opened and closed once.
    EXPECT_EQ(count("SELECT COUNT(*) AS N FROM SysEODAudit WHERE [FormCode] = 'EOD000'"), 2 * 2 * days);
    EXPECT_EQ(count("SELECT COUNT(*) AS N FROM SYSEODLog WHERE [Status] = '9' AND [DTOMacID] <> 'DEMO'"), 2 * days);
    Connection control("lock-control");
    control.open(sqliteConnectionString(s.data, "QuenlarControl"));
    Dataset d = control.query("SELECT COUNT(*) AS N FROM DayEndLog");
    d.first();
    EXPECT_EQ(d.fieldByName("N").asInteger(), 2);
    std::error_code ec;
    fs::remove_all(parent, ec);
    }
}

} // namespace
} // namespace qnl::test
