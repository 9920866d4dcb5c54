/*
 * Listens on a free loopback port and lets one thread accept connections, which it keeps open
 * without reading or writing. The destructor ends the thread's poll through a pipe, joins it and
 * then closes the descriptors.
 */
#include "support/silent_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qnl::test {

SilentServer::SilentServer() {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, so bind picks a free port and getsockname reports which one.
    socklen_t n = sizeof a;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &n) != 0 ||
        pipe(wakeFd_) != 0)
        throw std::runtime_error("the silent server could not listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            open_.push_back(fd); // held open, never answered
            ++connections_;
        }
    });
}

SilentServer::~SilentServer() {
    if (wakeFd_[1] >= 0 && write(wakeFd_[1], "x", 1) < 0) {
    }
    if (thread_.joinable()) thread_.join();
    // open_ has no lock; it may be read here because the thread that fills it has been joined.
    for (int fd : open_) close(fd);
    for (int fd : {listenFd_, wakeFd_[0], wakeFd_[1]})
        if (fd >= 0) close(fd);
}

} // namespace qnl::test
