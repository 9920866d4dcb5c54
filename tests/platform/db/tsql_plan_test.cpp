// The engine SQL each statement is planned as, part by part: a rewrite of the
// planner or of MERGE that changes one byte of it shows here. A refused form
// gives its error; a statement with no parts (SET NOCOUNT) gives nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/tsql_adapter.h"

namespace {

// An engine that runs nothing and answers every question with a fixed, empty reply. An Adapter
// needs a Runner to be built, but these tests look only at the SQL text it plans and at the
// arguments it hands to a procedure, so no database is opened and no table is created. The tables
// the cases name, such as Stk and Grid, exist nowhere.
class NoEngine : public qnl::tsql::Runner {
public:
    // Leaves part.native unset, so a plan the adapter keeps carries no prepared statement from
    // here. The empty Dataset is enough because neither test reads rows from the engine.
    qnl::Dataset run(qnl::tsql::PlanPart&, const std::vector<const qnl::ParamValue*>&, bool, bool, bool) override {
        return {};
    }
    // Answers no for every name, so the expected SQL cannot depend on what some database happens
    // to contain.
    bool objectExists(const std::string&, bool) override { return false; }
    // Zero fits an engine that has written nothing.
    int64_t changes() override { return 0; }
};

// Turns one statement into a single string that a case can compare whole: its engine SQL parts
// joined by line breaks, or "error: " and the message if the form is refused. Connection, engine
// and adapter are new on each call, so no plan or setting passes from one case to the next and the
// cases can stand in any order.
std::string translated(const std::string& sql) {
    // Never opened: planning has to work from the statement's text alone. A planner change that
    // started to ask the database something would show up here first.
    qnl::Connection conn;
    NoEngine engine;
    // Declared after the connection and the engine, so it is destroyed before them; the adapter
    // works with the engine object it is given, which must outlive it.
    qnl::tsql::Adapter a(conn, engine, 51);
    // Only DbError counts as a refusal. Any other exception leaves this function and fails the
    // test, so a planner fault of another kind cannot pass as an expected error.
    try {
        std::string out;
        // The separator goes between parts, not after the last. ALTER TABLE ADD of two columns
        // gives two parts and so one line break in the result. The test is on the text gathered so
        // far, not on a part count, so an empty first part would leave no trace in the result.
        for (const auto& part : a.translate(sql)) out += (out.empty() ? "" : "\n") + part;
        // With no parts the loop never runs and the result is the empty string, which is what the
        // SET NOCOUNT ON and SET XACT_ABORT ON cases expect.
        return out;
    } catch (const qnl::DbError& e) {
        // The whole message is compared, including the statement quoted at its end. That quote is
        // cut after 120 characters and closed with "...": in the stray parenthesis case it stops
        // inside the word VALUES, giving "INSERT VALUE...". A change to the wording or to the cut
        // length therefore breaks the error cases together.
        return std::string("error: ") + e.what();
    }
}

} // namespace

