// The control sequence: gates, log lines, triggers, VAT withdrawal, purge, month end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <map>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "control/eodcontrol.h"
#include "control_fixture.h"
#include "platform/ui/window.h"
#include "platform/assert.h"
#include "platform/raised_error.h"
#include "common/steppattern.h"
#include "platform/os/clock.h"

namespace qnl::test {
namespace {

using Rows = std::vector<std::string>;

// Entry numbers start at 1 and the vector at 0, so entry 18 sits at position 17. A number outside
// 1 to 22 makes at() throw: 0 becomes the largest size_t after the subtraction.
const EodEntry& entryNo(int no) { return seodc_Sequence().at(static_cast<size_t>(no - 1)); }

TEST(Sequence, HasItsTwentyTwoEntriesInOrder) {
    const auto& s = seodc_Sequence();
    // Fatal on purpose of the indexing below: with fewer entries s[21] would read past the end.
    ASSERT_EQ(s.size(), 22u);
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].no, static_cast<int>(i + 1));
    EXPECT_EQ(s[0].title, "Upload to Head Office - Sales Stats [Create Trigger]");
    EXPECT_EQ(s[4].title, "Recalculate Pur/Order Qty on STKBalance");
    EXPECT_EQ(s[21].title, "[EOM013] Stock Miminum/Maximum Levels");
    // Entry 18 is the one entry without a refresh of the log row, and entries 19 to 22 are the
    // month-end ones. A new entry shifts these numbers here and in the tests that address entries
    // by number.
    for (const auto& e : s) EXPECT_EQ(e.refresh, e.no != 18) << e.title;
    for (const auto& e : s) EXPECT_EQ(e.monthEnd, e.no >= 19) << e.title;
}

// One gate decision with its complete input. sys and co map a parameter number to its value; a
// number not listed keeps the state par_ClearArrays() leaves it in.
struct GateCase {
    int entry;
    std::map<int, std::string> sys;
    std::map<int, std::string> co;
    const char* category;
    const char* monthEnd;
    bool open;
};

// Cases come in pairs that differ in one input, so a failure points at the rule broken. Entry 7
// with "Y" opens and with " Y" does not, while entry 17 opens with " Y ": the first compares the
// value exactly, the second after trimming.
TEST(Sequence, GatesAsATableOfCases) {
    const std::vector<GateCase> cases = {
        {3, {}, {}, "B", "N", true},                      // always
        {12, {}, {}, "H", "N", true},
        {1, {{119, "Y"}}, {}, "B", "N", true},
        {1, {{119, "Y"}}, {}, "H", "N", false},           // not at a head office
        {2, {{116, "Y"}}, {}, "H", "N", false},
        {2, {{116, "y"}}, {}, "B", "N", false},           // case counts
        {6, {{115, "Y"}}, {}, "H", "N", true},            // also at a head office
        {6, {{115, "Y "}}, {}, "B", "N", false},          // exact: blanks count
        {7, {{4, "Y"}}, {}, "B", "N", true},
        {7, {{4, " Y"}}, {}, "B", "N", false},
        {5, {{114, "Y"}}, {}, "B", "N", true},
        {5, {{114, "N"}}, {}, "B", "N", false},
        {10, {{7, "Y"}}, {}, "B", "N", true},
        {11, {{8, "Y"}}, {}, "B", "N", true},
        {13, {{10, "Y"}}, {}, "B", "N", true},
        {14, {{120, "Y"}}, {}, "B", "N", true},
        {16, {{124, ""}}, {}, "B", "N", false},
        {17, {{125, " Y "}}, {}, "B", "N", true},         // trimmed
        {17, {{125, " y "}}, {}, "B", "N", false},
        {18, {}, {{93, " Y"}}, "B", "N", true},           // company parameter, trimmed
        {18, {{93, "Y"}}, {}, "B", "N", false},           // the system parameter does not count
        {19, {}, {}, "B", "Y", true},
        {21, {}, {}, "B", "N", false},
        {22, {{54, "Y"}}, {}, "B", "Y", true},
        {22, {{54, "N"}}, {}, "B", "Y", false},
        {22, {{54, "Y"}}, {}, "B", "N", false},
    };
    // The gates read global state, so it is cleared and set anew for each case. Without the
    // clearing, the "Y" for parameter 119 in one case would still be there for the next.
    for (const auto& c : cases) {
        par_ClearArrays();
        for (const auto& [n, v] : c.sys) gParam_SYS[static_cast<size_t>(n)] = v;
        for (const auto& [n, v] : c.co) gParam_CO[static_cast<size_t>(n)] = v;
        gBRCategory = c.category;
        gEODRunMonthEnd = c.monthEnd;
        EXPECT_EQ(seodc_GateOpen(entryNo(c.entry)), c.open) << "entry " << c.entry;
    }
    // This test has no fixture, so it puts the globals back to empty itself. A leftover "Y" in
    // gEODRunMonthEnd could open month-end gates for whatever runs next in the process.
    par_ClearArrays();
    gBRCategory.clear();
    gEODRunMonthEnd.clear();
}

