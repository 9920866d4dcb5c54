/*
 * Builds the mail dialog in code, fills the sender and recipient boxes on its first show, and
 * sends one message per press of Send Mail. The click handler checks the required boxes, reads the
 * server settings from company parameters 56 to 59, copies the boxes into a message and hands both
 * to net::sendMail. The dialog ends with accept() whether or not the mail went out, so a caller
 * learns the outcome from sent() and not from the dialog's result.
 */
#include "reporting/forms/sendmail_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "common/config.h"
#include "common/errordlg.h"
#include "common/login.h"
#include "common/params.h"
#include "common/text.h"
#include "platform/net/smtp.h"
#include "platform/ui/statusbar.h"
#include "reporting/reprequest.h"

namespace qnl {

TfrmREP000A::TfrmREP000A(QWidget* parent) : QDialog(parent) {
    setObjectName("frmREP000A");
    setWindowTitle("Send EMail");
    resize(620, 520);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The new edit has no parent yet; it becomes a child of the dialog when the form layout is
    // added to root, and is deleted with it.
    auto field = [&](const char* label) {
        auto* e = new QLineEdit;
        form->addRow(label, e);
        return e;
    };
    edSender = field("Sender");
    edFrom = field("Sent from Address");
    edTo = field("Send to Address");
    edCC = field("CC Address");
    edSubject = field("Subject");
    edAttachment = field("Attachment File");
    memBody = new QPlainTextEdit;
    form->addRow("Mail Body Text", memBody);
    root->addLayout(form);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    btnSendMail = new QPushButton("Send Mail");
    btnCancel = new QPushButton("Cancel");
    bar->addWidget(btnSendMail);
    bar->addWidget(btnCancel);
    root->addLayout(bar);
    StatusBar1 = new ui::TStatusBar(1);
    root->addWidget(StatusBar1);
    QObject::connect(btnSendMail, &QPushButton::clicked, this, [this] { btnSendMailClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // Going through click() means F10 does nothing while the button is disabled during a send.
    QObject::connect(f10, &QShortcut::activated, btnSendMail, &QPushButton::click);
}

void TfrmREP000A::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog that is hidden and shown again gets another show event; without this test the
    // addresses typed by the user would be overwritten.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TfrmREP000A::FormShow() {
    edSender->setText(QString::fromStdString(gCOName));
    // The user's own address wins, then company parameter 60, then gCOEMail, which is used only
    // when the first two are blank.
    std::string from = sfqnl_GetParam("CO", 60);
    if (!trimmed(gUserEMail).empty()) from = gUserEMail;
    if (trimmed(from).empty()) from = gCOEMail;
    edFrom->setText(QString::fromStdString(from));
    if (!trimmed(gRepEmail).empty()) edTo->setText(QString::fromStdString(gRepEmail));
}

void TfrmREP000A::btnSendMailClick() {
    sfg_ResetStatusBar(StatusBar1, 1);
    // Returns false after showing the message and moving the focus; the || chain below stops at
    // the first blank box, so one message appears at a time.
    auto need = [this](QLineEdit* e, const char* message) {
        if (!trimmed(e->text().toStdString()).empty()) return true;
        sfg_DisplayBar("Error", message, StatusBar1, 1);
        e->setFocus();
        return false;
    };
    if (!need(edFrom, "From EMail Address Cannot be Blank") || !need(edTo, "The TO EMail Address Cannot be Blank") ||
        !need(edSubject, "Enter the Mail Subject"))
        return;
    sfg_DisplayBar("Info", "Sending Mail.....", StatusBar1, 1);
    btnSendMail->setEnabled(false);

    const std::string host = sfqnl_GetParam("CO", 56);
    net::SmtpSettings s;
    s.host = trimmed(host);
    s.user = sfqnl_GetParam("CO", 58);
    s.password = sfqnl_GetParam("CO", 59);
    std::string error;
    // A bad port skips the send and leaves its reason in error, which reaches the user through the
    // same error dialog as a failed send.
    if (!net::parsePort(sfqnl_GetParam("CO", 57), s.port)) {
        error = "The mail server port (company parameter 57) is not a number from 1 to 65535";
    } else {
        net::MailMessage m;
        m.fromName = edSender->text().toStdString();
        m.fromAddress = trimmed(edFrom->text().toStdString());
        m.to = net::splitAddresses(edTo->text().toStdString());
        m.cc = net::splitAddresses(edCC->text().toStdString());
        m.subject = edSubject->text().toStdString();
        m.body = memBody->toPlainText().toStdString();
        const std::string file = trimmed(edAttachment->text().toStdString());
        if (!file.empty()) m.attachments.push_back({file, "", "application/pdf"});
        // Paints at once; a queued update would normally wait until this handler has returned to
        // the event loop.
        repaint();
        sent_ = net::sendMail(s, m, error);
    }
    btnSendMail->setEnabled(true);
    if (!sent_) {
        gErrorLogMsg = "Company Parameters: [56]/[57]/[58]/[59]";
        sfg_ErrorDlg("000A-01",
                     "Failed to Connect to to the Mail Server" + std::string("\r\n") + "Host : " + host + "\r\n" + error,
                     "SMTP", "Send_Statement");
    } else {
        sfg_DisplayBar("Msg", "EMail Sent", StatusBar1, 1);
    }
    accept();
}

} // namespace qnl
