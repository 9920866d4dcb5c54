#pragma once
// A real SMTP server on 127.0.0.1 for the tests (tests/support/smtp_stub.py,
// run with /usr/bin/python3): STARTTLS with a certificate from the test CA,
// a log-in, and every accepted mail recorded in a folder.
//
//   qnl::test::SmtpStub smtp;                 // STARTTLS, user "mailer"
//   ASSERT_TRUE(smtp.started()) << smtp.error();
//   setenv("QNL_CA_FILE", smtp.caFile().c_str(), 1);
//   ... send to 127.0.0.1:smtp.port() as smtp.user() / smtp.password() ...
//   auto mails = smtp.waitForMails(1);
//   mails[0].subject, mails[0].rcpt, mails[0].attachments[0].savedPath
//
// The server stops when the object goes.
#include <string>
#include <vector>

namespace qnl::test {

struct ReceivedAttachment {
    std::string name, contentType, savedPath;
};

struct ReceivedMail {
    std::string from;                 // envelope sender
    std::vector<std::string> rcpt;    // envelope recipients
    std::string to, cc, subject, sender;  // headers
    int bodyLines = 0;
    std::vector<ReceivedAttachment> attachments;
};

class SmtpStub {
public:
    enum class Tls { StartTls, Implicit, None };
    struct Options {
        Tls tls = Tls::StartTls;
        std::string user = "mailer";
        std::string password = "mail-pass-1";
        bool unknownCa = false;       // serve a certificate that the test CA did not sign
        int port = 0;                 // 0: a free port
        std::vector<std::string> refuseRcpt;  // answered 550 at RCPT
        std::vector<std::string> refuseData;  // a message to one of them: 552 after DATA
        int dropFirst = 0;            // the first n connections closed before the greeting
        bool silentAfterData = false; // takes the message and never answers it
    };

    SmtpStub();
    explicit SmtpStub(const Options& options);
    ~SmtpStub();
    SmtpStub(const SmtpStub&) = delete;
    SmtpStub& operator=(const SmtpStub&) = delete;

    bool started() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    const std::string& user() const { return options_.user; }
    const std::string& password() const { return options_.password; }
    // The test CA's certificate (trust it with QNL_CA_FILE).
    std::string caFile() const { return folder_ + "/ca/ca.pem"; }
    std::string mailFolder() const { return folder_ + "/mail"; }

    // The mails received so far, in order.
    std::vector<ReceivedMail> mails() const;
    // Waits up to timeoutMs for at least n mails.
    std::vector<ReceivedMail> waitForMails(size_t n, int timeoutMs = 5000) const;
    // Lines of auth.log: "user ok" / "user refused".
    std::vector<std::string> authAttempts() const;
    // The connections taken so far, dropped ones included.
    int connections() const;

private:
    Options options_;
    std::string folder_;
    std::string error_;
    int port_ = 0;
    int pid_ = 0;
};

} // namespace qnl::test
