/*
 * Supplies T-SQL batches with the exact text their results must give, and the tools to run them. A
 * test creates the tables with prepareAdapterTables, executes a case's setup, runs its query,
 * turns the dataset into text with rowsText and compares that with want. The tables must be fresh
 * for a case, because many setups change rows while the expected texts count from the three Stk
 * rows and one Grid row laid down at the start. Cases that read GETDATE() also need the clock of
 * ClockAtMidnight, since their expected text is a fixed local time.
 */
#pragma once
// The table of T-SQL constructs the database layer must run, shared by the
// native backend's test and the ODBC backend's test (rows marked odbc).
// Rows are written "col|col" and joined with "\n"; a NULL reads "<null>";
// "$SPID" stands for the connection's session number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/os/clock.h"

namespace qnl::test {

// The program's clock fixed at 2026-03-01 00:30:15 in a zone two hours east of
// UTC, so that a UTC "now" would fall on the previous day.
class ClockAtMidnight : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv returns a pointer into the environment, which the setenv below may overwrite or
        // release, so the value is copied into oldTz_ first.
        const char* tz = std::getenv("TZ");
        oldTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        // POSIX zone texts count hours west of UTC as positive, so "-2" means two hours east.
        // Local 2026-03-01 00:30:15 is then 2026-02-28 22:30:15 in UTC, and a wrong "now" differs
        // in its day and month as well as in its hour.
        setenv("TZ", "QNL-2", 1);
        // The C library takes up the changed TZ here, before the local time below is turned into a
        // time point; in the former zone the same wall time would be another instant.
        tzset();
        auto at = qnl::os::localTimePoint(2026, 3, 1, 0, 30, 15);
        // The time point is captured by value because the lambda is called after SetUp has
        // returned, when a reference to the local variable would dangle.
        qnl::os::setClockOverride([at] { return at; });
    }
    // The clock override and TZ belong to the whole process, so both are put back; otherwise later
    // tests in the same program would run in this zone at this fixed time.
    void TearDown() override {
        qnl::os::setClockOverride(nullptr);
        // An unset TZ and an empty one differ: unset means the system's own zone, while an empty
        // value is commonly read as UTC. An unset variable is therefore removed again, not set to
        // "".
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        // Needed a second time, or the C library could go on using the zone of the test after the
        // variable itself is restored.
        tzset();
    }
    std::string oldTz_;
    // Tells an unset TZ from an empty one, as oldTz_ is "" in both cases.
    bool hadTz_ = false;
};

// One row of the table, filled by position in adapterCases(), so the order of the members matters:
// a new member belongs at the end, with a default. A row may stop after want, which leaves odbc
// false and params empty; a row with params must write odbc as well, since it comes before them.
struct AdapterCase {
    const char* name;
    // Statements of the batch must see what earlier ones did. In the upsert case, key Z9/Zed is
    // missing and is inserted with 1; the next statement asks for z9/ZED, finds that row because
    // case is ignored, and adds 2. The result is Z9 with 3 and four rows in all, not five. In the
    // case of IF without ELSE, the unmet first condition must leave the DELETE out, so the sum is
    // 10 - 2 + 3 = 11 over three rows.
    std::string setup;   // executed first (one batch), may be empty
    // Not always a plain SELECT: an IF whose branches select, and an EXEC, must hand back rows
    // too. The EXEC cases return the stored number plus one, 42 from 41 and 1 from 0, so their
    // setup has to put the SYSNUMBERS row there first.
    std::string query;   // its rows are compared
    // Compared as exact text, so blanks and number formats count. LEN of 'Pear ' is 4 because the
    // trailing blank is not counted, yet RIGHT of 3 keeps it and gives "ar ". Whole numbers divide
    // as integers: 7 / 2 gives 3, and 7 / 2.0 gives 3.5. A text starting with "error: " expects
    // the case to fail with that message; the cases of this kind have the bad DDL in setup and a
    // mere SELECT 1 as query.
    std::string want;
    // Left false, the case is for the native backend alone. Set it only where the server gives the
    // very same text, including the format of numbers and dates.
    bool odbc = false;   // also run through the ODBC backend
    // Names are given without the colon. The values must reach setup as well as query: the
    // grid-layout MERGE uses them in setup, the second EXEC case in query. That EXEC binds CO as
    // "01" followed by blanks and must still find the row stored under '01'.
    Params params = {};
};

