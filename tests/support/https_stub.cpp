/*
 * Runs a Python HTTPS server as a child process and talks to it through files in a temp folder.
 * The constructor writes the answers file, starts the child and polls for the port file. After
 * that the setters change the in-memory Config and rewrite the whole answers file, while
 * requests() and connections() read back the logs. The certificates come from a CA folder made
 * once per process, and ScopedCaFile points QNL_CA_FILE at it for as long as the object lives.
 */
#include "support/https_stub.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/text.h"
#include "support/fixture.h"

extern char** environ;

namespace qnl::test {

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string. The port polling relies on this, and so do requests()
// and connections() when no log exists yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// posix_spawn does not search PATH, so args[0] must be a full path. The argv pointers refer into
// args, which outlives the call. Returns the child's pid, which the caller must reap with waitpid,
// or -1.
int spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

} // namespace

const std::string& testCaFolder() {
    static std::string folder;
    static std::once_flag once;
    std::call_once(once, [] {
        folder = makeTempFolder("qnl-test-ca");
        const int pid = spawn({"/bin/bash", std::string(QNL_SOURCE_DIR) + "/tests/support/make_test_ca.sh", folder});
        int st = 0;
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
        // Throwing leaves the once flag unset, and a later call starts over in a new folder.
        if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
            throw std::runtime_error("make_test_ca.sh failed in " + folder);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
    });
    return folder;
}

std::string testCaFile() { return testCaFolder() + "/ca.pem"; }

ScopedCaFile::ScopedCaFile() : ScopedCaFile(testCaFile()) {}

ScopedCaFile::ScopedCaFile(const std::string& file) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
    // tells a variable set to blank from one that was not set, so the destructor can restore
    // either state. Nested objects restore correctly when they end in reverse order.
    if (const char* v = std::getenv("QNL_CA_FILE")) {
        had_ = true;
        old_ = v;
    }
    setenv("QNL_CA_FILE", file.c_str(), 1);
}

ScopedCaFile::~ScopedCaFile() {
    if (had_) setenv("QNL_CA_FILE", old_.c_str(), 1);
    else unsetenv("QNL_CA_FILE");
}

int unusedLocalPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname then tells which one. If a call
    // fails, the function returns 0.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) close(s); // bound but never listening: closed, so connections are refused
    return port;
}

std::string StubRequest::header(const std::string& name) const {
    for (const auto& h : headers)
        if (asciiEqualNoCase(h.first, name)) return h.second;
    return {};
}

// Tells a header sent with a blank value from a missing one, as header() returns blank for both.
bool StubRequest::hasHeader(const std::string& name) const {
    for (const auto& h : headers)
        if (asciiEqualNoCase(h.first, name)) return true;
    return false;
}

// Defined here so that the header needs no JSON include. lock stays null, and is left out of the
// answers file, until lockDatabaseOnce() sets it.
struct HttpsStub::Config {
    StubAnswer answer;
    bool silent = false;
    int dropFirst = 0;
    std::map<std::string, StubAnswer> paths;
    std::map<std::string, std::vector<StubAnswer>> sequences;
    nlohmann::json lock;
};

HttpsStub::HttpsStub(Certificate cert) : cfg_(std::make_unique<Config>()) {
    const std::string& ca = testCaFolder();
    folder_ = makeTempFolder("qnl-https-stub");
    log_ = folder_ + "/requests.jsonl";
    config_ = folder_ + "/answers.json";
    // Comes before spawn so that the answers file is already there when the child starts.
    writeConfig();
    const std::string portFile = folder_ + "/port";
    const std::string name = cert == Certificate::TestCa ? "server" : "other";
    pid_ = spawn({"/usr/bin/python3", std::string(QNL_SOURCE_DIR) + "/tests/support/https_stub.py", "--cert",
                  ca + "/" + name + ".pem", "--key", ca + "/" + name + ".key", "--port-file", portFile, "--log", log_,
                  "--config", config_});
    if (pid_ < 0) throw std::runtime_error("cannot start /usr/bin/python3 for the HTTPS stub");
    // At most 400 rounds with a 25 ms pause give the server about 10 seconds to write its port.
    for (int i = 0; i < 400 && port_ == 0; ++i) {
        const std::string p = readFile(portFile);
        if (!p.empty()) port_ = std::atoi(p.c_str());
        else std::this_thread::sleep_for(std::chrono::milliseconds(25));
        int st = 0;
        // WNOHANG checks without blocking whether the child has already ended, so an early exit is
        // reported at once instead of after the full wait. This call also reaps the child, hence
        // the reset of pid_.
        if (port_ == 0 && waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the HTTPS stub ended at start");
        }
    }
    if (port_ == 0) {
        // The destructor does not run when a constructor throws, so the child must be ended here.
        stop();
        throw std::runtime_error("the HTTPS stub did not start");
    }
}

