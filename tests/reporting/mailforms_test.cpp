// The interactive mail and messaging forms, offscreen: the send-mail form
// through a local STARTTLS server (CC included), and the messaging form
// against a local HTTPS stand-in (contacts, numbers, failures per number).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/login.h"
#include "common/params.h"
#include "platform/net/urlquery.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/window.h"
#include "reporting/engine/engine.h"
#include "reporting/forms/sendmail_form.h"
#include "reporting/forms/whatsapp_form.h"
#include "reporting/reprequest.h"
#include "reporting/whatsapp.h"
#include "support/fixture.h"
#include "support/https_stub.h"
#include "support/smtp_stub.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// Shared ground for the mail form tests, and the base of the messaging tests further down. The
// forms take their inputs from global state, so SetUp fills the globals and opens the company
// database before a test builds a form, and TearDown undoes this. Dialogs raised during a test
// land in the scripted window's list, where the tests read them back.
class MailForms : public ::testing::Test {
protected:
    test::TempSuite suite;
    ui::ScriptedWindow window;
    std::string pdf;

    // The GUI application comes first because Qt widgets cannot be built without one. The user and
    // report addresses start out cleared, so a test that needs them sets its own.
    void SetUp() override {
        report::ensureGuiApplication();
        ui::setWindow(&window);
        resetParamState();
        gCO = "01";
        gDebBranch = "001";
        gCOName = "Demo Trading";
        gCOEMail = "office@demo.invalid";
        gUserEMail.clear();
        gRepEmail.clear();
        gEXEPath = suite.folder() + "/";
        pdf = suite.folder() + "/ACC1-INV7-20260315.PDF";
        // The unnamed stream is destroyed at the end of this statement, which closes the file, so
        // the text is on disk before a form attaches it.
        std::ofstream(pdf) << "%PDF-1.4 report";
        gData.Quenlar.open(suite.connectionString("company"));
    }
    // The window pointer is put back to null because the scripted window is a member and dies with
    // the fixture; the global would otherwise dangle. The environment variable and the error log
    // also outlive a test and must not leak into the next one.
    void TearDown() override {
        gData.Quenlar.close();
        ui::setWindow(nullptr);
        resetParamState();
        unsetenv("QNL_CA_FILE");
        gErrorLogMsg.clear();
    }
    // Parameters 56 to 59 hold host, port, user and password. The port is passed as text so that a
    // test can store a padded or malformed value. QNL_CA_FILE points at the stub's own CA file
    // until TearDown unsets it.
    void mailServer(const test::SmtpStub& s, const std::string& port) {
        par_UpdateOrAddParamInDict("CO", 56, "127.0.0.1");
        par_UpdateOrAddParamInDict("CO", 57, port);
        par_UpdateOrAddParamInDict("CO", 58, s.user());
        par_UpdateOrAddParamInDict("CO", 59, s.password());
        setenv("QNL_CA_FILE", s.caFile().c_str(), 1);
    }
};

// The user's own address wins over parameter 60, and the company address is the last resort. In
// the second row both reports@ and anna@ are set, and anna@ is expected. The sender name is the
// company name in every row.
TEST_F(MailForms, TheSenderComesFromTheUserTheParameterOrTheCompany) {
    const struct { const char* param60; const char* user; const char* from; } cases[] = {
        {"reports@demo.invalid", "", "reports@demo.invalid"},
        {"reports@demo.invalid", "anna@demo.invalid", "anna@demo.invalid"},
        {"", "", "office@demo.invalid"},
    };
    // The globals are set before the form is built, and each row gets a new form, so no address
    // carries over from the row before.
    for (const auto& c : cases) {
        par_UpdateOrAddParamInDict("CO", 60, c.param60);
        gUserEMail = c.user;
        gRepEmail = "boss@demo.invalid";
        TfrmREP000A f;
        f.show();
        EXPECT_EQ(f.edSender->text().toStdString(), "Demo Trading");
        EXPECT_EQ(f.edFrom->text().toStdString(), c.from);
        EXPECT_EQ(f.edTo->text().toStdString(), "boss@demo.invalid");
    }
}

