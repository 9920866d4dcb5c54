/*
 * Checks the writer that queues rows in SvrTrig, either for one branch or for all trading branches
 * of a company. Prepare sets the defaults, GenerateSQL validates and builds the text, and
 * ReturnSQL returns it. In the all-branches form the branch list is read from SysBranch while the
 * text is built, so that form needs a working connection. The clock is fixed because creation date
 * and time are part of the text.
 */
#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "support/fixture.h"
#include "writers/svrtrig.h"

namespace qnl {
namespace {

class SvrTrigTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::setClockOverride([] { return os::localTimePoint(2026, 12, 15, 23, 4, 5); });
        auto& co = suite.company();
        // Each row tests one rule of the branch list. HO is left out by its category 'H', B3 by
        // TradingBranch 'N' and X1 by its company; B2 and B1 remain, so a blank category counts as
        // a normal branch.
        co.execute(
            "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('01','HO','Y','H') ;"
            "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('01','B2','Y','S') ;"
            "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('01','B1','Y','') ;"
            "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('01','B3','N','S') ;"
            "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('02','X1','Y','S') ;");
    }
    // The override is global and would otherwise reach the tests that run after this one.
    void TearDown() override { os::setClockOverride(nullptr); }
    test::TempSuite suite;
};

TEST_F(SvrTrigTest, ChecksLastFailingWins) {
    TSvrTrig t(&suite.company());
    struct Case { const char* co; const char* branch; const char* all; const char* txtp; const char* result; };
    // All checks run and the last failure is returned, so the first row gives 3 although company
    // and branch are blank too.
    const Case cases[] = {
        {"", "", "N", "", "3 - Transaction Type is Blank"},
        {"", "B1", "N", "STKBAL", "1 - Company Code is Blank"},
        {"01", " ", "N", "STKBAL", "2 - Branch Code is Blank"},
        {" ", " ", "N", "STKBAL", "2 - Branch Code is Blank"},
        {"", "", "Y", "STKBAL", "1 - Company Code is Blank"},   // no branch check for all branches
        {"01", "", "n", "STKBAL", "0"},                         // only exactly "N" checks the branch
    };
    for (const auto& c : cases) {
        t.Prepare();
        t.CO = c.co;
        t.Branch = c.branch;
        t.AllBranches = c.all;
        t.TxTp = c.txtp;
        std::string res;
        t.GenerateSQL(res);
        EXPECT_EQ(res, c.result) << c.co << "/" << c.branch << "/" << c.all;
        // A refused record must leave no statement that a caller could run by mistake.
        if (res != "0") { EXPECT_EQ(t.ReturnSQL(), ""); }
    }
}

TEST_F(SvrTrigTest, OneBranchStatementAndDefaults) {
    TSvrTrig t(&suite.company());
    t.Prepare();
    EXPECT_EQ(t.AllBranches, "N");
    EXPECT_EQ(t.Priority, 9);
    t.CO = "01";
    t.Branch = "B1";
    t.TxTp = "STKBAL";
    // The quote must be doubled in the text and come back single from the database.
    t.Text1 = "O'Brien";
    EXPECT_EQ(t.GenerateSQL(), "0");
    // Fields not set above show their defaults here: status 0, the fixed clock, and the stand-by
    // user and machine codes.
    EXPECT_EQ(t.ReturnSQL(),
              "INSERT INTO SvrTrig ( [Status], [CO], [Branch], [TxTp], [StockCode], [LinkCode], [Description1], "
              "[PriceCode], [Account], [SubAccount], [DocNo], [TillNo], [Text1], [Text2], [Text3], [CreateDate], "
              "[CreateTime], [CreateUser], [CreateMacID], [ProcessDate], [ProcessTime], [ProcessUser], [ProcessMacID], "
              "[ReturnMSG], [RetryCnt], [APIRequest], [APIResponse] ) VALUES ( "
              "'0','01','B1','STKBAL','','','','','','','','','O''Brien','','','2026/12/15','23:04:05','GSMUSER',"
              "'00-00-00-00','','','','','','0','','')");
    suite.company().execute(t.ReturnSQL());
    auto ds = suite.company().query("SELECT * FROM SvrTrig");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Text1").asString(), "O'Brien");
    EXPECT_EQ(ds.fieldByName("Status").asString(), "0");
}

TEST_F(SvrTrigTest, AllBranchesForm) {
    TSvrTrig t(&suite.company());
    struct Case { const char* co; const char* exclude; std::vector<std::string> branches; };
    // The branches come back in code order although B2 was inserted before B1. An exclusion of
    // spaces counts as none, and a company without branches still returns "0" with an empty text.
    const Case cases[] = {
        {"01", "", {"B1", "B2"}},
        {"01", "   ", {"B1", "B2"}},
        {"01", "B1", {"B2"}},
        {"02", "", {"X1"}},
        {"03", "", {}},
    };
    for (const auto& c : cases) {
        t.Prepare();
        t.AllBranches = "Y";
        t.CO = c.co;
        t.ExcludeBranch = c.exclude;
        t.TxTp = "STKCOS";
        t.CreateDate = "2026/12/01";
        ASSERT_EQ(t.GenerateSQL(), "0");
        std::string expected;
        for (const auto& b : c.branches) {
            t.CreateTime = "23:04:05"; // filled by the check; the same for every row
            // Each row ends with its own " ;", the last one included, so the expected text is a
            // plain join.
            expected += t.Build_Insert_SQL(b) + " ;";
        }
        EXPECT_EQ(t.ReturnSQL(), expected) << c.co << "/" << c.exclude;
    }
    // Rows reach the database once per branch.
    t.Prepare();
    t.AllBranches = "Y";
    t.CO = "01";
    t.TxTp = "STKCOS";
    ASSERT_EQ(t.GenerateSQL(), "0");
    // The text already ends with a semicolon, so this also shows that an empty statement at the
    // end does no harm.
    suite.company().execute(t.ReturnSQL() + " ;");   // as queued by sfg_AddSQL
    auto ds = suite.company().query("SELECT Branch FROM SvrTrig ORDER BY Branch");
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.value(0, 0), "B1");
    EXPECT_EQ(ds.value(1, 0), "B2");
}

TEST_F(SvrTrigTest, BranchQueryFailureIsCode9) {
    suite.company().execute("DROP TABLE SysBranch");
    TSvrTrig t(&suite.company());
    t.Prepare();
    t.AllBranches = "Y";
    t.CO = "01";
    t.TxTp = "STKBAL";
    const std::string res = t.GenerateSQL();
    // Only the fixed prefix is compared; what follows the carriage return depends on the database.
    EXPECT_EQ(res.rfind("9 - SQL Error on Table: SYSBranch:-\r", 0), 0u) << res;
    EXPECT_EQ(t.ReturnSQL(), "");
}

} // namespace
} // namespace qnl
