#pragma once
// Displays for tests of the headless decision: a real X server (Xvfb) on a
// display of its own choosing, an X display number where nothing listens, and
// a Wayland socket that takes connections and drops them.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace qnl::test {

// Xvfb started by the test and ended with it; display() is "" without Xvfb.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                    "800x600x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// An X display number that no server holds (no socket, no lock file).
inline std::string deadXDisplay() {
    for (int n = 90 + static_cast<int>(::getpid() % 400);; ++n) {
        struct stat st {};
        const std::string num = std::to_string(n);
        if (::stat(("/tmp/.X11-unix/X" + num).c_str(), &st) != 0 && ::stat(("/tmp/.X" + num + "-lock").c_str(), &st) != 0)
            return ":" + num;
    }
}

// A Unix socket at path that accepts every connection and closes it at once:
// a display that opens, but on which no window can be shown.
class DroppingSocket {
public:
    explicit DroppingSocket(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ::unlink(path.c_str());
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) return;
        loop_ = std::thread([this] {
            while (!stop_) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) ::close(c);
            }
        });
    }
    ~DroppingSocket() {
        stop_ = true;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (loop_.joinable()) loop_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    DroppingSocket(const DroppingSocket&) = delete;
    DroppingSocket& operator=(const DroppingSocket&) = delete;

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread loop_;
};

} // namespace qnl::test
