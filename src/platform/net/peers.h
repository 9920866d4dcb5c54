#pragma once
// The run-wide breaker of the outside servers. A server that stayed silent
// (a time-out), or could not be reached twice in a row (a refused or dropped
// connection, TLS), is noted here: the later calls of the run to it are not
// made and fail at once with the first failure's reason, so a silent server
// costs one time-out per run, not one per report or date. A server that
// answered with a reply code refused that one message and is not noted.
//
// A refused log-in is remembered per server and user: the later mails of the
// run with the same credentials fail at once with its reason, so one night
// makes one failed log-in per user (a server with lock-out keeps the account).
#include <string>

namespace qnl::net {

// Notes the failure of a peer ("the mail server host:587"); the first reason stays.
void notePeerFailure(const std::string& peer, const std::string& reason);

// "not tried: PEER did not answer earlier in this run (REASON)" when the peer
// failed earlier in this run; blank otherwise.
std::string peerNotTried(const std::string& peer);

// Notes that the peer refused the log-in of the user; the first reason stays.
void noteLoginRefused(const std::string& peer, const std::string& user, const std::string& reason);

// "not tried: PEER refused the log-in of USER earlier in this run (REASON)"
// when it did; blank otherwise.
std::string loginNotTried(const std::string& peer, const std::string& user);

// A new run: every peer and log-in may be tried again.
void forgetPeerFailures();

} // namespace qnl::net
