#pragma once
// The coloured message panels of a form's status bar. A message has a kind
// that gives its panel colour, text colour and icon; the message and kind of
// each panel sit in slots shared by every form (slot k is panel k, or panel
// k + 1 when the bar's panel 1 is a button).
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <string>
#include <vector>

namespace qnl {

inline std::string gStatusMsg1, gStatusMsg2, gStatusMsg3, gStatusMsg4, gStatusMsg5, gStatusMsg6;
inline std::string gStatusType1, gStatusType2, gStatusType3, gStatusType4, gStatusType5, gStatusType6;

// Slot k (1..6) of the messages and of their kinds; k outside 1..6 gives a scratch slot.
std::string& sfg_StatusMsg(int k);
std::string& sfg_StatusType(int k);

namespace ui {

// How a kind is drawn; `known` is false for any kind but the five.
struct StatusKindStyle {
    bool known = false;
    unsigned panelRgb = 0;   // 0xRRGGBB
    unsigned textRgb = 0;
    int imageIndex = 49;     // the icon's number in the program's image list
};
StatusKindStyle statusKindStyle(const std::string& xKind);

class TStatusBar;

// One panel: plain text, or owner-drawn from its slot.
class TStatusPanel : public QLabel {
public:
    TStatusPanel(TStatusBar* bar, int number);
    int number() const { return number_; }
    bool ownerDraw = false;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TStatusBar* bar_;
    int number_;
};

class TStatusBar : public QStatusBar {
public:
    // `panels` text panels; with `firstIsButton` panel 1 is a button and the
    // text panels are 2 .. panels + 1.
    TStatusBar(int panels, bool firstIsButton = false, QWidget* parent = nullptr);
    bool firstIsButton() const { return button_ != nullptr; }
    QPushButton* button() const { return button_; }
    // Panel n (1-based, counting the button); nullptr for the button or no panel.
    TStatusPanel* panel(int n) const;

private:
    QPushButton* button_ = nullptr;
    std::vector<TStatusPanel*> panels_;
};

} // namespace ui

// Shows a coloured message of a kind ("Msg", "Info", "Error", "Warn", "Alert") in panel n.
void sfg_DisplayBar(const std::string& xKind, const std::string& xMessage, ui::TStatusBar* xBar, int xPanel);
// Returns panel n to its plain text.
void sfg_ResetStatusBar(ui::TStatusBar* xBar, int xPanel);
// Draws the panel of slot k: the kind's colours, the message 30 px from the
// left and 2 from the top, the kind's icon 6 px from the left.
void sfg_StatusBarDisplay(ui::TStatusBar* xBar, ui::TStatusPanel* xPanel, const QRect& xRect);

} // namespace qnl
