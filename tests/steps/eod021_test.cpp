#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "steps/costs_monthend.h"
#include "steps/monthend_fixture.h"
#include "support/bind_shapes.h"

namespace qnl {
namespace {

// Items held at two branches (and by another company; ITEM1 also as a pack of
// six, whose costs are not the unit's), a parent with a case
// row, an archived item, one nobody holds, and a kit of two ITEM1.
void seed(test::MonthEndFixture& f) {
    auto r = std::make_unique<TVatRate>();
    r->VATCode = "V15";
    r->VATRate = 15;
    r->FromDate = "2000/01/01";
    r->ToDate = "2100/12/31";
    gVatRates.push_back(std::move(r));
    f.execCompany(
        "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, VATCode, Status, Units, LastCostExcl) VALUES "
        "('ITEM1','','S','V15','','1','99'), ('ZERO','','S','V15','','1','99'), ('PARENT','','P','V15','','1','99'),"
        "('PARENT','C12','C','V15','','12','99'), ('ARCH','','S','V15','X','1','99'), ('NOSTOCK','','S','V15','','1','99'),"
        "('KIT2','','K','V15','','1','99') ;"
        "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES "
        "('KIT2','ITEM1','','2','N') ;"
        "INSERT INTO STKMaster (CO, Branch, StockCode, StockType, LastCostExcl, AvgCostExcl) VALUES "
        "('01','001','ITEM1','S','5','4'), ('01','002','ITEM1','S','6','5'), ('01','001','ZERO','S','5','5'),"
        "('01','001','PARENT','P','2','1'), ('01','001','ARCH','S','7','7'), ('02','001','ITEM1','S','50','50') ;"
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, LastCostExcl, AvgCostExcl) VALUES "
        "('01','001','ITEM1','P6','S','30','24') ;"
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES "
        "('01','001','ITEM1','W1','4'), ('01','001','ITEM1','W2','6'), ('01','002','ITEM1','W1','30'),"
        "('01','001','ZERO','W1','0'), ('01','001','PARENT','W1','3'), ('01','001','ARCH','W1','5'),"
        "('02','001','ITEM1','W1','1000') ;");
}

// "LastCostExcl|LastCostIncl|AvgCostExcl|AvgCostIncl" of a GSMMaster row.
std::string costs(test::MonthEndFixture& f, const std::string& code, const std::string& link = "") {
    auto r = f.rows("SELECT LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl FROM GSMMaster WHERE StockCode = '" +
                    code + "' AND LinkCode = '" + link + "'");
    return r.empty() ? "" : r[0];
}

TEST(GlobalCosts, WeightedCostsCaseRowsAndKits) {
    test::MonthEndFixture f;
    seed(f);
    ASSERT_TRUE(seod_EOD021()) << gErrorMsg;
    struct Case { const char* code; const char* link; const char* costs; };
    const Case cases[] = {
        // 10 at 5.00 and 30 at 6.00 (another company's stock left out): 5.75, 15 % VAT 6.61.
        {"ITEM1", "", "5.75|6.61|4.75|5.46"},
        {"ZERO", "", "0|0|0|0"},              // nothing on hand: costs 0
        {"PARENT", "", "2|2.3|1|1.15"},
        {"PARENT", "C12", "24|27.6|12|13.8"}, // twelve times the parent, unrounded
        {"ARCH", "", "99|0|0|0"},             // archived: not selected
        {"NOSTOCK", "", "99|0|0|0"},          // no branch holds it: skipped
        {"KIT2", "", "11.5|13.225|9.5|10.925"}, // two of ITEM1 at its refreshed costs
    };
    for (const auto& c : cases) EXPECT_EQ(costs(f, c.code, c.link), c.costs) << c.code << " " << c.link;
    EXPECT_EQ(f.audit("EOD021", "001"), "9|Calculate GSMMaster Average Costs - Completed");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SYSAUDIT WHERE FormCode = 'GSMMSA' AND StockCode = 'KIT2'"), 1);
}

// An item's rows at other branches are found however their codes are cased
// or padded, as the database compares codes.
TEST(GlobalCosts, CodesMatchAsTheDatabaseComparesThem) {
    test::MonthEndFixture f;
    seed(f);
    f.execCompany(
        "INSERT INTO STKMaster (CO, Branch, StockCode, StockType, LastCostExcl, AvgCostExcl) VALUES "
        "('01','003','item1 ','S','8','8') ;"
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','003','Item1','W1','10') ;");
    ASSERT_TRUE(seod_EOD021()) << gErrorMsg;
    // 10 at 5.00, 30 at 6.00 and 10 at 8.00: 6.20; averages 4, 5 and 8: 5.40.
    EXPECT_EQ(costs(f, "ITEM1"), "6.2|7.13|5.4|6.21");
}

// Kits without components and items that the branches hold only under other
// link codes are states of the data: each kind is told in one line with its
// count and first codes, and the step completes.
TEST(GlobalCosts, KitsWithoutComponentsAndOtherLinkCodesAreLoggedNotFailed) {
    test::MonthEndFixture f;
    seed(f);
    std::string kits;
    for (int i = 1; i <= 6; ++i) kits += ",('EMPTY" + std::to_string(i) + "','','K','V15','','1','7')";
    f.execCompany("INSERT INTO GSMMaster (StockCode, LinkCode, StockType, VATCode, Status, Units, LastCostExcl) VALUES "
                  "('ODD','L1','S','V15','','1','99')" + kits + " ;"
                  "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, LastCostExcl, AvgCostExcl) VALUES "
                  "('01','001','ODD','','S','3','3') ;"
                  "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001','ODD','W1','2') ;");
    gEODLogs.clear();
    ASSERT_TRUE(seod_EOD021()) << gErrorMsg;
    EXPECT_EQ(f.audit("EOD021", "001"), "9|Calculate GSMMaster Average Costs - Completed");
    EXPECT_EQ(costs(f, "ODD", "L1"), "99|0|0|0");
    EXPECT_EQ(costs(f, "EMPTY1"), "7|0|0|0");
    EXPECT_EQ(costs(f, "KIT2"), "11.5|13.225|9.5|10.925");   // the other kits still run
    const std::string log = gEODLogs.text();
    EXPECT_NE(log.find("[EOD021] 6 kit(s) without components, costs left as they are: "
                       "EMPTY1, EMPTY2, EMPTY3, EMPTY4, EMPTY5, ..."),
              std::string::npos) << log;
    EXPECT_NE(log.find("[EOD021] 1 item(s) held at the branches only under other link codes, costs left as they are: "
                       "ODD/L1"),
              std::string::npos) << log;
    // NOSTOCK is held nowhere: nothing to tell.
    EXPECT_EQ(log.find("NOSTOCK"), std::string::npos) << log;
}

// Failures end the step with false and the reason, never "Complete".
TEST(GlobalCosts, FailuresAreReported) {
    struct Case {
        const char* name;
        std::function<void(test::MonthEndFixture&)> arrange;
        const char* reason;   // start of gErrorMsg
        const char* status;   // audit status, "" when no row
        const char* item1;    // ITEM1 costs afterwards
    };
    const Case cases[] = {
        {"opening audit row refused", [](auto& f) { f.refuse("SysEODAudit", "NEW.FormCode = 'EOD021'"); },
         "[EOD021] Audit Write SQL Error", "", "99|0|0|0"},
        {"item list unreadable", [](auto& f) { f.company().executeNative("ALTER TABLE GSMMaster DROP COLUMN Status"); },
         "[EOD021] SQL Error on Procedure : GSMMaster", "5", "99|0|0|0"},
        {"branch values unreadable",
         [](auto& f) {
             f.company().executeNative(
                 "DROP INDEX IX_STKBalance_CO_Branch_StockCode_WH_Onhand; ALTER TABLE STKBalance DROP COLUMN Onhand");
         },
         "[EOD021] SQL Error on Table: STKMaster (ITEM1)", "5", "99|0|0|0"},
        {"cost batch refused", [](auto& f) { f.refuse("GSMMaster", "NEW.StockCode = 'ZERO'", true); },
         "[EOD021] Cost update batch failed", "5", "99|0|0|0"},
        {"kit components unreadable",
         [](auto& f) { f.company().executeNative("ALTER TABLE GSMKitMaster RENAME TO GSMKitGone"); },
         "[EOD021] SQL Error on Table: GSMMaster (kits)", "5", "5.75|6.61|4.75|5.46"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonthEndFixture f;
        seed(f);
        c.arrange(f);
        EXPECT_FALSE(seod_EOD021());
        EXPECT_EQ(gErrorMsg.rfind(c.reason, 0), 0u) << gErrorMsg;
        const std::string row = f.audit("EOD021", "001");
        EXPECT_EQ(row.substr(0, row.find('|')), c.status) << row;
        EXPECT_EQ(costs(f, "ITEM1"), c.item1);
    }
}

// Items held at some of four branches, one held under another link code at
// one branch and under its own at another, one held only under another link
// code, nothing on hand, negative and fractional quantities, codes cased and
// padded apart, several warehouses, a parent with case rows and kits of the
// refreshed items.
void seedMixed(test::MonthEndFixture& f) {
    seed(f);
    f.execCompany(
        "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, VATCode, Status, Units, LastCostExcl) VALUES "
        "('MIX','','S','V15','','1','1'), ('MIX','L2','S','V15','','1','1'), ('ODD','L1','S','V15','','1','99'),"
        "('FRAC','','S','V15','','1','1'), ('PARENT','C6','C','V15','','6','99'), ('KIT3','','K','V15','','1','1') ;"
        "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitProdItem) VALUES "
        "('KIT3','MIX','','3','N'), ('KIT3','FRAC','','0.5','N') ;"
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, LastCostExcl, AvgCostExcl) VALUES "
        "('01','001','MIX','L2','S','9.99','8.88'), ('01','002','mix ','','S','1.01','1.02'),"
        "('01','003','Mix','','S','3.33','2.22'), ('01','004','MIX','','C','50','50'),"
        "('01','003','ODD','','S','3','3'), ('01','001','FRAC','','S','0.1','0.7'),"
        "('01','002','FRAC','','S','0.3','0.1'), ('01','003','FRAC','','S','0.2','0.3'),"
        "('01','004','FRAC','','S','1e15','1e15') ;"
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES "
        "('01','001','MIX','W1','5'), ('01','002','MIX','W1','-2'), ('01','002','MIX','W2','7.5'),"
        "('01','003','MIX','W1','0'), ('01','003','MIX','W2','3'), ('01','004','MIX','W1','100'),"
        "('01','003','ODD','W1','4'), ('01','001','FRAC','W1','0.1'), ('01','001','FRAC','W2','0.2'),"
        "('01','002','frac','W1','0.3'), ('01','003','FRAC','W1','1e-3'), ('01','004','FRAC','W1','0') ;");
}

// The GSMMaster rows, the audit rows and the step's run-log lines after the step.
std::vector<std::string> outcome(test::MonthEndFixture& f) {
    gEODLogs.clear();
    EXPECT_TRUE(seod_EOD021()) << gErrorMsg;
    auto rows = f.rows("SELECT * FROM GSMMaster ORDER BY RecID");
    for (const auto& a : f.rows("SELECT StockCode, FieldDesc, OldText, NewText FROM SYSAUDIT ORDER BY RecID"))
        rows.push_back(a);
    std::istringstream log(gEODLogs.text());
    for (std::string line; std::getline(log, line);)
        if (line.find("[EOD021]") != std::string::npos)
            rows.push_back(line.substr(line.find("[EOD021]"), line.find_last_not_of("\r") + 1 - line.find("[EOD021]")));
    return rows;
}

// The bound cost updates write the rows of their text, and the run log says
// the same too.
TEST(GlobalCosts, BoundCostUpdatesWriteTheRowsOfTheText) {
    auto run = [](bool bound) {
        test::BindShapes ways(bound);
        test::MonthEndFixture f;
        seedMixed(f);
        return outcome(f);
    };
    const auto bound = run(true);
    EXPECT_EQ(bound, run(false));
    ASSERT_EQ(bound.size(), 16u);
    // 5.5 on hand at 1.01 and 3 at 3.33; the pack's 9.99 only on the pack's row.
    EXPECT_NE(bound[7].find("|MIX||S||V15|1.83|2.1|1.44|1.66|"), std::string::npos) << bound[7];
    EXPECT_NE(bound[8].find("|MIX|L2|S||V15|9.99|11.49|8.88|10.21|"), std::string::npos) << bound[8];
    EXPECT_EQ(bound.back(), "[EOD021] 1 item(s) held at the branches only under other link codes, costs left as they "
                           "are: ODD/L1");
}

// The on-hand index gives a branch's warehouse rows in the order of the
// balance key, so the costs come out bit for bit as from the key alone. BIG's
// rows are stored out of that order, with quantities whose sum depends on it:
// A - A + 0.25 (A = 2^51 + 0.5) is 0.25 in warehouse order, 0.5 in the stored
// order or in the order of the quantities.
TEST(GlobalCosts, OnHandIndexSumsInTheOrderOfTheKey) {
    auto run = [](bool index) {
        test::MonthEndFixture f;
        seedMixed(f);
        f.execCompany(
            "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, VATCode, Status, Units) VALUES "
            "('BIG','','S','V15','','1') ;"
            "INSERT INTO STKMaster (CO, Branch, StockCode, StockType, LastCostExcl, AvgCostExcl) VALUES "
            "('01','001','BIG','S','2','3') ;");
        f.company().executeNative(
            "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001','BIG','W3',0.25),"
            " ('01','001','BIG','W1',2251799813685248.5), ('01','001','BIG','W2',-2251799813685248.5)");
        if (!index) f.company().executeNative("DROP INDEX IX_STKBalance_CO_Branch_StockCode_WH_Onhand");
        auto rows = outcome(f);
        rows.push_back(costs(f, "BIG"));
        return rows;
    };
    const auto indexed = run(true);
    EXPECT_EQ(indexed, run(false));
    EXPECT_EQ(indexed.back(), "2|2.3|3|3.45");
}

// Items are committed 200 at a time: a refused batch keeps the earlier ones.
TEST(GlobalCosts, BatchesOfTwoHundredItems) {
    test::MonthEndFixture f;
    seed(f);
    std::string sql;
    for (int i = 1; i <= 250; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "N%03d", i);
        sql += std::string("INSERT INTO GSMMaster (StockCode, StockType, VATCode) VALUES ('") + code + "','S','V15') ;"
               "INSERT INTO STKMaster (CO, Branch, StockCode, StockType, LastCostExcl) VALUES ('01','001','" + code +
               "','S','3') ;INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001','" + code +
               "','W1','1') ;";
    }
    f.execCompany(sql);
    f.refuse("GSMMaster", "NEW.StockCode = 'N230'", true);
    EXPECT_FALSE(seod_EOD021());
    // Handled in code order: ITEM1, then N001 to N199 make the first 200.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM GSMMaster WHERE StockCode LIKE 'N%' AND LastCostExcl = 3"), 199);
    EXPECT_EQ(f.companyValue("SELECT LastCostExcl FROM GSMMaster WHERE StockCode = 'N199'"), "3");
    EXPECT_EQ(f.companyValue("SELECT LastCostExcl FROM GSMMaster WHERE StockCode = 'N200'"), "0");
    EXPECT_EQ(costs(f, "ITEM1"), "5.75|6.61|4.75|5.46");
}

} // namespace
} // namespace qnl
