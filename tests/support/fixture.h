#pragma once
// Fresh SQLite databases of the suite for a test, built from schema/.
//
//   #include "support/fixture.h"
//
//   TEST(MyArea, Something) {
//       qnl::test::TempSuite suite;                 // temp folder with common/company/till/control .db
//       qnl::Connection& co = suite.company();      // open, with the T-SQL adapter
//       co.execute("INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'POS', 'POSASL', '7') ;");
//       auto ds = co.query("SELECT [NUMBER] FROM [SYSNUMBERS] WITH (NOLOCK) WHERE [CO] = '01'");
//       EXPECT_EQ(ds.fieldByName("NUMBER").asInteger(), 7);
//   }
//
// suite.connectionString("company") gives the string the program would build:
//   "Provider Name=SQL Server;Server=sqlite:<folder>;Database=company;User ID=sa;Password=x;
//    Login Prompt=False;Connect Timeout=0;"
// so code under test can open its own Connection (e.g. through its data modules).
// The database name of a kind is the kind itself unless given otherwise
// (TempSuite({{"company", "Quenlar01"}}) names the company file Quenlar01.db).
// The folder is removed when the suite goes out of scope (kept when the
// environment variable QNL_KEEP_TEST_DB is set, for a look with the sqlite3 shell).
#include <map>
#include <memory>
#include <string>

#include "platform/db/connection.h"

namespace qnl::test {

class TempSuite {
public:
    // All four kinds, each named after its kind.
    TempSuite();
    // Names per kind; kinds left out get their own name.
    explicit TempSuite(const std::map<std::string, std::string>& databaseNames);
    ~TempSuite();
    TempSuite(const TempSuite&) = delete;
    TempSuite& operator=(const TempSuite&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& databaseName(const std::string& kind) const;
    std::string dbPath(const std::string& kind) const;
    std::string connectionString(const std::string& kind) const;

    // Open connections, one per kind (opened on first use).
    Connection& connection(const std::string& kind);
    Connection& common() { return connection("common"); }
    Connection& company() { return connection("company"); }
    Connection& till() { return connection("till"); }
    Connection& control() { return connection("control"); }

private:
    void build(const std::map<std::string, std::string>& names);
    std::string folder_;
    std::map<std::string, std::string> names_;
    std::map<std::string, std::unique_ptr<Connection>> conns_;
};

// A new empty temp folder (removed by the caller); for tests that need files of their own.
std::string makeTempFolder(const std::string& prefix = "qnl-test");

// The connection string of a database in an sqlite folder.
std::string sqliteConnectionString(const std::string& folder, const std::string& database);

} // namespace qnl::test
