/*
 * Sends one text, with an optional PDF, to the ticked contacts of an account and to the numbers
 * typed by the user. The caller sets xAccount, xCellNo and xAttachment before the dialog is shown,
 * because FormShow reads them on the first show. On Send, Validation checks the input and splits
 * the typed numbers into sCellNos; sendTo then passes one number at a time to the gateway through
 * the wa_ globals. Failures collect in failed: with none the dialog closes itself after two
 * seconds, otherwise it lists them and stays open for another try.
 */
#include "reporting/forms/whatsapp_form.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "writers/writer.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/window.h"
#include "reporting/whatsapp.h"

namespace qnl {

namespace {
const char* const kUnit = "QNL930";
constexpr int kTitleMax = 150;
} // namespace

TfrmQNL930::TfrmQNL930(QWidget* parent) : QDialog(parent) {
    setObjectName("frmQNL930");
    setWindowTitle("WhatsApp Message");
    resize(620, 520);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edCellNo = new QLineEdit;
    edCellNo->setMaxLength(100);
    form->addRow("WhatsApp to Number/s", edCellNo);
    form->addRow(new QLabel("Use a   ;   to separate numbers when sending to multiple numbers"));
    memTitle = new QPlainTextEdit;
    memTitle->setMaximumHeight(80);
    form->addRow("Message Text (NO SPACES IN MESSAGE)", memTitle);
    auto* attach = new QHBoxLayout;
    edAttachment = new QLineEdit;
    btnAttach = new QPushButton("...");
    attach->addWidget(edAttachment, 1);
    attach->addWidget(btnAttach);
    form->addRow("Attached PDF DOcument", attach);
    root->addLayout(form);
    lblContacts = new QLabel("Additional Contacts");
    root->addWidget(lblContacts);
    grdContacts = new QTableWidget(0, 3);
    grdContacts->setObjectName("grdContacts");
    grdContacts->setHorizontalHeaderLabels({"", "Contact Name", "Cellphone"});
    grdContacts->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    root->addWidget(grdContacts);
    lblBalance = new QLabel("Balance : ");
    lblBalance->hide();
    root->addWidget(lblBalance);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    btnSend = new QPushButton("Send Message");
    btnCancel = new QPushButton("Cancel");
    bar->addWidget(btnSend);
    bar->addWidget(btnCancel);
    root->addLayout(bar);
    StatusBar1 = new ui::TStatusBar(1);
    root->addWidget(StatusBar1);
    TimerClose = new QTimer(this);
    TimerClose->setInterval(2000);
    // Fires once per start, leaving the last status message readable for two seconds before the
    // dialog is accepted.
    TimerClose->setSingleShot(true);

    QObject::connect(TimerClose, &QTimer::timeout, this, [this] { accept(); });
    QObject::connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(btnAttach, &QPushButton::clicked, this, [this] { btnAttachClick(); });
    QObject::connect(memTitle, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = memTitle->toPlainText();
        // Cuts text past the limit as it is typed or pasted: of 200 pasted characters the first
        // 150 remain.
        if (t.size() > kTitleMax) {
            // setPlainText would emit textChanged and enter this handler again, so the signal is
            // blocked while the text is replaced.
            const QSignalBlocker b(memTitle);
            memTitle->setPlainText(t.left(kTitleMax));
            // Replacing the text moves the cursor to the start; without this the user would go on
            // typing in front of the message.
            memTitle->moveCursor(QTextCursor::End);
        }
    });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    QObject::connect(f10, &QShortcut::activated, btnSend, &QPushButton::click);
}

void TfrmQNL930::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Filling the form again on a later show would reload the contacts and lose the ticks and any
    // number typed over the given one.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TfrmQNL930::closeEvent(QCloseEvent* e) {
    sCellNos.clear();
    // Stops a pending automatic close, so that accept() does not run later on a window the user
    // has already closed.
    TimerClose->stop();
    QDialog::closeEvent(e);
}

