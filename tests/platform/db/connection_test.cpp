/*
 * Runs the database connection against real SQLite files in temporary folders, from opening and
 * password masking through parameters, batches, transactions and the write-ahead log to text
 * comparison and schema scripts. Many tests take a TempSuite, which supplies the folder, the
 * connection strings and a company connection. Statements go through query and execute, which
 * accept SQL Server forms such as [name] and @@SPID, or through queryNative and executeNative for
 * SQLite's own SQL. A failure is expected as a DbError, often with its text in lastError as well.
 * The C locale and the program home are shared by the whole process, so the tests that change them
 * set them back at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "common/text.h"
#include "platform/text.h"
#include "support/fixture.h"

using qnl::Connection;
using qnl::DbError;
using qnl::Params;
using qnl::test::TempSuite;

TEST(Connection, OpensTheSqliteFileNamedByServerAndDatabase) {
    TempSuite suite;
    Connection c("company");
    c.open(suite.connectionString("company"));
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.backendKind(), "sqlite");
    // SQLite can open a file without reading it, so a query on a company table is what shows that
    // the right database is behind the connection.
    auto ds = c.query("SELECT COUNT(*) AS N FROM [SYSNUMBERS]");
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 0);
    c.close();
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.backendKind(), "");
    EXPECT_THROW(c.query("SELECT 1"), DbError);
}

// Under a Turkish locale the C library folds "i" to a dotted capital (or
// leaves it): the backend prefix, keywords and names still fold as ASCII.
TEST(Connection, AsciiFoldingWhateverTheLocale) {
    TempSuite suite;
    // Copied into a string because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"tr_TR.UTF-8", "tr_TR"}) {
        SCOPED_TRACE(locale);
        // A failed setlocale leaves the old locale in force. Without this check the loop would
        // then pass without having tested Turkish folding at all.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "locale not generated (scripts/install-deps)";
        EXPECT_EQ(qnl::upper("sqlite:quenlar_i"), "SQLITE:QUENLAR_I");
        EXPECT_TRUE(qnl::asciiEqualNoCase("Invoice", "INVOICE"));
        EXPECT_FALSE(qnl::asciiEqualNoCase("\xfd", "I"));  // a Turkish dotless i (single-byte) is not an ASCII I
        Connection c("company");
        const std::string cs = suite.connectionString("company");
        // Makes sure the prefix is in lower case and so contains the "i" that Turkish rules would
        // fold wrongly; an upper-case prefix would need no folding.
        ASSERT_NE(cs.find("Server=sqlite:"), std::string::npos) << cs;
        c.open(cs);
        EXPECT_EQ(c.backendKind(), "sqlite");
        auto ds = c.query("select count(*) as n from [sysnumbers] where [co] = 'i'");
        EXPECT_EQ(ds.fieldByName("N").asInteger(), 0);
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// "sqlite:data" has no leading slash, so it is taken below the program home: home, then data, then
// the database name with ".db" added, which is where the copy is placed.
TEST(Connection, RelativeFolderIsBelowTheProgramHome) {
    TempSuite suite;
    namespace fs = std::filesystem;
    fs::path home = fs::path(suite.folder()) / "home";
    fs::create_directories(home / "data");
    fs::copy_file(suite.dbPath("company"), home / "data" / "Quenlar.db");
    Connection::setProgramHome(home.string());
    Connection c;
    c.open("Provider Name=SQL Server;Server=sqlite:data;Database=Quenlar;User ID=sa;Password=x;");
    EXPECT_TRUE(c.isOpen());
    // The home is set for the whole class, not for one connection, so it is cleared again before
    // other tests run.
    Connection::setProgramHome("");
}

TEST(Connection, MissingDatabaseFailsAndNoErrorTextCarriesThePassword) {
    TempSuite suite;
    Connection c("company");
    const std::string cs = "Provider Name=SQL Server;Server=sqlite:" + suite.folder() +
                           ";Database=Nope;User ID=sa;Password=S3cr3t!pw;Login Prompt=False;Connect Timeout=0;";
    // Caught by hand rather than with EXPECT_THROW because the text matters: it has to name the
    // database and must not contain the password.
    try {
        c.open(cs);
        FAIL() << "opened a database that does not exist";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("Nope"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("S3cr3t"), std::string::npos);
    }
    EXPECT_FALSE(c.isOpen());
    // The same text can escape by two more ways, the stored last error and the masked connection
    // string, so each is searched too. The masked string keeps the key and replaces the value with
    // three asterisks.
    EXPECT_EQ(c.lastError().find("S3cr3t"), std::string::npos);
    EXPECT_EQ(c.maskedConnectionString().find("S3cr3t"), std::string::npos);
    EXPECT_NE(c.maskedConnectionString().find("Password=***"), std::string::npos);
    // an ODBC server that cannot be reached: the driver's text is masked too
    Connection o;
    // Names under .invalid are reserved and do not resolve, so this open fails on whatever network
    // the test runs.
    EXPECT_THROW(o.open("Provider Name=SQL Server;Server=nohost.invalid;Database=X;User ID=sa;Password=S3cr3t!pw;Connect Timeout=5;"), DbError);
    // An empty text would pass the search for the password without proving anything.
    EXPECT_FALSE(o.lastError().empty());
    EXPECT_EQ(o.lastError().find("S3cr3t"), std::string::npos);
}

TEST(Connection, PasswordsOfAnyLengthAreMaskedAndOtherTextIsKept) {
    TempSuite suite;
    // a short password: an ordinary message keeps its letters
    {
        Connection c;
        const std::string cs = "Provider Name=SQL Server;Server=sqlite:" + suite.folder() +
                               ";Database=Nope;User ID=sa;Password=o;Login Prompt=False;Connect Timeout=0;";
        // The password is the single letter "o", which also occurs in "Cannot", "open" and
        // "login". Replacing each occurrence would ruin the message, so the full text is compared.
        EXPECT_THROW(c.open(cs), DbError);
        EXPECT_EQ(c.lastError(), "Cannot open database \"Nope\" requested by the login. The login failed. (no database "
                                 "file \"" + suite.folder() + "/Nope.db\")");
        EXPECT_EQ(c.maskedConnectionString().find("Password=o;"), std::string::npos);
        // The mask ends at the semicolon, so the key after the password survives.
        EXPECT_NE(c.maskedConnectionString().find("Password=***;Login Prompt"), std::string::npos);
    }
    struct Case {
        const char* password;
        const char* sql;
        const char* kept;  // must be in the error text
        const char* gone;  // must not
    };
    // In order: ordinary text gets no mask; a Password= value is masked up to its semicolon; a
    // braced value is masked whole, where ";" belongs to the value and "}}" stands for one brace;
    // a short password is masked when quoted and when it stands as a word of its own; a longer one
    // is masked even inside other letters.
    const Case cases[] = {
        {"ab", "SELECT [Banana] FROM [SYSNUMBERS]", "no such column: Banana", "***"},
        {"ab", "SELECT 1 FROM [Password=ab;Server=y]", "Password=***;Server=y", "=ab"},
        {"ab", "SELECT 1 FROM [x pwd = {a;}}b}]", "pwd = ***", "{a"},
        {"ab", "DECLARE @p varchar(9) = 'ab'", "= '***'", "'ab'"},
        {"ab", "SELECT 1 FROM [user ab]", "user ***", " ab"},
        {"Pa55word!", "DECLARE @p varchar(20) = 'xPa55word!x'", "DECLARE", "Pa55word"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        Connection c;
        // The database opens with whatever password is given here. It is in the string so that the
        // connection knows which value to mask in later errors.
        c.open("Provider Name=SQL Server;Server=sqlite:" + suite.folder() + ";Database=company;User ID=sa;Password=" +
               k.password + ";");
        try {
            // Each statement is meant to fail, because the error then quotes part of the
            // statement, and with it the text to be masked.
            c.query(k.sql);
            // Records the failure but carries on, unlike FAIL, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(c.lastError(), e.what());
        }
        EXPECT_NE(c.lastError().find(k.kept), std::string::npos) << c.lastError();
        EXPECT_EQ(c.lastError().find(k.gone), std::string::npos) << c.lastError();
    }
}

TEST(Connection, ConnectionStringValues) {
    // Covers the awkward spots: blanks around a key and its value are dropped, keys match in
    // either case, and a value runs from the first "=" to the semicolon, so the password reads
    // "p=q".
    const std::string cs = "Provider Name=SQL Server;Server=sqlite:/a/b; database = Q1 ;User ID=sa;Password=p=q;";
    EXPECT_EQ(qnl::connectionStringValue(cs, "SERVER"), "sqlite:/a/b");
    EXPECT_EQ(qnl::connectionStringValue(cs, "Database"), "Q1");
    EXPECT_EQ(qnl::connectionStringValue(cs, "password"), "p=q");
    // A key that is absent reads as an empty string and raises no error.
    EXPECT_EQ(qnl::connectionStringValue(cs, "Port"), "");
}

TEST(Connection, NamedParametersAreBound) {
    TempSuite suite;
    auto& c = suite.company();
    c.execute("INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'POS', 'POSASL', '5') ;");
    // MIN is bound as a number: the stored 5 passes the test "> 4" and the one row comes back.
    Params p{{"CO", std::string("01")}, {"TXTP", std::string("POSASL")}, {"MIN", int64_t(4)}};
    auto ds = c.query("SELECT [NUMBER] FROM [SYSNUMBERS] WHERE [CO] = :CO AND [TXTP] = :TXTP AND [NUMBER] > :MIN", p);
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("NUMBER").asInteger(), 5);
    // A name in the statement without a value in the parameters is an error that names it, not a
    // silent NULL that would merely match no rows.
    EXPECT_THROW(c.query("SELECT 1 WHERE 1 = :MISSING", p), DbError);
    EXPECT_NE(c.lastError().find("MISSING"), std::string::npos);
}

// One SQL text runs repeatedly on one connection. SQLite keeps bound values when a prepared
// statement is reset, so a connection that reuses statements must clear or replace them before
// each run.
TEST(Connection, ANativeStatementRunAgainTakesOnlyItsNewValues) {
    TempSuite suite;
    auto& c = suite.company();
    c.executeNative("CREATE TABLE Pairs (K TEXT, V INTEGER)");
    c.executeNative("INSERT INTO Pairs VALUES ('a', 1), ('b', 2), ('b', 3)");
    // SUM over no rows is NULL, so COALESCE turns it into 0 for "z". For "b" the result is two
    // rows and 2 + 3 = 5.
    const std::string sql = "SELECT COUNT(*) AS N, COALESCE(SUM(V), 0) AS S FROM Pairs WHERE K = :K";
    struct Case {
        Params p;
        int n, sum;
    } cases[] = {{{{"K", std::string("b")}}, 2, 5}, {{{"K", std::string("a")}}, 1, 1}, {{{"K", std::string("z")}}, 0, 0}};
    for (const auto& k : cases) {
        auto ds = c.queryNative(sql, k.p);
        EXPECT_EQ(ds.fieldByName("N").asInteger(), k.n);
        EXPECT_EQ(ds.fieldByName("S").asInteger(), k.sum);
    }
    // A value left from an earlier run is no value for the next.
    EXPECT_THROW(c.queryNative(sql, Params{}), DbError);
}

TEST(Connection, RealsReadBackAsFifteenSignificantDigits) {
    TempSuite suite;
    auto& c = suite.company();
    // Checks the text of a REAL column against the C format "%.15g". For example 0.1 + 0.2 is
    // stored as 0.30000000000000004 but must read as "0.3".
    c.executeNative("CREATE TABLE Reals (V REAL)");
    std::vector<double> values{0.1 + 0.2, 1.0 / 3, -2.5, 1e15, 1e16, 123456789012345678.0, 1e-5, 1.5e-300,
                               45838.7716316216, 0.125, 99.995, -1e21, 2.2250738585072014e-308};
    // A fixed seed for a small shift-and-xor generator, so each run tests the same values and a
    // failure can be repeated.
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 300; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        double d;
        std::memcpy(&d, &x, sizeof d);
        // Random bits read as a double cover very large and very small exponents, but they can
        // also form infinities and NaN. Those are left out; SQLite would store NaN as NULL.
        if (std::isfinite(d)) values.push_back(d);
        // Adds an amount with two decimals, from 0 to 999999.99, as everyday values are rare among
        // random bit patterns.
        values.push_back(static_cast<double>(x % 100000000) / 100);
    }
    for (double v : values) {
        Params p{{"V", v}};
        c.query("INSERT INTO Reals (V) VALUES (:V)", p);
    }
    // rowid follows the order of insertion here, which lets the loop below compare row by row with
    // the list.
    auto ds = c.query("SELECT V FROM Reals ORDER BY rowid");
    ASSERT_EQ(ds.recordCount(), static_cast<int>(values.size()));
    ds.first();
    for (double v : values) {
        // The longest text "%.15g" can give has 22 characters (sign, 15 digits, point, "e-308"),
        // so 40 bytes are enough.
        char want[40];
        std::snprintf(want, sizeof want, "%.15g", v);
        EXPECT_EQ(ds.fieldByName("V").asString(), want);
        ds.next();
    }
}

TEST(Connection, BatchWhoseThirdStatementFailsLeavesNothing) {
    TempSuite suite;
    auto& c = suite.company();
    // The first two statements are valid and would leave two rows if each were committed alone.
    // The third names a table that does not exist, so the count afterwards must be 0.
    const std::string batch =
        "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'A', 'A1', '1') ;\r\n"
        "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'B', 'B1', '2') ;\r\n"
        "INSERT INTO [NoSuchTable] ([X]) VALUES ('3') ;\r\n"
        "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'D', 'D1', '4') ;\r\n";
    EXPECT_THROW(c.execute(batch), DbError);
    EXPECT_NE(c.lastError().find("NoSuchTable"), std::string::npos);
    // The failed batch must not leave a transaction open, or the next startTransaction on this
    // connection would throw.
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.query("SELECT COUNT(*) AS N FROM [SYSNUMBERS]").fieldByName("N").asInteger(), 0);
    // a unique-key failure in third place, inside the caller's transaction: the caller rolls back
    c.startTransaction();
    // The third row collides with the first because the key ignores case and trailing blanks: 'a '
    // equals 'A'.
    EXPECT_THROW(c.execute("INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP]) VALUES ('01', 'A', 'A') ;"
                           "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP]) VALUES ('01', 'B', 'B') ;"
                           "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP]) VALUES ('01', 'a ', 'A') ;"),
                 DbError);
    // When the caller opened the transaction, a failing batch leaves it open. Ending it is the
    // caller's task, and the rollback below removes the two rows already inserted.
    EXPECT_TRUE(c.inTransaction());
    c.rollback();
    EXPECT_EQ(c.query("SELECT COUNT(*) AS N FROM [SYSNUMBERS]").fieldByName("N").asInteger(), 0);
    // The error text does not outlive the calls that have succeeded since.
    EXPECT_TRUE(c.lastError().empty());
}

TEST(Connection, TransactionsCommitAndRollBack) {
    TempSuite suite;
    auto& c = suite.company();
    // A second connection to the same file acts as the outside observer: it sees 0 rows while the
    // insert is uncommitted and 1 after the commit.
    Connection other;
    other.open(suite.connectionString("company"));
    c.startTransaction();
    EXPECT_TRUE(c.inTransaction());
    // Transactions do not nest. The refused second start leaves the first one intact, since the
    // insert and commit below still work.
    EXPECT_THROW(c.startTransaction(), DbError);
    c.execute("INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP]) VALUES ('01', 'A', 'A') ;");
    EXPECT_EQ(other.query("SELECT COUNT(*) AS N FROM SYSNUMBERS").fieldByName("N").asInteger(), 0);
    c.commit();
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(other.query("SELECT COUNT(*) AS N FROM SYSNUMBERS").fieldByName("N").asInteger(), 1);
    c.startTransaction();
    c.execute("DELETE FROM [SYSNUMBERS] ;");
    c.rollback();
    EXPECT_EQ(other.query("SELECT COUNT(*) AS N FROM SYSNUMBERS").fieldByName("N").asInteger(), 1);
    // Commit without a transaction is an error, while rollback is harmless, so cleanup code may
    // call it without asking first.
    EXPECT_THROW(c.commit(), DbError);
    EXPECT_NO_THROW(c.rollback());
}

// The log's checkpoints run on a thread of their own: a writer's thousands
// of commits keep the log short, a reader beside them sees every row, and the
// last connection to close leaves no log behind.
TEST(Connection, TheWriteAheadLogIsCheckpointedAsItGrows) {
    TempSuite suite;
    // SQLite keeps its write-ahead log beside the database under the same name with "-wal" added.
    const std::string wal = suite.dbPath("company") + "-wal";
    {
        // The inner block closes both connections before the test looks for the log, as SQLite
        // removes it when the last connection closes.
        Connection writer, reader;
        writer.open(suite.connectionString("company"));
        reader.open(suite.connectionString("company"));
        writer.executeNative("CREATE TABLE Big (K INTEGER PRIMARY KEY, V TEXT)");
        const std::string value(12000, 'x');  // four pages a commit
        uintmax_t largest = 0;
        for (int i = 1; i <= 3000; ++i) {
            writer.executeNative("INSERT INTO Big (V) VALUES ('" + value + "')");
            if (i % 100 == 0) {
                // Sampled every 100 commits, 30 times in all. file_size throws if the log is
                // missing, so this also shows that the database really uses one.
                largest = std::max(largest, std::filesystem::file_size(wal));
                EXPECT_EQ(reader.query("SELECT COUNT(*) AS N FROM Big").fieldByName("N").asInteger(), i);
            }
        }
        // Unchecked, the log would hold some 12,000 pages (47 MB).
        EXPECT_LT(largest, 16u << 20) << "the log grew to " << largest << " bytes";
    }
    EXPECT_FALSE(std::filesystem::exists(wal));
    // With the log gone, the rows can come only from the main file. The count shows that no commit
    // was lost, and the smallest length that no value was cut.
    Connection again;
    again.open(suite.connectionString("company"));
    const auto rows = again.query("SELECT COUNT(*) AS N, MIN(LENGTH(V)) AS L FROM Big");
    EXPECT_EQ(rows.fieldByName("N").asInteger(), 3000);
    EXPECT_EQ(rows.fieldByName("L").asInteger(), 12000);
}

TEST(Connection, SpidIsANumberPerConnection) {
    TempSuite suite;
    Connection a, b;
    a.open(suite.connectionString("company"));
    b.open(suite.connectionString("company"));
    EXPECT_GT(a.spid(), 0);
    EXPECT_NE(a.spid(), b.spid());
    // @@SPID is SQL Server's session number. Against SQLite the query must still give the same
    // number as spid().
    auto ds = a.query("SELECT @@SPID AS SPID");
    EXPECT_EQ(ds.fieldByName("SPID").asInteger(), a.spid());
}

TEST(Collation, TextComparesAsTheServerDoes) {
    TempSuite suite;
    auto& c = suite.company();
    // Values chosen to differ in case, trailing blanks and accents: 'b' and 'B ' are one company
    // code, '   ' equals '', but 'Ábc' is not 'abc'. So [MODCODE] = 'ABC' finds one row, and LIKE
    // 'ab%' finds two, abc and ABD.
    c.execute("INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP) VALUES ('Y', 'abc  ', '   ') ;"
              "INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP) VALUES ('b', 'ABD', 'x') ;"
              "INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP) VALUES ('B ', 'Ábc', '') ;");
    struct Case { const char* where; int rows; };
    const Case cases[] = {
        {"[CO] = 'y'", 1},          {"[MODCODE] = 'ABC'", 1}, {"[TXTP] > ''", 1},  {"[TXTP] = ''", 2},
        {"[CO] = 'b'", 2},          {"[MODCODE] = 'ábc'", 1}, {"[MODCODE] LIKE 'ab%'", 2},
        {"[CO] IN ('B', 'Y')", 3},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c.query(std::string("SELECT * FROM SYSNUMBERS WHERE ") + k.where).recordCount(), k.rows) << k.where;
    // Grouping and sorting follow the same rules: 'b' and 'B ' form one group of 2, ahead of Y.
    // Compared as bytes there would be three groups, with Y before 'b'. The first group's own text
    // is not checked, as it may be either spelling.
    auto g = c.query("SELECT [CO], COUNT(*) AS N FROM SYSNUMBERS GROUP BY [CO] ORDER BY [CO]");
    ASSERT_EQ(g.recordCount(), 2);
    EXPECT_EQ(g.fieldByName("N").asInteger(), 2);
    g.next();
    EXPECT_EQ(g.fieldByName("CO").asString(), "Y");
    // the unique key treats 'B ' and 'b' as one value
    EXPECT_THROW(c.execute("INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP) VALUES ('B', 'abd ', 'X') ;"), DbError);
}

TEST(Schema, FilesInNameOrderAndAFailingStatementNamesItsFile) {
    namespace fs = std::filesystem;
    std::string dir = qnl::test::makeTempFolder();
    fs::create_directories(dir + "/schema/company");
    // The files are written as 10, 20, 05 so that creation order is not name order. This one has
    // semicolons in a comment, in a quoted text and inside a trigger body, where a plain split at
    // each semicolon would cut a statement apart.
    std::ofstream(dir + "/schema/company/10_a.sql")
        << "-- a comment; with a semicolon\nCREATE TABLE T1 (RecID INTEGER PRIMARY KEY, Name TEXT NOT NULL DEFAULT '' "
           "COLLATE QNLTEXT);\nCREATE TRIGGER T1_t AFTER INSERT ON T1 BEGIN UPDATE T1 SET Name = 'x;y' WHERE 0; END;\n";
    // Needs table T1 from 10_a.sql, so it would fail if the files ran in another order.
    std::ofstream(dir + "/schema/company/20_b.sql") << "CREATE INDEX IX_T1_Name ON T1 (Name);\n";
    std::ofstream(dir + "/schema/company/05_first.sql") << "CREATE TABLE T0 (RecID INTEGER PRIMARY KEY);";
    {
        // Opening does not create a missing database, so an empty file is made first; SQLite takes
        // an empty file as an empty database. The inner block closes the stream before the
        // connection opens the file.
        std::ofstream(dir + "/Q.db");
    }
    Connection c;
    c.open(qnl::test::sqliteConnectionString(dir, "Q"));
    qnl::applySchema(c, dir + "/schema", "company");
    EXPECT_EQ(c.queryNative("SELECT name FROM pragma_table_info('T1')").recordCount(), 2);
    EXPECT_EQ(c.queryNative("SELECT name FROM sqlite_master WHERE name = 'IX_T1_Name'").recordCount(), 1);
    // a column added twice is an error of its file, not skipped
    fs::path again = fs::path(dir) / "again";
    fs::create_directories(again / "company");
    fs::copy_file(dir + "/schema/company/10_a.sql", again / "company" / "10_a.sql");
    // T1 already has the column Name from the copied 10_a.sql, so this statement must fail. The
    // error has to give the file, the database kind and the line where the statement starts.
    std::ofstream(again / "company" / "40_twice.sql") << "ALTER TABLE T1 ADD COLUMN Name TEXT;\n";
    {
        std::ofstream(dir + "/R.db");
    }
    Connection r;
    r.open(qnl::test::sqliteConnectionString(dir, "R"));
    try {
        qnl::applySchema(r, again.string(), "company");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("40_twice.sql (company, line 1)"), std::string::npos) << e.what();
    }
    // Both connections are closed first, so that their files are no longer in use when the folder
    // is removed.
    r.close();
    c.close();
    fs::remove_all(dir);
}
