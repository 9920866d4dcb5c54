/*
 * Runs a Python mail server as a child process and reads what it leaves in files. The constructor
 * makes the certificates, turns the options into arguments, forks, and waits for the port file
 * that shows the server is listening. After that the mail folder is the only channel between the
 * two: each query reads its files afresh and keeps no state. The destructor stops the child before
 * it removes the folder.
 */
#include "support/smtp_stub.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/fixture.h"

namespace qnl::test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be read gives "", which the constructor takes as "no port yet" and the log
// readers as "nothing recorded".
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

SmtpStub::SmtpStub() : SmtpStub(Options{}) {}

SmtpStub::SmtpStub(const Options& options) : options_(options) {
    folder_ = makeTempFolder("qnl-smtp");
    const std::string src = QNL_SOURCE_DIR;
    const std::string ca = folder_ + "/ca";
    // A failure here returns with port_ and pid_ still 0, so started() is false and the destructor
    // has no process to stop.
    if (std::system(("'" + src + "/tests/support/make_test_ca.sh' '" + ca + "' >/dev/null 2>&1").c_str()) != 0) {
        error_ = "make_test_ca.sh failed";
        return;
    }
    const std::string cert = ca + (options_.unknownCa ? "/other.pem" : "/server.pem");
    const std::string key = ca + (options_.unknownCa ? "/other.key" : "/server.key");
    std::vector<std::string> args = {"/usr/bin/python3", src + "/tests/support/smtp_stub.py", "--folder", mailFolder(),
                                     "--cert", cert, "--key", key};
    if (options_.port > 0) {
        args.push_back("--port");
        args.push_back(std::to_string(options_.port));
    }
    // The flag is repeated for each address instead of passing one joined list.
    for (const auto& r : options_.refuseRcpt) args.insert(args.end(), {"--refuse-rcpt", r});
    for (const auto& r : options_.refuseData) args.insert(args.end(), {"--refuse-data", r});
    if (options_.dropFirst > 0) args.insert(args.end(), {"--drop-first", std::to_string(options_.dropFirst)});
    if (options_.silentAfterData) args.push_back("--silent-after-data");
    if (options_.tls == Tls::Implicit) args.push_back("--implicit-tls");
    if (options_.tls == Tls::None) args.push_back("--no-tls");
    if (!options_.user.empty()) {
        args.push_back("--user");
        args.push_back(options_.user);
        args.push_back("--password");
        args.push_back(options_.password);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The server's own complaints (a refused handshake) go to its log file.
        const std::string log = folder_ + "/stub.log";
        if (FILE* f = std::fopen(log.c_str(), "w")) {
            dup2(fileno(f), 2);
            dup2(fileno(f), 1);
        }
        std::vector<char*> argv;
        // The pointers refer to the strings in `args`, which stay unchanged until execv replaces
        // the process.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffers inherited from
        // the test process; the parent sees the child end and reports it below.
        _exit(127);
    }
    if (pid < 0) {
        error_ = "fork failed";
        return;
    }
    pid_ = pid;
    // Up to 200 tries 25 ms apart, about 5 seconds. If they run out, pid_ stays set so that the
    // destructor still stops the child.
    for (int i = 0; i < 200; ++i) {
        const std::string p = slurp(mailFolder() + "/port");
        if (!p.empty()) {
            port_ = std::stoi(p);
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already collected the child; clearing the pid keeps the destructor from
            // signalling a number the system may have given to another process.
            pid_ = 0;
            error_ = "smtp_stub.py ended at start (is python3-aiosmtpd installed?)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    error_ = "smtp_stub.py did not start listening";
}

SmtpStub::~SmtpStub() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop allows about 2 seconds (100 times 20 ms) for a normal end. If it collected the
        // child, this call returns -1 and not 0, so SIGKILL is sent only to a child that is still
        // running.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (!std::getenv("QNL_KEEP_TEST_DB")) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

std::vector<ReceivedMail> SmtpStub::mails() const {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(mailFolder(), ec))
        if (e.path().extension() == ".txt") files.push_back(e.path().string());
    // Directory iteration has no defined order; sorting by file name makes the result repeatable.
    std::sort(files.begin(), files.end());
    std::vector<ReceivedMail> out;
    for (const auto& f : files) {
        ReceivedMail m;
        std::istringstream in(slurp(f));
        for (std::string line; std::getline(in, line);) {
            // Only the first space splits: "subject Hello world" gives the key "subject" and the
            // value "Hello world". A line without a space is all key, with an empty value.
            const auto sp = line.find(' ');
            const std::string key = line.substr(0, sp);
            const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
            if (key == "from") m.from = value;
            else if (key == "rcpt") m.rcpt.push_back(value);
            else if (key == "to") m.to = value;
            else if (key == "cc") m.cc = value;
            else if (key == "subject") m.subject = value;
            else if (key == "sender") m.sender = value;
            else if (key == "bodylines") m.bodyLines = std::stoi(value);
            else if (key == "attachment") {
                ReceivedAttachment a;
                // The value is name, type and path separated by tabs. For "a.pdf",
                // "application/pdf" and a path, t1 is 5 and t2 is 21, so the type has 21 - 5 - 1 =
                // 15 characters.
                const auto t1 = value.find('\t'), t2 = value.find('\t', t1 + 1);
                a.name = value.substr(0, t1);
                a.contentType = value.substr(t1 + 1, t2 - t1 - 1);
                a.savedPath = value.substr(t2 + 1);
                m.attachments.push_back(a);
            }
        }
        out.push_back(m);
    }
    return out;
}

// On timeout it returns what has arrived, perhaps fewer than n, so callers check the size before
// they index.
std::vector<ReceivedMail> SmtpStub::waitForMails(size_t n, int timeoutMs) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto m = mails();
        if (m.size() >= n || std::chrono::steady_clock::now() > until) return m;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> SmtpStub::authAttempts() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(mailFolder() + "/auth.log"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

int SmtpStub::connections() const {
    const std::string text = slurp(mailFolder() + "/connections");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace qnl::test
