/*
 * Sends one mail over SMTP with libcurl. sendMail trims and checks the host, port, sender,
 * recipients and attachments before anything connects; sendOnce then makes one connection, builds
 * the envelope, headers and MIME parts, and turns libcurl's result into a MailFault with the help
 * of peerFault. Its unreachable flag is what lets sendMail pause and try a second time. The small
 * text helpers keep stored names and subjects on one line, bounded and ASCII, because they are
 * placed directly into header lines.
 */
#include "platform/net/smtp.h"

#include <atomic>
#include <cctype>
#include <ctime>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/redact.h"
#include "platform/net/tls.h"
#include "platform/secret.h"
#include "platform/text.h"

namespace qnl::net {

namespace {

// Cuts every byte up to the space, control characters included. The unsigned cast matters: as a
// signed char, a UTF-8 byte would be negative and be trimmed as well. A text of blanks only gives
// an empty string.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// A header value on one line: a stored text must not add header lines.
std::string oneLine(const std::string& s) {
    std::string r;
    for (char c : s) r += (c == '\r' || c == '\n') ? ' ' : c;
    return r;
}

// A header text (sender name, subject) keeps at most this many characters:
// more than any real one, and a header line stays within the mail standard.
constexpr std::size_t kMaxHeaderChars = 150;

// Line breaks become spaces first, then the cut is made; a cut text ends in "..." and so can reach
// 153 characters.
std::string headerText(const std::string& s) { return cutForMessage(oneLine(s), kMaxHeaderChars); }

// A stored value quoted in an error: on one line and no longer than any real one.
std::string quoted(const std::string& s) { return "\"" + cutForMessage(oneLine(s), kMaxAddressLength) + "\""; }

// libcurl's texts carry how long a step took ("after 4 ms"); the same failure
// reads the same in every log without it.
std::string withoutTimings(std::string s) {
    // " after " is 7 characters long, so digits are looked for from p + 7. "port 25 after 4 ms:
    // refused" becomes "port 25: refused".
    for (size_t p = s.find(" after "); p != std::string::npos; p = s.find(" after ", p + 1)) {
        size_t e = p + 7;
        while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
        // Without at least one digit followed by " ms" the words are ordinary text and stay.
        if (e > p + 7 && s.compare(e, 3, " ms") == 0) s.erase(p, e + 3 - p);
    }
    return s;
}

bool ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Three bytes give four characters, and a rest of one or two bytes is padded with "=". The two
// bytes of "é", C3 A9, give the 6-bit values 48, 58 and 36, hence "w6k=". The unsigned casts stop
// high bytes from sign-extending into the other bits of v.
std::string base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += t[v >> 18 & 63]; out += t[v >> 12 & 63]; out += t[v >> 6 & 63]; out += t[v & 63];
    }
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += t[v >> 18 & 63]; out += t[v >> 12 & 63]; out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += t[v >> 18 & 63]; out += t[v >> 12 & 63]; out += t[v >> 6 & 63]; out += '=';
    }
    return out;
}

// A header word that may hold any text.
std::string encodedWord(const std::string& s) {
    // Plain ASCII needs no encoding and stays readable; "é" becomes "=?UTF-8?B?w6k=?=".
    if (ascii(s)) return s;
    return "=?UTF-8?B?" + base64(s) + "?=";
}

