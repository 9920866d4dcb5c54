// The T-SQL the program sends, run on a real SQLite file: each row is one
// construct with the rows SQL Server gives for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/db/connection.h"
#include "platform/db/tsql_adapter.h"
#include "platform/os/clock.h"
#include "support/adapter_cases.h"
#include "support/fixture.h"

using qnl::Connection;
using qnl::DbError;
using qnl::test::AdapterCase;
using qnl::test::TempSuite;

namespace {

class AdapterTable : public qnl::test::ClockAtMidnight {};

} // namespace

TEST_F(AdapterTable, EveryConstructGivesTheServersRows) {
    for (const AdapterCase& c : qnl::test::adapterCases()) {
        SCOPED_TRACE(c.name);
        TempSuite suite;
        Connection& co = suite.company();
        qnl::test::prepareAdapterTables(co);
        std::string got;
        try {
            if (!c.setup.empty()) co.execute(c.setup, c.params);
            got = qnl::test::rowsText(co.query(c.query, c.params), co.spid());
        } catch (const DbError& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(AdapterTable, GetdateIsTheLocalTimeOfTheProgramsClockAndSqliteOwnIsNot) {
    TempSuite suite;
    Connection& co = suite.company();
    auto ds = co.query("SELECT GETDATE() AS D, current_timestamp AS C");
    EXPECT_EQ(ds.fieldByName("D").asString(), "2026-03-01 00:30:15.000");
    // the date part ends at the first blank, as the server date routine cuts it
    EXPECT_EQ(ds.fieldByName("C").asString().substr(0, ds.fieldByName("C").asString().find(' ')), "2026-03-01");
    // the engine's own clock is the real one in UTC, not the program's (a whole
    // date-time, so the check holds on every real day)
    auto raw = co.queryNative("SELECT datetime('now') AS D");
    EXPECT_NE(raw.fieldByName("D").asString(), "2026-03-01 00:30:15");
}

TEST(Adapter, UnknownFormsFailLoudlyNamingTheForm) {
    struct Bad { const char* sql; const char* mentions; };
    const Bad cases[] = {
        {"DECLARE @x int", "DECLARE"},
        {"SELECT @x", "@x"},
        {"SELECT TOP 10 PERCENT [Code] FROM [Stk]", "PERCENT"},
        {"SET DATEFORMAT dmy", "SET"},
        {"BEGIN TRAN", "BEGIN"},
        {"COMMIT", "COMMIT"},
        {"SELECT CONVERT(varchar(10), GETDATE(), 111)", "CONVERT"},
        {"IF @a = 1 SELECT 1", "IF condition"},
        {"MERGE Stk USING Stk2 ON 1 = 1", "MERGE"},
        {"MERGE INTO Stk AS T USING (VALUES ('a')) AS S (Code) ON T.Code = S.Code "
         "WHEN NOT MATCHED BY SOURCE THEN DELETE", "BY SOURCE"},
        {"EXEC NoSuchProc 'a'", "NoSuchProc"},
        {"SELECT 'abc", "Unclosed quotation mark"},
        {"SELECT * FROM [Stk] CROSS APPLY x", "APPLY"},
        {"SELECT TOP 1 [Code] FROM [Stk] UNION SELECT [Code] FROM [Stk]", "UNION"},
        {"SELECT [Nope] FROM [Stk]", "Nope"},
        {"SELECT [Onhand] + 'x' FROM [Stk]", "converting"},
        {"UPDATE [Stk] SET [Descr] = 'a' ELSE", "ELSE"},
        {"PRAGMA writable_schema = 1", "PRAGMA"},
    };
    TempSuite suite;
    Connection& co = suite.company();
    qnl::test::prepareAdapterTables(co);
    for (const auto& b : cases) {
        try {
            co.query(b.sql);
            ADD_FAILURE() << "accepted: " << b.sql;
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << b.sql << " -> " << e.what();
            EXPECT_EQ(co.lastError(), e.what());
        }
    }
    // a batch stops at the unknown form and keeps nothing
    EXPECT_THROW(co.execute("UPDATE [Stk] SET [Descr] = 'changed' ;\r\nDECLARE @x int ;"), DbError);
    EXPECT_EQ(co.query("SELECT COUNT(*) AS N FROM [Stk] WHERE [Descr] = 'changed'").fieldByName("N").asInteger(), 0);
}

TEST(Adapter, StatementsOfOneShapeShareAPreparedPlanButKeepTheirValues) {
    TempSuite suite;
    Connection& co = suite.company();
    qnl::test::prepareAdapterTables(co);
    std::string batch;
    for (int i = 0; i < 500; ++i)
        batch += "INSERT INTO [Stk] ([Code], [Descr], [Onhand]) VALUES ('K" + std::to_string(i) + "', 'It''s " +
                 std::to_string(i) + "', '" + std::to_string(i) + "') ;\r\n";
    co.execute(batch);
    auto ds = co.query("SELECT COUNT(*) AS N, SUM([Onhand]) AS S FROM [Stk] WHERE [Code] LIKE 'K%'");
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 500);
    EXPECT_EQ(ds.fieldByName("S").asInteger(), 499 * 500 / 2);
    EXPECT_EQ(co.query("SELECT [Descr] FROM [Stk] WHERE [Code] = 'K321'").fieldByName("Descr").asString(), "It's 321");
    // a long batch is read in pieces: an IF whose ELSE follows its ';' must not be cut apart
    std::string ifs;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i)
            ifs += "IF NOT EXISTS (SELECT 1 FROM [Stk] WITH (NOLOCK) WHERE [Code] = 'M" + std::to_string(i) +
                   "') INSERT INTO [Stk] ([Code], [Onhand]) VALUES ('M" + std::to_string(i) +
                   "', '1') ;\r\nELSE UPDATE [Stk] SET [Onhand] = [Onhand] + '1' WHERE [Code] = 'M" + std::to_string(i) +
                   "' ;\r\n";
    co.execute(ifs);
    auto m = co.query("SELECT COUNT(*) AS N, MIN([Onhand]) AS A, MAX([Onhand]) AS B FROM [Stk] WHERE [Code] LIKE 'M%'");
    EXPECT_EQ(m.fieldByName("N").asInteger(), 300);
    EXPECT_EQ(m.fieldByName("A").asInteger(), 2);
    EXPECT_EQ(m.fieldByName("B").asInteger(), 2);
    // same shape, a text next to '+' once and a number the other time: each as the server reads it
    EXPECT_EQ(co.query("SELECT [Code] + '1' AS X FROM [Stk] WHERE [Code] = 'B1'").fieldByName("X").asString(), "B11");
    EXPECT_EQ(co.query("SELECT [Onhand] + '1' AS X FROM [Stk] WHERE [Code] = 'B1'").fieldByName("X").asString(), "1");
    EXPECT_EQ(co.query("SELECT '1' + '2' AS X").fieldByName("X").asString(), "12");
    EXPECT_EQ(co.query("SELECT 1 + '2' AS X").fieldByName("X").asString(), "3");
    // a value of its own after AS names the column and is not bound
    auto named = co.query("SELECT [Code] AS 'The Code' FROM [Stk] WHERE [Code] = 'A1'");
    EXPECT_EQ(named.fieldName(0), "The Code");
}

TEST(Adapter, GenerateNumberDrawsAtOnceAndInsideTheCallersTransaction) {
    TempSuite suite;
    Connection& co = suite.company();
    co.execute("INSERT INTO [SYSNUMBERS] ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'POS', 'POSASL', '41') ;");
    qnl::Params p{{"CO", std::string("01")}, {"BRANCH", std::string("HO")}, {"MODCODE", std::string("POS")},
                  {"TXTP", std::string("POSASL")}};
    const std::string call = "EXEC QUENLAR_GENERATE_NUMBER :CO, :BRANCH, :MODCODE, :TXTP";
    EXPECT_EQ(co.query(call, p).fieldByName("NUMBER").asInteger(), 42);
    // without a transaction of the caller the draw is committed at once
    Connection other;
    other.open(suite.connectionString("company"));
    EXPECT_EQ(other.query("SELECT [NUMBER] FROM [SYSNUMBERS]").fieldByName("NUMBER").asInteger(), 42);
    // inside one, it goes with the caller's rollback
    co.startTransaction();
    EXPECT_EQ(co.query(call, p).fieldByName("NUMBER").asInteger(), 43);
    co.rollback();
    EXPECT_EQ(co.query(call, p).fieldByName("NUMBER").asInteger(), 43);
    // two connections drawing in turn never get the same number
    qnl::Params q = p;
    EXPECT_EQ(other.query(call, q).fieldByName("NUMBER").asInteger(), 44);
    EXPECT_EQ(co.query(call, p).fieldByName("NUMBER").asInteger(), 45);
    // wrong arity is an error, an unknown series gives 0
    EXPECT_THROW(co.query("EXEC QUENLAR_GENERATE_NUMBER '01', 'HO'"), DbError);
    EXPECT_EQ(co.query("EXEC QUENLAR_GENERATE_NUMBER '01', 'HO', 'XXX', 'NONE'").fieldByName("NUMBER").asInteger(), 0);
}

TEST(Adapter, CutOffTextFailsCleanly) {
    // Every construct of the table cut after each of its tokens: an error or a result, never a crash.
    TempSuite suite;
    Connection& co = suite.company();
    qnl::test::prepareAdapterTables(co);
    int errors = 0;
    for (const AdapterCase& c : qnl::test::adapterCases()) {
        for (const std::string* text : {&c.setup, &c.query}) {
            auto toks = qnl::tsql::tokenize(*text);
            for (const auto& t : toks) {
                if (t.type == qnl::tsql::Tok::End) break;
                size_t cut = static_cast<size_t>(t.text.data() - text->data()) + t.text.size();
                try {
                    co.query(text->substr(0, cut), c.params);
                } catch (const DbError&) {
                    ++errors;
                }
            }
        }
    }
    EXPECT_GT(errors, 0);
    EXPECT_FALSE(co.inTransaction());
}

TEST(Adapter, NumbersShareAPlanExceptWhereTheyAreAPlaceOrACount) {
    TempSuite suite;
    Connection& co = suite.company();
    qnl::test::prepareAdapterTables(co);
    auto codes = [&](const std::string& sql) {
        std::string out;
        auto ds = co.query(sql);
        for (ds.first(); !ds.eof(); ds.next()) out += ds.fieldByName("Code").asString() + " ";
        return out;
    };
    // the same statement with another number after ORDER BY or TOP is another statement
    EXPECT_EQ(codes("SELECT [Code], [Onhand] FROM [Stk] ORDER BY 2"), "a2 B1 A1 ");
    EXPECT_EQ(codes("SELECT [Code], [Onhand] FROM [Stk] ORDER BY 1"), "A1 a2 B1 ");
    EXPECT_EQ(codes("SELECT TOP 1 [Code] FROM [Stk] ORDER BY [Code]"), "A1 ");
    EXPECT_EQ(codes("SELECT TOP 2 [Code] FROM [Stk] ORDER BY [Code]"), "A1 a2 ");
    EXPECT_EQ(codes("SELECT [Code] FROM [Stk] GROUP BY [Code], 1 ORDER BY [Code] DESC"), "B1 a2 A1 ");
    // elsewhere a number is a value: one plan, each statement with its own
    EXPECT_EQ(codes("SELECT [Code] FROM [Stk] WHERE [Onhand] > 5 ORDER BY CASE WHEN [Onhand] > 1 THEN 0 ELSE 1 END"), "A1 ");
    EXPECT_EQ(codes("SELECT [Code] FROM [Stk] WHERE [Onhand] > -5 ORDER BY CASE WHEN [Onhand] > 1 THEN 0 ELSE 1 END"),
              "A1 a2 B1 ");
    std::string batch;
    for (int i = 0; i < 300; ++i)
        batch += "INSERT INTO [Stk] ([Code], [Onhand], [Cost]) VALUES ('N" + std::to_string(i) + "', " + std::to_string(i) +
                 ", " + std::to_string(i) + ".25) ;\r\n";
    co.execute(batch);
    auto ds = co.query("SELECT COUNT(*) AS N, SUM([Onhand]) AS S, SUM([Cost]) AS C FROM [Stk] WHERE [Code] LIKE 'N%'");
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 300);
    EXPECT_EQ(ds.fieldByName("S").asInteger(), 299 * 300 / 2);
    EXPECT_DOUBLE_EQ(ds.fieldByName("C").asFloat(), 299 * 300 / 2 + 300 * 0.25);
}