HttpsStub::~HttpsStub() {
    stop();
    if (!std::getenv("QNL_KEEP_TEST_DB")) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

// May be called repeatedly, as pid_ becomes -1 after the first time. The guard matters: kill with
// pid -1 would signal every process the user may signal. The blocking waitpid means the child is
// gone on return.
void HttpsStub::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
}

std::string HttpsStub::baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsStub::writeConfig() {
    // A braced list of pairs that start with a string becomes a JSON object, here {"status": 200,
    // "body": "{}"} for a default StubAnswer.
    auto ans = [](const StubAnswer& a) { return nlohmann::json{{"status", a.status}, {"body", a.body}}; };
    nlohmann::json j = ans(cfg_->answer);
    j["silent"] = cfg_->silent;
    j["drop_first"] = cfg_->dropFirst;
    j["paths"] = nlohmann::json::object();
    for (const auto& [p, a] : cfg_->paths) j["paths"][p] = ans(a);
    j["sequence"] = nlohmann::json::object();
    for (const auto& [p, list] : cfg_->sequences) {
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& a : list) arr.push_back(ans(a));
        j["sequence"][p] = arr;
    }
    if (!cfg_->lock.is_null()) j["lock"] = cfg_->lock;
    // The text goes to a temporary file in the same folder and is then renamed over the old one,
    // so a reader finds either the whole old or the whole new configuration. The inner block
    // closes the stream, and so flushes it, before the rename.
    const std::string tmp = config_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump();
    }
    fs::rename(tmp, config_);
}

void HttpsStub::setAnswer(int status, const std::string& body) {
    cfg_->answer = {status, body};
    writeConfig();
}

void HttpsStub::setPathAnswer(const std::string& path, int status, const std::string& body) {
    cfg_->paths[path] = {status, body};
    writeConfig();
}

void HttpsStub::setSequence(const std::string& path, const std::vector<StubAnswer>& answers) {
    cfg_->sequences[path] = answers;
    writeConfig();
}

void HttpsStub::setDropFirst(int n) {
    cfg_->dropFirst = n;
    writeConfig();
}

// One newline counts as one connection.
int HttpsStub::connections() const {
    const std::string text = readFile(log_ + ".connections");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

void HttpsStub::setSilent(bool silent) {
    cfg_->silent = silent;
    writeConfig();
}

void HttpsStub::lockDatabaseOnce(const std::string& path, const std::string& dbFile, int seconds) {
    cfg_->lock = {{"path", path}, {"db", dbFile}, {"seconds", seconds}};
    writeConfig();
}

std::vector<StubRequest> HttpsStub::requests() const {
    std::vector<StubRequest> out;
    std::istringstream in(readFile(log_));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // With exceptions switched off, a parse failure gives a discarded value instead of
        // throwing.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue; // a line still being written
        StubRequest r;
        r.method = j.value("method", "");
        r.path = j.value("path", "");
        r.query = j.value("query", "");
        r.body = j.value("body", "");
        // Headers are logged as [name, value] pairs rather than as an object, so order and
        // repeated names survive; entries of another shape are skipped.
        for (const auto& h : j.value("headers", nlohmann::json::array()))
            if (h.is_array() && h.size() == 2) r.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
        out.push_back(std::move(r));
    }
    return out;
}

void HttpsStub::clearRequests() { std::ofstream(log_, std::ios::trunc); }

std::string HttpsStub::masked(const std::string& value) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(value.data()), value.size(), d);
    static const char* hex = "0123456789abcdef";
    std::string out = "sha256:";
    // Each byte becomes two lower-case digits: 0x3a gives 3 from the high half and a from the low.
    // The 32 bytes make 64 digits, 71 characters with the prefix.
    for (unsigned char c : d) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace qnl::test
