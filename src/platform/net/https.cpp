/*
 * Sends HTTPS requests with libcurl and reports the outcome in an HttpsResponse. httpsPost() and
 * httpsGet() fill an HttpsRequest for httpsSend(), which runs sendOnce() and repeats it once if
 * the server could not be reached. sendOnce() first checks the request, then sets up a new curl
 * handle with the TLS policy, performs the transfer and sorts the result into refused, answer too
 * large, transport failure or an HTTP status. A status such as 404 still counts as a working
 * transport, so callers must check status as well as transportOk.
 */
#include "platform/net/https.h"

#include <cctype>
#include <curl/curl.h>
#include <mutex>
#include <unistd.h>

#include "platform/net/tls.h"
#include "platform/secret.h"
#include "platform/text.h"

namespace qnl::net {

namespace {

// libcurl's global set-up has to come before the first handle; call_once lets threads that arrive
// together wait for a single run.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What collect() needs during a transfer. body must outlive the transfer, a max of 0 means no
// limit, and overflow tells a stop made here from another failure.
struct Sink {
    std::string* body;
    std::size_t max;
    bool overflow = false;
};

// Returning less than was given makes libcurl stop the transfer at once.
size_t collect(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    // Tested before appending, so the body never grows past max: with max 100 and 90 bytes held, a
    // chunk of 20 stops the transfer, while one of 10 still fits.
    if (sink->max > 0 && sink->body->size() + size * n > sink->max) {
        sink->overflow = true;
        return 0;
    }
    sink->body->append(data, size * n);
    return size * n;
}

// Values to be masked in error texts. Empty ones are left out, as there is nothing in them to
// hide.
std::vector<std::string> secretsOf(const HttpsRequest& r) {
    std::vector<std::string> out;
    for (const auto& h : r.headers)
        if (h.secret && !h.value.empty()) out.push_back(h.value);
    return out;
}

// The URL without "user:password@" after its scheme.
std::string withoutUserInfo(const std::string& url) {
    const size_t s = url.find("://");
    if (s == std::string::npos) return url;
    // The search for '@' ends where the path, query or fragment begins, so an '@' further on is
    // kept. The last '@' before that point is used, so a password that contains one is removed
    // whole.
    const size_t end = url.find_first_of("/?#", s + 3);
    const size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < s + 3) return url;
    return url.substr(0, s + 3) + url.substr(at + 1);
}

// A line break inside a header would end it and start another.
bool hasCrLf(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Frees what was created on every return path of sendOnce(). libcurl uses the header list and the
// form during the transfer without copying them, so they must live until it is over.
struct Handles {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    ~Handles() {
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

} // namespace

// The scheme is compared without regard to case, and at least one host character must follow it.
// The size test also makes the read of url[scheme.size()] valid.
bool isHttpsUrl(const std::string& url) {
    static const std::string scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (asciiLower(url[i]) != scheme[i]) return false;
    const char c = url[scheme.size()];
    return c != '/' && c != '?' && c != '#' && !asciiSpace(c);
}

// Leaves exactly one slash at the seam, however many either side had. An empty resource gives the
// base with one slash at its end.
std::string joinUrl(const std::string& base, const std::string& resource) {
    size_t e = base.size();
    while (e > 0 && base[e - 1] == '/') --e;
    size_t b = 0;
    while (b < resource.size() && resource[b] == '/') ++b;
    return base.substr(0, e) + "/" + resource.substr(b);
}

// One connection. unreachable: it was refused, dropped or failed TLS before
// the request could have gone out.
static HttpsResponse sendOnce(const HttpsRequest& request, bool& unreachable) {
    // Reset first, because httpsSend() passes the same variable to the second try. A refusal
    // leaves it false and so is not repeated.
    unreachable = false;
    HttpsResponse out;
    const auto secrets = secretsOf(request);
    // For requests turned down before any connection is made: marks the answer as refused and
    // masks secret header values in the reason.
    auto refuse = [&](const std::string& why) {
        out.refused = true;
        out.error = maskSecrets(why, secrets);
        return out;
    };
    if (!isHttpsUrl(request.url))
        return refuse("Only https:// addresses are used; refused to send to \"" +
                      cutForMessage(withoutUserInfo(request.url), 200) + "\"");
    if (request.method != "POST" && request.method != "GET")
        return refuse("Unsupported HTTP method " + request.method);
    // A colon in the name would move the point where name and value are split.
    for (const auto& h : request.headers)
        if (h.name.empty() || hasCrLf(h.name) || hasCrLf(h.value) || h.name.find(':') != std::string::npos)
            return refuse("The HTTP header \"" + cutForMessage(h.name, 60) + "\" is not valid");
    // Checked up front, so an unreadable file is reported by name and not as a failed transfer.
    for (const auto& p : request.form)
        if (!p.filePath.empty() && access(p.filePath.c_str(), R_OK) != 0)
            return refuse("The file to send cannot be read: " + p.filePath);

    globalInit();
    Handles h;
    h.curl = curl_easy_init();
    if (!h.curl) return refuse("The HTTP client could not be started");
    CURL* c = h.curl;

    std::string tlsError;
    if (!applyTlsPolicy(c, tlsError)) return refuse(tlsError);

    // Starts empty, so that after a failure it shows whether libcurl wrote a detailed message.
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is not followed but returned as its 3xx status, so the headers go only to the
    // address that was asked for.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Zero or less selects the default of 15 seconds to connect and 120 seconds in total; the
    // total includes connecting.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs > 0 ? request.connectTimeoutMs : 15000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs > 0 ? request.totalTimeoutMs : 120000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    Sink sink{&out.body, request.maxAnswerBytes};
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Loopback never goes through a proxy of the environment.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");

    // No "Expect: 100-continue" round trip, and the caller's own headers.
    h.headers = curl_slist_append(h.headers, "Expect:");
    for (const auto& hd : request.headers) {
        // For libcurl "Name;" sends a header with an empty value, while "Name:" would remove the
        // header.
        const std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
        h.headers = curl_slist_append(h.headers, line.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);

    // GET ignores body and form. Otherwise a non-empty form goes out as multipart, and body is
    // used only when there is no form.
    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (!request.form.empty()) {
        h.mime = curl_mime_init(c);
        for (const auto& p : request.form) {
            curl_mimepart* part = curl_mime_addpart(h.mime);
            curl_mime_name(part, p.name.c_str());
            // A file path takes precedence over value. fileName replaces the name the receiver
            // sees, which would otherwise come from the path.
            if (!p.filePath.empty()) {
                curl_mime_filedata(part, p.filePath.c_str());
                if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
            } else {
                curl_mime_data(part, p.value.data(), p.value.size());
            }
            if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, h.mime);
    } else {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so request.body must stay unchanged until the transfer
        // ends. The size is given separately because the body may contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    out.status = status;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // Pre-transfer time stays 0 when the connection never got as far as sending, for example when
    // it was refused. Above 0, the server may have acted on the request even if no answer came.
    out.requestMayHaveArrived = pretransfer > 0;
    // Must come before the test of rc, since the stop in collect() also makes curl_easy_perform()
    // fail. The partial body is dropped, but status is kept.
    if (sink.overflow) {
        out.answerTooLarge = true;
        out.transportOk = false;
        out.body.clear();
        out.error = "Unreadable answer: " + std::to_string(status) + " longer than " +
                    std::to_string(request.maxAnswerBytes) + " bytes";
        return out;
    }
    if (rc != CURLE_OK) {
        // An HTTP failure has no reply code: status stays 0 here.
        const PeerFault f = peerFault(rc, 0, out.requestMayHaveArrived);
        // Only this case lets httpsSend() try again; a timeout or a lost connection sets
        // serverFailed alone, since a repeated POST could take effect twice.
        unreachable = f == PeerFault::Unreachable;
        out.serverFailed = f == PeerFault::TimedOut || f == PeerFault::Lost || unreachable;
        std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        if (rc == CURLE_OPERATION_TIMEDOUT) why = "No answer in time: " + why;
        out.error = maskSecrets(why, secrets);
        out.transportOk = false;
        return out;
    }
    out.transportOk = status > 0;
    if (!out.transportOk) out.error = "The server sent no HTTP status";
    return out;
}

HttpsResponse httpsSend(const HttpsRequest& request) {
    bool unreachable = false;
    HttpsResponse out = sendOnce(request, unreachable);
    // Nothing went out: one more try after a pause, so one transient drop
    // costs nothing; a second one in a row is the server failing.
    if (unreachable) {
        pauseBeforeRetry();
        // The second result replaces the first entirely, whether it succeeded or not.
        out = sendOnce(request, unreachable);
    }
    return out;
}

HttpsResponse httpsPost(const std::string& url, const std::string& body, const std::vector<HttpHeader>& headers,
                        long connectTimeoutMs, long totalTimeoutMs) {
    // form stays empty, so sendOnce() sends body as it is; maxAnswerBytes keeps the default of
    // HttpsRequest.
    HttpsRequest r;
    r.method = "POST";
    r.url = url;
    r.body = body;
    r.headers = headers;
    r.connectTimeoutMs = connectTimeoutMs;
    r.totalTimeoutMs = totalTimeoutMs;
    return httpsSend(r);
}

HttpsResponse httpsGet(const std::string& url, const std::vector<HttpHeader>& headers, long connectTimeoutMs,
                       long totalTimeoutMs) {
    // Timeouts of zero or less are passed on and become the defaults in sendOnce().
    HttpsRequest r;
    r.method = "GET";
    r.url = url;
    r.headers = headers;
    r.connectTimeoutMs = connectTimeoutMs;
    r.totalTimeoutMs = totalTimeoutMs;
    return httpsSend(r);
}

} // namespace qnl::net
