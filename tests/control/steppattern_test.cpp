// The shared step pattern: audit rows, failure styles, the head-office fan-out.
#include <gtest/gtest.h>

#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/steppattern.h"
#include "control_fixture.h"
#include "platform/raised_error.h"

namespace qnl::test {
namespace {

using Rows = std::vector<std::string>;

// The branch worked on is an argument of step_StartAudit. RunDate comes from gEODRunDate
// (2026/03/14) while StartDate is expected one day later, so a mix-up of the two dates would show.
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
    // Closing moves Status from 0 to 9 on the row opened above, and Notes then holds the closing
    // text rather than "Started".
    ASSERT_TRUE(step_EndAudit(step, "9", "Records Processed: 3"));
    EXPECT_EQ(f.companyValue("SELECT [Status] || '/' || [Notes] || '/' || [EndDate] FROM SysEODAudit"),
              "9/Records Processed: 3/2026/03/15");
}

// Each case makes the audit write fail by dropping its table, then checks how the step's style
// words the failure in gErrorMsg and whether the operator also gets an error dialog.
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
        // A new fixture for each case, because the case drops SysEODAudit and the next one needs
        // the table back.
        ControlFixture f;
        ASSERT_TRUE(f.logIn());
        gEODRunDate = "2026/03/14";
        const StepInfo step{"EOD011", "Daily Stock Balances", c.style, "EOM Audit Error", "seod_EOD011"};
        // To make the closing update fail, the row has to be opened while the table still exists.
        // The start cases skip this, so that their first write is the one that fails.
        if (!c.atStart) { ASSERT_TRUE(step_StartAudit(step, gBranch, "")); }
        f.execCompany("DROP TABLE SysEODAudit ;");
        const bool ok = c.atStart ? step_StartAudit(step, gBranch, "") : step_EndAudit(step, "9", "");
        EXPECT_FALSE(ok);
        const std::string reason = c.atStart ? "Audit Write SQL Error : " : "Audit Update SQL Error : ";
        // rfind with position 0 tests for "starts with": the style's prefix, then the audit's
        // reason. What follows is the database's own error text, which is left unchecked.
        EXPECT_EQ(gErrorMsg.rfind(std::string(c.expected) + reason, 0), 0u) << gErrorMsg;
        bool shown = false;
        // The dialog shows the step's own title line and the reason, separated by a carriage
        // return and without the bracketed code. The scan covers every dialog, so a style that
        // should stay silent fails the test if a matching one turns up anywhere.
        for (const auto& d : f.window().dialogs)
            if (d.kind == "error" && d.error.errorNo == "999999" && d.error.prgName == "EOD011" &&
                d.error.message.find("EOM Audit Error\r" + reason) != std::string::npos)
                shown = true;
        EXPECT_EQ(shown, c.dialog);
    }
}

TEST(StepPattern, AHeadOfficeFansOutOverItsTradingBranches) {
    ControlFixture f;
    // Two branches that must be passed over, each for a different reason: 003 does not trade, and
    // 004 trades but is itself a head office (category H). That leaves 001 and 002.
    f.execCompany("INSERT INTO SysBranch ([CO], [Branch], [BRName], [BranchCategory], [TradingBranch]) VALUES "
                  "('01', '003', 'Closed shop', 'B', 'N'), ('01', '004', 'Second office', 'H', 'Y') ;");
    ASSERT_TRUE(f.logIn(ControlFixture::kHeadOffice));
    ASSERT_EQ(gBRCategory, "H");
    Rows seen;
    // The second argument tells the work that it runs on behalf of a head office, hence " HO" on
    // both entries.
    EXPECT_TRUE(step_FanOut("EOD010", [&](const std::string& b, bool headOffice) {
        seen.push_back(b + (headOffice ? " HO" : ""));
        return BranchResult::Ok;
    }));
    EXPECT_EQ(seen, (Rows{"001 HO", "002 HO"}));

    // A failed branch lets the others run and the first reason stands; Stop ends the fan-out.
    struct Case {
        BranchResult at001;
        Rows seen;
    };
    // Failed at 001 still runs 002, so two branches are seen; Stop at 001 leaves one. Both
    // outcomes make the fan-out return false.
    for (const Case& c : {Case{BranchResult::Failed, {"001", "002"}}, Case{BranchResult::Stop, {"001"}}}) {
        seen.clear();
        EXPECT_FALSE(step_FanOut("EOD010", [&](const std::string& b, bool) {
            seen.push_back(b);
            // In the Failed case branch 002 overwrites gErrorMsg with its own text. The check
            // after the loop expects the text of 001, so step_FanOut has to keep the first reason
            // and put it back.
            if (b != "001") {
                gErrorMsg = "[EOD010] later branch";
                return BranchResult::Failed;
            }
            gErrorMsg = "[EOD010] branch 001 failed";
            return c.at001;
        }));
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(gErrorMsg, "[EOD010] branch 001 failed");
    }
}

