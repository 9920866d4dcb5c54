#pragma once
// The window of the cloud report download ("Downloading Report Template from
// Quenlar Cloud"): painted first, the download one second later, Esc cancels.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace qnl {

class TfrmREP999;

class TfrmREP999View : public QDialog {
public:
    explicit TfrmREP999View(TfrmREP999& xForm, QWidget* parent = nullptr);

    QPlainTextEdit* memMessage() const { return memo_; }
    QTimer* timer1() const { return timer_; }
    QLabel* statusPanel(int i) const { return i == 0 ? panel0_ : panel1_; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TfrmREP999& form_;
    QPlainTextEdit* memo_ = nullptr;
    QTimer* timer_ = nullptr;
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    bool shown_ = false;
};

// Shows the window modally for the form (the display's path of the download).
void rep_ShowCloudDownload(TfrmREP999& xForm);

} // namespace qnl
