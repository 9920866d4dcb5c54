// Work tables: names, the statements that create and drop them, and the
// worked example on the embedded database.
#include <gtest/gtest.h>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/temptables.h"
#include "platform/os/folders.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl {
namespace {

class TempTables : public ::testing::Test {
protected:
    void SetUp() override {
        ui::setWindow(&window);
        savedHome = gEXEPath;
        gEXEPath = suite.folder() + "/";
        gData.Quenlar.open(suite.connectionString("company"));
        gDBSPID = "57";
    }
    void TearDown() override {
        gEXEPath = savedHome;
        gData.Quenlar.close();
        gDBSPID.clear();
        stt_SQL.clear();
        ui::setWindow(nullptr);
    }
    std::string savedHome;
    test::TempSuite suite;
    ui::ScriptedWindow window;
};

TEST_F(TempTables, Names) {
    EXPECT_EQ(sfg_TempTable("RPS001"), "##tmp_RPS001_57");
    EXPECT_EQ(sfg_TempTable("  RPS001 "), "##tmp_RPS001_57");
    gDBSPID = "112";
    EXPECT_EQ(sfg_TempTable("RST008"), "##tmp_RST008_112");
}

TEST_F(TempTables, WorkedExample) {
    const std::string table = sfg_TempTable("RPS001");
    stt_TempTable(table);   // nothing to drop yet
    EXPECT_EQ(gSQL.count(), 0) << "each statement runs in a batch of its own";
    stt_AddField("Code", "C", 20);
    stt_AddField("Qty", "F", 0);
    stt_AddField("Amount", "M", 0);
    EXPECT_EQ(stt_SQL,
              "CREATE TABLE [dbo].[##tmp_RPS001_57] ([RecID]                  int IDENTITY(1, 1) NOT NULL, "
              "[Code]  nvarchar(20) NOT NULL ,[Qty]  float DEFAULT 0 NOT NULL, [Amount]  money DEFAULT 0 NOT NULL, ");
    ASSERT_TRUE(stt_CreateTempTable()) << gErrorMsg;

    // The table lives on the connection that made it; the defaults fill what an insert leaves out.
    gData.Quenlar.execute("INSERT INTO ##tmp_RPS001_57 ([Code]) VALUES ('A1') ; INSERT INTO ##tmp_RPS001_57 ([Code], [Qty], [Amount]) VALUES ('B2', '2.5', '10.75') ;");
    Dataset ds = gData.Quenlar.query("SELECT * FROM ##tmp_RPS001_57 ORDER BY RecID");
    ASSERT_EQ(ds.columns(), (std::vector<std::string>{"RecID", "Code", "Qty", "Amount"}));
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.value(0, 0), "1");
    EXPECT_EQ(ds.value(0, 2), "0");
    EXPECT_EQ(ds.value(0, 3), "0");
    EXPECT_EQ(ds.value(1, 0), "2");
    EXPECT_DOUBLE_EQ(ds.fieldByName("Qty").asFloat(), 0);

    // A second creation drops the first table, so a report run after an aborted one starts clean.
    stt_TempTable(table);
    stt_AddField("Other", "I", 0);
    ASSERT_TRUE(stt_CreateTempTable());
    EXPECT_EQ(gData.Quenlar.query("SELECT * FROM ##tmp_RPS001_57").columns(), (std::vector<std::string>{"RecID", "Other"}));

    EXPECT_TRUE(stt_DropTempTable(table));
    EXPECT_THROW(gData.Quenlar.query("SELECT * FROM ##tmp_RPS001_57"), DbError);
    EXPECT_TRUE(stt_DropTempTable(" " + table + " "));   // not there: the statement still runs
}

TEST_F(TempTables, DropStatementText) {
    EXPECT_EQ(stt_DropSQL(" ##tmp_RPS001_57 "),
              "IF OBJECT_ID('tempdb..##tmp_RPS001_57') IS NOT NULL  DROP TABLE ##tmp_RPS001_57");
    // It runs in a batch of its own: whatever the buffer held is discarded first.
    sfg_AddSQL("INSERT INTO [NoSuchTable] VALUES ('x')", "NEW");
    EXPECT_TRUE(stt_DropTempTable("##tmp_RPS001_57"));
    EXPECT_EQ(gSQL.count(), 0);
    EXPECT_TRUE(window.dialogs.empty());
}

TEST_F(TempTables, ColumnTypes) {
    struct Case { const char* letter; int len; const char* def; } cases[] = {
        {"C", 8, "[F]  nvarchar(8) NOT NULL ,"},
        {"X", 0, "[F]  nvarchar(max) NOT NULL ,"},
        {"F", 0, "[F]  float DEFAULT 0 NOT NULL, "},
        {"M", 0, "[F]  money DEFAULT 0 NOT NULL, "},
        {"I", 5, "[F]  int DEFAULT 0 NOT NULL, "},
        {"P", 0, "[F]  Image, "},
        {"c", 8, "[F]  "},
        {"Z", 0, "[F]  "},
    };
    for (auto& c : cases) {
        stt_SQL.clear();
        stt_AddField("F", c.letter, c.len);
        EXPECT_EQ(stt_SQL, c.def) << c.letter;
    }
    // Every defined type creates on the embedded database, the picture included.
    stt_TempTable("##tmp_ALL_57");
    for (const char* l : {"C", "X", "F", "M", "I", "P"}) stt_AddField(std::string("Col") + l, l, 10);
    ASSERT_TRUE(stt_CreateTempTable()) << gErrorMsg;
    EXPECT_EQ(gData.Quenlar.query("SELECT * FROM ##tmp_ALL_57").fieldCount(), 7);
}

TEST_F(TempTables, UnknownTypeLetterIsRefused) {
    os::makeDir(gEXEPath + "SQL");
    // A lower-case letter before another column, and an unknown letter as the last column.
    struct Case { const char* letter; bool last; const char* saved; } cases[] = {
        {"c", false, "[Code]  [Qty]"},
        {"Z", true, "[Code)"},
    };
    for (auto& c : cases) {
        window.dialogs.clear();
        stt_TempTable("##tmp_BAD_57");
        if (c.last) stt_AddField("Qty", "F", 0);
        stt_AddField("Code", c.letter, 20);
        if (!c.last) stt_AddField("Qty", "F", 0);
        EXPECT_FALSE(stt_CreateTempTable()) << c.letter;
        EXPECT_NE(gErrorMsg, "") << c.letter;
        // Refused as the server refuses it, and reported as a failed batch: statement saved, box shown.
        ASSERT_EQ(window.dialogs.size(), 1u) << c.letter;
        EXPECT_EQ(window.dialogs[0].text.rfind("SQL Error\r", 0), 0u) << window.dialogs[0].text;
        std::string saved;
        ASSERT_TRUE(os::readTextFile(gEXEPath + "SQL/SQLError-Quenlar.TXT", saved));
        EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
        EXPECT_THROW(gData.Quenlar.query("SELECT * FROM ##tmp_BAD_57"), DbError) << c.letter;
    }
}

} // namespace
} // namespace qnl