// Stk: A1 Apple 10 '2026/01/31' 1.5 | a2 'Pear ' -2 '   ' 2.25 | B1 Bean 0 '' 0
// Grid: U1 F1 old
inline void prepareAdapterTables(Connection& c) {
    // Runs in the engine's own SQL, so the tables do not depend on the T-SQL handling that the
    // cases check. QNLTEXT is the collation behind the expected texts that ignore case and
    // trailing blanks; it must be known to the connection, and under it 'u1 ' and 'U1' are one key
    // of Grid_Key. Stk has no unique index on Code on purpose of the data: the GROUP BY case adds
    // 'b1 ' beside 'B1' and expects three groups from four rows. RecID follows the insert order
    // A1, a2, B1, on which the cases sorted by RecID rely.
    c.executeNative(
        "CREATE TABLE Stk (RecID INTEGER PRIMARY KEY, Code TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,"
        " Descr TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT, Onhand NUMERIC NOT NULL DEFAULT 0,"
        " EndDate TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT, Cost REAL NOT NULL DEFAULT 0);"
        "INSERT INTO Stk (Code, Descr, Onhand, EndDate, Cost) VALUES ('A1', 'Apple', 10, '2026/01/31', 1.5),"
        " ('a2', 'Pear ', -2, '   ', 2.25), ('B1', 'Bean', 0, '', 0);"
        "CREATE TABLE Grid (RecID INTEGER PRIMARY KEY, CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,"
        " UserCode TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT, ScreenID TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,"
        " GridSettings TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT);"
        "CREATE UNIQUE INDEX Grid_Key ON Grid (CO, UserCode, ScreenID);"
        "INSERT INTO Grid (CO, UserCode, ScreenID, GridSettings) VALUES ('01', 'U1', 'F1', 'old');");
}

// Writes a dataset in the notation of AdapterCase::want. Nothing is escaped, so a value that
// itself holds "|" or a line break cannot be told from two columns or two rows; test data should
// avoid both. Two rows of one column, A1 and a2, become "A1\na2" with no line break at the end.
inline std::string rowsText(const Dataset& ds, int64_t spid) {
    std::string out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        if (r) out += "\n";
        for (int c = 0; c < ds.fieldCount(); ++c) {
            if (c) out += "|";
            // NULL is tested first, so that it differs from an empty text, as the SUM of no rows
            // shows. The session number varies from run to run and is replaced only if the value
            // equals spid and the column is named SPID: with session 57, a quantity of 57 in
            // another column stays "57". A query must therefore write AS SPID for the replacement
            // to work.
            if (ds.isNull(r, c)) out += "<null>";
            else if (ds.value(r, c) == std::to_string(spid) && ds.fieldName(c) == "SPID") out += "$SPID";
            else out += ds.value(r, c);
        }
    }
    // A dataset without rows gives "", and so does a single row whose one column is an empty text;
    // a case that must tell them apart should select a COUNT(*).
    return out;
}

