#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "common/globals.h"
#include "steps/eodsteps.h"
#include "steps/maintenance.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Items of branch 001 marked for deletion: never traded (stock type P with its
// balances and history, and type S), traded and empty (in every warehouse, or
// without a balance row), traded and in stock, two packs of one code never
// traded, and an item that is not marked.
void seed(test::MonthEndFixture& f, const std::string& branch = "001") {
    const std::string b = "'" + branch + "'";
    f.execCompany(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, StockType, Status) VALUES "
        "('01'," + b + ",'NEVER','','Never sold','P','D'), ('01'," + b + ",'NEVERS','','Never sold S','S','D'),"
        "('01'," + b + ",'EMPTY','','Sold out','S','D'), ('01'," + b + ",'NOBAL','','No balance','S','D'),"
        "('01'," + b + ",'STOCK','','In stock','S','D'), ('01'," + b + ",'TWIN','','Twin','P','D'),"
        "('01'," + b + ",'TWIN','P6','Twin x6','P','D'), ('01'," + b + ",'ACTIVE','','Active','S','A') ;"
        "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode) VALUES ('01'," + b + ",'NEVER','','P1'),"
        "('01'," + b + ",'EMPTY','','P1') ;"
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01'," + b + ",'NEVER','W1','0'),"
        "('01'," + b + ",'NEVER','W2','0'), ('01'," + b + ",'NEVERS','W1','0'), ('01'," + b + ",'EMPTY','W1','2'),"
        "('01'," + b + ",'EMPTY','W2','-2'), ('01'," + b + ",'STOCK','W1','3') ;"
        "INSERT INTO STKBalHist (CO, Branch, StockCode, WH, AP) VALUES ('01'," + b + ",'NEVER','W1','202602') ;"
        "INSERT INTO STKTxan (CO, Branch, StockCode, LinkCode, TxTp) VALUES ('01'," + b + ",'EMPTY','','POSCSH'),"
        "('01'," + b + ",'NOBAL','P6','POSCSH'), ('01'," + b + ",'STOCK','','POSCSH') ;");
}

std::vector<std::string> items(test::MonthEndFixture& f, const std::string& branch = "001") {
    return f.rows("SELECT StockCode, LinkCode, Status FROM STKMaster WHERE Branch = '" + branch +
                  "' ORDER BY StockCode, LinkCode");
}
std::vector<std::string> leftOf(test::MonthEndFixture& f, const std::string& code) {
    return f.rows("SELECT (SELECT COUNT(*) FROM STKPrice WHERE StockCode = '" + code +
                  "') || '|' || (SELECT COUNT(*) FROM STKBalance WHERE StockCode = '" + code +
                  "') || '|' || (SELECT COUNT(*) FROM STKBalHist WHERE StockCode = '" + code + "')");
}
std::vector<std::string> triggers(test::MonthEndFixture& f) {
    return f.rows("SELECT Branch, TxTp, StockCode, LinkCode, Status FROM SvrTrig ORDER BY RecID");
}

const std::vector<std::string> kItemsAfter = {"ACTIVE||A", "EMPTY||X", "NOBAL||X", "STOCK||D"};
const std::vector<std::string> kTriggers = {
    "001|EODMSX|EMPTY||0", "001|EODMSD|NEVER||0", "001|EODMSB|NEVER||0",  "001|EODMSD|NEVERS||0",
    "001|EODMSX|NOBAL||0", "001|EODMSD|TWIN||0",  "001|EODMSB|TWIN||0",   "001|EODMSD|TWIN|P6|0",
    "001|EODMSB|TWIN|P6|0"};

TEST(PendingDeletes, DeleteArchiveOrKeepEachMarkedItem) {
    struct Case {
        const char* category;
        std::vector<std::string> triggers;
    };
    const Case cases[] = {{"B", kTriggers}, {"T", {}}};   // a branch of category "T" writes no trigger
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        test::MonthEndFixture f;
        seed(f);
        gBRCategory = c.category;
        ASSERT_TRUE(seod_EOD013()) << gErrorMsg;
        EXPECT_EQ(items(f), kItemsAfter);
        EXPECT_EQ(leftOf(f, "NEVER"), std::vector<std::string>({"0|0|0"}));
        EXPECT_EQ(leftOf(f, "NEVERS"), std::vector<std::string>({"0|1|0"}));   // type S: balances kept
        EXPECT_EQ(leftOf(f, "EMPTY"), std::vector<std::string>({"1|2|0"}));
        EXPECT_EQ(triggers(f), c.triggers);
        EXPECT_EQ(f.rows("SELECT FormCode, FieldName, Fielddesc, StockCode, LinkCode, Description1 FROM SYSAUDIT ORDER BY RecID"),
                  std::vector<std::string>({"STKMSD|DELETE|Delete Stock Item|NEVER||Never sold",
                                            "STKMSD|DELETE|Delete Stock Item|NEVERS||Never sold S",
                                            "STKMSD|DELETE|Delete Stock Item|TWIN||Twin",
                                            "STKMSD|DELETE|Delete Stock Item|TWIN|P6|Twin x6"}));
        EXPECT_EQ(f.audit("EOD013", "001"), "9|Records Processed: 7");
        // Run again: only the item in stock is still marked; nothing is written twice.
        ASSERT_TRUE(seod_EOD013()) << gErrorMsg;
        EXPECT_EQ(items(f), kItemsAfter);
        EXPECT_EQ(triggers(f), c.triggers);
        EXPECT_EQ(f.audit("EOD013", "001"), "9|Records Processed: 1");
    }
}

