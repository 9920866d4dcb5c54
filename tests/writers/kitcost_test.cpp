/*
 * Checks the cost calculation for kits against a fresh company database with three components and
 * seven kits. A test calls gskc_CalcKitCost with a kit code and a "Y" or "N" update flag, then
 * reads the outcome from the gskc_ globals, which the next call overwrites. With "N" only the
 * globals change; with "Y" the kit's master row is updated and the change is recorded in SYSAUDIT.
 * VAT rates come from the global gVatRates, filled before each test and emptied after it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/params.h"
#include "writers/kitcost.h"
#include "writers/session.h"

namespace qnl {
namespace {

class KitCostTest : public ::testing::Test {
protected:
    void SetUp() override {
        addRate("1", 15);
        addRate("2", 0);
        // PAIR starts at a last cost of 99, far from its calculated 6, so the tests can tell an
        // untouched row from an updated one. EMPTY has a master row but no component lines, while
        // GAP has a line whose component NOPE has no master row.
        s.company().execute(
            // Components.
            "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, VATCode, LastCostExcl, AvgCostExcl, RebateLastExcl, RebateAvgExcl) VALUES ('C1','','S','2','3','2.5','0','0') ;"
            "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, VATCode, LastCostExcl, AvgCostExcl, RebateLastExcl, RebateAvgExcl) VALUES ('C2','','S','2','4','4','0','0') ;"
            "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, VATCode, LastCostExcl, AvgCostExcl, RebateLastExcl, RebateAvgExcl) VALUES ('C3','','S','2','5','5','0.5','0.25') ;"
            // Kits (VAT code 1 = 15 %, while the components carry 0 %).
            "INSERT INTO GSMMaster (StockCode, StockType, VATCode, Description1, LastCostExcl, KitCost1, KitCost2, KitCost3, KitWastePerc) VALUES ('WASTE','K','1','Waste kit','99','10','5','0','10') ;"
            "INSERT INTO GSMMaster (StockCode, StockType, VATCode, Description1, LastCostExcl) VALUES ('PAIR','K','1','Pair kit','99') ;"
            "INSERT INTO GSMMaster (StockCode, StockType, VATCode, Description1) VALUES ('GAP','K','1','Kit with a missing part') ;"
            "INSERT INTO GSMMaster (StockCode, StockType, VATCode, KitCostFactor) VALUES ('FACTOR','K','1','110') ;"
            "INSERT INTO GSMMaster (StockCode, StockType, VATCode, KitFunction) VALUES ('WEIGH','K','1','3') ;"
            "INSERT INTO GSMMaster (StockCode, StockType, VATCode, KitFunction) VALUES ('NOWEIGH','K','1','3') ;"
            "INSERT INTO GSMMaster (StockCode, StockType, VATCode) VALUES ('EMPTY','K','1') ;"
            // Component lines (RecID order is the reading order).
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('WASTE','C1','','2','N') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('PAIR','C1','','2','N') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('GAP','C1','','2','N') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('GAP','NOPE','','5','N') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('FACTOR','C1','','1','N') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('FACTOR','C2','','1','Y') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('FACTOR','C3','','1','N') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('WEIGH','C1','','2','Y') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('WEIGH','C2','','3','Y') ;"
            "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES ('NOWEIGH','C1','','2','N') ;");
    }
    // gVatRates is global and SetUp only appends to it, so without this the rates would pile up
    // from test to test.
    void TearDown() override { gVatRates.clear(); }
    // The date range covers the session's fixed clock date, 2026/12/16, so the rate is in force
    // when the kit is costed.
    static void addRate(const char* code, double rate) {
        auto r = std::make_unique<TVatRate>();
        r->VATCode = code;
        r->VATRate = rate;
        r->FromDate = "2000/01/01";
        r->ToDate = "2100/01/01";
        // The list takes over the rate here; r is empty afterwards.
        gVatRates.push_back(std::move(r));
    }
    // As a member it is built before SetUp runs and destroyed after TearDown, so each test has its
    // own databases and log-in globals.
    test::WriterSession s;
};

TEST_F(KitCostTest, Calculations) {
    // The field rebLast is compared with the exclusive rebate on last cost, rebAvg with the
    // inclusive rebate on average cost.
    struct Case { const char* kit; double last, lastIncl, avg, rebLast, rebAvg, additional; };
    // WASTE: 2 x 3.00 for the component plus 16.5 additional gives 22.5, and 22.5 x 1.15 = 25.875.
    // FACTOR: (3 + 4) x 1.1 = 7.7 at the line marked 'Y', then 5 is added and the 0.5 rebate taken
    // off, giving 12.2. WEIGH: (2 x 3 + 3 x 4) / 5 = 3.6.
    const Case cases[] = {
        {"WASTE", 22.5, 25.875, 21.5, 0, 0, 16.5},     // 10 + 5 + 10 % waste = 16.5
        {"PAIR", 6, 6.9, 5, 0, 0, 0},                  // 2 x 3.00, the kit's own 15 %
        {"GAP", 6, 6.9, 5, 0, 0, 0},                   // a missing component adds nothing
        // Factor 110 after the second line raises lines 1 and 2; line 3 is added unraised.
        {"FACTOR", 7.7 + 5 - 0.5, (7.7 + 5 - 0.5) * 1.15, 7.15 + 5 - 0.25, 0.5, 0.25, 0},
        {"WEIGH", 18.0 / 5, 20.7 / 5, 17.0 / 5, 0, 0, 0},   // divided by the production quantity 2 + 3
        {"NOWEIGH", 6, 6.9, 5, 0, 0, 0},                    // no production lines: nothing divided
    };
    for (const auto& c : cases) {
        // A failed ASSERT ends the whole test, so the later kits are not tried; the EXPECT lines
        // below let the loop go on.
        ASSERT_TRUE(gskc_CalcKitCost(c.kit, "N")) << c.kit << ": " << gskc_ReturnMsg;
        EXPECT_EQ(gskc_ReturnCode, "0");
        EXPECT_NEAR(gskc_LastCostExcl, c.last, 1e-9) << c.kit;
        EXPECT_NEAR(gskc_LastCostIncl, c.lastIncl, 1e-5) << c.kit;
        EXPECT_NEAR(gskc_AvgCostExcl, c.avg, 1e-9) << c.kit;
        EXPECT_NEAR(gskc_RebateLastExcl, c.rebLast, 1e-9) << c.kit;
        // The inclusive rebate is expected to equal the component's exclusive 0.25: the component
        // is at 0 %, and the kit's own 15 % is not put on the rebate.
        EXPECT_NEAR(gskc_RebateAvgIncl, c.rebAvg, 1e-9) << c.kit;
        EXPECT_NEAR(gskc_KitAdditionalCosts, c.additional, 1e-9) << c.kit;
    }
    // "N" writes nothing.
    EXPECT_EQ(s.company().query("SELECT LastCostExcl FROM GSMMaster WHERE StockCode = 'PAIR'").fieldByName("LastCostExcl").asFloat(), 99);
    EXPECT_EQ(s.company().query("SELECT COUNT(*) AS N FROM SYSAUDIT").fieldByName("N").asInteger(), 0);
}

TEST_F(KitCostTest, Refusals) {
    struct Case { const char* code; const char* msg; };
    const Case cases[] = {
        {"  ", "Stock Code is Blank"},
        {"C1", "Stock Code is NOT A Kit Item"},
        {"EMPTY", "NO KIT Details Found for : EMPTY"},
    };
    // "Y" is passed on purpose: the refusal must come even when an update is asked for. The three
    // cases fail on the code itself, on the stock type 'S' and on the absence of component lines.
    for (const auto& c : cases) {
        EXPECT_FALSE(gskc_CalcKitCost(c.code, "Y")) << c.code;
        EXPECT_EQ(gskc_ReturnCode, "1");
        EXPECT_EQ(gskc_ReturnMsg, c.msg);
    }
    // These refusals are reported by return code and message alone, unlike a database error, which
    // does raise a dialog.
    EXPECT_TRUE(s.window->dialogs.empty());
}

TEST_F(KitCostTest, MasterUpdateWithAudit) {
    // The average is 2 x 2.50 = 5, and with the kit's 15 % it becomes 5.75; the last cost is 6 and
    // 6.9 in the same way.
    ASSERT_TRUE(gskc_CalcKitCost("PAIR", "Y")) << gskc_ReturnMsg;
    auto ds = s.company().query("SELECT * FROM GSMMaster WHERE StockCode = 'PAIR'");
    EXPECT_DOUBLE_EQ(ds.fieldByName("LastCostExcl").asFloat(), 6);
    EXPECT_DOUBLE_EQ(ds.fieldByName("LastCostIncl").asFloat(), 6.9);
    EXPECT_DOUBLE_EQ(ds.fieldByName("AvgCostExcl").asFloat(), 5);
    EXPECT_DOUBLE_EQ(ds.fieldByName("AvgCostIncl").asFloat(), 5.75);
    auto a = s.company().query("SELECT * FROM SYSAUDIT");
    // Must be an ASSERT: the field checks below need a row to read.
    ASSERT_EQ(a.recordCount(), 1);
    EXPECT_EQ(a.fieldByName("FieldName").asString(), "AvgCostExcl");
    EXPECT_EQ(a.fieldByName("FieldDesc").asString(), "EOD Cost Update KITS Revaluation (PAIR)");
    EXPECT_EQ(a.fieldByName("ModCode").asString(), "GSM");
    EXPECT_EQ(a.fieldByName("FormCode").asString(), "GSMMSA");
    EXPECT_EQ(a.fieldByName("OldText").asString(), "99");
    EXPECT_EQ(a.fieldByName("NewText").asString(), "6");
    EXPECT_DOUBLE_EQ(a.fieldByName("NewValue").asFloat(), 6);
    EXPECT_EQ(a.fieldByName("Description1").asString(), "Pair kit");

    // Revalued again to the same cost (a date run again): nothing changed, nothing recorded.
    ASSERT_TRUE(gskc_CalcKitCost("PAIR", "Y")) << gskc_ReturnMsg;
    EXPECT_EQ(s.company().query("SELECT COUNT(*) AS N FROM SYSAUDIT").fieldByName("N").asInteger(), 1);
}

TEST_F(KitCostTest, FailedComponentReadKeepsTheOldCost) {
    // The component read needs a column that the kit read does not.
    s.company().close();
    // The session opens the company database a second time through gData, so both connections are
    // closed before the schema is changed from outside.
    gData.Quenlar.close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(s.suite.dbPath("company").c_str(), &raw), SQLITE_OK);
    // The schema names the program's collation; any comparison will do for the change.
    sqlite3_create_collation(raw, "QNLTEXT", SQLITE_UTF8, nullptr,
                             [](void*, int n1, const void* a, int n2, const void* b) {
                                 // Compares the common length first and lets the shorter text sort
                                 // first on a tie: "ab" against "abc" gives 2 - 3 = -1.
                                 const int c = std::memcmp(a, b, static_cast<size_t>(n1 < n2 ? n1 : n2));
                                 return c != 0 ? c : n1 - n2;
                             });
    ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE GSMMaster DROP COLUMN RebateAvgExcl", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    // Only the data module's connection is opened again. The calculation works through it, and the
    // final check reads through it as well.
    gData.Quenlar.open(s.suite.connectionString("company"));
    EXPECT_FALSE(gskc_CalcKitCost("PAIR", "Y"));
    EXPECT_EQ(gskc_ReturnCode, "1");
    // The size is asserted first because the next line indexes the first dialog.
    ASSERT_EQ(s.window->dialogs.size(), 1u);
    EXPECT_EQ(s.window->dialogs[0].error.routine, "gsm_GetGSMCosts");
    auto ds = gData.Quenlar.query("SELECT LastCostExcl FROM GSMMaster WHERE StockCode = 'PAIR'");
    // The update was asked for, yet the old 99 stays: a cost built from an incomplete read must
    // not reach the master.
    EXPECT_DOUBLE_EQ(ds.fieldByName("LastCostExcl").asFloat(), 99);
}

} // namespace
} // namespace qnl