// A logged-in branch 001 with every gate off, at run date 2026/03/10.
struct ControlRun : ControlFixture {
    // Logging in comes first and clearing the parameters second, so a value set during the login
    // cannot leave a gate open. Tests switch on their own parameters after construction.
    explicit ControlRun(const std::string& branch = kBranch, const std::string& runDate = "2026/03/10",
                        const std::string& monthEnd = "N") {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and is not
        // allowed in a constructor.
        EXPECT_TRUE(logIn(branch));
        par_ClearArrays();
        gEODRunDate = runDate;
        gEODRunMonthEnd = monthEnd;
        seedLog(branch, runDate, "", "1");
    }
    // Counts audit rows by form code and status alone, over whatever run dates and branches the
    // company database holds. The arguments go into the SQL as they are, so they must not contain
    // a quote.
    int audit(const std::string& formCode, const std::string& status) {
        return companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = '" + formCode + "' AND [Status] = '" +
                            status + "'");
    }
};

// Runs the whole sequence with stubbed steps and compares the complete message list, blanks and
// dots included. A failing step does not fail the run: seodc_EOD_Control() still returns true and
// goes on to the next entry.
TEST(Sequence, LogLinesAndTheirWrittenExceptions) {
    ControlRun f;
    // By the gate table these three open entries 5, 14 and 17. Entries whose gate stays closed
    // write no line at all, which is why the expected list jumps from EOD014 to EOD017.
    gParam_SYS[114] = "Y";
    gParam_SYS[120] = "Y";
    gParam_SYS[125] = "Y";
    auto ok = [] { return true; };
    // Builds a step that fails the way a real one does: it returns false and leaves its reason in
    // gErrorMsg, from where the control takes the text for the error line. The pointer is
    // captured, so pass string literals.
    auto failWith = [](const char* reason) {
        return [reason] {
            gErrorMsg = reason;
            return false;
        };
    };
    // Clearing gErrorMsg matters: the error line must then end right after "ERROR: ", with no
    // reason carried over from something earlier.
    seodc_ReplaceRoutine(3, [] { gErrorMsg.clear(); return false; });  // an empty reason
    seodc_ReplaceRoutine(4, ok);
    seodc_ReplaceRoutine(5, failWith("no orders"));
    seodc_ReplaceRoutine(8, ok);
    seodc_ReplaceRoutine(9, failWith("[EOD014] table missing"));
    seodc_ReplaceRoutine(12, ok);
    seodc_ReplaceRoutine(14, ok);
    seodc_ReplaceRoutine(15, failWith("bad promo"));
    seodc_ReplaceRoutine(17, ok);
    ASSERT_TRUE(seodc_EOD_Control());
    // Each step gives three lines: started, result and a single blank. The result lines are not
    // uniform: entry 4 completes with six dots, entry 5 puts the reason straight after "ERROR",
    // and entries 14, 15 and 17 have two blanks after the code. A common formatter for the lines
    // would break this comparison.
    EXPECT_EQ(f.messages(), (Rows{
        "[EOD010] Updating Daily Costs...Started", "[EOD010] Updating Daily Costs...ERROR: ", " ",
        "[EOD011] Daily Stock Balances...Started", "[EOD011] Daily Stock Balances......Complete", " ",
        "Recalculate Pur/Order Qty on STKBalance...Started", "Recalculate Pur/Order Qty on STKBalance...ERRORno orders", " ",
        "[EOD013] Stock Item Pending Delete...Started", "[EOD013] Stock Item Pending Delete...Complete", " ",
        "[EOD014] Update POS Daily Stats...Started", "[EOD014] Update POS Daily Stats...ERROR: [EOD014] table missing", " ",
        "[EOD017] Housekeeping & Data Cleanup...Started", "[EOD017] Housekeeping & Data Cleanup...Complete", " ",
        "[EOD021] Calculate Global Item Costs...Started", "[EOD021]  Calculate Global Item Costs...Complete", " ",
        "[EOD024] Process Promotions...Started", "[EOD024]  Process Promotions...ERROR: bad promo", " ",
        "[EOD026] Process Auto Reports...Started", "[EOD026]  Process Auto Reports...Complete", " ",
        " ", "** Day-End Complete for : 2026/03/10", " "}));
    // Not a month end: no month-end line and no month-end times.
    EXPECT_TRUE(gEOMStart.empty());
    EXPECT_TRUE(gEOMEnd.empty());
    // Start and end are equal because the clock stands still during the test.
    EXPECT_EQ(gEODStart, "10:20:30");
    EXPECT_EQ(gEODEnd, "10:20:30");
    // The period is year times 100 plus month of the run date: 2026/03/10 gives 202603. Both
    // variables must hold it after the run.
    EXPECT_EQ(gAP, 202603);
    EXPECT_EQ(seodc_AP, 202603);
    // The opening and the closing rows.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [FormCode] = 'EOD000' AND [RunDate] = '2026/03/10'"), 2);
    // Sorting by RecID downwards puts the row written last first, so the value read is the note of
    // the closing row.
    EXPECT_EQ(f.companyValue("SELECT [Notes] FROM SysEODAudit WHERE [FormCode] = 'EOD000' ORDER BY [RecID] DESC"),
              "DayEnd Process - END");
}

