#pragma once
// A small synchronous HTTPS client for the program's outside platforms (the
// loyalty platform, the messaging gateway, the cloud report store).
//
//   qnl::net::HttpsRequest r;
//   r.url = "https://host/api/transaction/daily-totals";
//   r.headers = {{"Content-Type", "application/json"}, {"X-PASSWORD", pw, true}};
//   r.body = "{...}";
//   qnl::net::HttpsResponse a = qnl::net::httpsSend(r);
//   if (!a.transportOk) ... a.error ...        // nothing answered
//   else if (a.status / 100 != 2) ... a.body   // answered with an error status
//
// Only https:// URLs are sent: anything else is refused before a connection is
// made, because requests carry credentials in their headers. TLS follows the
// one policy of tls.h (TLS 1.2+, peer and host verified, QNL_CA_FILE). Secret
// header values never appear in the error text; libcurl's verbose output is
// never switched on.
#include <string>
#include <vector>

#include "platform/net/redact.h"

namespace qnl::net {

struct HttpHeader {
    std::string name;
    std::string value;
    bool secret = false; // kept out of every error text
};

// One part of a multipart/form-data body: a plain field, or a file part when
// filePath is set (fileName defaults to the file's own name).
struct FormPart {
    std::string name;
    std::string value;
    std::string filePath;
    std::string fileName;
    std::string contentType;
};

struct HttpsRequest {
    std::string method = "POST"; // "POST" or "GET"
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;           // POST body when `form` is empty
    std::vector<FormPart> form; // non-empty: the body is multipart/form-data
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 120000;
    // An answer longer than this is refused as unreadable as soon as it
    // passes the bound, without reading the rest; 0: no bound.
    std::size_t maxAnswerBytes = 0;
};

struct HttpsResponse {
    bool refused = false;     // not sent at all (bad URL, unreadable CA bundle, missing file)
    bool transportOk = false; // an answer with a status line was received
    long status = 0;          // HTTP status code, 0 when nothing answered
    std::string body;         // the answer's content (whatever arrived)
    std::string error;        // why nothing (complete) was received; blank otherwise
    // The server failed as a whole: silent (a time-out), the connection lost
    // after the request may have gone out, or refused, unknown, TLS failed or
    // dropped twice in a row (such a failure before anything went out is
    // tried once more after gPeerRetryPauseMs of tls.h): not worth another
    // call this run. An answer with an error status is not such a failure.
    bool serverFailed = false;
    // The connection and TLS were up, so the request may have reached the
    // server even though no (complete) answer came back.
    bool requestMayHaveArrived = false;
    bool answerTooLarge = false; // cut off at maxAnswerBytes
};

// Sends the request and waits for the answer or the transport's failure.
// Never throws.
HttpsResponse httpsSend(const HttpsRequest& request);

HttpsResponse httpsPost(const std::string& url, const std::string& body,
                        const std::vector<HttpHeader>& headers,
                        long connectTimeoutMs = 15000, long totalTimeoutMs = 120000);
HttpsResponse httpsGet(const std::string& url, const std::vector<HttpHeader>& headers,
                       long connectTimeoutMs = 15000, long totalTimeoutMs = 120000);

// "base/resource" with exactly one slash between them, whether or not the
// base ends with "/" or the resource starts with one.
std::string joinUrl(const std::string& base, const std::string& resource);

// True when the URL starts with "https://" (scheme compared case-blind) and
// names a host.
bool isHttpsUrl(const std::string& url);


} // namespace qnl::net