namespace {

// An engine that records what it is asked to prepare.
class CountingRunner : public qnl::tsql::Runner {
public:
    int prepared = 0;
    qnl::Dataset run(qnl::tsql::PlanPart& part, const std::vector<const qnl::ParamValue*>&, bool cache, bool, bool) override {
        if (!part.native) {
            ++prepared;
            if (cache) part.native = std::make_shared<int>(0);
        }
        return {};
    }
    bool objectExists(const std::string&, bool) override { return false; }
    int64_t changes() override { return 0; }
};

} // namespace

TEST(Adapter, PlanCacheKeepsTheMostRecentlyUsedShapesUpToItsLimit) {
    Connection conn;
    CountingRunner runner;
    qnl::tsql::Adapter a(conn, runner, 51);
    a.setCacheLimit(2);
    // inside a block, so that only the cache keeps plans
    auto run = [&](const std::string& sql) { a.run("BEGIN " + sql + " END", {}, false); };
    run("UPDATE A SET X = 1");
    run("UPDATE B SET X = 1");
    run("UPDATE A SET X = 2");  // A used last: B goes when C comes
    run("UPDATE C SET X = 1");
    EXPECT_EQ(a.cacheSize(), 2u);
    EXPECT_EQ(runner.prepared, 3);
    run("UPDATE A SET X = 3");
    EXPECT_EQ(runner.prepared, 3);
    run("UPDATE B SET X = 3");
    EXPECT_EQ(runner.prepared, 4);
    // past the limit, new shapes still run and are kept
    for (int i = 0; i < 50; ++i) run("UPDATE T" + std::to_string(i) + " SET X = 1");
    EXPECT_EQ(a.cacheSize(), 2u);
    EXPECT_EQ(runner.prepared, 54);
}