// What a branch throws fails that branch: its open row gets "5", the next branch runs.
TEST(StepPattern, ABranchThatThrowsFailsAloneAndItsRowIsClosed) {
    ControlFixture f;
    ASSERT_TRUE(f.logIn(ControlFixture::kHeadOffice));
    gEODRunDate = "2026/03/14";
    const StepInfo step{"EOD017", "Housekeeping", StepAuditStyle::Bracketed, "", "seod_EOD017"};
    Rows seen;
    EXPECT_FALSE(step_FanOut(step.code, [&](const std::string& b, bool) {
        seen.push_back(b);
        // Stop is used for audit faults, so a row that could not be opened would cut the list of
        // seen branches short and fail the check below.
        if (!step_StartAudit(step, b, "Started")) return BranchResult::Stop;
        // Thrown after the row is open; thrown earlier, there would be no row for the fan-out to
        // close.
        if (b == "001") throw DbError("disk I/O error");
        return step_EndAudit(step, "9", "Done") ? BranchResult::Ok : BranchResult::Stop;
    }));
    EXPECT_EQ(seen, (Rows{"001", "002"}));
    EXPECT_EQ(gErrorMsg, "[EOD017] disk I/O error");
    // The exception's text lands in both Notes and ReturnMsg of row 001, and its EndDate is
    // filled. Row 002 closes normally with "9" and an empty ReturnMsg.
    EXPECT_EQ(f.companyValue("SELECT group_concat([Branch] || ':' || [Status] || ':' || [Notes] || ':' || "
                             "[ReturnMsg] || ':' || [EndDate], '|') FROM SysEODAudit ORDER BY [RecID]"),
              "001:5:disk I/O error:disk I/O error:2026/03/15|002:9:Done::2026/03/15");
}

TEST(StepPattern, AHeadOfficeWithoutTradingBranchesFailsWhenTheStepSaysSo) {
    ControlFixture f;
    ASSERT_TRUE(f.logIn(ControlFixture::kHeadOffice));
    // The flag changes after the login, so the fan-out must read the branch list when it runs.
    f.execCompany("UPDATE SysBranch SET [TradingBranch] = 'N' ;");
    auto work = [](const std::string&, bool) { return BranchResult::Ok; };
    // Without the third argument an empty list counts as success with no work done. With it, the
    // same list fails the step, and the text goes to gErrorMsg as given, with no code in brackets
    // added.
    EXPECT_TRUE(step_FanOut("EOD010", work));
    EXPECT_FALSE(step_FanOut("EOD014", work, "EOD014 : No Branch records FOUND"));
    EXPECT_EQ(gErrorMsg, "EOD014 : No Branch records FOUND");
}

TEST(StepPattern, ABranchWorksOnItselfOnly) {
    ControlFixture f;
    // For a login that is not a head office, the work runs once for the login's own branch, with
    // the head-office flag false; branch 001 is not touched.
    ASSERT_TRUE(f.logIn(ControlFixture::kBranch2));
    Rows seen;
    EXPECT_TRUE(step_FanOut("EOD010", [&](const std::string& b, bool headOffice) {
        seen.push_back(b + (headOffice ? " HO" : ""));
        return BranchResult::Ok;
    }));
    EXPECT_EQ(seen, (Rows{"002"}));
}