// Whatever a step throws fails that step alone: its error line, its open
// audit row closed "5", and the next step runs.
TEST(Sequence, WhatAnyStepThrowsFailsThatStepOnly) {
    // no is the entry that throws, code the form code of its audit row, and errorLine the full
    // message expected, including the deviating form of entry 5.
    struct Case {
        int no;
        const char* code;
        const char* errorLine;
    };
    const Case cases[] = {
        {1, "EOD992", "Upload to Head Office - Sales Stats [Create Trigger]...ERROR: [EOD992] lost"},
        {3, "EOD010", "[EOD010] Updating Daily Costs...ERROR: [EOD010] lost"},
        {5, "EOD019", "Recalculate Pur/Order Qty on STKBalance...ERROR[EOD019] lost"},
        {15, "EOD024", "[EOD024]  Process Promotions...ERROR: [EOD024] lost"},
        {16, "EOD025", "[EOD025]  Process Global Promotions...ERROR: [EOD025] lost"},
        {17, "EOD026", "[EOD026]  Process Auto Reports...ERROR: [EOD026] lost"},
        {18, "EOD027", "[EOD027] Process Infinity Recon...ERROR: [EOD027] lost"},
        {22, "EOM013", "[EOM013] Stock Miminum/Maximum Levels...ERROR: [EOM013] lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new fixture for each case gives an empty audit table, so the query by form code below
        // finds the row of this case. The month-end flag is needed for entries 19 to 22 to run.
        ControlRun f(ControlFixture::kBranch, "2026/02/28", "Y");
        // These parameters, with company parameter 93, open the throwing entries and also the
        // entry behind each of them, for example 116 for entry 2 after entry 1. The check on the
        // next title depends on that.
        for (int p : {114, 115, 116, 119, 124, 125, 54}) gParam_SYS[static_cast<size_t>(p)] = "Y";
        gParam_CO[93] = "Y";
        // Every routine is stubbed before the throwing one is put in. In the other order this loop
        // would overwrite the thrower.
        for (const auto& e : seodc_Sequence()) seodc_ReplaceRoutine(e.no, [] { return true; });
        const StepInfo step{c.code, "Thrower", StepAuditStyle::Bracketed, "", "test"};
        // The step opens its audit row before it throws, so there is a row for the control to
        // close. step is captured by reference and has to live until seodc_EOD_Control() has
        // returned.
        seodc_ReplaceRoutine(c.no, [&step]() -> bool {
            if (!step_StartAudit(step, gBranch, "Started")) return false;
            throw DbError("lost");
        });
        ASSERT_TRUE(seodc_EOD_Control());
        const Rows m = f.messages();
        EXPECT_NE(std::find(m.begin(), m.end(), c.errorLine), m.end());
        // The audit row keeps the bare text "lost", while the log line shows it with the form code
        // in front, as in "[EOD010] lost".
        EXPECT_EQ(f.companyValue("SELECT [Status] || ':' || [Notes] FROM SysEODAudit WHERE [FormCode] = '" +
                                 std::string(c.code) + "'"),
                  "5:lost");
        // The next entry ran and the run reached its end.
        if (c.no < 22) {
            // No subtraction here: the number of an entry, counted from 1, is the position of its
            // successor, counted from 0. Entry 22 has none, hence the condition.
            const auto& next = seodc_Sequence().at(static_cast<size_t>(c.no));
            EXPECT_NE(std::find(m.begin(), m.end(), next.title + "...Started"), m.end()) << next.title;
        }
        // The last message is a blank line, so the completion line is the one before it.
        EXPECT_EQ(m.at(m.size() - 2), "** END OF MONTH COMPLETE **");
    }
}

TEST(Sequence, TheLogRowIsRefreshedAfterEachStepButNotAfterEOD027) {
    ControlRun f;
    gParam_CO[93] = "Y";
    gParam_SYS[125] = "Y";
    seodc_ReplaceRoutine(18, [] { return true; });
    ASSERT_TRUE(seodc_EOD_Control());
    // Reads the copy of the messages stored in the log row, which is as old as the last refresh,
    // and not the messages themselves.
    const std::string log = f.companyValue(
        "SELECT [LogData] FROM SYSEODLog WHERE [Branch] = '001' AND [RunDate] = '2026/03/10'");
    // The last refresh follows EOD026; EOD027 runs after it.
    EXPECT_NE(log.find("[EOD026]  Process Auto Reports...Complete"), std::string::npos);
    EXPECT_EQ(log.find("[EOD027] Process Infinity Recon...Started"), std::string::npos);
    // Shows that entry 18 did run and write its lines. Without this, their absence from the stored
    // log would also fit a step that never started. Position 1 is the line following "Started".
    EXPECT_EQ(f.messagesFrom("[EOD027] Process Infinity Recon...Started").at(1),
              "[EOD027] Process Infinity Recon...Complete");
}

TEST(Sequence, MonthEndWithoutMinMaxLevels) {
    ControlRun f(ControlFixture::kBranch, "2026/02/28", "Y");
    // "N" closes entry 22 even at a month end, so the expected lines go from EOM012 directly to
    // the end of the run.
    gParam_SYS[54] = "N";
    for (int n = 19; n <= 22; ++n) seodc_ReplaceRoutine(n, [] { return true; });
    ASSERT_TRUE(seodc_EOD_Control());
    // The two blanks in a row are separate lines: one ends the EOM012 step, the other opens the
    // closing block. The day-end closing block starts with such a blank too.
    EXPECT_EQ(f.messagesFrom("Automatic Month-End...Started"),
              (Rows{"Automatic Month-End...Started", " ",
                    "[EOM010] Debtors Balance Aging...Started", "[EOM010] Debtors Balance Aging...Complete", " ",
                    "[EOM011] Creditors Balance Aging...Started", "[EOM011] Creditors Balance Aging...Complete", " ",
                    "[EOM012] Stock Balance History Update...Started", "[EOM012] Stock Balance History Update...Complete",
                    " ", " ", "** END OF MONTH COMPLETE **", " "}));
    EXPECT_EQ(gEOMStart, "10:20:30");
    EXPECT_EQ(gEOMEnd, "10:20:30");
    // The period comes from the run date in February, although the test clock stands in March.
    EXPECT_EQ(gAP, 202602);
}

TEST(Sequence, OpeningAuditRowNotWrittenRunsNothing) {
    ControlRun f;
    // The table goes after the fixture has logged in, so the opening audit row is the first write
    // to miss it.
    f.execCompany("DROP TABLE SysEODAudit ;");
    bool ran = false;
    // Entry 3 needs no parameter, so it would run here if the sequence went on. The lambda sets
    // the flag and returns true in one expression.
    seodc_ReplaceRoutine(3, [&] { return ran = true; });
    // The fixture may have left messages already, so the test compares the count before and after
    // instead of expecting zero.
    const size_t before = f.messages().size();
    EXPECT_FALSE(seodc_EOD_Control());
    EXPECT_FALSE(seodc_Started);
    EXPECT_FALSE(ran);
    EXPECT_EQ(f.messages().size(), before);
    // rfind with position 0 tests for a prefix. The rest of the message is the database's own text
    // and is left open.
    EXPECT_EQ(gErrorMsg.rfind("[EOD000] Audit Write SQL Error : ", 0), 0u) << gErrorMsg;
}

// Programmer errors fail loudly: the assertion fires (under tests, the
// handler fails the test; here it is caught to be seen), and the fallback holds.
TEST(ProgrammerErrors, AnUnknownLabelOrParameterNumberIsAsserted) {
    std::vector<std::string> fired;
    const auto saved = gAssertHandler;
    // The replacement records the text and returns, so execution carries on behind the assertion
    // and the fallback value of the call can be checked too.
    gAssertHandler = [&](const std::string& text) { fired.push_back(text); };
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* what;  // "" when no assertion may fire
    };
    ui::ScriptedWindow w;
    // Works on a copy of the first entry, so the shared sequence keeps its gate and parameter
    // number.
    auto gated = [](EodGate gate, int number) {
        EodEntry e = seodc_Sequence().front();
        e.gate = gate;
        e.param = number;
        return e;
    };
    // The cases sit on the edges of the valid range: 300 is accepted, 301 and 0 are not. The gate
    // is closed in all three, for 300 because its parameter is not "Y", for the others as the
    // fallback.
    const Case cases[] = {
        {"known label", [&] { w.setLabelText("lblCompany", "x"); }, ""},
        {"unknown label text", [&] { w.setLabelText("lblCompnay", "x"); }, "(no label lblCompnay)"},
        {"unknown label shown", [&] { w.setLabelVisible("lblGlobl", true); }, "(no label lblGlobl)"},
        {"parameter 300", [&] { EXPECT_FALSE(seodc_GateOpen(gated(EodGate::SysY, 300))); }, ""},
        {"parameter 301", [&] { EXPECT_FALSE(seodc_GateOpen(gated(EodGate::SysY, 301))); },
         "(parameter number 301)"},
        {"parameter 0", [&] { EXPECT_FALSE(seodc_GateOpen(gated(EodGate::CoTrimmedY, 0))); },
         "(parameter number 0)"},
    };
    par_ClearArrays();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fired.clear();
        c.act();
        if (*c.what == 0) {
            EXPECT_TRUE(fired.empty());
        } else {
            // Fatal, because fired[0] below needs an element. Exactly one also shows that a single
            // mistake is not reported twice.
            ASSERT_EQ(fired.size(), 1u);
            EXPECT_NE(fired[0].find(c.what), std::string::npos) << fired[0];
        }
    }
    gAssertHandler = saved;
}

