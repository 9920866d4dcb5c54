/*
 * Holds what has gone wrong with outside servers in two maps shared by the whole process, one
 * keyed by peer, the other by peer and user. The note functions fill them, the lookups turn an
 * entry into a finished error text or a blank, and forgetPeerFailures empties both for a new run.
 */
#include "platform/net/peers.h"

#include <map>
#include <utility>

namespace qnl::net {

namespace {
std::map<std::string, std::string>& failures() {
    static std::map<std::string, std::string> f;
    return f;
}
std::map<std::pair<std::string, std::string>, std::string>& logins() {
    static std::map<std::pair<std::string, std::string>, std::string> l;
    return l;
}
} // namespace

// emplace does nothing when the key exists, which is what keeps the first reason.
void notePeerFailure(const std::string& peer, const std::string& reason) { failures().emplace(peer, reason); }

std::string peerNotTried(const std::string& peer) {
    const auto it = failures().find(peer);
    if (it == failures().end()) return {};
    return "not tried: " + peer + " did not answer earlier in this run (" + it->second + ")";
}

void noteLoginRefused(const std::string& peer, const std::string& user, const std::string& reason) {
    logins().emplace(std::make_pair(peer, user), reason);
}

std::string loginNotTried(const std::string& peer, const std::string& user) {
    const auto it = logins().find({peer, user});
    if (it == logins().end()) return {};
    return "not tried: " + peer + " refused the log-in of " + user + " earlier in this run (" + it->second + ")";
}

void forgetPeerFailures() {
    failures().clear();
    logins().clear();
}

} // namespace qnl::net
