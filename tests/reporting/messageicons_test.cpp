// Message boxes carry the icon of their kind: errors the error icon, the
// machine clock clash and a failed cloud copy the warning icon.
#include <gtest/gtest.h>

#include <chrono>

#include "common/datamodules.h"
#include "common/routines.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "reporting/reprequest.h"
#include "reporting/viewer.h"
#include "support/fixture.h"
#include "support/login_fixture.h"

namespace qnl {
namespace {

TEST(MessageIcons, EachBoxShowsTheIconOfItsKind) {
    {
        test::LoginFixture fx;
        EXPECT_FALSE(fx.logIn(test::LoginFixture::kBranch, "wrong"));
        ASSERT_EQ(fx.window().dialogs.size(), 1u);
        EXPECT_EQ(fx.window().dialogs[0].text, "Password is INVALID");
        EXPECT_EQ(fx.window().dialogs[0].icon, ui::MessageIcon::Error);
    }
    {
        test::TempSuite suite;
        ui::ScopedScriptedWindow w;
        cData.QuenlarCommon.open(suite.connectionString("common"));
        // The machine is read just before midnight, the server just after.
        const auto base = os::localTimePoint(2026, 3, 5, 23, 59, 59);
        int calls = 0;
        os::setClockOverride([&] { return base + std::chrono::seconds(2 * calls++); });
        sfg_DateTime();
        os::setClockOverride(nullptr);
        ASSERT_EQ(w->dialogs.size(), 1u);
        EXPECT_EQ(w->dialogs[0].text.rfind("Machine DateTime Differs from Database DateTime", 0), 0u);
        EXPECT_EQ(w->dialogs[0].icon, ui::MessageIcon::Warning);

        // A batch failure's box is an error box.
        w->dialogs.clear();
        gData.Quenlar.open(suite.connectionString("company"));
        sfg_AddSQL("INSERT INTO NoSuchTable (A) VALUES ('1')", "NEW");
        EXPECT_FALSE(gData.qnl_ExecSQL(1));
        ASSERT_EQ(w->dialogs.size(), 1u);
        EXPECT_EQ(w->dialogs[0].icon, ui::MessageIcon::Error);

        // A report found nowhere: the viewer's warning box.
        w->dialogs.clear();
        gLoadCloudReport = [](const std::string&, const std::string&) { return false; };
        sr_InitRepCriteria();
        sr_ReportType = "P";
        sr_PrintReport("RPT", "NONE01");
        gLoadCloudReport = nullptr;
        gData.Quenlar.close();
        cData.QuenlarCommon.close();
        ASSERT_EQ(w->dialogs.size(), 1u);
        EXPECT_EQ(w->dialogs[0].text, "Load Cloud Report Failed: NONE01");
        EXPECT_EQ(w->dialogs[0].icon, ui::MessageIcon::Warning);
    }
}

} // namespace
} // namespace qnl