std::string displayName(const std::string& name) {
    const std::string n = headerText(name);
    // An encoded word is not recognised inside quotes, so a non-ASCII name goes out unquoted, and
    // only an ASCII name takes the quoted form below.
    if (!ascii(n)) return encodedWord(n);
    std::string q = "\"";
    for (char c : n) {
        // Unescaped, either character would end the quoted name early or swallow the one after it.
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// An address that can stand in the envelope and the headers as it is.
bool plainAddress(const std::string& a) {
    // Only the shape is checked: an "@", the length, and none of the characters that would close
    // the angle brackets, split the recipient list or start a new header line. Bytes above 0x7f
    // pass.
    if (a.empty() || a.size() > kMaxAddressLength || a.find('@') == std::string::npos) return false;
    for (unsigned char c : a)
        if (c <= ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == 0x7f) return false;
    return true;
}

// A host name or address literal: nothing that changes the URL.
bool plainHost(const std::string& h) {
    // Characters such as "/", "@", "?" and "#" would move the host's boundary in the URL built by
    // sendOnce. Colons and brackets are let through for IPv6 literals such as [::1].
    if (h.empty()) return false;
    for (unsigned char c : h)
        if (!(asciiAlnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']')) return false;
    return true;
}

// The names come from fixed tables, not strftime, because the header needs English whatever the
// locale. gmtime_r gives UTC, which the literal +0000 relies on.
std::string rfc2822Date() {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char b[64];
    std::snprintf(b, sizeof b, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday % 7], t.tm_mday,
                  months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return b;
}

// Time and process id alone would repeat for two mails sent within one second; the atomic counter
// tells them apart, also across threads.
std::string messageId() {
    static std::atomic<unsigned> counter{0};
    return "<" + std::to_string(std::time(nullptr)) + "." + std::to_string(getpid()) + "." +
           std::to_string(++counter) + "@qnleod>";
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& a : v) s += (s.empty() ? "" : ", ") + a;
    return s;
}

// call_once makes libcurl's global set-up run a single time even when several threads send their
// first mail together.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

} // namespace

namespace {

// One connection: the session, the log-in and the message. unreachable: it
// was refused, dropped or failed TLS before anything of the message went out.
MailFault sendOnce(const SmtpSettings& settings, const std::string& host, const std::vector<std::string>& to,
                   const std::vector<std::string>& cc, const MailMessage& message, std::string& error,
                   bool& unreachable) {
    // Both outputs are reset so that a second try does not inherit the first one's reason or flag.
    error.clear();
    unreachable = false;
    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        error = "The mail client could not be started";
        return MailFault::Message;
    }
    CURL* c = curl.get();
    // The policy is set before anything connects; a CA bundle that cannot be read is counted
    // against the message, not the server.
    if (!applyTlsPolicy(c, error)) return MailFault::Message;

    const bool implicitTls = settings.port == 465;
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + host + ":" + std::to_string(settings.port);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // On every other port the session must become TLS before the log-in.
    if (!implicitTls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!settings.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    }
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    // This option takes whole seconds, so the value is rounded up: 30000 gives 30 and 1500 gives
    // 2, and a setting below one second does not become 0.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, (settings.replyTimeoutMs + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);

    const std::string from = "<" + trim(message.fromAddress) + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    // The envelope decides who receives the mail, so Cc addresses must be listed here too; the Cc
    // header only shows them. append returns the list's head, so ownership is released to it and
    // taken back at once.
    for (const auto* list : {&to, &cc})
        for (const auto& a : *list) rcpt.reset(curl_slist_append(rcpt.release(), ("<" + a + ">").c_str()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

    std::vector<std::string> headerLines;
    headerLines.push_back("Date: " + rfc2822Date());
    headerLines.push_back("From: " + (trim(message.fromName).empty() ? std::string() : displayName(message.fromName) + " ") +
                          from);
    if (!to.empty()) headerLines.push_back("To: " + joined(to));
    if (!cc.empty()) headerLines.push_back("Cc: " + joined(cc));
    // The text is cut before it is encoded, since a cut afterwards could break the base64 or lose
    // the closing "?=".
    headerLines.push_back("Subject: " + encodedWord(headerText(message.subject)));
    headerLines.push_back("Message-ID: " + messageId());
    headerLines.push_back("MIME-Version: 1.0");
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& h : headerLines) headers.reset(curl_slist_append(headers.release(), h.c_str()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    // The explicit size keeps a body with a zero byte whole.
    curl_mime_data(text, message.body.c_str(), message.body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    for (const auto& att : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_filedata(part, att.path.c_str());
        // Must follow curl_mime_filedata, which sets the file's own base name; this call replaces
        // it.
        if (!att.name.empty()) curl_mime_filename(part, att.name.c_str());
        curl_mime_type(part, att.contentType.c_str());
        // Attachments may hold any bytes, and base64 turns them into short ASCII lines that mail
        // servers can carry.
        curl_mime_encoder(part, "base64");
    }
    // The handle keeps pointers to the MIME tree and both lists, so they must stay alive until the
    // transfer has ended.
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        error = std::string(curl_easy_strerror(rc));
        // The buffer holds the detail of this failure, where strerror names only its kind; it may
        // be empty.
        if (errbuf[0]) error += ": " + withoutTimings(oneLine(errbuf));
        long reply = 0;
        if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply) != CURLE_OK) reply = 0;
        if (reply > 0)
            error += " (server reply " + std::to_string(reply) + ")";
        // libcurl does not echo credentials; keep it that way whatever it says.
        error = maskSecrets(error, {settings.password});
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            // No farewell to a server that went silent: closing the socket
            // spares the cleanup a second wait for its answer to QUIT.
            curl_socket_t sock = CURL_SOCKET_BAD;
            if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &sock) == CURLE_OK && sock != CURL_SOCKET_BAD)
                shutdown(sock, SHUT_RDWR);
        }
        // Tested before peerFault, which has no log-in case and would report the refusal as a
        // fault of the message alone.
        if (rc == CURLE_LOGIN_DENIED) return MailFault::LogIn;
        curl_off_t uploaded = 0;
        // A count above zero means part of the message went out. peerFault then answers Lost
        // rather than Unreachable, and the mail is not tried again, since it might arrive twice.
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        switch (peerFault(rc, reply, uploaded > 0)) {
        case PeerFault::Ours:
        case PeerFault::Answered: return MailFault::Message;
        case PeerFault::Unreachable:
            // The only place that asks for another try; Server is returned as well, so the result
            // already fits if the second try ends the same way.
            unreachable = true;
            return MailFault::Server;
        case PeerFault::TimedOut:
        case PeerFault::Lost: return MailFault::Server;
        }
        return MailFault::Message;
    }
    return MailFault::None;
}

} // namespace