TEST_F(MailForms, TheSendMailFormSendsToAndCcThroughStartTls) {
    test::SmtpStub smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error();
    // The port is stored with a leading blank, and the send below must still succeed.
    mailServer(smtp, " " + std::to_string(smtp.port()));
    TfrmREP000A f;
    f.show();
    // Each blank field stops the send with its own message.
    const struct { QLineEdit* field; const char* text; const char* message; } checks[] = {
        {f.edFrom, "", "From EMail Address Cannot be Blank"},
        {f.edTo, "", "The TO EMail Address Cannot be Blank"},
        {f.edSubject, "", "Enter the Mail Subject"},
    };
    // All three fields are filled first, so that blanking one of them in the loop can trigger only
    // that field's message.
    f.edFrom->setText("office@demo.invalid");
    f.edTo->setText("a@demo.invalid; b@demo.invalid");
    f.edSubject->setText("Statement");
    for (const auto& c : checks) {
        const QString keep = c.field->text();
        c.field->setText(c.text);
        f.btnSendMailClick();
        EXPECT_EQ(gStatusMsg1, c.message);
        EXPECT_EQ(gStatusType1, "Error");
        EXPECT_TRUE(f.isVisible());
        // The kept text goes back in; otherwise the next row would stop at this field instead of
        // its own.
        c.field->setText(keep);
    }
    f.edCC->setText("books@demo.invalid");
    f.edAttachment->setText(QString::fromStdString(pdf));
    f.memBody->setPlainText("Please find the statement attached.");
    // This goes through the button itself, so the link from button to handler is covered too; the
    // loop above called the handler directly.
    f.btnSendMail->click();
    EXPECT_TRUE(f.sent());
    EXPECT_EQ(gStatusMsg1, "EMail Sent");
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(window.dialogs.empty());
    auto mails = smtp.waitForMails(1);
    ASSERT_EQ(mails.size(), 1u);
    // The To text is split at the semicolon, the blank after it is dropped, and the CC address
    // follows as a third recipient.
    EXPECT_EQ(mails[0].rcpt, (std::vector<std::string>{"a@demo.invalid", "b@demo.invalid", "books@demo.invalid"}));
    EXPECT_NE(mails[0].cc.find("books@demo.invalid"), std::string::npos);
    EXPECT_EQ(mails[0].subject, "Statement");
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    // The attachment carries the bare file name, without the folder from the path typed in the
    // form.
    EXPECT_EQ(mails[0].attachments[0].name, "ACC1-INV7-20260315.PDF");
}

