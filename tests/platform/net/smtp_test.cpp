// The mail client against a real local SMTP server: what arrives, and what is
// refused before the credentials leave the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/net/smtp.h"
#include "platform/net/tls.h"
#include "support/fixture.h"
#include "support/smtp_stub.h"

namespace qnl::net {
namespace {

// Reads a file whole and as raw bytes, so that a sent and a received attachment can be compared
// exactly.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes the client trust the given CA for as long as the object lives, so it must outlive the
// sendMail calls that need it. Two must not overlap, because the first one destroyed unsets the
// variable for both.
struct CaFile {
    explicit CaFile(const std::string& path) { setenv("QNL_CA_FILE", path.c_str(), 1); }
    ~CaFile() { unsetenv("QNL_CA_FILE"); }
};

// Settings the stub accepts as they are; a test then changes the one field it is about. The port
// is read from the stub here, so call this after checking that it started.
SmtpSettings settingsFor(const test::SmtpStub& s) {
    SmtpSettings st;
    st.host = "127.0.0.1";
    st.port = s.port();
    st.user = s.user();
    st.password = s.password();
    st.connectTimeoutMs = 10000;
    return st;
}

// Two To addresses and one Cc give an envelope of three recipients. The attachment is only named
// here, not opened, so a bad path comes to light in sendMail.
MailMessage reportMail(const std::string& attachment) {
    MailMessage m;
    m.fromName = "Demo Store 1";
    m.fromAddress = "store1@demo.invalid";
    m.to = {"owner@demo.invalid", "manager@demo.invalid"};
    m.cc = {"books@demo.invalid"};
    m.subject = "Daily Summary";
    m.body = "\r\n\r\n\r\n\r\n\r\n\r\n";
    m.attachments.push_back({attachment, "ZQR_RPS001-20260315.PDF", "application/pdf"});
    return m;
}

TEST(Smtp, StartTlsDeliversRecipientsSubjectAndAttachment) {
    test::SmtpStub smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error();
    CaFile ca(smtp.caFile());
    const std::string folder = test::makeTempFolder();
    const std::string pdf = folder + "/report.pdf";
    // The long run of control bytes without a line break shows that the attachment survives the
    // encoding and line limits of mail.
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n" << std::string(3000, '\x07') << "\n%%EOF\n";

    MailMessage m = reportMail(pdf);
    m.subject = "Daily Summary\r\nBcc: spy@elsewhere.invalid";  // a stored text cannot add a header
    std::string error;
    ASSERT_TRUE(sendMail(settingsFor(smtp), m, error)) << error;

    auto mails = smtp.waitForMails(1);
    ASSERT_EQ(mails.size(), 1u);
    const auto& got = mails[0];
    EXPECT_EQ(got.from, "store1@demo.invalid");
    // The envelope lists the To addresses first and then the Cc one, while the headers keep them
    // apart.
    EXPECT_EQ(got.rcpt, (std::vector<std::string>{"owner@demo.invalid", "manager@demo.invalid", "books@demo.invalid"}));
    EXPECT_EQ(got.to, "owner@demo.invalid, manager@demo.invalid");
    EXPECT_EQ(got.cc, "books@demo.invalid");
    // The carriage return and the line feed each become a space, hence the two spaces before Bcc,
    // which stays part of the subject.
    EXPECT_EQ(got.subject, "Daily Summary  Bcc: spy@elsewhere.invalid");
    EXPECT_EQ(got.sender, "Demo Store 1 <store1@demo.invalid>");
    EXPECT_GE(got.bodyLines, 6);
    ASSERT_EQ(got.attachments.size(), 1u);
    EXPECT_EQ(got.attachments[0].name, "ZQR_RPS001-20260315.PDF");
    EXPECT_EQ(got.attachments[0].contentType, "application/pdf");
    EXPECT_EQ(slurp(got.attachments[0].savedPath), slurp(pdf));
    EXPECT_EQ(smtp.authAttempts(), (std::vector<std::string>{"mailer ok"}));
    std::filesystem::remove_all(folder);
}

TEST(Smtp, RefusedServersGetNoMailAndNoCredentialsBeforeTls) {
    struct Case {
        const char* name;
        test::SmtpStub::Options options;
        bool wrongPassword;
        // The log-ins the server saw. An empty list proves that the client stopped before sending
        // a user or password.
        std::vector<std::string> authSeen;
    };
    test::SmtpStub::Options noTls;
    noTls.tls = test::SmtpStub::Tls::None;
    test::SmtpStub::Options unknownCa;
    unknownCa.unknownCa = true;
    const Case cases[] = {
        {"server without STARTTLS", noTls, false, {}},
        {"certificate of an unknown CA", unknownCa, false, {}},
        {"wrong password", {}, true, {"mailer refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmtpStub smtp(c.options);
        ASSERT_TRUE(smtp.started()) << smtp.error();
        CaFile ca(smtp.caFile());
        SmtpSettings st = settingsFor(smtp);
        if (c.wrongPassword) st.password = "not-the-password";
        std::string error;
        // /dev/null opens and reads as empty, so the attachment check passes and the failure comes
        // from the server's side.
        EXPECT_FALSE(sendMail(st, reportMail("/dev/null"), error));
        EXPECT_NE(error, "");
        EXPECT_EQ(error.find(st.password), std::string::npos) << error;
        EXPECT_EQ(smtp.authAttempts(), c.authSeen);
        EXPECT_TRUE(smtp.mails().empty());
    }
}

// What the server said decides the fault: a reply code refuses that message
// only, a refused log-in is the user's, and a connection lost before anything
// of the message went out is tried once more before the server counts as failed.
TEST(Smtp, TheServersReplyDecidesWhoFailed) {
    struct Case {
        const char* name;
        test::SmtpStub::Options options;
        bool wrongPassword;
        MailFault fault;
        int connections;
        std::string reply;
    };
    // Applies one change to default options, so that each row below states only how its server
    // differs.
    auto with = [](auto set) {
        test::SmtpStub::Options o;
        set(o);
        return o;
    };
    // Refusing one of three recipients fails the whole mail: nothing is delivered to the other
    // two. A reply code or a refused log-in ends the attempt at one connection. A missing STARTTLS
    // is met before any of the message is sent, so it is tried twice like a dropped connection.
    const Case cases[] = {
        {"recipient refused at RCPT", with([](auto& o) { o.refuseRcpt = {"manager@demo.invalid"}; }), false,
         MailFault::Message, 1, "(server reply 550)"},
        {"message refused after DATA", with([](auto& o) { o.refuseData = {"books@demo.invalid"}; }), false,
         MailFault::Message, 1, "(server reply 552)"},
        {"wrong password", {}, true, MailFault::LogIn, 1, ""},
        {"first connection dropped", with([](auto& o) { o.dropFirst = 1; }), false, MailFault::None, 2, ""},
        {"two connections dropped", with([](auto& o) { o.dropFirst = 2; }), false, MailFault::Server, 2, ""},
        {"server without STARTTLS", with([](auto& o) { o.tls = test::SmtpStub::Tls::None; }), false,
         MailFault::Server, 2, ""},
    };
    const long pause = gPeerRetryPauseMs;
    gPeerRetryPauseMs = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmtpStub smtp(c.options);
        ASSERT_TRUE(smtp.started()) << smtp.error();
        CaFile ca(smtp.caFile());
        SmtpSettings st = settingsFor(smtp);
        if (c.wrongPassword) st.password = "not-the-password";
        std::string error;
        // Starts at a value that is wrong for the successful row, so that row passes only if
        // sendMail itself writes None.
        MailFault fault = MailFault::Message;
        EXPECT_EQ(sendMail(st, reportMail("/dev/null"), error, &fault), c.fault == MailFault::None) << error;
        EXPECT_EQ(fault, c.fault) << error;
        EXPECT_NE(error.find(c.reply), std::string::npos) << error;
        EXPECT_EQ(smtp.mails().size(), c.fault == MailFault::None ? 1u : 0u);
        EXPECT_EQ(smtp.connections(), c.connections);
    }
    gPeerRetryPauseMs = pause;
}

// A server that takes the message and never answers it costs one reply wait
// and one connection: no second wait for its farewell.
TEST(Smtp, AServerSilentAfterTheMessageCostsOneReplyWait) {
    test::SmtpStub::Options o;
    o.silentAfterData = true;
    test::SmtpStub smtp(o);
    ASSERT_TRUE(smtp.started()) << smtp.error();
    CaFile ca(smtp.caFile());
    SmtpSettings st = settingsFor(smtp);
    // One wait of 2000 ms fits under the limit of 4000 ms checked below; a second full wait would
    // reach it.
    st.replyTimeoutMs = 2000;
    std::string error;
    MailFault fault = MailFault::None;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(sendMail(st, reportMail("/dev/null"), error, &fault));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(fault, MailFault::Server) << error;
    EXPECT_NE(error.find("imeout"), std::string::npos) << error;
    EXPECT_LT(took, std::chrono::milliseconds(2 * st.replyTimeoutMs));
    // The message had already gone out, so a second attempt could deliver it twice.
    EXPECT_EQ(smtp.connections(), 1);
}

TEST(Smtp, Port465SpeaksTlsFromTheFirstByte) {
    test::SmtpStub::Options o;
    // The settings have no field set for the TLS mode: port 465 alone makes the client start with
    // the handshake instead of STARTTLS. The port must therefore be the real one, and the test is
    // skipped where it cannot be opened.
    o.tls = test::SmtpStub::Tls::Implicit;
    o.port = 465;
    test::SmtpStub smtp(o);
    if (!smtp.started()) GTEST_SKIP() << "port 465 is not free here: " << smtp.error();
    CaFile ca(smtp.caFile());
    std::string error;
    EXPECT_TRUE(sendMail(settingsFor(smtp), reportMail("/dev/null"), error)) << error;
    EXPECT_EQ(smtp.waitForMails(1).size(), 1u);
}

// No server is started here, so the wording of each error shows that the check of that setting
// refused the mail, not a failed connection.
TEST(Smtp, BadSettingsAreRefusedBeforeConnecting) {
    MailMessage m = reportMail("/dev/null");
    SmtpSettings st;
    st.host = "127.0.0.1";
    std::string error;
    st.host = "mail.example.invalid/evil?";
    EXPECT_FALSE(sendMail(st, m, error));
    EXPECT_NE(error.find("mail server name"), std::string::npos);
    st.host = "127.0.0.1";
    // The line break would end the RCPT command early and begin a second one with another
    // recipient.
    m.to = {"owner@demo.invalid>\r\nRCPT TO:<x@y.z"};
    EXPECT_FALSE(sendMail(st, m, error));
    EXPECT_NE(error.find("recipient address"), std::string::npos);
    // Built afresh to get valid recipients back, so that the attachment is the only thing wrong.
    m = reportMail("/no/such/report.pdf");
    EXPECT_FALSE(sendMail(st, m, error));
    EXPECT_NE(error.find("attachment"), std::string::npos);

    int port = 0;
    // A port is a whole number from 1 to 65535. "25x" is refused rather than read as 25, while
    // blanks around a number, as in the next check, are allowed.
    for (const char* bad : {"", "abc", "0", "65536", "25x", "-1"}) EXPECT_FALSE(parsePort(bad, port)) << bad;
    ASSERT_TRUE(parsePort(" 587 ", port));
    EXPECT_EQ(port, 587);
    // Both semicolons and commas separate addresses; blanks are trimmed and empty entries dropped,
    // so the double comma and the trailing semicolon add nothing.
    EXPECT_EQ(splitAddresses(" a@x.com; b@y.com,,c@z.com ; "),
              (std::vector<std::string>{"a@x.com", "b@y.com", "c@z.com"}));
}

// Stored texts far longer than any real one go into the headers cut.
TEST(Smtp, HugeSenderNamesAndSubjectsAreCut) {
    test::SmtpStub smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error();
    CaFile ca(smtp.caFile());
    MailMessage m;
    m.fromName = std::string(100000, 'B');
    m.fromAddress = "store1@demo.invalid";
    m.to = {"owner@demo.invalid"};
    m.subject = std::string(100000, 'S');
    std::string why;
    ASSERT_TRUE(sendMail(settingsFor(smtp), m, why)) << why.substr(0, 300);
    auto mails = smtp.waitForMails(1);
    ASSERT_EQ(mails.size(), 1u);
    // 150 characters are kept and three dots added, which makes 153.
    EXPECT_EQ(mails[0].subject, std::string(150, 'S') + "...");
    EXPECT_NE(mails[0].sender.find(std::string(150, 'B') + "...\""), std::string::npos) << mails[0].sender.substr(0, 300);
    // The cut name of 153, two quotes, a space and the 21 characters of the bracketed address come
    // to 177, so 200 leaves a little room.
    EXPECT_LT(mails[0].sender.size(), 200u);
}

} // namespace
} // namespace qnl::net
