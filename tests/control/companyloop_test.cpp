// The company loop: run dates, day-end log rows, category and company mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "control/companyloop.h"
#include "control/eodcontrol.h"
#include "control/mainwindow.h"
#include "control/startup.h"
#include "control_fixture.h"
#include "platform/os/stop.h"
#include "platform/raised_error.h"

#include <csignal>

namespace qnl::test {
namespace {

using Rows = std::vector<std::string>;

// One stored history of a branch and the list of dates that must follow from it.
struct RunDateCase {
    const char* name;
    std::vector<std::array<std::string, 3>> seed;  // RunDate, EndDate, Status
    Rows expected;                                  // date/flag
};

// Today is 2026/03/15; the periods run from 2026/01 to 2026/04.
TEST(RunDates, FollowTheLastClosedDay) {
    // The list runs from the day after the last closed date up to yesterday and never includes
    // today: closed on 2026/03/12 gives the 13th and the 14th. A branch without a closed row gets
    // yesterday only. A filled EndDate is what makes a row closed.
    const std::vector<RunDateCase> cases = {
        {"no closed day", {}, {"2026/03/14/N"}},
        {"closed three days ago", {{"2026/03/12", "2026/03/12", "9"}}, {"2026/03/13/N", "2026/03/14/N"}},
        {"closed yesterday", {{"2026/03/14", "2026/03/15", "9"}}, {}},
        {"closed today", {{"2026/03/15", "2026/03/15", "9"}}, {}},
        {"an open row does not count", {{"2026/03/12", "2026/03/12", "9"}, {"2026/03/13", "", "1"}},
         {"2026/03/13/N", "2026/03/14/N"}},
        {"any EndDate closes, whatever the status", {{"2026/03/13", "2026/03/13", "1"}}, {"2026/03/14/N"}},
        {"an open row without a date is no closed row", {{"", "", "1"}}, {"2026/03/14/N"}},
        {"a period end", {{"2026/02/26", "2026/02/26", "9"}},
         {"2026/02/27/N", "2026/02/28/Y", "2026/03/01/N", "2026/03/02/N", "2026/03/03/N", "2026/03/04/N",
          "2026/03/05/N", "2026/03/06/N", "2026/03/07/N", "2026/03/08/N", "2026/03/09/N", "2026/03/10/N",
          "2026/03/11/N", "2026/03/12/N", "2026/03/13/N", "2026/03/14/N"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps the rows of one history out of the next.
        ControlFixture f;
        for (const auto& s : c.seed) f.seedLog(ControlFixture::kBranch, s[0], s[1], s[2]);
        ASSERT_TRUE(f.logIn());
        // An empty list is still a success. False is kept for a branch that has to be skipped.
        ASSERT_TRUE(Load_EOD_RunDates());
        EXPECT_EQ(ControlFixture::listedDates(), c.expected);
    }
}

TEST(RunDates, OutsideEveryPeriodIsNoMonthEnd) {
    ControlFixture f;
    // Starts before the first period, so that the list crosses from days no period holds into
    // January 2026.
    f.seedLog(ControlFixture::kBranch, "2025/12/29", "2025/12/29", "9");
    ASSERT_TRUE(f.logIn());
    ASSERT_TRUE(Load_EOD_RunDates());
    const Rows dates = ControlFixture::listedDates();
    ASSERT_GE(dates.size(), 3u);
    EXPECT_EQ(dates[0], "2025/12/30/N");
    EXPECT_EQ(dates[1], "2025/12/31/N");  // no period holds December 2025
    EXPECT_EQ(dates[2], "2026/01/01/N");
    // Missing periods do not shorten the list; they only take away the month-end flag.
    EXPECT_EQ(dates.back(), "2026/03/14/N");
}

// A last closed date that cannot be right skips the branch with the reason
// (the first would queue 46,000 days, the second never run the branch again).
TEST(RunDates, AnImpossibleLastClosedDateSkipsTheBranch) {
    struct Case {
        const char* stored;
        const char* line;
    } cases[] = {
        {"1900/01/01", "-->> ERROR : The last closed Day-End date 1900/01/01 of 01 / 001 lies more than ten years back "
                       "(before 2016/03/15): the branch is skipped"},
        {"9999/12/31", "-->> ERROR : The last closed Day-End date 9999/12/31 of 01 / 001 lies after today "
                       "(2026/03/15): the branch is skipped"},
        {"2026-03-1x", "-->> ERROR : The last closed Day-End date '2026-03-1x' of 01 / 001 is not a valid date: the "
                       "branch is skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ControlFixture f;
        // The end date is valid, so the row counts as closed and only its run date is wrong.
        f.seedLog(ControlFixture::kBranch, c.stored, "2026/03/01", "9");
        ASSERT_TRUE(f.logIn());
        // False with an empty list tells the caller to skip the branch, which differs from true
        // with an empty list, where nothing is due.
        EXPECT_FALSE(Load_EOD_RunDates());
        EXPECT_TRUE(ControlFixture::listedDates().empty());
        EXPECT_EQ(f.messages().back(), c.line);
    }
    // Closed rows that all lack a date: no new branch, whose first run would be yesterday only.
    for (const char* runDate : {"", "   "}) {
        SCOPED_TRACE(runDate);
        ControlFixture f;
        // The filled end date shows that the branch has run before, so it may not be treated as
        // new even though its last date is unknown.
        f.seedLog(ControlFixture::kBranch, runDate, "2026/03/01", "9");
        f.seedLog("002", "2026/03/12", "2026/03/12", "9");  // another branch's date is not this one's
        ASSERT_TRUE(f.logIn());
        EXPECT_FALSE(Load_EOD_RunDates());
        EXPECT_TRUE(ControlFixture::listedDates().empty());
        EXPECT_EQ(f.messages().back(), "-->> ERROR : The last closed Day-End date of 01 / 001 is missing (1 closed SYSEODLog "
                                       "row without a RunDate): the branch is skipped");
    }
    // The bound itself is still taken.
    ControlFixture f;
    // Exactly ten years before today. The list runs from 2016/03/16 to 2026/03/14: ten years with
    // the leap days of 2020 and 2024 are 3652 days, less today, which leaves 3651.
    f.seedLog(ControlFixture::kBranch, "2016/03/15", "2016/03/15", "9");
    ASSERT_TRUE(f.logIn());
    EXPECT_TRUE(Load_EOD_RunDates());
    EXPECT_EQ(ControlFixture::listedDates().size(), 3651u);
}

TEST(DayEndLogRows, EveryDateIsListedAtZeroBeforeTheFirstRuns) {
    ControlFixture f;
    f.seedLog(ControlFixture::kBranch, "2026/03/12", "2026/03/12", "9");
    // A date that an interrupted run left at "1" is listed again and reset.
    f.seedLog(ControlFixture::kBranch, "2026/03/13", "", "1");
    ASSERT_TRUE(f.logIn());
    ASSERT_TRUE(Load_EOD_RunDates());

    // Keeps the table as it stood when the first step of the first date ran. Later calls, for the
    // second date, must not overwrite it.
    Rows seenAtFirstStep;
    seodc_ReplaceRoutine(3, [&] {
        if (seenAtFirstStep.empty()) seenAtFirstStep = f.logRows(ControlFixture::kBranch);
        return true;
    });
    Process_DayEnds();

    // "0" is a listed date that waits, "1" a date in progress and "9" a closed one. The row for
    // the 14th exists before the 13th has finished, so an interrupted run leaves a trace of every
    // date it meant to do.
    EXPECT_EQ(seenAtFirstStep, (Rows{"2026/03/12:9", "2026/03/13:1", "2026/03/14:0"}));
    EXPECT_EQ(f.logRows(ControlFixture::kBranch), (Rows{"2026/03/12:9", "2026/03/13:9", "2026/03/14:9"}));
    // The end date is the day of the run and not the date that was closed.
    EXPECT_EQ(f.companyValue("SELECT [EndDate] FROM SYSEODLog WHERE [Branch] = '001' AND [RunDate] = '2026/03/14'"),
              "2026/03/15");
    EXPECT_EQ(f.companyValue("SELECT [DTOUser] FROM SYSEODLog WHERE [Branch] = '001' AND [RunDate] = '2026/03/13'"),
              "SYSTEM");
    // The date's row ends with its own window log.
    const std::string log =
        f.companyValue("SELECT [LogData] FROM SYSEODLog WHERE [Branch] = '001' AND [RunDate] = '2026/03/14'");
    // The first stored line, without its stamp, is the opening line of this very date.
    EXPECT_EQ(messageOf(log.substr(0, log.find("\r\n"))), "Processing Day End for : 2026/03/14");
    // The window's log is emptied between dates, so nothing of the 13th may appear in the row of
    // the 14th.
    EXPECT_EQ(log.find("2026/03/13"), std::string::npos);
    EXPECT_EQ(f.messages().back(), " ");
    EXPECT_EQ(f.messages()[f.messages().size() - 2], "*****   Day End Process COMPLETE   *****");
}

TEST(DayEndLogRows, AnOpeningAuditRowThatCannotBeWrittenLeavesTheDatesOpen) {
    ControlFixture f;
    f.seedLog(ControlFixture::kBranch, "2026/03/12", "2026/03/12", "9");
    ASSERT_TRUE(f.logIn());
    ASSERT_TRUE(Load_EOD_RunDates());
    // Dropped after the dates are loaded, so the first thing to fail is the audit row that opens a
    // date.
    f.execCompany("DROP TABLE SysEODAudit ;");
    bool stepRan = false;
    // The assignment is also the return value, so the replaced step reports success if it is ever
    // reached.
    seodc_ReplaceRoutine(3, [&] { return stepRan = true; });
    Process_DayEnds();

    // No step may run for a date whose start could not be recorded.
    EXPECT_FALSE(stepRan);
    // The first date stays "1" without an EndDate; the next waits at "0": the next run lists both.
    EXPECT_EQ(f.logRows(ControlFixture::kBranch), (Rows{"2026/03/12:9", "2026/03/13:1", "2026/03/14:0"}));
    EXPECT_EQ(f.companyValue("SELECT [EndDate] FROM SYSEODLog WHERE [Branch] = '001' AND [RunDate] = '2026/03/13'"), "");
    const Rows m = f.messages();
    bool reported = false;
    for (const auto& s : m)
        if (s.rfind("-->> ERROR : Day End NOT started for : 2026/03/13 - [EOD000] Audit Write SQL Error : ", 0) == 0)
            reported = true;
    EXPECT_TRUE(reported);
    // Neither date has an end date, so both are due again and none is lost.
    ASSERT_TRUE(Load_EOD_RunDates());
    EXPECT_EQ(ControlFixture::listedDates(), (Rows{"2026/03/13/N", "2026/03/14/N"}));
}

// A date whose log rows or closing rows cannot be written is not counted
// done: it stays open, later dates wait, and the run says it is incomplete.
TEST(DayEndLogRows, ARowThatCannotBeWrittenLeavesTheDateOpenAndTheRunIncomplete) {
    struct Case {
        const char* name;
        const char* trigger;  // refuses the write
        Rows rows;            // SYSEODLog of branch 001 afterwards
        int stepRuns;         // times the first step ran
        const char* error;    // start of the run-log line that says why
    };
    // The four cases follow the life of a date: listing it, starting it, then the two writes that
    // close it. The first two fail before any step has run. In the last two the step has run once,
    // yet the date stays at "1" and will be run again.
    const Case cases[] = {
        {"the dates' rows", "BEFORE INSERT ON SYSEODLog", {"2026/03/12:9"}, 0,
         "-->> ERROR : The Day-End log rows were not written: "},
        {"the date's start", "BEFORE UPDATE OF [Status] ON SYSEODLog WHEN NEW.[Status] = '1'",
         {"2026/03/12:9", "2026/03/13:0", "2026/03/14:0"}, 0,
         "-->> ERROR : Day End NOT started (its log row was not updated) for : 2026/03/13 - "},
        {"the date's close", "BEFORE UPDATE OF [Status] ON SYSEODLog WHEN NEW.[Status] = '9'",
         {"2026/03/12:9", "2026/03/13:1", "2026/03/14:0"}, 1,
         "-->> ERROR : Day End NOT closed (its log row was not updated) for : 2026/03/13 - "},
        {"the closing audit row", "BEFORE INSERT ON SysEODAudit WHEN NEW.[Notes] = 'DayEnd Process - END'",
         {"2026/03/12:9", "2026/03/13:1", "2026/03/14:0"}, 1,
         "-->> ERROR : Day End NOT closed (its closing audit row was not written) for : 2026/03/13 - [EOD000] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlFixture f;
        f.seedLog(ControlFixture::kBranch, "2026/03/12", "2026/03/12", "9");
        // The trigger makes just the chosen write fail with the text "disk full". Its WHEN
        // condition lets the other writes to the same table through, so each case breaks one
        // moment of the run.
        f.company().executeNative(std::string("CREATE TRIGGER refuse ") + c.trigger +
                                  " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        f.commandLine("", "01", "001");
        int runs = 0;
        // Counts the calls and returns true each time, because the counter is above zero after the
        // increment.
        seodc_ReplaceRoutine(3, [&] { return ++runs > 0; });
        Start_End_of_Day();

        // A refused write is handled inside the loop: the run goes to its end and is marked
        // incomplete, but no error breaks it off.
        EXPECT_FALSE(gRunEndedByError);
        EXPECT_TRUE(gRunIncomplete);
        EXPECT_EQ(runs, c.stepRuns);
        EXPECT_EQ(f.logRows(ControlFixture::kBranch), c.rows);
        const Rows m = f.messages();
        EXPECT_TRUE(std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.rfind(c.error, 0) == 0; }))
            << c.error;
        EXPECT_EQ(std::find(m.begin(), m.end(), "*****   Day End Process COMPLETE   *****"), m.end());
        // The refusal has to be lifted before the next log-in, which plays the part of the
        // following run.
        f.company().executeNative("DROP TRIGGER refuse");
        ASSERT_TRUE(f.logIn());
        ASSERT_TRUE(Load_EOD_RunDates());
        // Wherever the write failed, the next run starts again at the same first date.
        EXPECT_EQ(ControlFixture::listedDates(), (Rows{"2026/03/13/N", "2026/03/14/N"}));
    }
}

TEST(CategoryMode, AFailedLogInInTheMiddleIsSkipped) {
    ControlFixture f;
    // Each branch is closed up to the 13th, which leaves exactly one date to run.
    for (const char* b : {"000", "001", "002"}) f.seedLog(b, "2026/03/13", "2026/03/13", "9");
    f.execCompany("DELETE FROM SysBranch WHERE [Branch] = '001' ;");  // its log-in fails
    f.commandLine("NIGHT");
    Start_End_of_Day();

    EXPECT_EQ(f.logRows("000"), (Rows{"2026/03/13:9", "2026/03/14:9"}));
    // The skipped branch keeps its old row and gets no new one, so its date stays due.
    EXPECT_EQ(f.logRows("001"), (Rows{"2026/03/13:9"}));
    EXPECT_EQ(f.logRows("002"), (Rows{"2026/03/13:9", "2026/03/14:9"}));
    EXPECT_TRUE(f.window().closed);
    EXPECT_FALSE(f.window().closeButton);
    // The skipped branch is counted as well, so the label reaches the full number.
    EXPECT_EQ(f.window().labels["lblProcessing"], "Processing : 3/3");
    EXPECT_FALSE(gRunEndedByError);
    const Rows m = f.messages();
    EXPECT_EQ(m.front(), "-- Start Day-End: Server Category: NIGHT");
    int skipped = 0;
    for (const auto& s : m)
        if (s == "-->> ERROR : Log-in FAILED for Company/Branch: 01 / 001 on database QNLCO01 - Branch Data NOT FOUND "
                 "for Branch : [01] - 001")
            ++skipped;
    // The reason is reported once, so the log-in is not tried again.
    EXPECT_EQ(skipped, 1);
}

TEST(CategoryMode, AMissingSettingsRowStopsTheLoop) {
    ControlFixture f;
    // A missing settings row weighs more than a failed log-in: the loop ends here and does not go
    // on to branch 002.
    f.execCommon("DELETE FROM vcSettings WHERE [DefBranch] = '001' ;");
    f.commandLine("NIGHT");
    Start_End_of_Day();

    // Branch 000 comes first and is finished before the gap is met. Without a closed row it runs
    // yesterday only.
    EXPECT_EQ(f.logRows("000"), (Rows{"2026/03/14:9"}));
    EXPECT_TRUE(f.logRows("001").empty());
    EXPECT_TRUE(f.logRows("002").empty());
    // The window stays open with its close button enabled, so that the message can be read.
    EXPECT_FALSE(f.window().closed);
    EXPECT_TRUE(f.window().closeButton);
    ASSERT_FALSE(f.window().dialogs.empty());
    EXPECT_EQ(f.window().dialogs.back().text, "Database Settings NOT FOUND for : QNLCO01");
    EXPECT_EQ(f.messages().back(), "-->> ERROR : Database Settings NOT FOUND FOR : QNLCO01");
}

TEST(CategoryMode, UnknownCategoryAndNoArguments) {
    {
        ControlFixture f;
        // An unknown category ends the run with a single line and no company is touched.
        f.commandLine("DAYTIME");
        Start_End_of_Day();
        EXPECT_EQ(f.messages(), (Rows{"Server Category Code is NOT FOUND on File: DAYTIME"}));
        EXPECT_TRUE(f.window().closeButton);
        EXPECT_FALSE(f.window().closed);
    }
    {
        ControlFixture f;
        // A company without a branch is not enough; the line repeats what was given, with nothing
        // after the dash.
        f.commandLine("", "01", "");
        Start_End_of_Day();
        EXPECT_EQ(f.messages(), (Rows{"NO Company/Branch Parameter Found : 01 - ",
                                      "Start it as qnlEOD @CAT (a server category) or qnlEOD CO BR (a company and a "
                                      "branch); qnlEOD --help tells more"}));
        EXPECT_TRUE(f.window().closeButton);
    }
}

TEST(CompanyMode, NoServiceGivesTwoLinesAndNoLogIn) {
    ControlFixture f;
    // No service is set up for branch 009, and this is checked before any settings look-up or
    // log-in.
    f.commandLine("", "01", "009");
    Start_End_of_Day();
    EXPECT_EQ(f.messages(), (Rows{"-->> ERROR : No Day-End Services Set up for...",
                                  "-->> ERROR : User : ENDOFDAY - Company/Branch : 01 / 009"}));
    EXPECT_TRUE(f.window().closeButton);
    EXPECT_FALSE(f.window().closed);
    EXPECT_TRUE(f.window().dialogs.empty());
    EXPECT_EQ(gCO, "");          // no log-in
    EXPECT_EQ(frmMAIN000.sRunDBRecID, 0);  // no settings look-up
}

TEST(CompanyMode, AProcessedCompanyClosesTheProgram) {
    ControlFixture f;
    f.commandLine("", "01", "002");
    Start_End_of_Day();
    // The rows can still be read although the run has closed the company connection.
    EXPECT_EQ(f.logRows("002"), (Rows{"2026/03/14:9"}));
    EXPECT_TRUE(f.window().closed);
    // Branch parameter 149 of 002 prints the branch as the company.
    EXPECT_EQ(f.window().labels["lblCompany"], "Company [01] - Harbour");
    EXPECT_EQ(f.window().labels["lblBranch"], "Branch [002] - Harbour");
    EXPECT_FALSE(f.window().visible["lblGlobal"]);
    // The company connection is closed after its dates.
    EXPECT_FALSE(gData.Quenlar.isOpen());
}

TEST(CompanyMode, NoOpenDayLeavesTheConnectionOpenAndWritesNoRow) {
    ControlFixture f;
    f.seedLog(ControlFixture::kBranch, "2026/03/14", "2026/03/15", "9");
    ASSERT_TRUE(f.logIn());
    // Process_Company is called directly here, so the test names the company itself.
    frmMAIN000.sRunDBRecID = ControlFixture::kRecIDBranch;
    frmMAIN000.sRunCO = "01";
    frmMAIN000.sRunBranch = "001";
    frmMAIN000.sRunDBName = ControlFixture::kCompanyDB;
    // Nothing to do counts as success, so the loop would go on to the next company.
    EXPECT_TRUE(Process_Company());
    // The connection is closed only after dates have been run; a branch without an open date
    // leaves it as it was.
    EXPECT_TRUE(gData.Quenlar.isOpen());
    EXPECT_EQ(f.logRows("001"), (Rows{"2026/03/14:9"}));
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SysEODAudit"), 0);
}

// A database that fails under one company (locked by another program, lost)
// fails that company; the next one runs, and the run says it is incomplete.
// A step's own errors fail only that step: the loss shows after it.
TEST(CategoryMode, AnErrorOnOneCompanysDatabaseSkipsOnlyThatCompany) {
    ControlFixture f;
    for (const char* b : {"000", "001", "002"}) f.seedLog(b, "2026/03/12", "2026/03/12", "9");
    f.commandLine("NIGHT");
    seodc_ReplaceRoutine(3, []() -> bool {
        // The step closes the connection under the program but still returns true, so the loss is
        // first noticed by the next write of the control itself.
        if (gBranch == "000") gData.Quenlar.close();
        return true;
    });
    Start_End_of_Day();

    EXPECT_FALSE(gRunEndedByError);
    // Going on with the other companies does not hide the failure: the run ends normally and is
    // marked incomplete.
    EXPECT_TRUE(gRunIncomplete);
    EXPECT_TRUE(f.window().closed);
    // The 13th was in progress when the connection went, and nothing could change its row
    // afterwards. The 14th was listed and never started.
    EXPECT_EQ(f.logRows("000"), (Rows{"2026/03/12:9", "2026/03/13:1", "2026/03/14:0"}));
    EXPECT_EQ(f.logRows("001"), (Rows{"2026/03/12:9", "2026/03/13:9", "2026/03/14:9"}));
    EXPECT_EQ(f.logRows("002"), (Rows{"2026/03/12:9", "2026/03/13:9", "2026/03/14:9"}));
    const Rows m = f.messages();
    EXPECT_NE(std::find(m.begin(), m.end(),
                        "-->> ERROR : Company/Branch 01 / 000 FAILED on database " +
                            std::string(ControlFixture::kCompanyDB) + ": Connection is not open (Quenlar)"),
              m.end());
}

TEST(TopLevel, ARaisedErrorInCompanyModeEndsTheRunAndLeavesTheDateRunning) {
    ControlFixture f;
    f.seedLog("001", "2026/03/12", "2026/03/12", "9");
    f.commandLine("", "01", "001");
    // Lost during a step: the control's next write raises.
    seodc_ReplaceRoutine(3, []() -> bool {
        // The same loss as in category mode, but with a single company there is no next one to go
        // on with, so the error reaches the top level.
        gData.Quenlar.close();
        return true;
    });
    Start_End_of_Day();

    EXPECT_TRUE(gRunEndedByError);
    // The window is neither closed nor given its close button; the flag checked above is what
    // tells this ending from a normal one.
    EXPECT_FALSE(f.window().closed);
    EXPECT_FALSE(f.window().closeButton);
    ASSERT_FALSE(f.window().dialogs.empty());
    EXPECT_EQ(f.window().dialogs.back().text, "Connection is not open (Quenlar)");
    // The date stays at "1" without being closed, so the next run takes it up again.
    EXPECT_EQ(f.logRows("001"), (Rows{"2026/03/12:9", "2026/03/13:1", "2026/03/14:0"}));
    EXPECT_EQ(f.messages().back(), "-->> ERROR : Connection is not open (Quenlar)");
}

// A stop signal ends the run at the next safe point: the step in progress ends,
// no later step or date runs, the date stays open and one line says where.
TEST(StopSignal, TheRunEndsAtTheNextSafePointAndLeavesTheDateOpen) {
    struct Case {
        const char* name;
        int stopInRun;      // the n-th run of step EOD010 raises the signal; 0: before the run
        Rows rows;          // SYSEODLog of branch 001 afterwards
        int laterStepRuns;  // runs of EOD011, the step after EOD010
        const char* where;
    };
    // With 2, the first date passes both steps and is closed with "9". The second raises the
    // signal in EOD010, so EOD011 has run once in all and the second date stays at "1".
    const Case cases[] = {
        // Before the branch's re-sends: its dates are not even listed.
        {"before the first date", 0, {"2026/03/12:9"}, 0,
         "-->> STOPPED : SIGTERM stopped the run after the log-in of 01 / 001"},
        {"in a step of the first date", 1, {"2026/03/12:9", "2026/03/13:1", "2026/03/14:0"}, 0,
         "-->> STOPPED : SIGTERM stopped the run after EOD010 of 2026/03/13 (01 / 001)"},
        {"in a step of the second date", 2, {"2026/03/12:9", "2026/03/13:9", "2026/03/14:1"}, 1,
         "-->> STOPPED : SIGTERM stopped the run after EOD010 of 2026/03/14 (01 / 001)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlFixture f;
        f.seedLog(ControlFixture::kBranch, "2026/03/12", "2026/03/12", "9");
        f.commandLine("", "01", "001");
        int runs = 0, laterRuns = 0;
        seodc_ReplaceRoutine(3, [&] {
            // Makes the request directly, without a real signal. The step then returns normally,
            // because a stop is acted on between steps and not inside one.
            if (++runs == c.stopInRun) os::requestStop(SIGTERM);
            return true;
        });
        seodc_ReplaceRoutine(4, [&] { return ++laterRuns > 0; });
        // With 0 the request is already there when the run starts, and the counter above, which
        // starts at 1, never matches it.
        if (c.stopInRun == 0) os::requestStop(SIGTERM);
        Start_End_of_Day();
        // The request is global and would otherwise stop the log-in and the date list below, and
        // the next case with them.
        os::clearStopRequest();

        EXPECT_TRUE(gRunStopped);
        EXPECT_FALSE(gRunEndedByError);
        EXPECT_EQ(laterRuns, c.laterStepRuns);
        EXPECT_EQ(f.logRows(ControlFixture::kBranch), c.rows);
        const Rows m = f.messages();
        EXPECT_EQ(std::count(m.begin(), m.end(), c.where), 1) << c.where;
        // Finds the first date left open. If the second row ends in "9", the 13th was closed and
        // the 14th is next. Otherwise it is the 13th, also when no date was listed and there is
        // only one row; the size test keeps the index valid then.
        const std::string open = c.rows.size() > 1 && c.rows[1].back() == '9' ? "2026/03/14" : "2026/03/13";
        EXPECT_EQ(std::count(m.begin(), m.end(), "-->> STOPPED : " + open + " and the later dates are left open for "
                                                 "the next run"),
                  1);
        EXPECT_EQ(std::find(m.begin(), m.end(), "*****   Day End Process COMPLETE   *****"), m.end());
        // The next run lists the open dates again.
        ASSERT_TRUE(f.logIn());
        ASSERT_TRUE(Load_EOD_RunDates());
        // Only the first entry is compared, since the case decides how many dates follow it.
        EXPECT_EQ(ControlFixture::listedDates().front(), open + "/N");
    }
}

TEST(StopSignal, NoLaterCompanyOfTheCategoryIsLoggedIn) {
    ControlFixture f;
    for (const char* b : {"000", "001", "002"}) f.seedLog(b, "2026/03/13", "2026/03/13", "9");
    f.commandLine("NIGHT");
    // The first call comes from branch 000, the first of the category, so two companies are still
    // waiting when the stop is requested.
    seodc_ReplaceRoutine(3, [] {
        os::requestStop(SIGHUP);
        return true;
    });
    Start_End_of_Day();
    os::clearStopRequest();

    EXPECT_TRUE(gRunStopped);
    // The date in progress stays at "1"; the two other branches keep just the row they started
    // with.
    EXPECT_EQ(f.logRows("000"), (Rows{"2026/03/13:9", "2026/03/14:1"}));
    EXPECT_EQ(f.logRows("001"), (Rows{"2026/03/13:9"}));
    EXPECT_EQ(f.logRows("002"), (Rows{"2026/03/13:9"}));
    EXPECT_FALSE(f.window().closed) << "the program ends with the stop's own code";
    const Rows m = f.messages();
    // The stop is reported once for the whole run and not again for each company that was left
    // out.
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& s) { return s.rfind("-->> STOPPED : SIGHUP", 0) == 0; }), 1);
    // The start line of branch 001 is missing, so the loop ended before it turned to the next
    // company.
    EXPECT_EQ(std::count_if(m.begin(), m.end(),
                            [](const std::string& s) { return s.rfind("-- Start Day-End: Company/Branch: 01 / 001", 0) == 0; }),
              0);
}

} // namespace
} // namespace qnl::test