void TfrmQNL930::FormShow() {
    TimerClose->stop();
    sCellNos.clear();
    if (!trimmed(xAccount).empty()) {
        LoadWhatsAppGrid();
    } else {
        // Contacts belong to an account, so without one the list is hidden and the window is made
        // shorter.
        grdContacts->hide();
        lblContacts->hide();
        resize(width(), 300);
    }
    if (!trimmed(xCellNo).empty()) edCellNo->setText(QString::fromStdString(xCellNo));
    if (!trimmed(xAttachment).empty()) edAttachment->setText(QString::fromStdString(xAttachment));
    // When the settings cannot be loaded the form still opens without a balance; Validation loads
    // them again and reports the failure on Send. A failed balance request, however, closes the
    // form.
    if (wa_InitVars()) {
        if (!wa_Get_Balance()) {
            sfg_ErrorDlg("999-99", gErrorMsg, kUnit, "WhatsAPP Settings : Formshow");
            // FormShow runs inside the show event, so the reject waits for the event loop instead
            // of hiding the dialog while it is still being shown.
            QTimer::singleShot(0, this, [this] { reject(); });
            return;
        }
        if (gSParam1 == "QNL") {
            lblBalance->setText(QString::fromStdString("Balance : " + wr_FloatToStr(gDParam1)));
            lblBalance->show();
        }
    }
    edCellNo->setFocus();
}

// Returns true only when at least one contact was listed; a failed query shows an error, and no
// matching contact is a quiet false.
bool TfrmQNL930::LoadWhatsAppGrid() {
    grdContacts->setRowCount(0);
    // This is a reference to a dataset shared through gData, so the query replaces whatever it
    // held, and it is cleared again once the rows are copied to the table.
    Dataset& q = gData.vLoadQuery1;
    try {
        // Takes only contacts of this company, branch and account that have a cellphone and are
        // marked Y for WhatsAppTxans. NOLOCK reads without waiting for other transactions, so a
        // change not yet committed may show up.
        q = gData.Quenlar.query(std::string("SELECT [Name], [Surname], [CellPhone] ") + " FROM DEBContacts WITH (NOLOCK) " +
                                " WHERE [CO] = " + sqlQuoted(gCO) + " AND [Branch] = " + sqlQuoted(gDebBranch) +
                                " AND [Account] = " + sqlQuoted(xAccount) + " AND [Cellphone] <> " + sqlQuoted("") +
                                " AND [WhatsAppTxans] = " + sqlQuoted("Y") + " ORDER BY [Name] ");
    } catch (const std::exception& e) {
        q.clear();
        sqlErrorDlg("999999", "DEBContacts", e.what(), kUnit, "LoadWhatsAppGrid");
        return false;
    }
    if (q.isEmpty()) return false;
    for (q.first(); !q.eof(); q.next()) {
        const int r = grdContacts->rowCount();
        grdContacts->insertRow(r);
        auto* tick = new QTableWidgetItem;
        // The flags leave out editing here and in the other two columns, so the number sent later
        // is the one loaded from the database.
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        tick->setCheckState(Qt::Unchecked);
        tick->setTextAlignment(Qt::AlignCenter);
        auto* name = new QTableWidgetItem(
            QString::fromStdString(q.fieldByName("Name").asString() + " " + q.fieldByName("Surname").asString()));
        name->setFlags(Qt::ItemIsEnabled);
        auto* cell = new QTableWidgetItem(QString::fromStdString(q.fieldByName("CellPhone").asString()));
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setTextAlignment(Qt::AlignCenter);
        grdContacts->setItem(r, 0, tick);
        grdContacts->setItem(r, 1, name);
        grdContacts->setItem(r, 2, cell);
    }
    q.clear();
    return true;
}