TEST(Adapter, StatementsLikeTheOneBeforeKeepTheirOwnValuesAndEnds) {
    TempSuite suite;
    Connection& co = suite.company();
    qnl::test::prepareAdapterTables(co);
    co.execute(
        "UPDATE [Stk] SET [Descr] = 'one', [Cost] = 1 WHERE [Code] = 'A1' ;\r\n"
        "UPDATE [Stk] SET [Descr] = 'it''s; (two)', [Cost] = 2.5e1 WHERE [Code] = 'a2' ;\r\n"
        "UPDATE [Stk] SET [Descr] = N'\x01', [Cost] = .5 WHERE [Code] = 'B1' ;\r\n"
        // the same start, then more: not the statement before
        "UPDATE [Stk] SET [Descr] = 'x', [Cost] = 9 WHERE [Code] = 'A1' AND [Onhand] < 0 ;\r\n"
        "UPDATE [Stk] SET [Descr] = [Code], [Cost] = 3 WHERE [Code] = 'zz' ;\r\n"
        "UPDATE [Stk] SET [Descr] = 'no end'");
    auto ds = co.query("SELECT [Code], [Descr], [Cost] FROM [Stk] ORDER BY [RecID]");
    EXPECT_EQ(qnl::test::rowsText(ds, 0), "A1|no end|1\na2|no end|25\nB1|no end|0.5");
    co.execute(
        "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'A1') UPDATE [Stk] SET [Onhand] = 1 WHERE [Code] = 'A1' ;\r\n"
        "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'B1') UPDATE [Stk] SET [Onhand] = 2 WHERE [Code] = 'B1' ;\r\n"
        "ELSE UPDATE [Stk] SET [Onhand] = 3 WHERE [Code] = 'B1' ;\r\n"
        "IF EXISTS (SELECT 1 FROM [Stk] WHERE [Code] = 'nope') UPDATE [Stk] SET [Onhand] = 4 WHERE [Code] = 'a2' ;\r\n"
        "ELSE UPDATE [Stk] SET [Onhand] = 5 WHERE [Code] = 'a2' ; -- a comment\r\n"
        "UPDATE [Stk] SET [Onhand] = [Onhand] + 10 WHERE [Code] = 'A1' ;\r\n"
        "UPDATE [Stk] SET [Onhand] = [Onhand] + 10 WHERE [Code] = 'A1' ;");
    EXPECT_EQ(qnl::test::rowsText(co.query("SELECT [Code], [Onhand] FROM [Stk] ORDER BY [RecID]"), 0),
              "A1|21\na2|5\nB1|2");
    // a query after statements of its shape still gives its rows
    EXPECT_EQ(co.query("SELECT [Code] FROM [Stk] WHERE [Code] = 'B1'").fieldByName("Code").asString(), "B1");
    EXPECT_EQ(co.query("SELECT [Code] FROM [Stk] WHERE [Code] = 'A1'").fieldByName("Code").asString(), "A1");
}

