// The run's breaker: a refused log-in holds for that server and user only,
// a failed server for that server only, and a new run tries everything again.
#include <gtest/gtest.h>

#include "platform/net/peers.h"

namespace qnl::net {
namespace {

TEST(Peers, ARefusedLogInHoldsForItsServerAndUserOnly) {
    forgetPeerFailures();
    const std::string a = "the mail server mail.example.com:587", b = "the mail server mail.example.com:465";
    noteLoginRefused(a, "store1", "Login denied (server reply 535)");
    noteLoginRefused(a, "store1", "a later reason");
    notePeerFailure(b, "Timeout was reached");

    struct Case {
        std::string peer, user;
        bool loginHeld, serverHeld;
    };
    const Case cases[] = {
        {a, "store1", true, false},
        {a, "store2", false, false},  // another company's user on the same server
        {b, "store1", false, true},   // the same user on another port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer + " " + c.user);
        EXPECT_EQ(!loginNotTried(c.peer, c.user).empty(), c.loginHeld);
        EXPECT_EQ(!peerNotTried(c.peer).empty(), c.serverHeld);
    }
    EXPECT_EQ(loginNotTried(a, "store1"), "not tried: " + a +
                                              " refused the log-in of store1 earlier in this run (Login denied "
                                              "(server reply 535))");

    forgetPeerFailures();
    EXPECT_EQ(loginNotTried(a, "store1"), "");
    EXPECT_EQ(peerNotTried(b), "");
}

} // namespace
} // namespace qnl::net