TEST(StepPattern, UnreadableBranchListFailsTheStepWithItsReason) {
    ControlFixture f;
    ASSERT_TRUE(f.logIn(ControlFixture::kHeadOffice));
    f.execCompany("DROP TABLE SysBranch ;");
    bool worked = false;
    EXPECT_FALSE(step_FanOut("EOD014", [&](const std::string&, bool) {
        worked = true;
        return BranchResult::Ok;
    }));
    // A list that cannot be read differs from an empty one: the step fails even though no text for
    // an empty list was passed, and the work is not called for a single branch.
    EXPECT_FALSE(worked);
    EXPECT_EQ(gErrorMsg.rfind("[EOD014] SQL Error on Table: SYSBranch :- ", 0), 0u) << gErrorMsg;
    // Stops the test here if there is no dialog, since back() on an empty list is undefined.
    ASSERT_FALSE(f.window().dialogs.empty());
    const auto& d = f.window().dialogs.back().error;
    EXPECT_EQ(d.errorNo, "999999");
    EXPECT_EQ(d.routine, "Process_EOD");
    EXPECT_NE(d.message.find("SQL Error on Table: SYSBranch :-\r"), std::string::npos);
}

// A step that throws: every row it left open is closed with "5", rows of
// other steps and rows it closed itself are left alone.
TEST(StepPattern, WhatAStepThrowsFailsItAndClosesItsOpenRows) {
    ControlFixture f;
    ASSERT_TRUE(f.logIn());
    gEODRunDate = "2026/03/14";
    const StepInfo outer{"EOD012", "Price Changes", StepAuditStyle::Bracketed, "", "seod_EOD012"};
    const StepInfo inner{"EOD013", "Header", StepAuditStyle::Bracketed, "", "seod_EOD012"};
    const StepInfo done{"EOD015", "Done", StepAuditStyle::Bracketed, "", "seod_EOD012"};
    // Opened outside step_Run, so its row must keep status 0 when the step throws.
    const StepInfo before{"EOD000", "Before", StepAuditStyle::Bracketed, "", "seodc_EOD_Control"};
    ASSERT_TRUE(step_StartAudit(before, gBranch, "Opened outside"));
    EXPECT_FALSE(step_Run("EOD012", [&] {
        // The order matters for the expected text: EOD012 stays open, EOD015 opens and closes
        // itself, EOD013 stays open. Both open rows must get "5", although EOD013 is not the code
        // given to step_Run.
        if (!step_StartAudit(outer, gBranch, "Outer") || !step_StartAudit(done, gBranch, "Done") ||
            !step_EndAudit(done, "9", "Closed") || !step_StartAudit(inner, gBranch, "Inner"))
            return false;
        throw std::runtime_error("no such column: Price2");
    }));
    EXPECT_EQ(gErrorMsg, "[EOD012] no such column: Price2");
    EXPECT_EQ(f.companyValue("SELECT group_concat([FormCode] || ':' || [Status] || ':' || [Notes], '|') "
                             "FROM SysEODAudit ORDER BY [RecID]"),
              "EOD000:0:Opened outside|EOD012:5:no such column: Price2|EOD015:9:Closed|"
              "EOD013:5:no such column: Price2");

    // A row that cannot be closed adds its fault to the reason.
    EXPECT_FALSE(step_Run("EOD012", [&]() -> bool {
        if (!step_StartAudit(outer, gBranch, "Outer")) return false;
        // Dropped once the row is open, so that opening succeeds and the closing after the
        // exception fails. The two reasons are then joined with " / ", the exception's first.
        f.execCompany("DROP TABLE SysEODAudit ;");
        throw std::runtime_error("lost");
    }));
    EXPECT_EQ(gErrorMsg.rfind("[EOD012] lost / Audit Update SQL Error : ", 0), 0u) << gErrorMsg;
}

TEST(StepPattern, TradingBranchQueryText) {
    // The quote in the company code is doubled, so O'K becomes 'O''K' in the statement. The text
    // is compared to the byte, line ends and trailing blank included.
    EXPECT_EQ(step_TradingBranchSQL("O'K"),
              "SELECT [Branch], [BRName] \r\n FROM SYSBranch WITH (NOLOCK) \r\n WHERE [CO] = 'O''K'\r\n"
              "   AND [TradingBranch] = 'Y'\r\n   AND [BranchCategory] <> 'H'\r\n ORDER BY [Branch] ");
}

} // namespace
} // namespace qnl::test
