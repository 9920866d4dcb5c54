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

// True for a libcurl result that stands for the server or the way to it
// failing (refused, unknown name, time-out, TLS, dropped connection), as
// opposed to a refusal of one message or request.
bool serverFailed(int curlCode);

// The extra CA bundle of QNL_CA_FILE, blank when not set.
std::string extraCaFile();

} // namespace qnl::net