// The list is built at the first call and kept until the program ends, so references to its cases
// and their name pointers stay valid between tests. It is const because the tests share it; a test
// that needs a changed case must copy it.
inline const std::vector<AdapterCase>& adapterCases() {
    // The MERGE cases fix that matching is settled before rows change. Source rows u1/f1 and U3/F1
    // meet the table's U1/F1: the first is deleted and not inserted again, the second is inserted,
    // leaving U3 alone. Where the UPDATE moves U1 from F1 to F9, no new F1 row may appear. The
    // next two statements there have the same text on purpose: the first inserts U2/F9, the second
    // finds it and moves it to F8, so a reused plan must match afresh.
    static const std::vector<AdapterCase> cases = {
        // table hints, names, statement ends
        {"nolock after a table", "", "SELECT [Code] FROM [Stk] WITH (NOLOCK) WHERE [Onhand] > '0'", "A1", true},
        {"nolock after aliases, dbo and a join", "",
         "SELECT s.[Code], t.[Descr] FROM [dbo].[Stk] s WITH (NOLOCK) INNER JOIN dbo.Stk AS t WITH (NOLOCK) "
         "ON t.[RecID] = s.[RecID] WHERE s.[Code] = 'B1'", "B1|Bean", true},
        {"bare (NOLOCK)", "", "SELECT Code FROM Stk (NOLOCK) WHERE Code = 'B1'", "B1"},
        {"statements ended by ' ;' and empty statements",
         "UPDATE [Stk] SET [Onhand] = '7' WHERE [Code] = 'B1' ; ;\r\n ; UPDATE [Stk] SET [Descr] = 'X' WHERE [Code] = 'B1' ;\r\n",
         "SELECT [Onhand], [Descr] FROM [Stk] WHERE [Code] = 'B1' ;", "7|X", true},
        {"comments and N'' texts", "",
         "SELECT [Code] /* a; comment */ FROM [Stk] -- another;\r\n WHERE [Descr] = N'Apple'", "A1"},
        {"doubled quotes in a value", "UPDATE [Stk] SET [Descr] = 'O''Neil' WHERE [Code] = 'A1' ;",
         "SELECT [Descr] FROM [Stk] WHERE [Descr] = 'O''Neil'", "O'Neil", true},
        // TOP
        {"TOP(n)", "", "SELECT TOP(2) [Code] FROM [Stk] ORDER BY [Code]", "A1\na2", true},
        {"TOP n", "", "SELECT TOP 1 [Code] FROM [Stk] WITH (NOLOCK) ORDER BY [Onhand]", "a2", true},
        {"TOP(n) in a subquery", "",
         "SELECT [Code] FROM [Stk] WHERE [RecID] IN (SELECT TOP(1) [RecID] FROM [Stk] ORDER BY [Onhand] DESC)", "A1"},
        {"DISTINCT TOP", "", "SELECT DISTINCT TOP 1 [Code] FROM [Stk] ORDER BY [Code] DESC", "B1"},
        // functions
        {"ISNULL", "",
         "SELECT ISNULL(MAX([Onhand]), 0) AS M, ISNULL(NULL, 'x') AS N FROM [Stk] WHERE [Code] = 'none'", "0|x", true},
        {"GETDATE() and current_timestamp are the program's local time", "",
         "SELECT GETDATE() AS D, current_timestamp AS C", "2026-03-01 00:30:15.000|2026-03-01 00:30:15.000", true},
        {"GETDATE() written into a row", "UPDATE [Stk] SET [EndDate] = GETDATE() WHERE [Code] = 'A1' ;",
         "SELECT [EndDate] FROM [Stk] WHERE [Code] = 'A1'", "2026-03-01 00:30:15.000"},
        {"LEN, LEFT, RIGHT, REPLICATE, CHARINDEX", "",
         "SELECT LEN([Descr]), LEFT([Code], 1), RIGHT([Descr], 3), REPLICATE('0', 2), CHARINDEX('E', [Descr]) "
         "FROM [Stk] WHERE [Code] = 'a2'", "4|a|ar |00|2"},
        {"CAST texts joined with '+'", "",
         "SELECT CAST(202603 as VARCHAR(6)) + RIGHT(REPLICATE('0',2)+CAST([Onhand] as VARCHAR(2)),2) AS D "
         "FROM [Stk] WHERE [Code] = 'A1'", "20260310"},
        {"texts joined with '+'", "", "SELECT [Code] + '-' + [Descr] AS X FROM [Stk] WHERE [Code] = 'B1'", "B1-Bean", true},
        // IF [NOT] EXISTS
        {"IF EXISTS ... ELSE, the true branch",
         "IF EXISTS (SELECT 1 FROM [Stk] WITH (NOLOCK) WHERE [Code] = 'A1') UPDATE [Stk] SET [Descr] = 'yes' WHERE "
         "[Code] = 'A1' ELSE INSERT INTO [Stk] ([Code]) VALUES ('A1') ;",
         "SELECT [Descr], (SELECT COUNT(*) FROM [Stk]) FROM [Stk] WHERE [Code] = 'A1'", "yes|3", true},
        {"IF NOT EXISTS twice in one batch: insert, then update",
         "IF NOT EXISTS (SELECT * FROM [Stk] WHERE [Code] = 'C9') INSERT INTO [Stk] ([Code], [Descr]) VALUES ('C9', "
         "'new') ELSE UPDATE [Stk] SET [Descr] = 'old' WHERE [Code] = 'C9' ;\r\n"
         "IF NOT EXISTS (SELECT * FROM [Stk] WHERE [Code] = 'C9') INSERT INTO [Stk] ([Code], [Descr]) VALUES ('C9', "
         "'new') ELSE UPDATE [Stk] SET [Descr] = 'old' WHERE [Code] = 'C9' ;\r\n",
         "SELECT [Code], [Descr] FROM [Stk] WHERE [Code] = 'c9'", "C9|old", true},
        {"IF without ELSE",
         "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'zz') DELETE FROM [Stk] ;\r\n"
         "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'B1') UPDATE [Stk] SET [Onhand] = '3' WHERE [Code] = 'B1' ;",
         "SELECT COUNT(*), SUM([Onhand]) FROM [Stk]", "3|11", true},
        {"ELSE, ';' and parentheses inside string literals",
         "IF NOT EXISTS (SELECT 1 FROM [Stk] WHERE [Descr] = 'ELSE; (x') INSERT INTO [Stk] ([Code], [Descr]) VALUES "
         "('E1', 'ELSE; (x') ELSE UPDATE [Stk] SET [Onhand] = '99' WHERE [Code] = 'E1' ;\r\n"
         "IF NOT EXISTS (SELECT 1 FROM [Stk] WHERE [Descr] = 'ELSE; (x') INSERT INTO [Stk] ([Code], [Descr]) VALUES "
         "('E1', 'ELSE; (x') ELSE UPDATE [Stk] SET [Onhand] = '99' WHERE [Code] = 'E1' ;",
         "SELECT [Code], [Descr], [Onhand] FROM [Stk] WHERE [Code] = 'E1'", "E1|ELSE; (x|99", true},
        {"';' before ELSE",
         "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'A1') UPDATE [Stk] SET [Onhand] = '1' WHERE [Code] = 'A1'; "
         "ELSE UPDATE [Stk] SET [Onhand] = '2' WHERE [Code] = 'A1';",
         "SELECT [Onhand] FROM [Stk] WHERE [Code] = 'A1'", "1"},
        {"CASE ... ELSE ... END inside IF, BEGIN ... END blocks",
         "IF EXISTS (SELECT CASE WHEN [Onhand] > 0 THEN 1 ELSE 0 END FROM [Stk] WHERE [Code] = 'nope') "
         "BEGIN UPDATE [Stk] SET [Onhand] = '1' ; END ELSE BEGIN UPDATE [Stk] SET [Onhand] = CASE WHEN [Code] = 'A1' "
         "THEN '5' ELSE '6' END ; UPDATE [Stk] SET [Descr] = 'b' WHERE [Code] = 'B1' ; END ;",
         "SELECT [Code], [Onhand], [Descr] FROM [Stk] ORDER BY [Code]", "A1|5|Apple\na2|6|Pear \nB1|6|b"},
        {"the writers' upsert: the key there is updated, a new key inserted, each once",
         "IF EXISTS ( SELECT RECID FROM Stk WITH (NOLOCK)  WHERE [Code] = 'A1' AND [Descr] = 'Apple' ) UPDATE Stk SET "
         "[Onhand] = [Onhand] + '1', [Cost] = '9' WHERE [Code] = 'A1' AND [Descr] = 'Apple' ELSE INSERT INTO Stk "
         "([Code], [Descr], [Onhand]) VALUES ('A1', 'Apple', '1') ;\r\n"
         "IF EXISTS ( SELECT RECID FROM Stk WITH (NOLOCK)  WHERE [Code] = 'Z9' AND [Descr] = 'Zed' ) UPDATE Stk SET "
         "[Onhand] = [Onhand] + '1' WHERE [Code] = 'Z9' AND [Descr] = 'Zed' ELSE INSERT INTO Stk "
         "([Code], [Descr], [Onhand]) VALUES ('Z9', 'Zed', '1') ;\r\n"
         "IF EXISTS ( SELECT RECID FROM Stk WITH (NOLOCK)  WHERE [Code] = 'z9' AND [Descr] = 'ZED' ) UPDATE Stk SET "
         "[Onhand] = [Onhand] + 2 WHERE [Code] = 'z9' AND [Descr] = 'ZED' ELSE INSERT INTO Stk "
         "([Code], [Descr], [Onhand]) VALUES ('z9', 'ZED', 1) ;",
         "SELECT [Code], [Onhand], CAST([Cost] AS INT), (SELECT COUNT(*) FROM [Stk]) FROM [Stk] WHERE [Code] IN ('A1', 'Z9') "
         "ORDER BY [Code]", "A1|11|9|4\nZ9|3|0|4", true},
        {"IF EXISTS on one key, UPDATE of another: as written",
         "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'A1') UPDATE [Stk] SET [Descr] = 'x' WHERE [Code] = 'B1' "
         "ELSE INSERT INTO [Stk] ([Code]) VALUES ('N1') ;\r\n"
         "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'B1') UPDATE [Stk] SET [Descr] = 'y' WHERE [Code] = 'B1' "
         "ELSE INSERT INTO [Stk] ([Code]) VALUES ('N2') ;\r\n"
         "IF EXISTS (SELECT 1 FROM [Grid] WHERE [CO] = 'nope') UPDATE [Stk] SET [Descr] = 'z' WHERE [CO] = 'nope' "
         "ELSE INSERT INTO [Stk] ([Code]) VALUES ('N3') ;\r\n"
         "IF NOT EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'a2') INSERT INTO [Stk] ([Code]) VALUES ('N4') "
         "ELSE UPDATE [Stk] SET [Onhand] = 7 WHERE [Code] = 'a2' ;",
         "SELECT [Code], [Descr], [Onhand] FROM [Stk] ORDER BY [RecID]", "A1|Apple|10\na2|Pear |7\nB1|y|0\nN3||0", true},
        {"bare numbers keep their own values and types",
         "UPDATE [Stk] SET [Onhand] = 7 WHERE [Code] = 'A1' ;\r\nUPDATE [Stk] SET [Onhand] = 8.5 WHERE [Code] = 'B1' ;"
         "\r\nUPDATE [Stk] SET [Descr] = 7 / 2 WHERE [Code] = 'A1' ;\r\nUPDATE [Stk] SET [Descr] = 7 / 2.0 WHERE [Code] = 'B1' ;",
         "SELECT [Code], [Onhand], [Descr] FROM [Stk] WHERE [Onhand] > 1 ORDER BY 2", "A1|7|3\nB1|8.5|3.5", true},
        {"IF as a query returning rows", "",
         "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'A1') SELECT 'there' AS R ELSE SELECT 'not' AS R", "there"},
        // MERGE, the grid-layout shape
        {"MERGE ... WHEN MATCHED UPDATE / WHEN NOT MATCHED INSERT",
         "MERGE INTO Grid AS [Target]"
         "  USING (VALUES (:CO, :UserCode, :ScreenID))"
         "     AS [Source] ([CO], [UserCode], [ScreenID])"
         "     ON Target.CO = Source.CO"
         "    AND Target.UserCode = Source.UserCode"
         "    AND Target.ScreenID = Source.ScreenID"
         "   WHEN MATCHED THEN"
         " UPDATE SET [GridSettings] = :GridSettings"
         "   WHEN NOT MATCHED THEN"
         " INSERT ([CO], [UserCode], [ScreenID], [GridSettings])"
         " VALUES (:CO, :UserCode, :ScreenID, :GridSettings);"
         "MERGE INTO [dbo].[Grid] AS T USING (VALUES ('01', 'U2', 'F1', 'two'), ('01', 'u1 ', 'f1', 'one')) AS S "
         "(CO, UserCode, ScreenID, GridSettings) ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID "
         "WHEN MATCHED THEN UPDATE SET T.GridSettings = S.GridSettings WHEN NOT MATCHED THEN INSERT (CO, UserCode, "
         "ScreenID, GridSettings) VALUES (S.CO, S.UserCode, S.ScreenID, S.GridSettings) ;",
         "SELECT [UserCode], [ScreenID], [GridSettings] FROM [Grid] ORDER BY [UserCode], [ScreenID]",
         "U1|F1|one\nU1|F2|layout\nU2|F1|two", true,
         {{"CO", std::string("01")}, {"UserCode", std::string("U1")}, {"ScreenID", std::string("F2")},
          {"GridSettings", std::string("layout")}}},
        {"MERGE ... WHEN NOT MATCHED BY TARGET AND c INSERT, then WHEN MATCHED AND c DELETE",
         "MERGE Grid AS T USING (VALUES ('01', 'U3', 'F1'), ('01', 'U4', 'F1')) AS S (CO, UserCode, ScreenID) "
         "ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID "
         "WHEN NOT MATCHED BY TARGET AND S.UserCode <> 'U4' THEN INSERT (CO, UserCode, ScreenID, GridSettings) "
         "VALUES (S.CO, S.UserCode, S.ScreenID, 'new') ;"
         "MERGE Grid AS T USING (VALUES ('01', 'u1', 'f1'), ('01', 'U3', 'F1')) AS S (CO, UserCode, ScreenID) "
         "ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID "
         "WHEN MATCHED AND T.GridSettings = 'old' THEN DELETE ;",
         "SELECT [UserCode], [GridSettings] FROM [Grid] ORDER BY [UserCode]", "U3|new", true},
        {"MERGE ... WHEN MATCHED DELETE and WHEN NOT MATCHED INSERT: a deleted row is not put back",
         "MERGE Grid AS T USING (VALUES ('01', 'u1', 'f1'), ('01', 'U3', 'F1')) AS S (CO, UserCode, ScreenID) "
         "ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID "
         "WHEN MATCHED AND T.GridSettings = 'old' THEN DELETE "
         "WHEN NOT MATCHED THEN INSERT (CO, UserCode, ScreenID, GridSettings) VALUES (S.CO, S.UserCode, S.ScreenID, 'new') ;",
         "SELECT [UserCode], [GridSettings] FROM [Grid] ORDER BY [UserCode]", "U3|new", true},
        {"MERGE whose UPDATE changes an ON column: the row it moved is not inserted again, also from the cached plan",
         "MERGE Grid AS T USING (VALUES ('01', 'U1', 'F1')) AS S (CO, UserCode, ScreenID) "
         "ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID "
         "WHEN MATCHED THEN UPDATE SET T.ScreenID = 'F9' "
         "WHEN NOT MATCHED THEN INSERT (CO, UserCode, ScreenID, GridSettings) VALUES (S.CO, S.UserCode, S.ScreenID, 'new') ;"
         "MERGE Grid AS T USING (VALUES ('01', 'U2', 'F9')) AS S (CO, UserCode, ScreenID) "
         "ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID "
         "WHEN MATCHED THEN UPDATE SET T.ScreenID = 'F8' "
         "WHEN NOT MATCHED THEN INSERT (CO, UserCode, ScreenID, GridSettings) VALUES (S.CO, S.UserCode, S.ScreenID, 'new') ;"
         "MERGE Grid AS T USING (VALUES ('01', 'U2', 'F9')) AS S (CO, UserCode, ScreenID) "
         "ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID "
         "WHEN MATCHED THEN UPDATE SET T.ScreenID = 'F8' "
         "WHEN NOT MATCHED THEN INSERT (CO, UserCode, ScreenID, GridSettings) VALUES (S.CO, S.UserCode, S.ScreenID, 'new') ;",
         "SELECT [UserCode], [ScreenID], [GridSettings] FROM [Grid] ORDER BY [UserCode]", "U1|F9|old\nU2|F8|new", true},
        {"MERGE from a table without an alias: its columns go by the table's name",
         "MERGE Grid AS T USING Stk ON T.UserCode = Stk.Code "
         "WHEN MATCHED THEN UPDATE SET GridSettings = 'matched' "
         "WHEN NOT MATCHED AND Stk.Onhand <> 0 THEN INSERT (CO, UserCode, ScreenID, GridSettings) "
         "VALUES ('01', Stk.Code, 'F1', Stk.Descr) ;",
         "SELECT [UserCode], [GridSettings] FROM [Grid] ORDER BY [UserCode]", "A1|Apple\na2|Pear \nU1|old", true},
        {"MERGE from a query, without a target alias: only the rows its clause's condition holds for change",
         "MERGE Stk WITH (HOLDLOCK) USING (SELECT Code, 5 AS N FROM Stk WHERE Onhand >= 0) S ON Stk.Code = S.Code "
         "WHEN MATCHED AND Stk.Onhand > 0 THEN UPDATE SET Stk.Onhand = Stk.Onhand + S.N, Descr = 'more' ;",
         "SELECT [Code], [Onhand], [Descr] FROM [Stk] ORDER BY [RecID]", "A1|15|more\na2|-2|Pear \nB1|0|Bean", true},
        // temporary tables and server DDL
        {"##tmp work table: drop if there, create, fill, read",
         "IF OBJECT_ID('tempdb..##tmp_RPS001_57') IS NOT NULL  DROP TABLE ##tmp_RPS001_57 ;\r\n"
         "CREATE TABLE [dbo].[##tmp_RPS001_57] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [Code]  "
         "nvarchar(20) NOT NULL ,[Note]  nvarchar(max) NOT NULL ,[Qty]  float DEFAULT 0 NOT NULL, [Amount]  money "
         "DEFAULT 0 NOT NULL, [Cnt]  int DEFAULT 0 NOT NULL, [Pic]  Image, [When] datetime) ;\r\n"
         "INSERT INTO ##tmp_RPS001_57 ([Code], [Note], [Qty], [Amount]) VALUES ('a', 'n', '1.5', '2') ;\r\n"
         "INSERT INTO [##tmp_RPS001_57] ([Code], [Note], [Qty], [Amount]) VALUES ('B', 'm', '2', '3.25') ;\r\n",
         "SELECT [RecID], [Code], [Qty] + [Amount] AS T, [Cnt] FROM ##tmp_RPS001_57 WHERE [Code] = 'A ' ORDER BY [RecID]",
         "1|a|3.5|0", true},
        {"IF OBJECT_ID(..) IS NOT NULL DROP TABLE, then it is gone",
         "CREATE TABLE [dbo].[##tmp_X_1] ([RecID] int IDENTITY(1, 1) NOT NULL, [A]  nvarchar(5) NOT NULL) ;\r\n"
         "IF OBJECT_ID('tempdb..##tmp_X_1') IS NOT NULL  DROP TABLE ##tmp_X_1 ;\r\n"
         "IF OBJECT_ID('tempdb..##tmp_X_1') IS NOT NULL  DROP TABLE ##tmp_X_1 ;",
         "IF OBJECT_ID('tempdb..##tmp_X_1') IS NULL SELECT 'gone' AS G ELSE SELECT 'there' AS G", "gone", true},
        {"#local temp table", "CREATE TABLE #x (a int, b nvarchar(10)) ; INSERT INTO #x (a, b) VALUES ('1', 'Q') ;",
         "SELECT a, b FROM #x WHERE b = 'q'", "1|Q"},
        {"a column without a type is refused",
         "CREATE TABLE [dbo].[##tmp_T_1] ([RecID] int IDENTITY(1, 1) NOT NULL, [Code]  nvarchar(5) NOT NULL ,[Note]) ;",
         "SELECT 1", "error: The definition for column 'Note' must include a data type.", true},
        {"a column whose type is left out before its constraints",
         "CREATE TABLE #x ([a] NOT NULL DEFAULT 0, [b] int) ;", "SELECT 1",
         "error: The definition for column 'a' must include a data type."},
        {"an untyped column run into the next one",
         "CREATE TABLE [dbo].[##tmp_T_1] ([RecID] int IDENTITY(1, 1) NOT NULL, [Note]  [Code]  nvarchar(5) NOT NULL) ;",
         "SELECT 1", "error: Column, parameter, or variable #2: Cannot find data type Code.", true},
        {"ALTER TABLE ADD without a type", "ALTER TABLE [Stk] ADD [Memo] NULL ;", "SELECT 1",
         "error: The definition for column 'Memo' must include a data type."},
        {"SELECT ... INTO #tmp", "SELECT [Code], [Onhand] INTO #s FROM [Stk] WHERE [Onhand] > '0' ;",
         "SELECT * FROM #s", "A1|10"},
        // session, procedures
        {"@@SPID", "", "SELECT @@SPID AS SPID", "$SPID", true},
        {"EXEC with quoted values",
         "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'POS', 'POSASL', '41') ;",
         "EXEC QUENLAR_GENERATE_NUMBER '01', 'HO', 'POS', 'POSASL'", "42", true},
        {"EXEC with bound parameters, untrimmed values",
         "INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'UTL', 'UTLGRD', '0') ;",
         "EXEC QUENLAR_GENERATE_NUMBER :CO, :BRANCH, :MODCODE, :TXTP", "1", true,
         {{"CO", std::string("01        ")}, {"BRANCH", std::string("HO")}, {"MODCODE", std::string("UTL")},
          {"TXTP", std::string("UTLGRD")}}},
        // numbers written as quoted values
        {"arithmetic with a quoted number", "UPDATE [Stk] SET [Onhand] = [Onhand] + '-2' WHERE [Code] = 'A1' ;",
         "SELECT [Onhand] FROM [Stk] WHERE [Code] = 'A1'", "8", true},
        {"comparisons of numeric columns with quoted numbers", "",
         "SELECT [Code] FROM [Stk] WHERE [Onhand] > '9' OR [Onhand] < '-1.5' OR [Cost] = '0.00' ORDER BY [Code]",
         "A1\na2\nB1", true},
        {"SUM of no rows is NULL", "", "SELECT SUM([Onhand]) AS S FROM [Stk] WHERE [Code] = 'none'", "<null>", true},
        // text compares as the server's
        {"'Y' = 'y' and 'ABC ' = 'ABC' on text columns", "",
         "SELECT [Code] FROM [Stk] WHERE [Code] = 'a1' OR [Descr] = 'PEAR' ORDER BY [Code]", "A1\na2", true},
        {"quoted values compare as the server's texts among themselves", "",
         "SELECT CASE WHEN 'Y' = 'y' THEN 1 ELSE 0 END, CASE WHEN 'ABC ' = 'ABC' THEN 1 ELSE 0 END", "1|1", true},
        {"ISNULL of a text column keeps the server's comparison", "",
         "SELECT [Code] FROM [Stk] WHERE ISNULL([EndDate], '') = '' ORDER BY [Code]", "a2\nB1", true},
        {"CAST to server types", "",
         "SELECT CAST(GETDATE() AS DATE), CAST('12.50' AS money) * 2, CAST('7' AS int) + 1, CAST([Onhand] AS nvarchar(10)) "
         "+ 'x' FROM [Stk] WHERE [Code] = 'A1'", "2026-03-01|25|8|10x"},
        {"[EndDate] > '' is false for a blank-only value", "",
         "SELECT [Code] FROM [Stk] WHERE [EndDate] > '' ORDER BY [Code]", "A1", true},
        {"ORDER BY ignores case", "", "SELECT [Code] FROM [Stk] ORDER BY [Code] DESC", "B1\na2\nA1", true},
        {"GROUP BY ignores case and trailing blanks",
         "INSERT INTO [Stk] ([Code], [Descr]) VALUES ('b1 ', 'x') ;",
         "SELECT COUNT(*) FROM (SELECT [Code] FROM [Stk] GROUP BY [Code]) AS g", "3", true},
        // DDL of the server
        {"ALTER TABLE ADD with server types", "ALTER TABLE [Stk] ADD [Memo] nvarchar(max) NULL, [Price] money DEFAULT 0 NOT NULL ;"
         "UPDATE [Stk] SET [Memo] = 'm', [Price] = '1.25' WHERE [Code] = 'B1' ;",
         "SELECT [Memo], [Price] * 2 FROM [Stk] WHERE [Memo] = 'M '", "m|2.5"},
        {"TRUNCATE TABLE", "TRUNCATE TABLE [Grid] ;", "SELECT COUNT(*) FROM [Grid]", "0"},
    };
    // Cases near the end pin down comparison and conversion. EndDate of a2 is three blanks, which
    // equals '', so EndDate > '' returns A1 alone and ISNULL(EndDate, '') = '' returns a2 and B1.
    // Quoted numbers compare by value on numeric columns: Onhand > '9' must find 10, which a
    // comparison as texts would miss because "1" sorts before "9". In the work-table case, 'A '
    // finds the stored 'a', 1.5 + 2 gives 3.5, and the columns left out of the INSERT take the
    // identity 1 and the default 0.
    return cases;
}

} // namespace qnl::test
