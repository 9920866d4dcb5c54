#pragma once
// The mail client: one message with attachments, sent over SMTP with libcurl.
// Port 465 speaks TLS from the first byte; any other port must upgrade with
// STARTTLS before anything else is said, so a server that does not offer it
// is refused before the user name and password are sent. The TLS policy is
// the program's one (tls.h): TLS 1.2 or later, certificate always verified.
// The password is handed to libcurl only; no error text carries it.
#include <string>
#include <vector>

namespace qnl::net {

struct SmtpSettings {
    std::string host;
    int port = 25;
    std::string user;        // blank: no log-in
    std::string password;
    // Connecting, the greeting, STARTTLS, TLS and the log-in together; then
    // each reply of the server; then the whole message with its attachments.
    long connectTimeoutMs = 15000;
    long replyTimeoutMs = 30000;
    long totalTimeoutMs = 120000;
};

struct MailAttachment {
    std::string path;                               // file to attach
    std::string name;                               // name shown; blank: the file's own name
    std::string contentType = "application/octet-stream";
};

struct MailMessage {
    std::string fromName;
    std::string fromAddress;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
    std::vector<MailAttachment> attachments;
};

// The addresses of a recipient text: split at ";" and ",", blanks trimmed,
// empty parts dropped ("a@x.com; b@y.com" gives two).
std::vector<std::string> splitAddresses(const std::string& xText);

// Parses a port setting: a whole number 1..65535, blanks around allowed.
// False for anything else.
bool parsePort(const std::string& xText, int& xPort);

// The longest address the mail standard allows.
constexpr std::size_t kMaxAddressLength = 254;

// Why a mail did not go, for the run's breaker (peers.h).
enum class MailFault {
    None,    // sent
    Message, // this message only: refused with a reply code (RCPT, MAIL, DATA), or not valid
    LogIn,   // the server refused the user name and password
    Server,  // the server failed: silent (a time-out), the connection lost after sending,
             // or it could not be reached twice in a row
};

// Sends the message. False with the reason in `error` (the server's reply or
// libcurl's text; never the password) and, when given, the kind in `fault`.
// A connection refused or dropped before anything of the message went out
// (TLS included) is tried once more after gPeerRetryPauseMs (tls.h).
bool sendMail(const SmtpSettings& settings, const MailMessage& message, std::string& error,
              MailFault* fault = nullptr);

} // namespace qnl::net
