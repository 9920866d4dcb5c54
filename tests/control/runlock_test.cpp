// The suite's lock on SQL Server: the statement the common connection sends
// and how its answer is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "common/globals.h"
#include "control/runlock.h"
#include "platform/db/connection.h"
#include "support/fixture.h"

namespace qnl {
namespace {

// The callback stands in for the server: it records each statement it is given and answers with a
// canned SELECT on the temp suite's database, so sp_getapplock itself never runs here.
TEST(ServerLock, TheCommonConnectionAsksForASessionLockWithoutWaiting) {
    EXPECT_EQ(eod_ServerLockStatement(),
              "SET NOCOUNT ON; DECLARE @Result int; EXEC @Result = sp_getapplock @Resource = 'qnlEOD day end', "
              "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT @Result AS [Result]");
    // The server's answers, as a result set of the statement.
    test::TempSuite suite;
    Connection& c = suite.common();
    // The table does not exist, so the question about the holder fails. The case using it expects
    // the plain busy message: a failed look-up must not hide that the lock is held.
    const char* const noHolder = "SELECT * FROM NoSuchTable";  // no right to the session views
    struct Case {
        const char* answer;  // the SELECT that stands for the server's result set
        bool granted, busy;
        std::string said;
        // Null where no second statement may be sent; each busy case sets it.
        const char* holder = nullptr;  // the server's answer to who holds the lock
    } cases[] = {
        {"SELECT 0 AS [Result]", true, false, ""},
        {"SELECT 1 AS [Result]", true, false, ""},
        {"SELECT -1 AS [Result]", false, true, "Another day end of this suite is running (application lock on the common database)", noHolder},
        {"SELECT -1 AS [Result]", false, true,
         "Another day end of this suite is running (application lock on the common database, held by process 4711 on "
         "host DAYEND1 since 2024-03-06 01:30:00)",
         "SELECT 4711 AS [Process], 'DAYEND1 ' AS [Host], '2024-03-06 01:30:00' AS [Since]"},
        {"SELECT -1 AS [Result]", false, true,
         "Another day end of this suite is running (application lock on the common database)",
         "SELECT 1 AS [Process] WHERE 1 = 0"},
        {"SELECT -999 AS [Result]", false, false, "The day-end lock (sp_getapplock) was refused by the common database (result -999)"},
        {"SELECT NULL AS [Result]", false, false, "The day-end lock (sp_getapplock) was refused by the common database (result -999)"},
        {"SELECT 1 AS [Other] WHERE 1 = 0", false, false, "refused by the common database"},
        {"SELECT * FROM NoSuchTable", false, false, "The day-end lock (sp_getapplock) cannot be taken on the common database: "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.answer);
        std::vector<std::string> sent;
        // Text left by an earlier case could otherwise satisfy the search for this case's message.
        gErrorMsg.clear();
        const bool granted = eod_TakeServerLock([&](const std::string& sql) {
            sent.push_back(sql);
            // The statement is recorded before the choice, so a size of 1 means the lock request
            // and anything later the question about the holder.
            return c.query(sent.size() == 1 ? k.answer : k.holder);
        });
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], eod_ServerLockStatement());
        // Only a held lock asks who holds it.
        EXPECT_EQ(sent.size(), k.busy ? 2u : 1u);
        if (sent.size() > 1) {
            EXPECT_EQ(sent[1], eod_ServerLockHolderStatement());
        }
        EXPECT_EQ(granted, k.granted);
        // Busy is told apart from other refusals: only the answer -1 sets it. NULL, an empty
        // result and a failed statement all leave it false, although the lock is not granted
        // either.
        EXPECT_EQ(gRunLockBusy, k.busy);
        // The busy text is compared whole, which shows that the holder part is dropped when no row
        // comes back and that the blank after 'DAYEND1 ' is trimmed. Other refusals are searched
        // for a part, as the reason of a failed statement follows the text.
        if (k.busy) {
            EXPECT_EQ(gErrorMsg, k.said);
        } else if (!k.granted) {
            EXPECT_NE(gErrorMsg.find(k.said), std::string::npos) << gErrorMsg;
        }
    }
}

// A host with the sqlite prefix, in either case of letters, gives a file in its folder. A relative
// folder is taken from gEXEPath, so "SQLite:data" becomes /opt/qnl/home/data; a server host gives
// an empty name, as no file is locked for it.
TEST(ServerLock, TheEmbeddedSuiteLocksAFileBesideItsCommonDatabase) {
    const std::string saveHome = gEXEPath;
    gEXEPath = "/opt/qnl/home/";
    gSysReg.commonDBName = "QuenlarCommon";
    for (const auto& [host, file] : std::vector<std::pair<std::string, std::string>>{
             {"sqlite:/srv/qnl/db", "/srv/qnl/db/QuenlarCommon.qnlEOD.lock"},
             {"SQLite:data", "/opt/qnl/home/data/QuenlarCommon.qnlEOD.lock"},
             {"dbhost\\SQL2019", ""}}) {
        gSysReg.commonHost = host;
        EXPECT_EQ(eod_SuiteLockFile(), file) << host;
    }
    // These globals are shared by the whole test program. The two registry fields are emptied,
    // while gEXEPath gets its earlier value back.
    gSysReg.commonHost.clear();
    gSysReg.commonDBName.clear();
    gEXEPath = saveHome;
}

} // namespace
} // namespace qnl
