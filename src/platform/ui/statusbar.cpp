/*
 * Keeps coloured status messages in global slots and paints them onto the panels of a status bar.
 * sfg_DisplayBar stores kind and message in a slot and switches the panel to owner drawing; the
 * panel's paint event then calls sfg_StatusBarDisplay, which works out the same slot and reads it
 * back. Because bars share the slots, an owner-drawn panel shows at its next paint whatever was
 * last stored for its slot, even through another bar.
 */
#include "platform/ui/statusbar.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace qnl {

// An index outside 1 to 6 gets one string that is emptied on each such call, so a message stored
// for slot 7 reads back as empty.
std::string& sfg_StatusMsg(int k) {
    static std::string scratch;
    std::string* cells[] = {&gStatusMsg1, &gStatusMsg2, &gStatusMsg3, &gStatusMsg4, &gStatusMsg5, &gStatusMsg6};
    return k >= 1 && k <= 6 ? *cells[k - 1] : (scratch.clear(), scratch);
}
std::string& sfg_StatusType(int k) {
    static std::string scratch;
    std::string* cells[] = {&gStatusType1, &gStatusType2, &gStatusType3, &gStatusType4, &gStatusType5, &gStatusType6};
    return k >= 1 && k <= 6 ? *cells[k - 1] : (scratch.clear(), scratch);
}

namespace ui {

// The match is exact, including case: "info" is not "Info" and gets the default style with known
// false.
StatusKindStyle statusKindStyle(const std::string& k) {
    if (k == "Msg") return {true, 0xD5FFD5, 0x000000, 29};
    if (k == "Info") return {true, 0xFFF39F, 0x000000, 28};
    if (k == "Error") return {true, 0xFF0000, 0xFFFFFF, 72};
    if (k == "Warn") return {true, 0xFFFF00, 0x000000, 50};
    if (k == "Alert") return {true, 0xFFA6A6, 0x000000, 101};
    return {};
}

namespace {
// The program's image list is the style's own icons here.
QIcon kindIcon(const std::string& k) {
    QStyle* s = QApplication::style();
    if (k == "Msg") return s->standardIcon(QStyle::SP_DialogApplyButton);
    if (k == "Info") return s->standardIcon(QStyle::SP_MessageBoxInformation);
    if (k == "Error") return s->standardIcon(QStyle::SP_MessageBoxCritical);
    if (k == "Warn") return s->standardIcon(QStyle::SP_MessageBoxWarning);
    if (k == "Alert") return s->standardIcon(QStyle::SP_MessageBoxQuestion);
    return s->standardIcon(QStyle::SP_FileIcon);
}
} // namespace

TStatusPanel::TStatusPanel(TStatusBar* bar, int number) : bar_(bar), number_(number) {
    setMinimumWidth(120);
    // Applies to the label's own text only; an owner-drawn message goes through drawText, which
    // shows markup literally.
    setTextFormat(Qt::RichText);
}

void TStatusPanel::paintEvent(QPaintEvent* e) {
    if (!ownerDraw) {
        QLabel::paintEvent(e);
        return;
    }
    sfg_StatusBarDisplay(bar_, this, rect());
}

TStatusBar::TStatusBar(int panels, bool firstIsButton, QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    int n = 1;
    if (firstIsButton) {
        button_ = new QPushButton(this);
        addWidget(button_);
        ++n;
    }
    // n carries on from the button, so three panels behind a button are numbered 2, 3 and 4. The
    // last panel takes the spare width.
    for (int i = 0; i < panels; ++i, ++n) {
        auto* p = new TStatusPanel(this, n);
        panels_.push_back(p);
        addWidget(p, i == panels - 1 ? 1 : 0);
    }
}

TStatusPanel* TStatusBar::panel(int n) const {
    const int i = n - (button_ ? 2 : 1);
    return i >= 0 && i < static_cast<int>(panels_.size()) ? panels_[i] : nullptr;
}

} // namespace ui

namespace {
// The slot of a panel, and the panel of a panel number, after the button shift.
int slotOf(ui::TStatusBar* bar, ui::TStatusPanel* p) { return bar->firstIsButton() ? p->number() - 1 : p->number(); }
// Callers count text panels from 1 whether or not there is a button. With a button, n = 1 finds
// panel 2, and slotOf turns 2 back into slot 1.
ui::TStatusPanel* shiftedPanel(ui::TStatusBar* bar, int n) {
    if (!bar) return nullptr;
    return bar->panel(bar->firstIsButton() ? n + 1 : n);
}
} // namespace

void sfg_DisplayBar(const std::string& xKind, const std::string& xMessage, ui::TStatusBar* xBar, int xPanel) {
    ui::TStatusPanel* p = shiftedPanel(xBar, xPanel);
    if (!p) return;
    p->ownerDraw = false;
    const int k = slotOf(xBar, p);
    sfg_StatusMsg(k) = xMessage;
    sfg_StatusType(k) = xKind;
    p->ownerDraw = true;
    p->update();
    // update() alone waits for the event loop; repaint() paints a visible panel before returning,
    // so the message shows while the caller is still busy.
    p->repaint();
}

void sfg_ResetStatusBar(ui::TStatusBar* xBar, int xPanel) {
    ui::TStatusPanel* p = shiftedPanel(xBar, xPanel);
    if (!p) return;
    // Only the drawing mode changes; the slot keeps its message and kind.
    p->ownerDraw = false;
    p->update();
}

void sfg_StatusBarDisplay(ui::TStatusBar* xBar, ui::TStatusPanel* xPanel, const QRect& xRect) {
    if (!xBar || !xPanel) return;
    const int k = slotOf(xBar, xPanel);
    const std::string kind = sfg_StatusType(k);
    const ui::StatusKindStyle st = ui::statusKindStyle(kind);
    QPainter p(xPanel);
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    if (st.known) {
        p.fillRect(xRect, QColor::fromRgb(st.panelRgb));
        p.setPen(QColor::fromRgb(st.textRgb));
    } else {
        p.setPen(xPanel->palette().color(QPalette::WindowText));
    }
    const QRect textRect = xRect.adjusted(30, 2, 0, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(sfg_StatusMsg(k)));
    // The icon side is the height less 4, held between 8 and 16: height 15 gives 11, height 30
    // gives 16. At most it ends 22 px from the left, clear of the text at 30.
    const int size = std::max(8, std::min(16, xRect.height() - 4));
    ui::kindIcon(kind).paint(&p, QRect(xRect.left() + 6, xRect.top() + 2, size, size));
}

} // namespace qnl
