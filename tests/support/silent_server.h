#pragma once
// A server on 127.0.0.1 that accepts every connection and never says a word,
// counting the connections it got: the stand-in of a mail server or platform
// that hangs.
//
//   qnl::test::SilentServer silent;
//   ... point the client at 127.0.0.1:silent.port() ...
//   EXPECT_LE(silent.connections(), 2);
#include <atomic>
#include <thread>
#include <vector>

namespace qnl::test {

class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_.load(); }

private:
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::vector<int> open_;
    std::thread thread_;
};

} // namespace qnl::test