std::vector<std::string> splitAddresses(const std::string& xText) {
    std::vector<std::string> out;
    std::string cur;
    // The added ";" closes the last address, so no extra step is needed after the loop. Addresses
    // are not checked here; sendMail does that.
    for (char c : xText + ";") {
        if (c == ';' || c == ',') {
            const std::string a = trim(cur);
            if (!a.empty()) out.push_back(a);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

bool parsePort(const std::string& xText, int& xPort) {
    const std::string t = trim(xText);
    // Five digits at most keep v within 99999, so the sum cannot overflow before the range check.
    // Leading zeros are accepted: "00025" gives 25. xPort is written only on success.
    if (t.empty() || t.size() > 5) return false;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535) return false;
    xPort = v;
    return true;
}

bool sendMail(const SmtpSettings& settings, const MailMessage& message, std::string& error, MailFault* fault) {
    error.clear();
    // Set up front so that each early return below reports a fault of the message; the server has
    // not been contacted by then.
    if (fault) *fault = MailFault::Message;
    const std::string host = trim(settings.host);
    if (!plainHost(host)) {
        error = "The mail server name is not valid: " + quoted(settings.host);
        return false;
    }
    if (settings.port < 1 || settings.port > 65535) {
        error = "The mail server port is not valid: " + std::to_string(settings.port);
        return false;
    }
    if (!plainAddress(trim(message.fromAddress))) {
        error = "The sender address is not valid: " + quoted(message.fromAddress);
        return false;
    }
    std::vector<std::string> to, cc;
    for (const auto* list : {&message.to, &message.cc}) {
        for (const auto& a0 : *list) {
            const std::string a = trim(a0);
            if (!plainAddress(a)) {
                error = "The recipient address is not valid: " + quoted(a0);
                return false;
            }
            (list == &message.to ? to : cc).push_back(a);
        }
    }
    // Either list is enough: a mail with only Cc recipients is sent.
    if (to.empty() && cc.empty()) {
        error = "The message has no recipient";
        return false;
    }
    for (const auto& att : message.attachments) {
        // Checked before connecting, so that a missing file does not surface in the middle of a
        // transfer.
        if (access(att.path.c_str(), R_OK) != 0) {
            error = "The attachment cannot be read: " + att.path;
            return false;
        }
    }

    // A connection lost before anything of the message went out is tried once
    // more after a pause; a second such loss, a time-out or a loss after
    // sending is the server failing.
    bool unreachable = false;
    MailFault f = sendOnce(settings, host, to, cc, message, error, unreachable);
    // A time-out leaves the flag false and is not repeated. The second result replaces the first
    // entirely: if it succeeds, error is blank again and the fault is None.
    if (unreachable) {
        pauseBeforeRetry();
        f = sendOnce(settings, host, to, cc, message, error, unreachable);
    }
    if (fault) *fault = f;
    return f == MailFault::None;
}

} // namespace qnl::net
