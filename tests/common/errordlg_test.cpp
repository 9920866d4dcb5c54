/*
 * Checks what the error and question dialogs show and which globals they use up. The fixture
 * stores message rows in a common database, and a scripted window records the dialogs and supplies
 * the answers. A number that starts with an ampersand is looked up among the stored messages of
 * gSuite; if nothing is found, the caller's own text is shown.
 */
#include <gtest/gtest.h>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/raised_error.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl {
namespace {

class ErrorDialog : public ::testing::Test {
protected:
    test::TempSuite suite;
    ui::ScopedScriptedWindow w;
    void SetUp() override {
        cData.QuenlarCommon.open(suite.connectionString("common"));
        // The second row belongs to another suite, so a lookup that ignored gSuite would wrongly
        // find 500007.
        suite.common().execute(
            "INSERT INTO vcErrorMessages (Suite, ErrorNo, Message, Comment) VALUES "
            "('QUENLAR', '500004', 'Stored message', 'Check the settings row') ;"
            "INSERT INTO vcErrorMessages (Suite, ErrorNo, Message, Comment) VALUES "
            "('OTHER', '500007', 'Other suite', 'x') ;");
        gSuite = "QUENLAR";
        gVersion = "1.12.16";
        gErrorComment.clear();
        gErrorLogMsg.clear();
    }
    void TearDown() override {
        cData.CloseDB_Common();
        gSuite.clear();
        gVersion = "0.0.0";
    }
    // Needs at least one recorded dialog, because back() on an empty vector is undefined. The
    // reference should be read before another dialog is added.
    const ui::ErrorDialogData& last() { return w->dialogs.back().error; }
};

TEST_F(ErrorDialog, PlainNumberShowsTheCallersMessageWithoutComments) {
    gErrorMsg = "reason";
    gSParam3 = "slot";
    // No ampersand, so nothing is looked up: the message is the caller's "M" after a break and the
    // comment part stays hidden.
    sfg_ErrorDlg("999999", "M", "DataUQNL", "Load");
    ASSERT_EQ(w->dialogs.size(), 1u);
    EXPECT_EQ(last().errorNo, "999999");
    EXPECT_EQ(last().message, "\rM");
    EXPECT_EQ(last().prgName, "DataUQNL");
    EXPECT_EQ(last().routine, "Load");
    EXPECT_EQ(last().version, "1.12.16");
    EXPECT_FALSE(last().commentsVisible);
    EXPECT_EQ(last().height, 320);
    EXPECT_EQ(gErrorMsg, "") << "the dialog clears the reason";
    EXPECT_EQ(gSParam3, "") << "and the secondary slots";
    EXPECT_GT(w->eventPumps, 0);
}

TEST_F(ErrorDialog, AmpersandNumberTakesTheStoredTextsOfThisSuite) {
    sfg_ErrorDlg("&500004", "caller's", "SysLogin", "seli_LogIn");
    EXPECT_EQ(last().errorNo, "&500004");
    EXPECT_EQ(last().message, "\rStored message");
    EXPECT_EQ(last().comment, "\rCheck the settings row");
    EXPECT_TRUE(last().commentsVisible);
    EXPECT_EQ(gErrorComment, "");

    // None of these may find a text: 500007 is stored for another suite, 123 has no row, and the
    // others have no valid number after the ampersand. They must fall back without raising.
    struct Case { const char* no; } fallbacks[] = {{"&500007"}, {"&123"}, {"&abc"}, {"&"}, {"&12x"}};
    for (const auto& c : fallbacks) {
        EXPECT_NO_THROW(sfg_ErrorDlg(c.no, "caller's", "P", "R")) << c.no;
        EXPECT_EQ(last().message, "\rcaller's") << c.no;
        EXPECT_FALSE(last().commentsVisible) << c.no;
    }
}

TEST_F(ErrorDialog, LogMessageIsShownOnce) {
    gErrorLogMsg = "extra";
    sfg_ErrorDlg("1", "a", "", "");
    EXPECT_EQ(last().logMsg, "extra");
    // The second call sets no log message, so an empty one shows that the first call used it up.
    sfg_ErrorDlg("2", "b", "", "");
    EXPECT_EQ(last().logMsg, "");
}

TEST_F(ErrorDialog, GetErrorMessageReportsAQueryErrorAndRaises) {
    EXPECT_TRUE(sfg_GetErrorMessage(500004));
    EXPECT_EQ(gErrorMsg, "Stored message");
    // A number without a row is no error: the call returns false and clears the text left by the
    // previous lookup.
    EXPECT_FALSE(sfg_GetErrorMessage(1));
    EXPECT_EQ(gErrorMsg, "");
    // With the database closed the query itself fails, which shows a dialog and then raises,
    // unlike a missing row.
    cData.CloseDB_Common();
    EXPECT_THROW(sfg_GetErrorMessage(500004), RaisedError);
    EXPECT_EQ(last().errorNo, "999999");
    EXPECT_EQ(last().message.rfind("\rSQL Error on Table: vcErrorMessages :-\r", 0), 0u);
}

TEST_F(ErrorDialog, TerminateAnswerAsksTheProgramToEnd) {
    // The dialog does not end the program itself; this answer sets gTerminateRequested, which is
    // reset afterwards because it is global.
    w->errorAnswers.push_back(ui::ErrorDialogAnswer::Terminate);
    gTerminateRequested = false;
    sfg_ErrorDlg("1", "a", "", "");
    EXPECT_TRUE(gTerminateRequested);
    gTerminateRequested = false;
}

TEST(QuestionDialog, ShowsTheQuestionAfterTwoBreaksAndReturnsTheAnswer) {
    ui::ScopedScriptedWindow w;
    // Two answers are scripted for three questions, so the third call shows what happens when none
    // is left.
    w->questionAnswers = {true, false};
    EXPECT_TRUE(sfg_QuestionDlg("Title", "Go on?"));
    EXPECT_FALSE(sfg_QuestionDlg("Title", "Go on?"));
    EXPECT_FALSE(sfg_QuestionDlg("Title", "Unscripted")) << "the default is No";
    ASSERT_EQ(w->dialogs.size(), 3u);
    EXPECT_EQ(w->dialogs[0].kind, "question");
    EXPECT_EQ(w->dialogs[0].title, "Title");
    EXPECT_EQ(w->dialogs[0].text, "\r\rGo on?");
}

} // namespace
} // namespace qnl