// The DML cases share a few rules. Literals and :names each become a "?", once for every use, so a
// name used twice takes two places. Bracketed names get backticks, the dbo owner and NOLOCK hints
// vanish, and a "+" in a query or an assignment becomes QNL_ADD, which leaves the choice between
// adding and joining to run time. Some numbers and texts stay in the SQL: TOP 1 turns into LIMIT
// 1, and SELECT ... INTO keeps its '0' as written. Work tables named with # or ## are created as
// TEMP tables.
TEST(AdapterPlan, EachStatementBecomesItsEngineSql) {
    // Rows are filled by position, and all three fields accept a string literal, so swapped fields
    // would still compile and only fail when the test runs.
    struct Case {
        // Printed when the comparison fails; it also says which feature of the statement the row
        // is there for.
        const char* name;
        // May contain :names without any values for them, since translating only plans the
        // statement and binds nothing.
        std::string sql;
        // Neighbouring literals are joined by the compiler with nothing between them, so only a
        // written \n separates two parts. Blanks at the ends of the literals count: one lost or
        // doubled there makes the case fail.
        std::string want;  // the parts, one a line
    };
    // In a MERGE the matched rows are handled before the INSERT, even when the INSERT clause is
    // written first; otherwise the UPDATE would also hit the rows just inserted. The INSERT picks
    // its rows with NOT EXISTS, which goes wrong if the earlier step changes what matches. If
    // T.ScreenID is in the ON condition and is also updated, or matched rows are deleted, a source
    // row that had a match could look new. Those cases first save the rows to insert in
    // temp.qnl_merge_insert. An UPDATE that leaves the ON columns alone, as in the grid-layout
    // case, needs no such table.
    const Case cases[] = {
        // MERGE
        {"MERGE, the grid-layout shape: bound values, a bracketed alias, a column list",
         "MERGE INTO Grid AS [Target] USING (VALUES (:CO, :UserCode, :ScreenID)) AS [Source] ([CO], [UserCode], "
         "[ScreenID]) ON Target.CO = Source.CO AND Target.UserCode = Source.UserCode AND Target.ScreenID = "
         "Source.ScreenID WHEN MATCHED THEN UPDATE SET [GridSettings] = :GridSettings WHEN NOT MATCHED THEN INSERT "
         "([CO], [UserCode], [ScreenID], [GridSettings]) VALUES (:CO, :UserCode, :ScreenID, :GridSettings);",
         "WITH `Source` (`CO`, `UserCode`, `ScreenID`) AS (VALUES (?, ?, ?)) UPDATE Grid AS `Target` SET "
         "`GridSettings` = ? FROM `Source` WHERE (Target.CO = Source.CO AND Target.UserCode = Source.UserCode AND "
         "Target.ScreenID = Source.ScreenID)\n"
         "WITH `Source` (`CO`, `UserCode`, `ScreenID`) AS (VALUES (?, ?, ?)) INSERT INTO Grid (`CO`, `UserCode`, "
         "`ScreenID`, `GridSettings`) SELECT ?, ?, ?, ? FROM `Source` WHERE NOT EXISTS (SELECT 1 FROM Grid AS "
         "`Target` WHERE (Target.CO = Source.CO AND Target.UserCode = Source.UserCode AND Target.ScreenID = "
         "Source.ScreenID))"},
        {"MERGE: owner and brackets on the target, literal rows, qualified assignments that change ON columns",
         "MERGE INTO [dbo].[Grid] AS T USING (VALUES ('01', 'U2', 'F1', 'two'), ('01', 'u1 ', 'f1', 'one')) AS S "
         "(CO, UserCode, ScreenID, GridSettings) ON T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = "
         "S.ScreenID WHEN MATCHED THEN UPDATE SET T.GridSettings = S.GridSettings, [T].[ScreenID] = S.ScreenID, "
         "UserCode = 'x' WHEN NOT MATCHED THEN INSERT (CO, UserCode, ScreenID, GridSettings) VALUES (S.CO, "
         "S.UserCode, S.ScreenID, S.GridSettings)",
         "DROP TABLE IF EXISTS temp.qnl_merge_insert\n"
         "CREATE TABLE temp.qnl_merge_insert AS WITH S (CO, UserCode, ScreenID, GridSettings) AS (VALUES (?, ?, ?, "
         "?), (?, ?, ?, ?)) SELECT S.CO, S.UserCode, S.ScreenID, S.GridSettings FROM S WHERE NOT EXISTS (SELECT 1 "
         "FROM `Grid` AS T WHERE (T.CO = S.CO AND T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID))\n"
         "WITH S (CO, UserCode, ScreenID, GridSettings) AS (VALUES (?, ?, ?, ?), (?, ?, ?, ?)) UPDATE `Grid` AS T "
         "SET GridSettings = S.GridSettings, `ScreenID` = S.ScreenID, UserCode = ? FROM S WHERE (T.CO = S.CO AND "
         "T.UserCode = S.UserCode AND T.ScreenID = S.ScreenID)\n"
         "INSERT INTO `Grid` (CO, UserCode, ScreenID, GridSettings) SELECT * FROM temp.qnl_merge_insert\n"
         "DROP TABLE temp.qnl_merge_insert"},
        {"MERGE without INTO, a target hint, no target alias, a query as the source",
         "MERGE Grid WITH (HOLDLOCK) USING (SELECT CO, UserCode FROM Stk WHERE Onhand > 0) S ON Grid.CO = S.CO WHEN "
         "MATCHED THEN DELETE",
         "WITH S AS (SELECT CO, UserCode FROM Stk WHERE Onhand > ?) DELETE FROM Grid WHERE EXISTS (SELECT 1 FROM S "
         "WHERE (Grid.CO = S.CO))"},
        {"MERGE: clause conditions, BY TARGET, an INSERT without columns written first, its rows chosen before the "
         "DELETE",
         "MERGE INTO Grid G USING (SELECT 'a' AS K, 2 AS N) AS S ON (G.UserCode = S.K AND (G.CO = '01' OR G.CO = "
         "'02')) WHEN NOT MATCHED BY TARGET AND S.N > (1) THEN INSERT VALUES ('01', S.K, 'F', 'g') WHEN MATCHED AND "
         "(G.ScreenID = 'F') THEN UPDATE SET GridSettings = GridSettings + 'x' WHEN MATCHED AND G.ScreenID <> 'F' "
         "THEN DELETE",
         "DROP TABLE IF EXISTS temp.qnl_merge_insert\n"
         "CREATE TABLE temp.qnl_merge_insert AS WITH S AS (SELECT ? AS K, ? AS N) SELECT ?, S.K, ?, ? FROM S WHERE "
         "NOT EXISTS (SELECT 1 FROM Grid AS G WHERE ((G.UserCode = S.K AND (G.CO = ? OR G.CO = ?)))) AND (S.N > "
         "(?))\n"
         "WITH S AS (SELECT ? AS K, ? AS N) UPDATE Grid AS G SET GridSettings = QNL_ADD (GridSettings, ?) FROM S "
         "WHERE ((G.UserCode = S.K AND (G.CO = ? OR G.CO = ?))) AND ((G.ScreenID = ?))\n"
         "WITH S AS (SELECT ? AS K, ? AS N) DELETE FROM Grid AS G WHERE EXISTS (SELECT 1 FROM S WHERE ((G.UserCode "
         "= S.K AND (G.CO = ? OR G.CO = ?))) AND (G.ScreenID <> ?))\n"
         "INSERT INTO Grid SELECT * FROM temp.qnl_merge_insert\n"
         "DROP TABLE temp.qnl_merge_insert"},
        {"MERGE of a temporary table",
         "MERGE #w AS T USING (VALUES (1)) AS S (N) ON T.N = S.N WHEN NOT MATCHED THEN INSERT (N) VALUES (S.N) WHEN "
         "MATCHED THEN UPDATE SET T.Cnt = T.Cnt + 1",
         "WITH S (N) AS (VALUES (?)) UPDATE `#w` AS T SET Cnt = QNL_ADD (T.Cnt, ?) FROM S WHERE (T.N = S.N)\n"
         "WITH S (N) AS (VALUES (?)) INSERT INTO `#w` (N) SELECT S.N FROM S WHERE NOT EXISTS (SELECT 1 FROM `#w` AS "
         "T WHERE (T.N = S.N))"},
        {"MERGE without a target",
         "MERGE INTO (VALUES (1)) USING (VALUES (1)) AS S (N) ON 1 = 1 WHEN MATCHED THEN DELETE",
         "error: Unsupported T-SQL (MERGE target) in statement: MERGE INTO (VALUES (1)) USING (VALUES (1)) AS S (N) "
         "ON 1 = 1 WHEN MATCHED THEN DELETE"},
        {"MERGE without USING",
         "MERGE Stk T ON 1 = 1 WHEN MATCHED THEN DELETE",
         "error: Unsupported T-SQL (MERGE without USING) in statement: MERGE Stk T ON 1 = 1 WHEN MATCHED THEN DELETE"},
        {"MERGE with a table as its source: an owner, a hint, an alias",
         "MERGE Stk T USING [dbo].[Stk2] WITH (NOLOCK) AS S ON T.Code = S.Code WHEN MATCHED THEN DELETE",
         "DELETE FROM Stk AS T WHERE EXISTS (SELECT 1 FROM `Stk2` AS S WHERE (T.Code = S.Code))"},
        {"MERGE with a table as its source without an alias",
         "MERGE Stk T USING Stk2 ON T.Code = Stk2.Code WHEN MATCHED THEN UPDATE SET Onhand = Stk2.Onhand WHEN NOT "
         "MATCHED THEN INSERT (Code) VALUES (Stk2.Code)",
         "UPDATE Stk AS T SET Onhand = Stk2.Onhand FROM Stk2 WHERE (T.Code = Stk2.Code)\n"
         "INSERT INTO Stk (Code) SELECT Stk2.Code FROM Stk2 WHERE NOT EXISTS (SELECT 1 FROM Stk AS T WHERE (T.Code = "
         "Stk2.Code))"},
        {"MERGE with AS but no alias after its table",
         "MERGE Stk T USING Stk2 AS ON T.Code = Stk2.Code WHEN MATCHED THEN DELETE",
         "error: Unsupported T-SQL (MERGE source without an alias) in statement: MERGE Stk T USING Stk2 AS ON T.Code "
         "= Stk2.Code WHEN MATCHED THEN DELETE"},
        {"MERGE without a source alias",
         "MERGE Stk T USING (SELECT 1 AS N) ON 1 = 1 WHEN MATCHED THEN DELETE",
         "error: Unsupported T-SQL (MERGE source without an alias) in statement: MERGE Stk T USING (SELECT 1 AS N) ON "
         "1 = 1 WHEN "
         "MATCHED THEN DELETE"},
        {"MERGE without ON",
         "MERGE Stk T USING (SELECT 1 AS N) S WHEN MATCHED THEN DELETE",
         "error: Unsupported T-SQL (MERGE without ON) in statement: MERGE Stk T USING (SELECT 1 AS N) S WHEN "
         "MATCHED THEN DELETE"},
        {"MERGE without a WHEN clause",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1",
         "error: Unsupported T-SQL (MERGE form) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1"},
        {"MERGE WHEN without MATCHED",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN NOT FOUND THEN DELETE",
         "error: Unsupported T-SQL (MERGE WHEN clause) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 "
         "WHEN NOT FOUND THEN DELETE"},
        {"MERGE BY SOURCE",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN NOT MATCHED BY SOURCE THEN DELETE",
         "error: Unsupported T-SQL (MERGE WHEN NOT MATCHED BY SOURCE) in statement: MERGE Stk T USING (SELECT 1 AS "
         "N) S ON 1 = 1 WHEN NOT MATCHED BY SOURCE THEN DELETE"},
        {"MERGE WHEN without THEN",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN MATCHED DELETE",
         "error: Unsupported T-SQL (MERGE WHEN without THEN) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 "
         "= 1 WHEN MATCHED DELETE"},
        {"MERGE UPDATE without SET",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN MATCHED THEN UPDATE Onhand = 1",
         "error: Unsupported T-SQL (MERGE UPDATE without SET) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON "
         "1 = 1 WHEN MATCHED THEN UPDATE Onhand = 1"},
        {"MERGE INSERT without VALUES",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN NOT MATCHED THEN INSERT (Code) SELECT 'a'",
         "error: Unsupported T-SQL (MERGE INSERT without VALUES) in statement: MERGE Stk T USING (SELECT 1 AS N) S "
         "ON 1 = 1 WHEN NOT MATCHED THEN INSERT (Code) SELECT 'a'"},
        {"MERGE INSERT when matched",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN MATCHED THEN INSERT VALUES (1)",
         "error: Unsupported T-SQL (MERGE action) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN "
         "MATCHED THEN INSERT VALUES (1)"},
        {"MERGE UPDATE when not matched",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN NOT MATCHED THEN UPDATE SET Onhand = 1",
         "error: Unsupported T-SQL (MERGE action) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN "
         "NOT MATCHED THEN UPDATE SET Onhand = 1"},
        {"MERGE with text after its clauses",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN MATCHED THEN DELETE ) x",
         "error: Unsupported T-SQL (MERGE form) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN "
         "MATCHED THEN DELETE ) x"},
        {"MERGE with words after DELETE",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN MATCHED THEN DELETE x",
         "error: Unsupported T-SQL (MERGE form) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN "
         "MATCHED THEN DELETE x"},
        {"MERGE with text after the INSERT's values",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN NOT MATCHED THEN INSERT (Code) VALUES ('a') x",
         "error: Unsupported T-SQL (MERGE form) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN "
         "NOT MATCHED THEN INSERT (Code) VALUES ('a') x"},
        {"MERGE whose stray parenthesis would hide its INSERT",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN MATCHED THEN UPDATE SET Onhand = 1) WHEN NOT MATCHED "
         "THEN INSERT VALUES (1)",
         "error: Unsupported T-SQL (MERGE form) in statement: MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN "
         "MATCHED THEN UPDATE SET Onhand = 1) WHEN NOT MATCHED THEN INSERT VALUE..."},
        {"MERGE with two WHEN NOT MATCHED clauses",
         "MERGE Stk T USING (SELECT 1 AS N) S ON 1 = 1 WHEN NOT MATCHED THEN INSERT VALUES (1) WHEN NOT MATCHED "
         "THEN INSERT VALUES (2)",
         "error: Unsupported T-SQL (MERGE with more than one WHEN NOT MATCHED) in statement: MERGE Stk T USING "
         "(SELECT 1 AS N) S ON 1 = 1 WHEN NOT MATCHED THEN INSERT VALUES (1) WHEN NOT MATCHED THEN INSERT VALUES..."},
        // EXEC, SET and refused starts
        {"EXEC of an owned procedure with every kind of argument",
         "EXEC [dbo].[QUENLAR_GENERATE_NUMBER] '01', :BRANCH, 3, -4, NULL",
         "EXEC QUENLAR_GENERATE_NUMBER"},
        {"EXECUTE without arguments",
         "EXECUTE SomeProc",
         "EXEC SomeProc"},
        {"EXEC without a name",
         "EXEC",
         "error: Unsupported T-SQL (EXEC without a procedure name) in statement: EXEC"},
        {"EXEC with parentheses after the name",
         "EXEC P ('x')",
         "error: Unsupported T-SQL (EXEC of an expression) in statement: EXEC P ('x')"},
        {"EXEC with an expression as its argument",
         "EXEC P 1 + 2",
         "error: Unsupported T-SQL (EXEC argument) in statement: EXEC P 1 + 2"},
        {"EXEC with a variable",
         "EXEC P @x",
         "error: Unsupported T-SQL (EXEC argument '@x') in statement: EXEC P @x"},
        {"SET NOCOUNT ON",
         "SET NOCOUNT ON",
         ""},
        {"SET XACT_ABORT ON",
         "set xact_abort on",
         ""},
        {"SET alone",
         "SET",
         "error: Unsupported T-SQL (SET) in statement: SET"},
        {"a statement starting with a parenthesis",
         "(SELECT 1)",
         "error: Unsupported T-SQL (statement start '(') in statement: (SELECT 1)"},
        {"WAITFOR",
         "WAITFOR DELAY '00:00:01'",
         "error: Unsupported T-SQL (WAITFOR) in statement: WAITFOR DELAY '00:00:01'"},
        // DML
        {"SELECT with literals, hints and a join",
         "SELECT TOP 1 s.[Code], 'x' + s.Descr FROM [dbo].[Stk] s WITH (NOLOCK) JOIN Grid g ON g.CO = '01' WHERE "
         "s.Onhand > 5",
         "SELECT s.`Code`, QNL_ADD (?, s.Descr) FROM `Stk` s JOIN Grid g ON g.CO = ? WHERE s.Onhand > ? LIMIT 1"},
        {"INSERT",
         "INSERT INTO [Stk] ([Code], [Onhand]) VALUES ('a', 1)",
         "INSERT INTO `Stk` (`Code`, `Onhand`) VALUES (?, ?)"},
        {"UPDATE",
         "UPDATE [dbo].[Stk] SET [Onhand] = [Onhand] + '1' WHERE [Code] = 'a'",
         "UPDATE `Stk` SET `Onhand` = QNL_ADD (`Onhand`, ?) WHERE `Code` = ?"},
        {"DELETE",
         "DELETE FROM Stk WHERE Code IN ('a', 'b')",
         "DELETE FROM Stk WHERE Code IN (?, ?)"},
        {"WITH",
         "WITH c AS (SELECT Code FROM Stk) SELECT * FROM c",
         "WITH c AS (SELECT Code FROM Stk) SELECT * FROM c"},
        {"SELECT ... INTO a temporary table",
         "SELECT [Code], [Onhand] INTO #s FROM [Stk] WHERE [Onhand] > '0'",
         "CREATE TEMP TABLE `#s` AS SELECT `Code`, `Onhand` FROM `Stk` WHERE `Onhand` > '0'"},
        {"SELECT ... INTO an owned table",
         "SELECT Code INTO [dbo].[StkCopy] FROM Stk",
         "CREATE TABLE `StkCopy` AS SELECT Code FROM Stk"},
        {"SELECT ... INTO inside a subquery is no SELECT ... INTO",
         "SELECT (SELECT 1) AS N, Code FROM Stk WHERE Code IN (SELECT Code FROM Stk)",
         "SELECT (SELECT ?) AS N, Code FROM Stk WHERE Code IN (SELECT Code FROM Stk)"},
        // DDL
        {"TRUNCATE TABLE",
         "TRUNCATE TABLE [dbo].[Grid]",
         "DELETE FROM `Grid`"},
        {"TRUNCATE without TABLE",
         "TRUNCATE Grid",
         "TRUNCATE Grid"},
        {"CREATE TABLE of a work table: identity, server types, a primary key made unique",
         "CREATE TABLE [dbo].[##tmp_RPS001_57] ([RecID] int IDENTITY(1, 1) NOT NULL, [Code] nvarchar(20) NOT NULL, "
         "[Note] nvarchar(max) NOT NULL, [Qty] float DEFAULT 0 NOT NULL, [Amount] money DEFAULT 0 NOT NULL, [Pic] "
         "Image, [When] datetime, [V] sql_variant, CONSTRAINT [PK_x] PRIMARY KEY CLUSTERED ([Code])) ON [PRIMARY] "
         "TEXTIMAGE_ON [PRIMARY]",
         "CREATE TEMP TABLE `##tmp_RPS001_57` (`RecID` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, `Code` TEXT "
         "COLLATE QNLTEXT NOT NULL, `Note` TEXT COLLATE QNLTEXT NOT NULL, `Qty` REAL DEFAULT 0 NOT NULL, `Amount` "
         "NUMERIC DEFAULT 0 NOT NULL, `Pic` BLOB, `When` TEXT COLLATE QNLTEXT, `V` sql_variant, CONSTRAINT `PK_x` "
         "UNIQUE (`Code`))"},
        {"CREATE TABLE: an identity column as its own primary key, a collation, a computed column",
         "CREATE TABLE #x (a int IDENTITY PRIMARY KEY CLUSTERED, b varchar(10) COLLATE Latin1_General_CI_AS NULL, c "
         "decimal(18, 4), d AS (c * 2), UNIQUE NONCLUSTERED (b))",
         "CREATE TEMP TABLE `#x` (a INTEGER PRIMARY KEY AUTOINCREMENT, b TEXT COLLATE QNLTEXT COLLATE QNLTEXT NULL, "
         "c NUMERIC, d AS (c * 2), UNIQUE (b))"},
        {"CREATE TABLE without an identity keeps its primary key",
         "CREATE TABLE Perm ([K] nvarchar(5) NOT NULL, [N] bigint, PRIMARY KEY NONCLUSTERED ([K]), INDEX IX_N ([N]))",
         "CREATE TABLE Perm (`K` TEXT COLLATE QNLTEXT NOT NULL, `N` INTEGER, PRIMARY KEY (`K`), INDEX IX_N (`N`))"},
        {"CREATE TABLE without columns is left as written",
         "CREATE TABLE x AS SELECT 1",
         "CREATE TABLE x AS SELECT 1"},
        {"CREATE TABLE: a column of an unknown type",
         "CREATE TABLE #x (a int, b whatnot)",
         "error: Column, parameter, or variable #2: Cannot find data type whatnot."},
        {"ALTER TABLE ADD of two columns",
         "ALTER TABLE [dbo].[Stk] ADD [Memo] nvarchar(max) NULL, [Price] money DEFAULT 0 NOT NULL",
         "ALTER TABLE `Stk` ADD COLUMN `Memo` TEXT COLLATE QNLTEXT NULL\n"
         "ALTER TABLE `Stk` ADD COLUMN `Price` NUMERIC DEFAULT 0 NOT NULL"},
        {"ALTER TABLE ADD COLUMN",
         "ALTER TABLE Stk ADD COLUMN Flag bit DEFAULT 0",
         "ALTER TABLE Stk ADD COLUMN Flag INTEGER DEFAULT 0"},
        {"ALTER TABLE ADD of an identity",
         "ALTER TABLE Stk ADD Id int IDENTITY(1, 1)",
         "error: Unsupported T-SQL (ALTER TABLE ADD of an IDENTITY column) in statement: ALTER TABLE Stk ADD Id int "
         "IDENTITY(1, 1)"},
        {"ALTER TABLE DROP COLUMN is left as written",
         "ALTER TABLE Stk DROP COLUMN Memo",
         "ALTER TABLE Stk DROP COLUMN Memo"},
        {"CREATE INDEX loses CLUSTERED",
         "CREATE UNIQUE CLUSTERED INDEX IX ON [dbo].[Stk] ([Code]) WITH (FILLFACTOR = 80)",
         "CREATE UNIQUE INDEX IX ON `Stk` (`Code`) WITH (FILLFACTOR = 80)"},
        {"CREATE NONCLUSTERED INDEX",
         "CREATE NONCLUSTERED INDEX IX2 ON Stk (Descr, Onhand)",
         "CREATE INDEX IX2 ON Stk (Descr, Onhand)"},
        {"DROP TABLE is left as written",
         "DROP TABLE ##tmp_X_1",
         "DROP TABLE `##tmp_X_1`"},
    };
    // EXPECT_EQ rather than ASSERT_EQ, so one changed rule shows every case it touches in a single
    // run. The comparison is exact, down to blanks and letter case.
    for (const auto& c : cases) EXPECT_EQ(translated(c.sql), c.want) << c.name;
}

