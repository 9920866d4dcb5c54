#pragma once
// "Send EMail": mails a report's PDF through the company's mail server
// (company parameters 56 to 60), to the To and CC addresses typed.
#include <QDialog>

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qnl {

namespace ui { class TStatusBar; }

class TfrmREP000A : public QDialog {
public:
    explicit TfrmREP000A(QWidget* parent = nullptr);

    void FormShow();
    void btnSendMailClick();
    // True when the last send reached the server and was accepted.
    bool sent() const { return sent_; }

    QLineEdit *edSender = nullptr, *edFrom = nullptr, *edTo = nullptr, *edCC = nullptr, *edSubject = nullptr,
              *edAttachment = nullptr;
    QPlainTextEdit* memBody = nullptr;
    QPushButton *btnSendMail = nullptr, *btnCancel = nullptr;
    ui::TStatusBar* StatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool shown_ = false;
    bool sent_ = false;
};

} // namespace qnl