// A shaped statement writes what its text would: a value that fills several
// slots, slots in another order than the values, doubled quotes, a value that
// is no quoted text (run as text) and one whose quotes are broken (refused as
// the text is refused), on a new row and on the same row again; with a number
// in the shape's own text and with slots only.
TEST(Adapter, ShapedStatementsWriteWhatTheirTextWrites) {
    qnl::StatementShape upsert;
    upsert.text("IF EXISTS ( SELECT [RecID] FROM Stk WITH (NOLOCK) WHERE [Code] = ").value(0)
        .text(" ) UPDATE Stk SET [Descr] = ").value(1).text(", [EndDate] = ").value(2).text(", [Onhand] = [Onhand] + 1")
        .text(" WHERE Code = ").value(0).text(" ELSE INSERT INTO Stk ( [EndDate], [Descr], [Code] ) VALUES ( ")
        .value(2).text(", ").value(1).text(", ").value(0).text(" )");
    qnl::StatementShape update;
    update.text("UPDATE Stk SET [Descr] = ").value(1).text(" + ").value(1).text(" WHERE [Code] = ").value(0);
    // no number in its own text: every argument of both parts is one of its slots
    qnl::StatementShape slotsOnly;
    slotsOnly.text("IF EXISTS ( SELECT [RecID] FROM Stk WITH (NOLOCK) WHERE [Code] = ").value(0)
        .text(" ) UPDATE Stk SET [Descr] = ").value(1).text(", [EndDate] = ").value(1).text(" WHERE Code = ").value(0)
        .text(" ELSE INSERT INTO Stk ( [Descr], [Code], [EndDate] ) VALUES ( ").value(1).text(", ").value(0)
        .text(", ").value(2).text(" )");
    using Row = std::vector<std::string>;
    const std::vector<std::pair<const qnl::StatementShape*, Row>> runs = {
        {&upsert, {"'K1'", "'one'", "'2026/01/01'", "junk"}},
        {&upsert, {"'K1'", "'un''deux'", "'2026/01/02'", "junk"}},
        {&upsert, {"'K2'", "''''", "''", "'"}},
        {&upsert, {"'K2'", "''", "'x'''", ""}},
        {&upsert, {"'K3'", "5", "'2026/01/03'"}},
        {&upsert, {"'K3'", "'a'b'", "'2026/01/04'"}},
        {&upsert, {"'K4'", "'four'", "'2026/01/04'"}},
        {&update, {"'K4'", "'it''s'"}},
        {&update, {"'A1'", "'x'"}},
        {&update, {"'K1'", "'y'"}},
        {&slotsOnly, {"'K5'", "'five'", "'2026/01/05'"}},
        {&slotsOnly, {"'K5'", "'cinq'", "'2026/01/06'"}},
        {&slotsOnly, {"'K6'", "'six'", "'2026/01/06'"}},
        {&slotsOnly, {"'K1'", "'it''s'", "'a'b'"}},
        {&slotsOnly, {"'K7'", "'it''s'", "'a'b'"}},
        {&slotsOnly, {"'K6'", "6", "'2026/01/07'"}},
    };
    auto write = [&](bool shaped) {
        TempSuite suite;
        Connection& co = suite.company();
        qnl::test::prepareAdapterTables(co);
        std::string log;
        for (const auto& [shape, values] : runs) {
            try {
                if (shaped) co.executeShaped(*shape, values);
                else co.execute(shape->render(values));
                log += "ok\n";
            } catch (const DbError&) {
                log += "refused\n";
            }
        }
        return log + qnl::test::rowsText(co.query("SELECT Code, Descr, EndDate, Onhand FROM Stk ORDER BY RecID"), 0);
    };
    const std::string text = write(false);
    EXPECT_NE(text.find("K1|yy|2026/01/02|1"), std::string::npos) << text;
    EXPECT_NE(text.find("K2||x'|1"), std::string::npos) << text;
    EXPECT_NE(text.find("K4|it'sit's|"), std::string::npos) << text;
    EXPECT_NE(text.find("refused"), std::string::npos) << text;
    EXPECT_NE(text.find("K5|cinq|cinq|"), std::string::npos) << text;
    EXPECT_EQ(write(true), text);
}

