#pragma once
// A real HTTPS server on 127.0.0.1 for tests of the program's HTTPS clients:
// tests/support/https_stub.py run with /usr/bin/python3 on a free port, with a
// server certificate of the test CA (tests/support/make_test_ca.sh).
//
//   qnl::test::HttpsStub stub;                      // started; answers 200 "{}"
//   qnl::test::ScopedCaFile ca;                     // QNL_CA_FILE = the test CA
//   stub.setAnswer(400, R"({"errorMessage":"bad"})");
//   ... client posts to stub.baseUrl() + "/api/x" ...
//   auto reqs = stub.requests();                    // what arrived, in order
//   EXPECT_EQ(reqs[0].header("X-USERNAME"), "shop");
//   EXPECT_EQ(reqs[0].header("X-PASSWORD"), qnl::test::HttpsStub::masked("pw"));
//
// Secret headers (X-PASSWORD, Authorization) are recorded only as
// "sha256:<hex>" (masked()), so nothing a test writes holds the secret.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qnl::test {

struct StubRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of a header (name compared case-blind), blank when missing.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct StubAnswer {
    int status = 200;
    std::string body = "{}";
};

class HttpsStub {
public:
    enum class Certificate { TestCa, UnknownCa };
    // Starts the server; throws std::runtime_error when it does not come up.
    explicit HttpsStub(Certificate cert = Certificate::TestCa);
    ~HttpsStub();
    HttpsStub(const HttpsStub&) = delete;
    HttpsStub& operator=(const HttpsStub&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const; // "https://127.0.0.1:PORT"
    const std::string& folder() const { return folder_; }
    const std::string& logFile() const { return log_; }

    // The answer to every path without one of its own.
    void setAnswer(int status, const std::string& body);
    // The answer to one path ("/api/x").
    void setPathAnswer(const std::string& path, int status, const std::string& body);
    // The answers to the first, second, ... request to a path; the last repeats.
    void setSequence(const std::string& path, const std::vector<StubAnswer>& answers);
    // Read each request and never answer (for time-out tests).
    void setSilent(bool silent);
    // Close the first n connections (counted from the start) before TLS.
    void setDropFirst(int n);
    // The connections accepted so far, dropped ones included.
    int connections() const;
    // The first request to a path takes an exclusive lock on a SQLite database
    // file before it is answered and holds it for the seconds given.
    void lockDatabaseOnce(const std::string& path, const std::string& dbFile, int seconds);

    std::vector<StubRequest> requests() const;
    void clearRequests();

    // Stops the server (also done by the destructor); its port then refuses connections.
    void stop();

    // How the server records a secret header's value.
    static std::string masked(const std::string& value);

private:
    void writeConfig();
    std::string folder_;
    std::string log_;
    std::string config_;
    std::string configText_;
    int port_ = 0;
    int pid_ = -1;
    struct Config;
    std::unique_ptr<Config> cfg_;
};

// The test CA of this test program (made once, removed at exit): ca.pem,
// server.pem/.key, other-ca.pem, other.pem/.key.
const std::string& testCaFolder();
std::string testCaFile();

// Sets QNL_CA_FILE to the test CA (or a given file) for its lifetime.
class ScopedCaFile {
public:
    ScopedCaFile();
    explicit ScopedCaFile(const std::string& file);
    ~ScopedCaFile();
    ScopedCaFile(const ScopedCaFile&) = delete;
    ScopedCaFile& operator=(const ScopedCaFile&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// A free TCP port of 127.0.0.1 where nothing listens (for connection-refused tests).
int unusedLocalPort();

} // namespace qnl::test
