/*
 * Starts the day-end program inside the test process, mostly through runProgram, and checks its
 * exit code, what it prints and the globals it leaves. The fixture first points the environment at
 * a temp program home and system root; a test then writes the configuration if it needs one, puts
 * a lambda in gStartEndOfDay to stand for the day-end run, and calls run. With that hook empty the
 * program's own run starts. Two tests go other ways: one starts the built qnlEOD as a separate
 * process, the other calls only ReadCommandLine.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "control/mainwindow.h"
#include "control/program.h"
#include "control/startup.h"
#include "platform/os/folders.h"
#include "platform/raised_error.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// A program home and a system root in temp folders, no display.
class StartUp : public ::testing::Test {
protected:
    std::string root, home;
    void SetUp() override {
        root = test::makeTempFolder("qnl-root");
        home = test::makeTempFolder("qnl-home");
        // Must be set before runProgram, which looks for the configuration under the root and
        // makes its work folders under the home.
        setenv("QNL_SYSTEM_ROOT", root.c_str(), 1);
        setenv("QNL_HOME", home.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        gStartEndOfDay = nullptr;
    }
    void TearDown() override {
        // The lambdas capture locals of their test by reference; one left here would point at dead
        // variables when the next test runs.
        gStartEndOfDay = nullptr;
        unsetenv("QNL_SYSTEM_ROOT");
        unsetenv("QNL_HOME");
        // cData is global and outlives the test, so a connection left open would be carried into
        // the next one.
        cData.CloseDB_Common();
        fs::remove_all(root);
        fs::remove_all(home);
    }
    void writeConfig(const std::string& text) {
        const std::string dir = root + "/Program Files (x86)/Common Files/Microsoft Shared/MSHelp16";
        fs::create_directories(dir);
        // A failed ASSERT leaves only this helper; the calling test goes on without its
        // configuration.
        ASSERT_TRUE(os::writeTextFile(dir + "/MSHelp16.cnf", text));
    }
    int run(std::vector<std::string> args) {
        // The name goes in before any pointer is taken, because inserting moves the strings and
        // would leave earlier pointers stale. The closing null is not counted in argc.
        args.insert(args.begin(), "qnlEOD");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return runProgram(static_cast<int>(args.size()), argv.data());
    }
};

// No configuration is written, so the start must stop before the hook. The work folders are still
// expected, so making them cannot depend on a configuration being found.
TEST_F(StartUp, NewUserWithoutConfigurationSees500001AndTheProgramEnds) {
    bool ran = false;
    gStartEndOfDay = [&] { ran = true; };
    testing::internal::CaptureStderr();
    const int code = run({"@CAT"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitNoConfiguration);
    EXPECT_FALSE(ran);
    EXPECT_NE(err.find("Error Number: 500001; Program Name: MAIN000; Routine: FormShow"), std::string::npos) << err;
    EXPECT_NE(err.find("NOT set up to use QUENLAR"), std::string::npos) << err;
    for (const char* f : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"})
        EXPECT_TRUE(os::dirExists(home + "/" + f)) << f;
}

TEST_F(StartUp, ConfiguredCommonDatabaseConnectsAndTheTimerStartsTheRun) {
    // The map names the common database QuenlarCommon, which DBName below has to match; the other
    // tests keep the default suite and write DBName=common.
    test::TempSuite suite(std::map<std::string, std::string>{{"common", "QuenlarCommon"}});
    writeConfig("[Common]\r\nHost=sqlite:" + suite.folder() + "\r\nUser=sa\r\nPswd=x\r\nDBName=QuenlarCommon\r\n"
                "[Till]\r\nCompany=01\r\nBranch=001\r\n");
    const std::string png = home + "/main.png";
    struct Seen {
        // closeButton starts as true, the opposite of what is expected, so a hook that never
        // looked cannot pass the check.
        bool ran = false, commonOpen = false, closeButton = true, grabbed = false;
        std::string caption, p0, p1, p2;
        std::vector<std::pair<std::string, bool>> labels;
    } seen;
    // The window and the open connection can only be looked at while the run lasts, so the hook
    // copies their state and the checks follow after run returns. closeMain comes last because it
    // ends that window.
    gStartEndOfDay = [&] {
        auto& w = ui::window();
        seen.ran = true;
        seen.commonOpen = cData.QuenlarCommon.isOpen();
        seen.closeButton = w.closeButtonVisible();
        seen.caption = ui::mainWindowCaption();
        seen.p0 = w.statusPanel(0);
        seen.p1 = w.statusPanel(1);
        seen.p2 = w.statusPanel(2);
        for (const char* l : {"lblCompany", "lblBranch", "lblGlobal", "lblEODDay", "lblMonthEnd", "lblProcessing"})
            seen.labels.push_back({l, w.labelVisible(l)});
        seen.grabbed = ui::grabMainWindow(png);
        w.closeMain();
    };
    // Ten characters after the @ are kept, so SERVERCAT01X becomes SERVERCAT0. The second argument
    // is the branch, and the third is accepted without effect.
    const int code = run({"@SERVERCAT01X", "001", "ignored"});
    EXPECT_EQ(code, kExitClosedItself);
    ASSERT_TRUE(seen.ran) << "the start timer fired";
    EXPECT_TRUE(seen.commonOpen);
    EXPECT_FALSE(seen.closeButton);
    EXPECT_EQ(seen.caption, "QUENLAR : Day-End Process");
    EXPECT_EQ(seen.p0, "MAIN000");
    EXPECT_EQ(seen.p1, "Day End Auo-Run Process");
    EXPECT_EQ(seen.p2, "Version: " + gVersion);
    const std::vector<std::pair<std::string, bool>> expected = {{"lblCompany", true},   {"lblBranch", true},
                                                                {"lblGlobal", false},   {"lblEODDay", false},
                                                                {"lblMonthEnd", false}, {"lblProcessing", false}};
    EXPECT_EQ(seen.labels, expected);
    ASSERT_TRUE(seen.grabbed);
    QImage img(QString::fromStdString(png));
    EXPECT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 300);
    EXPECT_EQ(frmMAIN000.sParamSvrCatCode, "SERVERCAT0");
    EXPECT_EQ(frmMAIN000.sParamBranch, "001");
    EXPECT_EQ(gSuite, "QUENLAR");
    EXPECT_EQ(gUserCode, "ENDOFDAY");
    EXPECT_EQ(gEXEName, "qnlEOD");
    // An @ argument names no company, so this value comes from the [Till] section of the
    // configuration.
    EXPECT_EQ(gCO, "01");
    EXPECT_FALSE(cData.QuenlarCommon.isOpen()) << "closing the window closes the common connection";
}

TEST_F(StartUp, HeadlessRunThatWouldWaitAtTheCloseButtonExitsWithItsCode) {
    test::TempSuite suite;
    writeConfig("[Common]\nHost=sqlite:" + suite.folder() + "\nDBName=common\n");
    // The hook shows the close button and returns without closing the window. Nobody can press it
    // without a display, so the program has to end by itself or this test would hang.
    gStartEndOfDay = [] { ui::window().setCloseButtonVisible(true); };
    EXPECT_EQ(run({}), kExitRunStopped);
}

// A run that closed itself tells what it left undone; codes 1 to 7 win over 8.
TEST_F(StartUp, TheExitCodeSaysWhatTheRunLeftUndone) {
    test::TempSuite suite;
    writeConfig("[Common]\nHost=sqlite:" + suite.folder() + "\nDBName=common\n");
    // The flags are combined to show which code wins: skipped with stepFailed gives
    // kExitIncomplete, and a raised error gives kExitRaisedError even though stepFailed is already
    // set.
    struct Case {
        bool skipped, stepFailed, raised;
        int code;
    } cases[] = {
        {false, false, false, kExitClosedItself}, {false, true, false, kExitStepFailed},
        {true, true, false, kExitIncomplete},     {true, false, false, kExitIncomplete},
        {false, true, true, kExitRaisedError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skipped << c.stepFailed << c.raised);
        gStartEndOfDay = [&] {
            gRunIncomplete = c.skipped;
            gRunStepFailed = c.stepFailed;
            // The throw passes over closeMain, so this case ends by way of the error and not by
            // the window closing itself.
            if (c.raised) throw RaisedError("Lost connection");
            ui::window().closeMain();
        };
        // Only keeps the error box's text out of the test output; the captured text is dropped.
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({"@CAT"}), c.code);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(StartUp, ErrorRaisedByTheRunShowsTheErrorBoxAndExits) {
    test::TempSuite suite;
    writeConfig("[Common]\nHost=sqlite:" + suite.folder() + "\nDBName=common\n");
    // The error leaves the hook with the window still open. The program has to catch it, print its
    // text and end with a code, not let it reach the test.
    gStartEndOfDay = [] { throw RaisedError("Lost connection while reading SYSEODLog"); };
    testing::internal::CaptureStderr();
    const int code = run({"01", "001"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitRaisedError);
    EXPECT_NE(err.find("Lost connection while reading SYSEODLog"), std::string::npos) << err;
}

TEST_F(StartUp, CommonDatabaseThatCannotBeOpenedShowsTheConnectErrorAndNoRun) {
    // The folder does not exist, and SQLite creates no folders, so the open fails. The password is
    // there only to be searched for in the output.
    writeConfig("[Common]\nHost=sqlite:" + home + "/nowhere\nPswd=Hidden99\nDBName=Missing\n");
    bool ran = false;
    gStartEndOfDay = [&] { ran = true; };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = run({"@CAT"});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitNoCommonDB);
    EXPECT_FALSE(ran);
    // In the box and in the run log, the password in neither.
    for (const std::string* said : {&err, &out}) {
        EXPECT_NE(said->find("DataUCMN.CommonConnect - Failed to connect to database [Missing]. Reason: "),
                  std::string::npos)
            << *said;
        EXPECT_EQ(said->find("Hidden99"), std::string::npos);
    }
}

// The hook stays empty, so the program's own run starts. It finds neither company nor branch, says
// so on stdout and stops where it would wait for the close button.
TEST_F(StartUp, WithoutArgumentsTheCompanyLoopStopsAtTheCloseButton) {
    test::TempSuite suite;
    writeConfig("[Common]\nHost=sqlite:" + suite.folder() + "\nDBName=common\n");
    testing::internal::CaptureStdout();
    const int code = run({});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, kExitRunStopped);
    EXPECT_NE(out.find("NO Company/Branch Parameter Found : "), std::string::npos) << out;
}

// The built program itself, as a scheduler starts it without a display.
TEST_F(StartUp, TheProgramFileEndsWithTheDocumentedCodes) {
    const std::string exe = std::string(QNL_BINARY_DIR) + "/qnlEOD";
    if (!os::fileExists(exe)) GTEST_SKIP() << "qnlEOD is not built in " << QNL_BINARY_DIR;
    // The paths are quoted but args is not, so an empty string passes no argument at all, not an
    // empty one.
    auto runExe = [&](const std::string& args) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY QNL_HOME='" + home + "' QNL_SYSTEM_ROOT='" + root +
                                "' '" + exe + "' " + args + " >'" + home + "/out.txt' 2>'" + home + "/err.txt'";
        const int st = std::system(cmd.c_str());
        // A program ended by a signal has no exit code; -1 keeps it from being taken for one of
        // the documented codes.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    // This has to run before writeConfig below, as both runs share one root and the first needs
    // the configuration to be absent.
    EXPECT_EQ(runExe("@CAT"), kExitNoConfiguration);
    std::string err;
    ASSERT_TRUE(os::readTextFile(home + "/err.txt", err));
    EXPECT_NE(err.find("500001"), std::string::npos) << err;

    test::TempSuite suite;
    writeConfig("[Common]\nHost=sqlite:" + suite.folder() + "\nDBName=common\n");
    EXPECT_EQ(runExe(""), kExitRunStopped);
    std::string out;
    ASSERT_TRUE(os::readTextFile(home + "/out.txt", out));
    EXPECT_NE(out.find("NO Company/Branch Parameter Found : "), std::string::npos) << out;
}

// The @ counts only as the very first character: " @CAT" is a company, while "@ CAT  " is the
// category CAT, trimmed after the @ is taken off. A blank first argument still holds its place, so
// the 001 after it is the branch. Quotes and semicolons come through unchanged.
TEST(CommandLine, ArgumentsGiveCategoryOrCompanyAndBranch) {
    struct Case {
        std::vector<std::string> args;
        const char *cat, *co, *branch;
    } cases[] = {
        {{}, "", "", ""},
        {{"@"}, "", "", ""},
        {{" @CAT"}, "", "@CAT", ""},
        {{"@ABCDEFGHIJKL"}, "ABCDEFGHIJ", "", ""},
        {{"@ CAT  "}, "CAT", "", ""},
        {{"@CAT", " 001 "}, "CAT", "", "001"},
        {{" 01 ", "001", "third"}, "", "01", "001"},
        {{"  ", "001"}, "", "", "001"},
        {{"O'Brien;--", "x'y"}, "", "O'Brien;--", "x'y"},
    };
    for (const auto& c : cases) {
        resetMainWindowFields();
        // The cases with a category or no argument expect an empty company, so ReadCommandLine
        // must clear an old value and not merely leave it alone.
        frmMAIN000.sParamCO = "stale";
        frmMAIN000.args = c.args;
        frmMAIN000.ReadCommandLine();
        EXPECT_EQ(frmMAIN000.sParamSvrCatCode, c.cat);
        EXPECT_EQ(frmMAIN000.sParamCO, c.co);
        EXPECT_EQ(frmMAIN000.sParamBranch, c.branch);
    }
    // frmMAIN000 is global; without this the last case's company and branch would stay in it for
    // later tests.
    resetMainWindowFields();
}

} // namespace
} // namespace qnl
