// A mail server that is not there: the failure reads the same every time, so
// the logs of a run and of its re-run agree.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/smtp.h"
#include "support/silent_server.h"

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

// A server that takes the connection and never greets costs one bounded
// attempt, and says it is the server that failed.
TEST(SmtpRefused, ASilentServerTimesOutAsAServerFailure) {
    {
        test::SilentServer silent;
        SmtpSettings s;
        s.host = "127.0.0.1";
        s.port = silent.port();
        s.user = "mailer";
        s.password = "*";
        s.connectTimeoutMs = 300;
        MailMessage m;
        m.fromAddress = "store@demo.invalid";
        m.to = {"owner@demo.invalid"};
        std::string why;
        MailFault fault = MailFault::None;
        EXPECT_FALSE(sendMail(s, m, why, &fault));
        EXPECT_EQ(fault, MailFault::Server) << why;
        EXPECT_NE(why.find("imeout"), std::string::npos) << why;
        EXPECT_EQ(silent.connections(), 1);
    }
}

TEST(SmtpRefused, AnAddressLongerThanTheStandardAllowsIsInvalid) {
    SmtpSettings s;
    s.host = "127.0.0.1";
    s.port = closedPort();
    MailMessage m;
    m.fromAddress = "store@demo.invalid";
    const std::string local(64, 'a');
    const std::string longest = local + "@" + std::string(254 - 65, 'd');
    for (const auto& [address, valid] : std::vector<std::pair<std::string, bool>>{
             {longest, true}, {longest + "d", false}, {std::string(100000, 'x') + "@x.invalid", false}}) {
        m.to = {address};
        std::string why;
        MailFault fault = MailFault::None;
        EXPECT_FALSE(sendMail(s, m, why, &fault));
        EXPECT_EQ(why.rfind("The recipient address is not valid", 0) == 0, !valid) << why.substr(0, 80);
        EXPECT_FALSE(fault == MailFault::Server && !valid);
        EXPECT_LT(why.size(), 400u);
    }
}

} // namespace
} // namespace qnl::net
