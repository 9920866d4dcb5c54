// The suite's lock on SQL Server: the statement the common connection sends
// and how its answer is read.
#include <gtest/gtest.h>

#include "common/config.h"
#include "common/globals.h"
#include "control/runlock.h"
#include "platform/db/connection.h"
#include "support/fixture.h"

namespace qnl {
namespace {

TEST(ServerLock, TheCommonConnectionAsksForASessionLockWithoutWaiting) {
    EXPECT_EQ(eod_ServerLockStatement(),
              "SET NOCOUNT ON; DECLARE @Result int; EXEC @Result = sp_getapplock @Resource = 'qnlEOD day end', "
              "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT @Result AS [Result]");
    // The server's answers, as a result set of the statement.
    test::TempSuite suite;
    Connection& c = suite.common();
    struct Case {
        const char* answer;  // the SELECT that stands for the server's result set
        bool granted, busy;
        std::string said;
    } cases[] = {
        {"SELECT 0 AS [Result]", true, false, ""},
        {"SELECT 1 AS [Result]", true, false, ""},
        {"SELECT -1 AS [Result]", false, true, "Another day end of this suite is running (application lock on the common database)"},
        {"SELECT -999 AS [Result]", false, false, "The day-end lock (sp_getapplock) was refused by the common database (result -999)"},
        {"SELECT NULL AS [Result]", false, false, "The day-end lock (sp_getapplock) was refused by the common database (result -999)"},
        {"SELECT 1 AS [Other] WHERE 1 = 0", false, false, "refused by the common database"},
        {"SELECT * FROM NoSuchTable", false, false, "The day-end lock (sp_getapplock) cannot be taken on the common database: "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.answer);
        std::string sent;
        gErrorMsg.clear();
        const bool granted = eod_TakeServerLock([&](const std::string& sql) {
            sent = sql;
            return c.query(k.answer);
        });
        EXPECT_EQ(sent, eod_ServerLockStatement());
        EXPECT_EQ(granted, k.granted);
        EXPECT_EQ(gRunLockBusy, k.busy);
        if (!k.granted) {
            EXPECT_NE(gErrorMsg.find(k.said), std::string::npos) << gErrorMsg;
        }
    }
}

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
    gSysReg.commonHost.clear();
    gSysReg.commonDBName.clear();
    gEXEPath = saveHome;
}

} // namespace
} // namespace qnl
