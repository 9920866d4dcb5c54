/*
 * Checks how SQL statements queued in the global buffers run as one batch, what is left behind
 * when one fails, how failed connections are reported and how date stamps are written. The Batch
 * fixture connects gData to an SQLite company database in a temp folder and creates table T. Its
 * tests queue text with sfg_AddSQL, call an executor, then compare the rows of T, gErrorMsg, the
 * failure file and the scripted window's dialogs. Buffers, reason and program home are globals, so
 * the fixture resets them before a test starts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "platform/os/clock.h"
#include "platform/os/folders.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl {
namespace {

// A company database opened through the program's own module, with the
// program home in a temp folder that has its SQL folder.
class Batch : public ::testing::Test {
protected:
    test::TempSuite suite;
    ui::ScopedScriptedWindow w;
    std::string home;

    void SetUp() override {
        // The trailing slash matters: "SQL" and the failure file names are joined to this string
        // by plain concatenation, and gEXEPath takes the same value.
        home = suite.folder() + "/home/";
        ASSERT_TRUE(os::makeDir(home));
        ASSERT_TRUE(os::makeDir(home + "SQL"));
        gEXEPath = home;
        gSQL.clear();
        gSQL2.clear();
        gErrorMsg.clear();
        ASSERT_TRUE(gData.ConnectDB_QNL("", "sqlite:" + suite.folder(), "company", "sa", "x", "N"));
        // QNLTEXT is not one of SQLite's built-in collations, so the table has to be created over
        // a connection that has it registered. The primary key is what makes a repeated K fail
        // later on.
        gData.Quenlar.execute("CREATE TABLE T (K TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT PRIMARY KEY)");
    }
    // Runs before the fixture's members are destroyed, so the connection is closed while the temp
    // folder still belongs to suite.
    void TearDown() override {
        gData.CloseDB_QNL();
        gSQL.clear();
        gEXEPath.clear();
    }
    int rows() { return static_cast<int>(gData.Quenlar.query("SELECT K FROM T").recordCount()); }
    // The read result is ignored; a file that could not be read shows up as a mismatch in the
    // caller's comparison.
    std::string failureFile() {
        std::string t;
        os::readTextFile(home + "SQL/SQLError-Quenlar.TXT", t);
        return t;
    }
};

// The INSERT goes into buffer 1 while buffer 2 is executed, so success with no row in T shows that
// the argument picks the buffer. An empty buffer counts as success and still clears an earlier
// reason.
TEST_F(Batch, EmptyBufferAndBufferTwoSucceedWithoutTheServer) {
    gErrorMsg = "earlier";
    EXPECT_TRUE(gData.qnl_ExecSQL(1));
    EXPECT_EQ(gErrorMsg, "");
    EXPECT_FALSE(gData.Quenlar.inTransaction());
    sfg_AddSQL("INSERT INTO T (K) VALUES ('A')", "NEW");
    EXPECT_TRUE(gData.qnl_ExecSQL(2));
    EXPECT_EQ(gSQL.count(), 1) << "buffer 1 is left alone";
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(w->dialogs.empty());
}

TEST_F(Batch, BufferLinesEndWithTheTerminatorAndNewStartsABatchInAnyCase) {
    sfg_AddSQL("INSERT INTO T (K) VALUES ('A')", "");
    // A mode other than "NEW", here "next", appends just as an empty one does.
    sfg_AddSQL("INSERT INTO T (K) VALUES ('B')", "next");
    EXPECT_EQ(gSQL.text(), "INSERT INTO T (K) VALUES ('A') ;\r\nINSERT INTO T (K) VALUES ('B') ;\r\n");
    // Lower-case "new" drops the two queued lines first, so the buffer holds one line and the run
    // adds one row, 'C', not three.
    sfg_AddSQL("INSERT INTO T (K) VALUES ('C')", "new");
    ASSERT_EQ(gSQL.count(), 1);
    EXPECT_TRUE(gData.qnl_ExecSQL(1));
    EXPECT_TRUE(gSQL.empty());
    EXPECT_EQ(rows(), 1);
    sfg_AddSQL("x", "NEW");
    sfg_ClearSQL();
    EXPECT_TRUE(gSQL.empty());
}

// Two valid inserts come before the bad one, so zero rows afterwards can only mean that they were
// undone.
TEST_F(Batch, FailingThirdStatementRollsBackTheWholeBatchAndSavesIt) {
    sfg_AddSQL("INSERT INTO T (K) VALUES ('A')", "NEW");
    sfg_AddSQL("INSERT INTO T (K) VALUES ('B')");
    sfg_AddSQL("INSERT INTO NoSuchTable (K) VALUES ('C')");
    // Copied before the call, because the executor empties gSQL even when it fails.
    const std::string batch = gSQL.text();
    EXPECT_FALSE(gData.qnl_ExecSQL(1));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(gSQL.empty()) << "a failed batch is not retried";
    EXPECT_FALSE(gData.Quenlar.inTransaction());
    EXPECT_EQ(failureFile(), batch);
    EXPECT_NE(gErrorMsg, "");
    ASSERT_EQ(w->dialogs.size(), 1u);
    EXPECT_EQ(w->dialogs[0].kind, "message");
    EXPECT_EQ(w->dialogs[0].text, "SQL Error\r" + gErrorMsg);

    // The next call succeeds and clears the reason; the next failure replaces the file.
    sfg_AddSQL("INSERT INTO T (K) VALUES ('D')", "NEW");
    EXPECT_TRUE(gData.qnl_ExecSQL(1));
    EXPECT_EQ(gErrorMsg, "");
    // 'D' was committed by the previous call, so the same insert now breaks the primary key. The
    // row count stays at 1 and the file holds this one statement, not the earlier three.
    sfg_AddSQL("INSERT INTO T (K) VALUES ('D')", "NEW");
    EXPECT_FALSE(gData.qnl_ExecSQL(1)) << "duplicate key";
    EXPECT_EQ(failureFile(), "INSERT INTO T (K) VALUES ('D') ;\r\n");
    EXPECT_EQ(rows(), 1);
}

// The row disappears with the caller's rollback, which shows that this executor neither commits
// nor closes the transaction it runs in.
TEST_F(Batch, NoTransLeavesTheOutcomeToTheCallersTransaction) {
    gData.Quenlar.startTransaction();
    sfg_AddSQL("INSERT INTO T (K) VALUES ('A')", "NEW");
    EXPECT_TRUE(gData.qnl_ExecSQL_NoTrans(1));
    EXPECT_TRUE(gData.Quenlar.inTransaction());
    gData.Quenlar.rollback();
    EXPECT_EQ(rows(), 0);

    // No transaction is open at this point; the failure is still written to the file and gives a
    // reason.
    sfg_AddSQL("INSERT INTO Nope VALUES (1)", "NEW");
    EXPECT_FALSE(gData.qnl_ExecSQL_NoTrans(1));
    EXPECT_EQ(failureFile(), "INSERT INTO Nope VALUES (1) ;\r\n");
    EXPECT_NE(gErrorMsg, "");
}

TEST_F(Batch, CloudAndCommonExecutorsUseTheirOwnFailureFiles) {
    ASSERT_TRUE(gData.ConnectDB_Remote("", "sqlite:" + suite.folder(), "control", "sa", "x", "N"));
    sfg_AddSQL("INSERT INTO Nope VALUES (1)", "NEW");
    EXPECT_FALSE(gData.rem_ExecSQL(1));
    std::string t;
    EXPECT_TRUE(os::readTextFile(home + "SQL/SQLError-RemoteDB.TXT", t));
    EXPECT_EQ(t, "INSERT INTO Nope VALUES (1) ;\r\n");
    gData.CloseDB_Remote();

    // The common executor differs from the other two: it takes no buffer number, and its failure
    // file lies directly in the program home instead of the SQL folder.
    cData.QuenlarCommon.open(suite.connectionString("common"));
    gErrorMsg = "kept";
    sfg_AddSQL("INSERT INTO Nope VALUES (2)", "NEW");
    // Counted first because the remote failure above may already have added a dialog.
    const size_t boxes = w->dialogs.size();
    EXPECT_FALSE(cData.cmn_ExecSQL());
    EXPECT_EQ(gErrorMsg, "kept") << "the common executor leaves the reason alone";
    EXPECT_EQ(w->dialogs.size(), boxes) << "and shows no box";
    EXPECT_TRUE(os::readTextFile(home + "CMNSQLError.TXT", t));
    EXPECT_EQ(t, "INSERT INTO Nope VALUES (2) ;\r\n");
    EXPECT_TRUE(gSQL.empty());
    cData.CloseDB_Common();
}

// SetUp's connect has already stored the number in gDBSPID; asking the server again on the same
// connection must give the same value.
TEST_F(Batch, CompanyConnectionReadsItsSessionNumber) {
    EXPECT_FALSE(gDBSPID.empty());
    EXPECT_EQ(gData.QNL_GetSPID(), gDBSPID);
}

// The hosts point to a folder that does not exist, so opening fails. Comparing rfind(text, 0) with
// 0 tests that the message begins with the text; the reason after it comes from the database layer
// and is left open.
TEST(DataModules, ConnectFailuresRaiseTheModuleTextsWithoutThePassword) {
    ui::ScopedScriptedWindow w;
    const std::string folder = test::makeTempFolder();
    gSysReg = SysRegValues();
    gSysReg.commonHost = "sqlite:" + folder + "/missing";
    gSysReg.commonDBName = "NoCommon";
    gSysReg.commonPswd = "Secr3t!";
    try {
        cData.ConnectDB_Common();
        FAIL() << "expected a raised error";
    } catch (const RaisedError& e) {
        std::string m = e.what();
        EXPECT_EQ(m.rfind("DataUCMN.CommonConnect - Failed to connect to database [NoCommon]. Reason: ", 0), 0u) << m;
        EXPECT_EQ(m.find("Secr3t!"), std::string::npos);
    }
    try {
        gData.ConnectDB_QNL("", "sqlite:" + folder + "/missing", "CO01", "sa", "Secr3t!", "N");
        FAIL() << "expected a raised error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("DataUQNL.QuenlarConnect - Failed to connect to database [CO01]. Reason: ", 0), 0u);
    }
    gSysReg.localHost = "sqlite:" + folder + "/missing";
    gSysReg.localDBName = "TILL";
    try {
        tData.ConnectDB_TIL();
        FAIL() << "expected a raised error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("DataUTIL.ConnectDB_TIL - Failed to connect to database [TILL].\r: ", 0), 0u);
    }
    gSysReg = SysRegValues();
    std::filesystem::remove_all(folder);
}

// The fixed clock has one-digit month, day, hour, minute and second, so 9:05:07 on 5 March must
// come out zero-padded as '09:05:07' and '2026/03/05'. The apostrophe in the user code is doubled
// for SQL. The sfg_AddDTO text also carries the bracket that closes a VALUES list.
TEST(DataModules, StampsHaveTheirExactForm) {
    test::TempSuite suite;
    cData.QuenlarCommon.open(suite.connectionString("common"));
    os::setClockOverride([] { return os::localTimePoint(2026, 3, 5, 9, 5, 7); });
    gUserCode = "O'NEIL";
    gPCName = "PC1";
    EXPECT_EQ(sfg_UpdateDTO(),
              "[DTODate]  = '2026/03/05',[DTOTime]  = '09:05:07',[DTOUser]  = 'O''NEIL',[DTOMacID] = 'PC1'");
    EXPECT_EQ(sfg_AddDTO(), "'2026/03/05','09:05:07','O''NEIL','PC1')");
    // The override is global and would otherwise stay in force for later tests.
    os::setClockOverride(nullptr);
    gUserCode = "ENDOFDAY";
    gPCName.clear();
    cData.CloseDB_Common();
}

} // namespace
} // namespace qnl