// Runs before each send and stops at the first problem. On success sCellNos holds the typed
// numbers; the ticked contacts are only counted here and are read from the table when sending.
bool TfrmQNL930::Validation() {
    sfg_ResetStatusBar(StatusBar1, 1);
    if (!wa_InitVars()) {
        sfg_ErrorDlg("999-99", wa_ReturnMsg, kUnit, "Validation");
        edCellNo->setFocus();
        return false;
    }
    sGridCount = 0;
    for (int r = 0; r < grdContacts->rowCount(); ++r)
        if (grdContacts->item(r, 0) && grdContacts->item(r, 0)->checkState() == Qt::Checked) ++sGridCount;
    const std::string typed = trimmed(edCellNo->text().toStdString());
    // Either source is enough: ticked contacts allow the number box to be empty.
    if (sGridCount == 0 && typed.empty()) {
        sfg_DisplayBar("Error", "Enter the WhatsApp Number", StatusBar1, 1);
        return false;
    }
    if (trimmed(memTitle->toPlainText().toStdString()).empty()) {
        sfg_DisplayBar("Error", "Enter Message Text", StatusBar1, 1);
        return false;
    }
    const std::string attachment = trimmed(edAttachment->text().toStdString());
    // The attachment is optional, but a path that is given must name an existing file; a folder is
    // refused too.
    if (!attachment.empty() && !std::filesystem::is_regular_file(attachment)) {
        sfg_DisplayBar("Error", "File Attachment was NOT FOUND", StatusBar1, 1);
        return false;
    }
    // A fresh list each time: a second validation must not send a number twice.
    sCellNos.clear();
    // Text of up to ten characters is taken whole as one number, and so is longer text without a
    // semicolon.
    if (charCount(typed) <= 10) {
        if (!typed.empty()) sCellNos.push_back(typed);
    } else if (typed.find(';') == std::string::npos) {
        sCellNos.push_back(typed);
    } else {
        // Splits at the semicolons and drops empty parts. "0111111111; 0222222222;" gives the
        // first number at e = 10, then b = 11 and the second with its space trimmed; the last part
        // starts at the very end of the text, which substr accepts, and is skipped as empty.
        size_t b = 0;
        for (;;) {
            const size_t e = typed.find(';', b);
            const std::string n = trimmed(typed.substr(b, e == std::string::npos ? std::string::npos : e - b));
            if (!n.empty()) sCellNos.push_back(n);
            if (e == std::string::npos) break;
            b = e + 1;
        }
    }
    // All typed numbers are checked before the first message goes out, so one bad number stops the
    // whole send.
    for (const auto& n : sCellNos) {
        if (!wa_ValidCellNo(n)) {
            sfg_DisplayBar("Error", "Invalid WhatsApp Number: " + n, StatusBar1, 1);
            edCellNo->setFocus();
            return false;
        }
    }
    return true;
}

bool TfrmQNL930::sendTo(const std::string& xNumber) {
    wa_CellNo = xNumber;
    wa_MessageTitle = memTitle->toPlainText().toStdString();
    wa_AttachPDFName = edAttachment->text().toStdString();
    if (wa_Send_Message()) {
        sfg_DisplayBar("Msg", "Message Sent to " + xNumber, StatusBar1, 1);
        return true;
    }
    // gErrorMsg is global and the next send may change it, so the reason is stored with its number
    // straight away.
    failed.push_back({xNumber, gErrorMsg});
    sfg_DisplayBar("Error", "Message NOT Sent to " + xNumber, StatusBar1, 1);
    return false;
}

void TfrmQNL930::btnSendClick() {
    // A disabled button means a send is running or has finished; the test also covers direct
    // calls, which do not go through the button.
    if (!btnSend->isEnabled()) return;
    btnSend->setEnabled(false);
    if (!Validation()) {
        btnSend->setEnabled(true);
        return;
    }
    failed.clear();
    sfg_ResetStatusBar(StatusBar1, 1);
    // Ticked contacts come first, then the typed numbers. One failure does not stop the rest,
    // since sendTo records it and the loop goes on.
    for (int r = 0; r < grdContacts->rowCount(); ++r)
        if (grdContacts->item(r, 0) && grdContacts->item(r, 0)->checkState() == Qt::Checked)
            sendTo(trimmed(grdContacts->item(r, 2)->text().toStdString()));
    if (!trimmed(edCellNo->text().toStdString()).empty())
        for (const auto& n : sCellNos) sendTo(n);
    if (failed.empty()) {
        TimerClose->start();
        return;   // Send stays disabled until the form closes
    }
    // The form stays open so that the operator sees which numbers failed.
    std::string text = "WhatsApp Message NOT Sent to:";
    for (const auto& [n, why] : failed) text += "\r\n" + n + " : " + why;
    sfg_ErrorDlg("999-99", text, kUnit, "btnSendClick");
    btnSend->setEnabled(true);
}

void TfrmQNL930::btnAttachClick() {
    const QString f = QFileDialog::getOpenFileName(this, "Attach a PDF to WhatsApp Message",
                                                   QString::fromStdString(gPDFPath), "All PDF Files (*.*);;PDF (*.pdf)");
    // Cancelling the file dialog returns an empty name, which keeps the attachment already
    // entered.
    if (!f.isEmpty()) edAttachment->setText(f);
}

} // namespace qnl
