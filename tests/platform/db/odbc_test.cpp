// The ODBC backend, for real, through the SQLite ODBC driver: the driver
// reports SQLite, so the T-SQL adapter runs in front of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/db/backend.h"

#include "platform/db/connection.h"
#include "support/adapter_cases.h"
#include "support/fixture.h"

using qnl::Connection;
using qnl::DbError;
using qnl::test::TempSuite;

namespace {

class OdbcSqlite : public qnl::test::ClockAtMidnight {
protected:
    void SetUp() override {
        ClockAtMidnight::SetUp();
        setenv("QNL_ODBC_DRIVER", "SQLite3", 1);
        setenv("QNL_ODBC_EXTRA", "LoadExt=" QNL_BINARY_DIR "/qnlcollate.so", 1);
    }
    void TearDown() override {
        unsetenv("QNL_ODBC_DRIVER");
        unsetenv("QNL_ODBC_EXTRA");
        ClockAtMidnight::TearDown();
    }
    // The driver takes the file path as its database.
    static std::string odbcString(const TempSuite& s, const std::string& kind, const std::string& pw = "x") {
        return "Provider Name=SQL Server;Server=odbc-sqlite;Database=" + s.dbPath(kind) + ";User ID=sa;Password=" + pw +
               ";Login Prompt=False;Connect Timeout=0;";
    }
};

} // namespace

TEST_F(OdbcSqlite, AdapterCasesRunThroughTheDriver) {
    int ran = 0;
    for (const auto& c : qnl::test::adapterCases()) {
        if (!c.odbc) continue;
        SCOPED_TRACE(c.name);
        TempSuite suite;
        qnl::test::prepareAdapterTables(suite.company());
        suite.company().close();
        Connection o("odbc");
        o.open(odbcString(suite, "company"));
        ASSERT_EQ(o.backendKind(), "odbc");
        std::string got;
        try {
            if (!c.setup.empty()) o.execute(c.setup, c.params);
            got = qnl::test::rowsText(o.query(c.query, c.params), o.spid());
        } catch (const DbError& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, c.want) << c.name;
        ++ran;
    }
    EXPECT_GT(ran, 20);
}

TEST_F(OdbcSqlite, BatchFailureLeavesNothingAndTransactionsAreManual) {
    TempSuite suite;
    Connection o("odbc");
    o.open(odbcString(suite, "company"));
    const std::string batch =
        "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'A', 'A1', '1') ;\r\n"
        "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'B', 'B1', '2') ;\r\n"
        "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'a ', 'A1', '3') ;\r\n";
    EXPECT_THROW(o.execute(batch), DbError);
    EXPECT_FALSE(o.lastError().empty());
    Connection native;
    native.open(suite.connectionString("company"));
    EXPECT_EQ(native.query("SELECT COUNT(*) AS N FROM SYSNUMBERS").fieldByName("N").asInteger(), 0);

    o.startTransaction();
    o.execute("INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP]) VALUES ('01', 'A', 'A') ;");
    EXPECT_EQ(native.query("SELECT COUNT(*) AS N FROM SYSNUMBERS").fieldByName("N").asInteger(), 0);
    o.commit();
    EXPECT_EQ(native.query("SELECT COUNT(*) AS N FROM SYSNUMBERS").fieldByName("N").asInteger(), 1);
    o.startTransaction();
    o.execute("DELETE FROM [SYSNUMBERS] ;");
    o.rollback();
    EXPECT_EQ(native.query("SELECT COUNT(*) AS N FROM SYSNUMBERS").fieldByName("N").asInteger(), 1);
    // a single query outside a transaction is committed at once
    o.query("EXEC QUENLAR_GENERATE_NUMBER '01', 'HO', 'A', 'A'");
    EXPECT_EQ(native.query("SELECT NUMBER FROM SYSNUMBERS").fieldByName("NUMBER").asInteger(), 1);
}

TEST_F(OdbcSqlite, DriverErrorsCarryTheTextButNeverThePassword) {
    TempSuite suite;
    Connection o("odbc");
    o.open(odbcString(suite, "company", "Pa55word!"));
    EXPECT_THROW(o.query("SELECT [Nope] FROM [SYSNUMBERS]"), DbError);
    EXPECT_NE(o.lastError().find("Nope"), std::string::npos) << o.lastError();
    EXPECT_EQ(o.lastError().find("Pa55word"), std::string::npos);
    // a driver that does not exist
    setenv("QNL_ODBC_DRIVER", "No Such Driver", 1);
    Connection bad;
    EXPECT_THROW(bad.open(odbcString(suite, "company", "Pa55word!")), DbError);
    EXPECT_FALSE(bad.lastError().empty());
    EXPECT_EQ(bad.lastError().find("Pa55word"), std::string::npos);
}

// FreeTDS is known by the library that odbcinst.ini registers for the name, so a
// site that registered it as "SQL Server" still gets the protocol version whose
// log-in ends, and a name that merely reads "FreeTDS" is not taken for it. The
// driver manager keeps the first odbcinst.ini it read for the whole process:
// the look-ups run in a fresh one (the death test's re-run of this program).
TEST(OdbcDriverDeathTest, FreeTDSIsKnownByItsRegisteredLibraryNotItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempSuite suite;
    const std::string dir = suite.dbPath("company") + ".odbc";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/odbcinst.ini") << "[SQL Server]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n\n"
                                            "[FreeTDS]\nDriver=libtdsodbc.so\n\n"
                                            "[FreeTDS-compatible SQLite]\nDriver=libsqlite3odbc.so\n\n"
                                            "[Vendor]\nDriver=/opt/vendor/lib/libmsodbcsql-18.so\n";
    struct Case {
        const char* name;
        const char* library;
        bool freetds;
    };
    static const Case cases[] = {
        {"SQL Server", "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", true},
        {"FreeTDS", "libtdsodbc.so", true},
        {"FreeTDS-compatible SQLite", "libsqlite3odbc.so", false},
        {"Vendor", "/opt/vendor/lib/libmsodbcsql-18.so", false},
        {"Not Registered FreeTDS", "", false},
        {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", true},
    };
    EXPECT_EXIT(
        {
            setenv("ODBCSYSINI", dir.c_str(), 1);
            setenv("ODBCINSTINI", "odbcinst.ini", 1);
            int wrong = 0;
            for (const auto& c : cases) {
                const std::string lib = qnl::odbcDriverLibrary(c.name);
                const bool freetds = qnl::odbcDriverIsFreeTDS(c.name);
                if (lib == c.library && freetds == c.freetds) continue;
                std::fprintf(stderr, "%s: library '%s', FreeTDS %d\n", c.name, lib.c_str(), freetds ? 1 : 0);
                ++wrong;
            }
            std::exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}