// Steps write rows again with the values they hold already (a head office after
// its branches, a pass over every item on each night): the embedded engine
// leaves such a row as it is, writes every row that differs in the least (a
// letter's case, a trailing blank), inserts only where no row has the key, and
// always writes a table with triggers.
TEST(Adapter, ARowHoldingItsValuesAlreadyIsLeftAsItIs) {
    qnl::StatementShape upsert;
    upsert.text("IF EXISTS ( SELECT [RecID] FROM Stk WITH (NOLOCK) WHERE [Code] = ").value(0)
        .text(" ) UPDATE Stk SET [Descr] = ").value(1).text(", [Cost] = ").value(2).text(", [Onhand] = ").value(2)
        .text(" WHERE Code = ").value(0).text(" ELSE INSERT INTO Stk ( [Code], [Descr], [Cost], [Onhand] ) VALUES ( ")
        .value(0).text(", ").value(1).text(", ").value(2).text(", ").value(2).text(" )");
    qnl::StatementShape update;
    update.text("UPDATE Stk SET [Descr] = ").value(1).text(", [Cost] = ").value(2).text(" WHERE [Code] = ").value(0);
    struct Case {
        const char* name;
        std::vector<std::string> values;
        int upsertWrites, updateWrites;  // rows written by each
        const char* row;                 // the key's row after the upsert
        long rows;                       // rows in the table then
    } cases[] = {
        {"the same values", {"'B1'", "'Bean'", "'0'"}, 0, 0, "B1|Bean|0|0", 3},
        {"a number written otherwise", {"'B1'", "'Bean'", "'0.00'"}, 0, 0, "B1|Bean|0|0", 3},
        {"the key in other letters", {"'b1'", "'Bean'", "'0'"}, 0, 0, "B1|Bean|0|0", 3},
        {"another letter case", {"'B1'", "'BEAN'", "'0'"}, 1, 1, "B1|BEAN|0|0", 3},
        {"a trailing blank less", {"'a2'", "'Pear'", "'2.25'"}, 1, 1, "a2|Pear|2.25|2.25", 3},
        {"another number", {"'B1'", "'Bean'", "'0.5'"}, 1, 1, "B1|Bean|0.5|0.5", 3},
        {"no row with the key", {"'C1'", "'Corn'", "'3'"}, 1, 0, "C1|Corn|3|3", 4},
    };
    auto written = [](Connection& co) { return co.queryNative("SELECT total_changes() AS N").fieldByName("N").asInteger(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool shaped : {false, true}) {
            TempSuite suite;
            Connection& co = suite.company();
            qnl::test::prepareAdapterTables(co);
            co.executeNative("UPDATE Stk SET Onhand = Cost");
            // a shape runs its text the first time, its plan afterwards
            if (shaped) co.executeShaped(upsert, {"'A1'", "'Apple'", "'1.5'"});
            const int64_t before = written(co);
            if (shaped) co.executeShaped(upsert, c.values);
            else co.execute(upsert.render(c.values));
            EXPECT_EQ(written(co) - before, c.upsertWrites) << (shaped ? "shaped" : "text");
            const std::string rows =
                qnl::test::rowsText(co.query("SELECT Code, Descr, Cost, Onhand FROM Stk ORDER BY RecID"), 0);
            EXPECT_NE(rows.find(c.row), std::string::npos) << rows;
            EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n') + 1, c.rows);
        }
        TempSuite suite;
        Connection& co = suite.company();
        qnl::test::prepareAdapterTables(co);
        co.executeShaped(update, {"'A1'", "'Apple'", "'1.5'"});
        const int64_t before = written(co);
        co.executeShaped(update, c.values);
        EXPECT_EQ(written(co) - before, c.updateWrites) << "update";
    }
    // A trigger sees every write the text asks for.
    for (bool shaped : {false, true}) {
        TempSuite suite;
        Connection& co = suite.company();
        qnl::test::prepareAdapterTables(co);
        co.executeNative("CREATE TABLE Seen (N INTEGER); CREATE TRIGGER StkSeen AFTER UPDATE ON Stk BEGIN "
                         "INSERT INTO Seen VALUES (1); END;");
        for (int k = 0; k < 3; ++k) {
            if (shaped) co.executeShaped(update, {"'B1'", "'Bean'", "'0'"});
            else co.execute(upsert.render({"'B1'", "'Bean'", "'0'"}));
        }
        EXPECT_EQ(co.queryNative("SELECT COUNT(*) AS N FROM Seen").fieldByName("N").asInteger(), 3);
    }
}