TEST(Triggers, AHeadOfficeWritesOnlyTheStockBalanceTrigger) {
    ControlRun f(ControlFixture::kHeadOffice);
    gParam_SYS[115] = "Y";
    gParam_SYS[116] = "Y";
    gParam_SYS[119] = "Y";
    ASSERT_TRUE(seodc_EOD_Control());
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SvrTrig"), 1);
    // The columns are joined by slashes, so the empty StockCode shows as "//". The last three
    // parts are one value, the creation date 2026/03/15.
    EXPECT_EQ(f.companyValue("SELECT [TxTp] || '/' || [Branch] || '/' || [StockCode] || '/' || [Status] || '/' || "
                             "[CreateUser] || '/' || [CreateMacID] || '/' || [CreateDate] FROM SvrTrig"),
              "STKBAL/000//0/SYSTEM/TESTPC/2026/03/15");
    EXPECT_EQ(f.audit("EOD990", "9"), 1);
    // Counts cannot be negative, so a sum of zero means that neither of the two steps left an
    // opened row.
    EXPECT_EQ(f.audit("EOD991", "0") + f.audit("EOD992", "0"), 0);
}

TEST(Triggers, PeriodFollowsTheServerDateOnTheFirstOfAMonth) {
    struct Case { int day; const char* period; };
    // Both cases have the run date 2026/02/10. On 1 April the triggers carry 202603, the month
    // before the server date; on 2 April they carry 202602, the month of the run date.
    for (const Case c : {Case{1, "202603"}, Case{2, "202602"}}) {
        ControlRun f(ControlFixture::kBranch, "2026/02/10");
        const auto at = os::localTimePoint(2026, 4, c.day, 8, 0, 0);
        os::setClockOverride([at] { return at; });
        gParam_SYS[116] = "Y";
        gParam_SYS[119] = "Y";
        ASSERT_TRUE(seodc_EOD_Control());
        EXPECT_EQ(f.companyValue("SELECT [StockCode] FROM SvrTrig WHERE [TxTp] = 'STKCOS'"), c.period) << c.day;
        EXPECT_EQ(f.companyValue("SELECT [StockCode] FROM SvrTrig WHERE [TxTp] = 'STKDST'"), c.period) << c.day;
        EXPECT_EQ(f.audit("EOD991", "9") + f.audit("EOD992", "9"), 2);
    }
}

