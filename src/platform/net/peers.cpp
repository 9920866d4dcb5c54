#include "platform/net/peers.h"

#include <map>

namespace qnl::net {

namespace {
std::map<std::string, std::string>& failures() {
    static std::map<std::string, std::string> f;
    return f;
}
} // namespace

void notePeerFailure(const std::string& peer, const std::string& reason) { failures().emplace(peer, reason); }

std::string peerNotTried(const std::string& peer) {
    const auto it = failures().find(peer);
    if (it == failures().end()) return {};
    return "not tried: " + peer + " did not answer earlier in this run (" + it->second + ")";
}

void forgetPeerFailures() { failures().clear(); }

} // namespace qnl::net
