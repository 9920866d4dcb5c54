// A mail server that is not there: the failure reads the same every time, so
// the logs of a run and of its re-run agree.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/smtp.h"

namespace qnl::net {
namespace {

// A port of 127.0.0.1 that nothing listens on.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

TEST(SmtpRefused, TheReasonOfAClosedPortCarriesNoTimings) {
    SmtpSettings s;
    s.host = "127.0.0.1";
    s.port = closedPort();
    s.user = "mailer";
    s.password = "never-sent-1";
    MailMessage m;
    m.fromAddress = "store@demo.invalid";
    m.to = {"owner@demo.invalid"};
    std::string first, second;
    EXPECT_FALSE(sendMail(s, m, first));
    EXPECT_FALSE(sendMail(s, m, second));
    EXPECT_NE(first.find("127.0.0.1"), std::string::npos) << first;
    EXPECT_EQ(first.find(" ms"), std::string::npos) << first;
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace qnl::net
