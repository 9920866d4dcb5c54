/*
 * Shows a small dialog that announces a download, sets it off after a one-second pause and then
 * closes itself. The work lies in the form object behind it: the first show event calls FormShow,
 * and the form's Timer1 then decides between starting the timer and closing the dialog. When the
 * timer fires, Timer1Timer runs and the dialog is accepted; Escape cancels the wait.
 */
#include "reporting/forms/clouddownload_form.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "reporting/clouddownload.h"

namespace qnl {

namespace {
// The pair has to be replaced first; the other way round, one "\r\n" would end up as two line
// breaks.
QString lines(const std::string& s) {
    return QString::fromStdString(s).replace("\r\n", "\n").replace('\r', '\n');
}
} // namespace

TfrmREP999View::TfrmREP999View(TfrmREP999& xForm, QWidget* parent) : QDialog(parent), form_(xForm) {
    setObjectName("frmREP999");
    setWindowTitle("Downloading Report Template from Quenlar Cloud");
    resize(520, 220);
    auto* root = new QVBoxLayout(this);
    auto* caption = new QLabel("Downloading Report Template from Quenlar Cloud");
    caption->setAlignment(Qt::AlignCenter);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    root->addWidget(caption);
    memo_ = new QPlainTextEdit;
    memo_->setReadOnly(true);
    memo_->setPlainText(lines(form_.memMessage));
    root->addWidget(memo_);
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(false);
    panel0_ = new QLabel("REP999");
    panel1_ = new QLabel("Download Report Template from the Cloud");
    bar->addWidget(panel0_);
    bar->addWidget(panel1_, 1);
    root->addWidget(bar);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(1000);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        memo_->setPlainText(lines("\r\r" + std::string("Downloading Report Template : ") + form_.xRepName +
                                            "\r\r" + "Please Wait....."));
        // Draws the new text at once, because Timer1Timer runs within this same handler and a
        // queued paint would have to wait.
        memo_->repaint();
        form_.Timer1Timer();
        accept();
    });
}

void TfrmREP999View::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog can receive further show events, and FormShow and the timer belong to the first.
    if (shown_) return;
    shown_ = true;
    form_.FormShow();
    // The reject is queued so that it runs after this show event has been handled.
    if (form_.Timer1) timer_->start();
    else QTimer::singleShot(0, this, [this] { reject(); });
}

void TfrmREP999View::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Keeps a pending timeout from calling Timer1Timer after the user has cancelled.
        timer_->stop();
        form_.acCloseExecute();
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void rep_ShowCloudDownload(TfrmREP999& xForm) {
    TfrmREP999View view(xForm);
    view.exec();
}

} // namespace qnl
