// The coloured message panels of a status bar, drawn offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "platform/ui/statusbar.h"

namespace qnl {
namespace {

// Hands out the one application object the process may have. QApplication keeps references to argc
// and argv for as long as it lives, so they are static here, and the object is made only when qApp
// is still null.
QApplication& app() {
    static int argc = 1;
    static char name[] = "statusbar_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = qApp ? nullptr : new QApplication(argc, argv);
    (void)a;
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// A pixel of the panel far from its icon and text.
QRgb background(ui::TStatusPanel* p) {
    // The sample lies 4 pixels from the right edge and 3 from the bottom. The mask drops the alpha
    // byte, so the result compares with plain 0xRRGGBB values.
    const QImage img = p->grab().toImage();
    return img.pixel(img.width() - 4, img.height() - 3) & 0xFFFFFF;
}

TEST(StatusBar, EachKindPaintsItsColoursInItsSlot) {
    app();
    ui::TStatusBar bar(3);
    bar.resize(900, 26);
    bar.show();
    const struct { const char* kind; unsigned rgb; } kinds[] = {
        {"Msg", 0xD5FFD5}, {"Info", 0xFFF39F}, {"Error", 0xFF0000}, {"Warn", 0xFFFF00}, {"Alert", 0xFFA6A6}};
    for (const auto& k : kinds) {
        sfg_DisplayBar(k.kind, "Hello", &bar, 2);
        EXPECT_TRUE(bar.panel(2)->ownerDraw);
        EXPECT_EQ(gStatusMsg2, "Hello");
        EXPECT_EQ(gStatusType2, k.kind);
        EXPECT_EQ(background(bar.panel(2)), k.rgb) << k.kind;
    }
    EXPECT_EQ(ui::statusKindStyle("Error").textRgb, 0xFFFFFFu);
    EXPECT_EQ(ui::statusKindStyle("Alert").imageIndex, 101);

    // Another kind keeps the panel's own colour.
    const QRgb plain = background(bar.panel(3));
    sfg_DisplayBar("Other", "Hello", &bar, 3);
    EXPECT_EQ(background(bar.panel(3)), plain);
    EXPECT_EQ(ui::statusKindStyle("Other").imageIndex, 49);

    sfg_ResetStatusBar(&bar, 2);
    EXPECT_FALSE(bar.panel(2)->ownerDraw);
    // Panel 3 supplied the unpainted colour, so this expects a reset panel 2 to look like a panel
    // that was never coloured.
    EXPECT_EQ(background(bar.panel(2)), plain);
}

// The button takes position 1, so panel(1) is null and slot 1 is drawn in panel 2. The global
// keeps the slot's number, not the panel's.
TEST(StatusBar, AButtonInPanelOneShiftsThePanels) {
    app();
    ui::TStatusBar bar(2, true);
    bar.resize(600, 26);
    bar.show();
    ASSERT_NE(bar.button(), nullptr);
    EXPECT_EQ(bar.panel(1), nullptr);
    gStatusMsg1.clear();
    sfg_DisplayBar("Warn", "Shifted", &bar, 1);
    EXPECT_TRUE(bar.panel(2)->ownerDraw);
    EXPECT_FALSE(bar.panel(3)->ownerDraw);
    EXPECT_EQ(gStatusMsg1, "Shifted");   // panel 2 is slot 1
    EXPECT_EQ(background(bar.panel(2)), 0xFFFF00u);
    sfg_ResetStatusBar(&bar, 1);
    EXPECT_FALSE(bar.panel(2)->ownerDraw);
}

} // namespace
} // namespace qnl