TEST_F(MailForms, EveryMailErrorShowsItsReasonAndTheFormCloses) {
    test::SmtpStub::Options plain;
    plain.tls = test::SmtpStub::Tls::None;
    test::SmtpStub noTls(plain);
    ASSERT_TRUE(noTls.started()) << noTls.error();
    const struct { const char* what; std::string port; const char* reason; } cases[] = {
        {"port not a number", "25a", "company parameter 57"},
        {"no STARTTLS offered", std::to_string(noTls.port()), ""},
        {"nobody listening", std::to_string(test::unusedLocalPort()), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is shared by all rows, so its list is emptied to let each row expect exactly
        // one dialog.
        window.dialogs.clear();
        mailServer(noTls, c.port);
        TfrmREP000A f;
        f.show();
        f.edFrom->setText("office@demo.invalid");
        f.edTo->setText("a@demo.invalid");
        f.edSubject->setText("Statement");
        f.btnSendMail->click();
        EXPECT_FALSE(f.sent());
        EXPECT_FALSE(f.isVisible());
        ASSERT_EQ(window.dialogs.size(), 1u);
        const auto& d = window.dialogs[0];
        EXPECT_EQ(d.title, "000A-01");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The size check after it demands that some reason follows the fixed heading.
        EXPECT_EQ(d.text.rfind("\rFailed to Connect to to the Mail Server\r\nHost : 127.0.0.1\r\n", 0), 0u) << d.text;
        EXPECT_GT(d.text.size(), std::string("\rFailed to Connect to to the Mail Server\r\nHost : 127.0.0.1\r\n").size());
        EXPECT_NE(d.text.find(c.reason), std::string::npos) << d.text;
        // The dialog may name the parameters by number but must not show the password itself.
        EXPECT_EQ(d.text.find(noTls.password()), std::string::npos);
        EXPECT_EQ(d.error.logMsg, "Company Parameters: [56]/[57]/[58]/[59]");
        EXPECT_EQ(d.error.routine, "Send_Statement");
    }
    // Checked once after all rows: no login was tried on the server that offers no STARTTLS, so
    // the credentials never went out unencrypted.
    EXPECT_TRUE(noTls.authAttempts().empty());
    EXPECT_TRUE(noTls.mails().empty());
}

class MessagingForm : public MailForms {
protected:
    test::HttpsStub stub;
    test::ScopedCaFile ca;

    // The base SetUp must run first because it resets the parameter state that the SYS entries are
    // then added to. Parameter 190 supplies the v2 seen in the request paths, and the slash ending
    // the base address must not be doubled there.
    void SetUp() override {
        MailForms::SetUp();
        wa_Reset();
        par_UpdateOrAddParamInDict("SYS", 186, stub.baseUrl() + "/");
        par_UpdateOrAddParamInDict("SYS", 187, "QNL");
        par_UpdateOrAddParamInDict("SYS", 188, "shop1");
        par_UpdateOrAddParamInDict("SYS", 189, "tok-SECRET");
        par_UpdateOrAddParamInDict("SYS", 190, "v2");
        stub.setPathAnswer("/API/v2/GET_CMS/", 200, R"({"CODE":"0","CO":"QNL","BALANCE":"42.5"})");
        stub.setPathAnswer("/API/v2/Chat_PUT/", 200, R"({"CODE":"0"})");
        // Only Zoe and Adam qualify: Nora is flagged N, Bill has no number, and the last row
        // belongs to branch 002 while gDebBranch is 001. Zoe is inserted before Adam so that the
        // grid's sorting shows.
        suite.company().execute(
            "INSERT INTO DEBContacts (CO, Branch, Account, Name, Surname, CellPhone, WhatsAppTxans) VALUES "
            "('01', '001', 'ACC1', 'Zoe', 'Zulu', '27830000002', 'Y'),"
            "('01', '001', 'ACC1', 'Adam', 'Ant', '27830000001', 'Y'),"
            "('01', '001', 'ACC1', 'Nora', 'None', '27830000003', 'N'),"
            "('01', '001', 'ACC1', 'Bill', 'Blank', '', 'Y'),"
            "('01', '002', 'ACC1', 'Other', 'Branch', '27830000004', 'Y') ;");
    }
    void TearDown() override {
        wa_Reset();
        MailForms::TearDown();
    }
    // Returns the decoded numbers in the order the stub received them. Balance requests are
    // skipped, so only messages count.
    std::vector<std::string> phonesSent() {
        std::vector<std::string> out;
        for (const auto& r : stub.requests()) {
            if (r.path != "/API/v2/Chat_PUT/") continue;
            const size_t p = r.query.find("phone=");
            // The value starts six characters after the match, past "phone=", and runs to the next
            // ampersand. For "phone=123&a=1" the ampersand is at 9, so the length is 9 - 0 - 6 =
            // 3. If phone comes last, find gives npos, the length becomes huge and substr stops at
            // the end of the text.
            out.push_back(net::decodeQueryValue(r.query.substr(p + 6, r.query.find('&', p) - p - 6)));
        }
        return out;
    }
};

TEST_F(MessagingForm, ContactsFirstThenTypedNumbersAndNothingTwice) {
    TfrmQNL930 f;
    // Account and attachment are set before show(), since the grid and the attachment field are
    // expected to be filled right after it.
    f.xAccount = "ACC1";
    f.xAttachment = pdf;
    f.memTitle->setPlainText("Statement");
    f.show();
    ASSERT_EQ(f.grdContacts->rowCount(), 2);
    EXPECT_EQ(f.grdContacts->item(0, 1)->text(), "Adam Ant");
    EXPECT_EQ(f.grdContacts->item(1, 2)->text(), "27830000002");
    EXPECT_FALSE(f.grdContacts->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(f.lblBalance->isVisibleTo(&f));
    EXPECT_EQ(f.lblBalance->text().toStdString(), "Balance : 42.5");
    EXPECT_EQ(f.edAttachment->text().toStdString(), pdf);

    // Only Zoe is ticked, so Adam gets nothing. Her number goes out ahead of the typed ones, and
    // the plus sign must survive the query encoding.
    f.grdContacts->item(1, 0)->setCheckState(Qt::Checked);
    f.edCellNo->setText("+27820000010;27820000011");
    f.btnSend->click();
    EXPECT_EQ(phonesSent(), (std::vector<std::string>{"27830000002", "+27820000010", "27820000011"}));
    EXPECT_EQ(gStatusMsg1, "Message Sent to 27820000011");
    EXPECT_TRUE(f.TimerClose->isActive());
    EXPECT_FALSE(f.btnSend->isEnabled());
    // The handler is called directly because click() does nothing on a disabled button, so this
    // tests the handler's own guard.
    f.btnSendClick();   // a second click while the form closes sends nothing
    EXPECT_EQ(phonesSent().size(), 3u);
    // The token from parameter 189 must not appear in the query of any request, the balance
    // request included.
    for (const auto& r : stub.requests()) EXPECT_EQ(r.query.find("SECRET"), std::string::npos);
}

TEST_F(MessagingForm, ValidationStopsBeforeAnythingIsSent) {
    // The fourth row starts with a valid number, yet nothing may be sent: the whole list is
    // checked before the first message. Its message quotes only the bad piece, while the short
    // text in the last row is quoted whole.
    const struct { const char* what; const char* typed; const char* text; std::string attachment; const char* status; } cases[] = {
        {"no number", "", "Hi", "", "Enter the WhatsApp Number"},
        {"no text", "27820000010", "  ", "", "Enter Message Text"},
        {"missing file", "27820000010", "Hi", "/no/such/file.pdf", "File Attachment was NOT FOUND"},
        {"letters in a number", "27820000010;0820&x=1", "Hi", "", "Invalid WhatsApp Number: 0820&x=1"},
        {"short text with a separator", "123;456", "Hi", "", "Invalid WhatsApp Number: 123;456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmQNL930 f;
        f.show();
        f.edCellNo->setText(c.typed);
        f.memTitle->setPlainText(c.text);
        f.edAttachment->setText(QString::fromStdString(c.attachment));
        f.btnSendClick();
        EXPECT_EQ(gStatusMsg1, c.status);
        EXPECT_EQ(gStatusType1, "Error");
        EXPECT_TRUE(f.btnSend->isEnabled());
        // The stub keeps its requests across rows, so this also covers the rows before.
        EXPECT_TRUE(phonesSent().empty());
    }
    // A valid list validated twice holds each number once.
    TfrmQNL930 f;
    f.show();
    f.edCellNo->setText("27820000010");
    f.memTitle->setPlainText("Hi");
    EXPECT_TRUE(f.Validation());
    EXPECT_TRUE(f.Validation());
    EXPECT_EQ(f.sCellNos, std::vector<std::string>{"27820000010"});
    // No account was set on this form, so there are no contacts to offer and the grid stays
    // hidden.
    EXPECT_TRUE(f.grdContacts->isHidden());
}

TEST_F(MessagingForm, AFailedNumberIsShownAndTheFormStaysOpen) {
    // The three answers are used in order, one per number. All have HTTP status 200, so the
    // failure of the second can be told only from the CODE in its body.
    stub.setSequence("/API/v2/Chat_PUT/", {{200, R"({"CODE":"0"})"}, {200, R"({"CODE":"5","MESSAGE":"Not on WhatsApp"})"},
                                           {200, R"({"CODE":"0"})"}});
    TfrmQNL930 f;
    f.show();
    f.edCellNo->setText("27820000010;27820000011;27820000012");
    f.memTitle->setPlainText("Hi");
    f.btnSend->click();
    // A failure does not end the run; the third number is still tried.
    EXPECT_EQ(phonesSent().size(), 3u);
    ASSERT_EQ(f.failed.size(), 1u);
    EXPECT_EQ(f.failed[0].first, "27820000011");
    EXPECT_FALSE(f.TimerClose->isActive());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.btnSend->isEnabled());
    ASSERT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.dialogs[0].title, "999-99");
    EXPECT_NE(window.dialogs[0].text.find("27820000011 : WhatsApp Message Sending FAILED\r\rNot on WhatsApp"), std::string::npos)
        << window.dialogs[0].text;
    // Numbers that went through are left out of the failure dialog.
    EXPECT_EQ(window.dialogs[0].text.find("27820000010 :"), std::string::npos);
}

TEST_F(MessagingForm, TheBalanceShowsOnlyForTheSuiteGatewayAndAFailureCloses) {
    stub.setPathAnswer("/API/v2/GET_CMS/", 200, R"({"CODE":"0","CO":"XYZ","BALANCE":"42.5"})");
    {
        TfrmQNL930 f;
        f.show();
        EXPECT_FALSE(f.lblBalance->isVisibleTo(&f));
    }
    stub.setPathAnswer("/API/v2/GET_CMS/", 200, R"({"CODE":"7","MESSAGE":"Suspended"})");
    TfrmQNL930 f;
    int result = -1;
    QTimer::singleShot(2000, &f, [&] { f.done(99); });   // only if it did not close itself
    // exec() blocks until the form closes. If the form stayed open, the timer would end it with 99
    // and the check below would fail instead of the test hanging.
    result = f.exec();
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.dialogs[0].title, "999-99");
    EXPECT_EQ(window.dialogs[0].error.routine, "WhatsAPP Settings : Formshow");
    EXPECT_EQ(window.dialogs[0].text, "\rWhatsApp Message Sending FAILED\r\rSuspended");
}

} // namespace
} // namespace qnl