TEST(Triggers, ARefusedTriggerLeavesItsAuditRowAtZero) {
    ControlRun f;
    gParam_SYS[115] = "Y";
    // With no company the step stops at its audit row, so nothing is written and the count further
    // down starts from zero.
    gCO.clear();  // the writer refuses a blank company; the audit row is refused first
    EXPECT_FALSE(seodc_EOD_Write_STKBalance_Trigger());
    EXPECT_EQ(gErrorMsg, "[EOD990] Company Code is Blank");
    gCO = "01";
    // Now the audit row can be written and the trigger cannot, which leaves exactly one EOD990
    // row, still at "0".
    f.execCompany("DROP TABLE SvrTrig ;");
    EXPECT_FALSE(seodc_EOD_Write_STKBalance_Trigger());
    EXPECT_EQ(f.audit("EOD990", "0"), 1);
    EXPECT_NE(gErrorMsg.find("SvrTrig"), std::string::npos) << gErrorMsg;
    // No period for the trigger: refused too, the row stays "0" (never "2").
    gAP = 0;
    EXPECT_FALSE(seodc_EOD_Write_STKCosts_Trigger());
    EXPECT_EQ(gErrorMsg.rfind("[EOD991] no accounting period (SysAP) for the trigger of ", 0), 0u) << gErrorMsg;
    EXPECT_EQ(f.audit("EOD991", "0"), 1);
    // Looks at the whole audit table: none of the three refused calls moved a row on to another
    // status.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit WHERE [Status] <> '0'"), 0);
}