// A value that fills many numeric columns is read once as a number and bound
// as one: each column must hold what the text itself would have left there,
// to the last digit of the engine's own reading and its choice of integer or
// real, and a text that is no plain number stays the text.
TEST(Adapter, NumbersBoundOnceStoreWhatTheirTextStores) {
    const char* columns[] = {"N1", "N2", "N3", "N4", "N5", "R1", "I1", "T1"};
    qnl::StatementShape upsert, update;
    upsert.text("IF EXISTS ( SELECT [RecID] FROM Num WITH (NOLOCK) WHERE [K] = ").value(0).text(" ) UPDATE Num SET ");
    update.text("UPDATE Num SET ");
    // the text column takes a value of its own: one that went there too would stay a text
    for (size_t k = 0; k < std::size(columns); ++k) {
        const std::string c = std::string(k ? ", [" : "[") + columns[k] + "] = ";
        const size_t value = k + 1 < std::size(columns) ? 1 : 2;
        upsert.text(c).value(value);
        update.text(c).value(value);
    }
    upsert.text(" WHERE K = ").value(0).text(" ELSE INSERT INTO Num ( [K]");
    update.text(" WHERE K = ").value(0);
    for (const char* c : columns) upsert.text(std::string(", [") + c + "]");
    upsert.text(" ) VALUES ( ").value(0);
    for (size_t k = 0; k < std::size(columns); ++k) upsert.text(", ").value(k + 1 < std::size(columns) ? 1 : 2);
    upsert.text(" )");
    const std::vector<std::string> numbers = {
        "'12.5'", "'12.0'", "'12'", "'-0'", "'0.1'", "'-12.50'", "'00012'", "'84926.553989'", "'577.374212'",
        "'123456789012345'", "'123456789012345678'", "'1e5'", "' 12'", "'12.'", "'.5'", "'abc'", "''"};
    auto write = [&](bool shaped) {
        TempSuite suite;
        Connection& co = suite.company();
        co.executeNative("CREATE TABLE Num (RecID INTEGER PRIMARY KEY, K TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT, "
                         "N1 NUMERIC, N2 NUMERIC, N3 NUMERIC, N4 NUMERIC, N5 NUMERIC, R1 REAL, I1 INTEGER, T1 TEXT)");
        for (size_t k = 0; k < numbers.size(); ++k) {
            const std::vector<std::string> row = {"'K" + std::to_string(k) + "'", numbers[k], "'t'"};
            const std::vector<std::string> again = {row[0], numbers[(k + 1) % numbers.size()], "'u'"};
            // a new row, the same row again, then another number through the lone UPDATE
            for (const auto* values : {&row, &row}) {
                if (shaped) co.executeShaped(upsert, *values);
                else co.execute(upsert.render(*values));
            }
            if (shaped) co.executeShaped(update, again);
            else co.execute(update.render(again));
            if (shaped) co.executeShaped(upsert, row);
            else co.execute(upsert.render(row));
        }
        std::string select = "SELECT K";
        for (const char* c : columns)
            select += std::string(", typeof(") + c + ") || ':' || printf('%!.17g', " + c + ") || ':' || " + c;
        return qnl::test::rowsText(co.queryNative(select + " FROM Num ORDER BY RecID"), 0);
    };
    const std::string text = write(false);
    EXPECT_NE(text.find("K0|real:12.5:12.5|"), std::string::npos) << text;
    EXPECT_NE(text.find("K1|integer:12.0:12|"), std::string::npos) << text;
    EXPECT_NE(text.find("K15|text:0.0:abc|"), std::string::npos) << text;
    EXPECT_EQ(write(true), text);
}
