#pragma once
// The outside servers that failed in this run by a refused connection, a
// time-out or TLS: the later calls of the run to such a server are not made
// and fail at once with the first failure's reason, so a silent server costs
// one time-out per run, not one per report or date. A server that answered
// and refused one message is not noted here.
#include <string>

namespace qnl::net {

// Notes the failure of a peer ("the mail server host:587"); the first reason stays.
void notePeerFailure(const std::string& peer, const std::string& reason);

// "not tried: PEER did not answer earlier in this run (REASON)" when the peer
// failed earlier in this run; blank otherwise.
std::string peerNotTried(const std::string& peer);

// A new run: every peer may be tried again.
void forgetPeerFailures();

} // namespace qnl::net