// Weighed goods that net to nothing over the warehouses are empty, although
// their sum carries binary noise; a remainder in the sixth decimal is stock.
TEST(PendingDeletes, WeighedGoodsThatNetToNothingAreArchived) {
    test::MonthEndFixture f;
    f.execCompany(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status) VALUES "
        "('01','001','KG','','S','D'), ('01','001','KGLEFT','','S','D') ;"
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001','KG','W1','0.1'),"
        "('01','001','KG','W2','0.2'), ('01','001','KG','W3','-0.3'), ('01','001','KGLEFT','W1','0.000001') ;"
        "INSERT INTO STKTxan (CO, Branch, StockCode, LinkCode, TxTp) VALUES ('01','001','KG','','POSCSH'),"
        "('01','001','KGLEFT','','POSCSH') ;");
    ASSERT_TRUE(seod_EOD013()) << gErrorMsg;
    EXPECT_EQ(items(f), std::vector<std::string>({"KG||X", "KGLEFT||D"}));
}

// A refused trigger leaves its item as it was (nothing of it is queued) and
// the mark "2" on the row; the other items go ahead.
TEST(PendingDeletes, RefusedTriggerKeepsTheItemAndTheMark) {
    test::MonthEndFixture f;
    seed(f);
    gMaintTriggerRefusal = [](const std::string& txTp, const std::string& code) {
        return txTp == "EODMSB" && code == "NEVER" ? std::string("9 - refused by the test") : std::string();
    };
    EXPECT_FALSE(seod_EOD013());
    gMaintTriggerRefusal = nullptr;
    EXPECT_EQ(gErrorMsg, "[EOD013] Error Writing Trigger : 9 - refused by the test");
    EXPECT_EQ(f.audit("EOD013", "001"), "2|Error Writing Trigger : 9 - refused by the test");
    EXPECT_EQ(items(f), std::vector<std::string>({"ACTIVE||A", "EMPTY||X", "NEVER||D", "NOBAL||X", "STOCK||D"}));
    EXPECT_EQ(leftOf(f, "NEVER"), std::vector<std::string>({"1|2|1"}));
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SvrTrig WHERE StockCode = 'NEVER'"), 0);
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SYSAUDIT WHERE StockCode = 'NEVER'"), 0);
}

// Items go in batches of 1,000 and then 999: a refused batch keeps its items
// marked, the batch before stays committed.
TEST(PendingDeletes, BatchesCommitApart) {
    test::MonthEndFixture f;
    std::string values;
    for (int i = 1; i <= 2500; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "I%04d", i);
        values += std::string(values.empty() ? "" : ",") + "('01','001','" + code + "','','S','D')";
    }
    f.execCompany("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status) VALUES " + values + " ;");
    f.refuse("SvrTrig", "NEW.StockCode = 'I1500'");
    EXPECT_FALSE(seod_EOD013());
    EXPECT_EQ(gErrorMsg.rfind("[EOD013] Batch failed :- ", 0), 0u) << gErrorMsg;
    EXPECT_EQ(f.audit("EOD013", "001").substr(0, 2), "5|");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKMaster"), 1500);
    EXPECT_EQ(f.companyValue("SELECT MIN(StockCode) FROM STKMaster"), "I1001");
}

// A head office works every trading branch under its own row, goes on after a
// failed branch, and then reports the failure.
TEST(PendingDeletes, HeadOfficeGoesOnAndReportsAFailedBranch) {
    test::MonthEndFixture f(test::LoginFixture::kHeadOffice);
    seed(f, "001");
    seed(f, "002");
    f.refuse("SvrTrig", "NEW.Branch = '001'");
    EXPECT_FALSE(seod_EOD013());
    EXPECT_EQ(gErrorMsg.rfind("[EOD013] Batch failed :- ", 0), 0u) << gErrorMsg;
    EXPECT_EQ(f.audit("EOD013", "001").substr(0, 2), "5|");
    EXPECT_EQ(f.audit("EOD013", "002"), "9|Delete Stock Item - Complete");
    EXPECT_EQ(items(f, "001").size(), 8u);
    EXPECT_EQ(items(f, "002"), kItemsAfter);
}

} // namespace
} // namespace qnl
