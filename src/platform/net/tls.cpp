/*
 * Gives the program's libcurl clients their shared TLS settings and their shared reading of
 * failures. applyTlsPolicy must run on a handle before its transfer; afterwards peerFault sorts
 * the result, and pauseBeforeRetry spaces out a second try.
 */
#include "platform/net/tls.h"

#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <thread>
#include <unistd.h>

namespace qnl::net {

std::string extraCaFile() {
    const char* v = std::getenv("QNL_CA_FILE");
    // An unset and an empty variable both give blank, which applyTlsPolicy takes as no extra
    // bundle.
    return v ? std::string(v) : std::string();
}

PeerFault peerFault(int curlCode, long replyCode, bool anythingSent) {
    const auto rc = static_cast<CURLcode>(curlCode);
    if (rc == CURLE_OPERATION_TIMEDOUT) return PeerFault::TimedOut;
    // The order decides: a time-out wins over any reply code, and a reply code over libcurl's own.
    // CURLE_SEND_ERROR with reply 550 is Answered; with reply 0 it is Lost or Unreachable.
    if (replyCode >= 400) return PeerFault::Answered;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return anythingSent ? PeerFault::Lost : PeerFault::Unreachable;
    default:
        return PeerFault::Ours;
    }
}

void pauseBeforeRetry() {
    // Zero or less means no wait.
    if (gPeerRetryPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gPeerRetryPauseMs));
}

bool applyTlsPolicy(CURL* curl, std::string& error) {
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate's name matches the host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = extraCaFile();
    if (!ca.empty()) {
        if (access(ca.c_str(), R_OK) != 0) {
            error = "The CA bundle of QNL_CA_FILE cannot be read: " + ca;
            return false;
        }
        // CAINFO replaces the built-in bundle; the system folder keeps the
        // public authorities trusted beside the extra one.
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    return true;
}

} // namespace qnl::net
