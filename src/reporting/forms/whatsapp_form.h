#pragma once
// "WhatsApp Message": sends a report's PDF with a short text to typed numbers
// and to ticked contacts of the debtor account, through the messaging gateway.
#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace qnl {

namespace ui { class TStatusBar; }

class TfrmQNL930 : public QDialog {
public:
    explicit TfrmQNL930(QWidget* parent = nullptr);

    std::string xAccount, xAccType, xCellNo, xAttachment;
    std::vector<std::string> sCellNos;
    int sGridCount = 0;
    // Numbers of the last send that failed, each with its reason.
    std::vector<std::pair<std::string, std::string>> failed;

    void FormShow();
    bool LoadWhatsAppGrid();
    bool Validation();
    void btnSendClick();
    void btnAttachClick();

    QLineEdit* edCellNo = nullptr;
    QPlainTextEdit* memTitle = nullptr;
    QLineEdit* edAttachment = nullptr;
    QPushButton* btnAttach = nullptr;
    QTableWidget* grdContacts = nullptr;
    QLabel* lblContacts = nullptr;
    QLabel* lblBalance = nullptr;
    QPushButton *btnSend = nullptr, *btnCancel = nullptr;
    ui::TStatusBar* StatusBar1 = nullptr;
    QTimer* TimerClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool sendTo(const std::string& xNumber);
    bool shown_ = false;
};

} // namespace qnl