TEST(VatWithdrawal, ScheduledStandardRatesAreRemoved) {
    {
        ControlRun f;  // the fixture holds S from 2026/01/01 to 2026/12/31 and an open S
        seodc_Delete_VATIncrease_Rate();
        // The row with a from-date is gone and the open one stays. Its rate and empty ToDate read
        // "15/" in the joined form.
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysTax WHERE [TaxCode] = 'S'"), 1);
        EXPECT_EQ(f.companyValue("SELECT [TaxRate] || '/' || [ToDate] FROM SysTax WHERE [TaxCode] = 'S'"), "15/");
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysTax WHERE [TaxCode] = 'E' AND [ToDate] = '2025/12/31'"), 1);
    }
    {
        ControlRun f;  // no standard rate with a from-date: the ToDate stays
        // Takes away the dated standard rate first, so the routine has nothing to withdraw. The
        // ToDate set next must then survive, which shows that reopening depends on a withdrawal.
        f.execCompany("DELETE FROM SysTax WHERE [TaxCode] = 'S' AND [FromDate] > '' ;");
        f.execCompany("UPDATE SysTax SET [ToDate] = '2026/06/30' WHERE [TaxCode] = 'S' ;");
        seodc_Delete_VATIncrease_Rate();
        EXPECT_EQ(f.companyValue("SELECT [ToDate] FROM SysTax WHERE [TaxCode] = 'S'"), "2026/06/30");
    }
    {
        ControlRun f;  // the remaining standard rate carries an end: it becomes open-ended
        // Only the undated row gets an end here; the dated one is still present and triggers the
        // withdrawal. Afterwards the ToDate of the remaining row must be empty again.
        f.execCompany("UPDATE SysTax SET [ToDate] = '2026/06/30' WHERE [TaxCode] = 'S' AND [FromDate] = '' ;");
        seodc_Delete_VATIncrease_Rate();
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysTax WHERE [TaxCode] = 'S'"), 1);
        EXPECT_EQ(f.companyValue("SELECT [TaxRate] || '/' || [ToDate] FROM SysTax WHERE [TaxCode] = 'S'"), "15/");
        EXPECT_EQ(f.companyValue("SELECT [ToDate] FROM SysTax WHERE [TaxCode] = 'E'"), "2025/12/31");
    }
}

