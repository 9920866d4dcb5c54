#pragma once
// The one TLS policy of every client of the program (mail, loyalty platform,
// messaging gateway): TLS 1.2 or later, the peer's certificate and host name
// always verified. QNL_CA_FILE names an extra PEM bundle of trusted
// certificate authorities (a private CA, or the test CA of the tests); the
// system's own store stays trusted beside it.
#include <string>

typedef void CURL;

namespace qnl::net {

// Sets the policy on a curl easy handle. Returns false (reason in `error`)
// when QNL_CA_FILE is set but cannot be read, so nothing is sent.
bool applyTlsPolicy(CURL* curl, std::string& error);

// What a failed call says about the server, for the run's breaker (peers.h).
enum class PeerFault {
    Ours,        // not the server's doing (a bad option, a file that cannot be read)
    Answered,    // it answered with a reply code: it refused this one message or request
    TimedOut,    // it went silent: not worth another call this run
    Unreachable, // refused, unknown name, TLS failed or dropped before anything was sent
    Lost,        // the connection failed after the message or request went out
};

// The fault of a libcurl result. replyCode: the server's last reply code
// (CURLINFO_RESPONSE_CODE), 0 when none; anythingSent: whether any of the
// message or request went out. A reply code of 400 or more is an answer,
// whatever libcurl's own code (it gives CURLE_SEND_ERROR both for a refused
// recipient and for a broken socket).
PeerFault peerFault(int curlCode, long replyCode, bool anythingSent);

// The pause before the one more try after an Unreachable fault, so that one
// transient drop costs nothing; a second one in a row trips the breaker.
inline long gPeerRetryPauseMs = 2000;

// Waits gPeerRetryPauseMs.
void pauseBeforeRetry();

// The extra CA bundle of QNL_CA_FILE, blank when not set.
std::string extraCaFile();

} // namespace qnl::net
