// The shared step pattern: audit rows, failure styles, the head-office fan-out.
#include <gtest/gtest.h>

#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/steppattern.h"
#include "control_fixture.h"

namespace qnl::test {
namespace {

using Rows = std::vector<std::string>;

TEST(StepPattern, AuditRowIsOpenedAndClosedForTheBranchWorkedOn) {
    ControlFixture f;
    ASSERT_TRUE(f.logIn());
    gEODRunDate = "2026/03/14";
    StepInfo step;
    step.code = "EOD010";
    step.desc = "Update Daily Costs";
    ASSERT_TRUE(step_StartAudit(step, "002", "Started"));
    EXPECT_EQ(f.companyValue("SELECT [CO] || '/' || [Branch] || '/' || [RunDate] || '/' || [FormDesc] || '/' || "
                             "[StartDate] || '/' || [StartTime] || '/' || [Status] FROM SysEODAudit"),
              "01/002/2026/03/14/Update Daily Costs/2026/03/15/10:20:30/0");
    ASSERT_TRUE(step_EndAudit(step, "9", "Records Processed: 3"));
    EXPECT_EQ(f.companyValue("SELECT [Status] || '/' || [Notes] || '/' || [EndDate] FROM SysEODAudit"),
              "9/Records Processed: 3/2026/03/15");
}

TEST(StepPattern, AuditFailureStyles) {
    struct Case {
        StepAuditStyle style;
        bool atStart;
        const char* expected;  // gErrorMsg, after the text of the audit's reason
        bool dialog;
    };
    const Case cases[] = {
        {StepAuditStyle::Bracketed, true, "[EOD011] ", false},
        {StepAuditStyle::StartUpdate, true, "EOD Audit Error [Start]: ", false},
        {StepAuditStyle::StartUpdate, false, "EOD Audit Error [Update]: ", false},
        {StepAuditStyle::Dialog, true, "[EOD011] ", true},
    };
    for (const auto& c : cases) {
        ControlFixture f;
        ASSERT_TRUE(f.logIn());
        gEODRunDate = "2026/03/14";
        const StepInfo step{"EOD011", "Daily Stock Balances", c.style, "EOM Audit Error", "seod_EOD011"};
        if (!c.atStart) { ASSERT_TRUE(step_StartAudit(step, gBranch, "")); }
        f.execCompany("DROP TABLE SysEODAudit ;");
        const bool ok = c.atStart ? step_StartAudit(step, gBranch, "") : step_EndAudit(step, "9", "");
        EXPECT_FALSE(ok);
        const std::string reason = c.atStart ? "Audit Write SQL Error : " : "Audit Update SQL Error : ";
        EXPECT_EQ(gErrorMsg.rfind(std::string(c.expected) + reason, 0), 0u) << gErrorMsg;
        bool shown = false;
        for (const auto& d : f.window().dialogs)
            if (d.kind == "error" && d.error.errorNo == "999999" && d.error.prgName == "EOD011" &&
                d.error.message.find("EOM Audit Error\r" + reason) != std::string::npos)
                shown = true;
        EXPECT_EQ(shown, c.dialog);
    }
}

TEST(StepPattern, AHeadOfficeFansOutOverItsTradingBranches) {
    ControlFixture f;
    f.execCompany("INSERT INTO SysBranch ([CO], [Branch], [BRName], [BranchCategory], [TradingBranch]) VALUES "
                  "('01', '003', 'Closed shop', 'B', 'N'), ('01', '004', 'Second office', 'H', 'Y') ;");
    ASSERT_TRUE(f.logIn(ControlFixture::kHeadOffice));
    ASSERT_EQ(gBRCategory, "H");
    Rows seen;
    EXPECT_TRUE(step_ForEachBranch("EOD010", [&](const std::string& b, const std::string& name) {
        seen.push_back(b + " " + name);
        return true;
    }));
    EXPECT_EQ(seen, (Rows{"001 Main Street", "002 Harbour"}));

    // A failing branch ends the fan-out, unless the step goes on.
    seen.clear();
    auto failFirst = [&](const std::string& b, const std::string&) {
        seen.push_back(b);
        if (b == "001") { gErrorMsg = "[EOD010] branch 001 failed"; return false; }
        return true;
    };
    EXPECT_FALSE(step_ForEachBranch("EOD010", failFirst));
    EXPECT_EQ(seen, (Rows{"001"}));
    seen.clear();
    EXPECT_FALSE(step_ForEachBranch("EOD010", failFirst, true));
    EXPECT_EQ(seen, (Rows{"001", "002"}));
    EXPECT_EQ(gErrorMsg, "[EOD010] branch 001 failed");
}

TEST(StepPattern, ABranchWorksOnItselfOnly) {
    ControlFixture f;
    ASSERT_TRUE(f.logIn(ControlFixture::kBranch2));
    Rows seen;
    EXPECT_TRUE(step_ForEachBranch("EOD010", [&](const std::string& b, const std::string&) {
        seen.push_back(b);
        return true;
    }));
    EXPECT_EQ(seen, (Rows{"002"}));
}

TEST(StepPattern, UnreadableBranchListFailsTheStepWithItsReason) {
    ControlFixture f;
    ASSERT_TRUE(f.logIn(ControlFixture::kHeadOffice));
    f.execCompany("DROP TABLE SysBranch ;");
    bool worked = false;
    EXPECT_FALSE(step_ForEachBranch("EOD014", [&](const std::string&, const std::string&) { return worked = true; }));
    EXPECT_FALSE(worked);
    EXPECT_EQ(gErrorMsg.rfind("[EOD014] SQL Error on Table: SYSBranch :- ", 0), 0u) << gErrorMsg;
    ASSERT_FALSE(f.window().dialogs.empty());
    const auto& d = f.window().dialogs.back().error;
    EXPECT_EQ(d.errorNo, "999999");
    EXPECT_EQ(d.routine, "Process_EOD");
    EXPECT_NE(d.message.find("SQL Error on Table: SYSBranch :-\r"), std::string::npos);
}

TEST(StepPattern, TradingBranchQueryText) {
    EXPECT_EQ(step_TradingBranchSQL("O'K"),
              "SELECT [Branch], [BRName] \r\n FROM SYSBranch WITH (NOLOCK) \r\n WHERE [CO] = 'O''K'\r\n"
              "   AND [TradingBranch] = 'Y'\r\n   AND [BranchCategory] <> 'H'\r\n ORDER BY [Branch] ");
}

} // namespace
} // namespace qnl::test