TEST(OnlineTriggers, OnlyProcessedRowsOfTheBranchArePurged) {
    ControlRun f;
    // Row A meets all three conditions. B differs in status, C in branch and D in company, so a
    // condition missing from the DELETE would remove one row too many.
    f.execCompany("INSERT INTO OnlineSVRTrig ([CO], [Branch], [TxTp], [Status]) VALUES "
                  "('01', '001', 'A', '9'), ('01', '001', 'B', '0'), ('01', '002', 'C', '9'), ('02', '001', 'D', '9') ;");
    ASSERT_TRUE(seodc_Clear_OnlineSvrTrigs());
    Dataset d = f.company().query("SELECT [TxTp] FROM OnlineSVRTrig ORDER BY [TxTp]");
    Rows left;
    for (d.first(); !d.eof(); d.next()) left.push_back(d.fieldByName("TxTp").asString());
    EXPECT_EQ(left, (Rows{"B", "C", "D"}));

    // The statement as the server receives it (kept in the failure file when it fails).
    f.execCompany("DROP TABLE OnlineSVRTrig ;");
    EXPECT_FALSE(seodc_Clear_OnlineSvrTrigs());
    // Binary mode keeps the carriage return and line feed as written, so the comparison below can
    // include the line ending.
    std::ifstream in(f.folder() + "/SQL/SQLError-Quenlar.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Compares the entire file, so one more failed statement in this fixture's folder would break
    // the test as well. The two blanks before WHERE are part of the text.
    EXPECT_EQ(text.str(), "DELETE FROM OnlineSVRTrig  WHERE [CO] = '01' AND [Branch] = '001' AND [Status] = '9' ;\r\n");
}

} // namespace
} // namespace qnl::test