// EXEC hands the procedure each argument as text: a quoted value unquoted, a
// bound one as given, a number as written, NULL as nothing.
TEST(AdapterPlan, ExecHandsEachKindOfArgumentToTheProcedure) {
    // Filled by the procedure below through a reference, so it has to live as long as that
    // procedure stays registered.
    std::vector<std::string> seen;
    // Registered in capitals but called as [dbo].[qnl_test_args]: the lookup has to drop the owner
    // and ignore letter case. The registration belongs to no connection or adapter, so it lasts
    // beyond this test's objects unless it is taken back at the end.
    qnl::registerStoredProcedure("QNL_TEST_ARGS", [&seen](qnl::Connection&, const std::vector<std::string>& args) {
        // Copies the list, because the check happens after the call has returned and the adapter's
        // own arguments may be gone by then.
        seen = args;
        // The result is of no interest here; only the arguments are checked.
        return qnl::Dataset();
    });
    qnl::Connection conn;
    // Its run() does nothing, so the arguments can reach seen only if the adapter calls the
    // registered procedure itself.
    NoEngine engine;
    // One adapter serves both rounds, unlike in translated(), since the second round is meant to
    // find the plan the first one left.
    qnl::tsql::Adapter a(conn, engine, 51);
    // The name is B while the statement says :b, so parameters must match without regard to case.
    // The trailing blank in the value shows that a bound text is passed on untrimmed.
    const qnl::Params params{{"B", std::string("x ")}};
    for (int round = 0; round < 2; ++round) {  // the second from the cached plan
        // Without this, a second round that never reached the procedure would still pass on the
        // values left from the first.
        seen.clear();
        a.run("EXEC [dbo].[qnl_test_args] 'it''s', :b, 3, -4, 2.5, NULL", params, true);
        // Everything arrives as a string: 'it''s' loses its outer quotes and its doubled quote
        // becomes one, -4 keeps its sign and 2.5 its decimals. NULL arrives as an empty string and
        // still takes its place, so the list has six entries and later arguments would not shift.
        EXPECT_EQ(seen, (std::vector<std::string>{"it's", "x ", "3", "-4", "2.5", ""}));
    }
    // Replaces the procedure before seen goes out of scope, since the lambda holds a reference to
    // it and a later EXEC of this name would write to a dead vector. The check in the loop is an
    // EXPECT for the same reason: a failing ASSERT would return before this line.
    qnl::registerStoredProcedure("QNL_TEST_ARGS", nullptr);
}
