#include "platform/net/tls.h"

#include <cstdlib>
#include <curl/curl.h>
#include <unistd.h>

namespace qnl::net {

std::string extraCaFile() {
    const char* v = std::getenv("QNL_CA_FILE");
    return v ? std::string(v) : std::string();
}

bool serverFailed(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return true;
    default:
        return false;
    }
}

bool applyTlsPolicy(CURL* curl, std::string& error) {
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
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
