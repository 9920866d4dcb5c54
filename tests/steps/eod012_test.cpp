/*
 * Runs seod_EOD012 against a test company whose items and price-change headers and lines are
 * written by SQL, then reads the tables back to see what was applied. A test makes a PriceFixture,
 * seeds it, runs the step and compares rows joined with "|". The step has two halves with their
 * own due date, status and audit row: costs under EOD012-A and selling prices under EOD012-B.
 * Either half can close a header while the other leaves it open, so the tests check both statuses.
 * The step reports through the globals gErrorMsg and gEODLogs, which the checks read after the
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/config.h"
#include "common/globals.h"
#include "steps/eodsteps.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Branch 001 on the run date 2026/03/14: changes dated up to 2026/03/15 are due.
struct PriceFixture : test::MonthEndFixture {
    // A test may call runDate again after construction, as long as it does so before the step
    // runs; DueByTheNextDay does this to reach a month's end.
    explicit PriceFixture(const std::string& branch = kBranch) : MonthEndFixture(branch) {
        runDate("2026/03/14", 202603);
        // The log is a global that outlives a fixture, so without this messages() would also
        // return lines from earlier tests.
        gEODLogs.clear();
    }
    // BuyCostIncl is stored as 0 whatever the cost, so an item the step has not touched shows a
    // last column of 0 in costs(), such as "SOAP||4|0". The argument decimals sets the places a
    // cost keeps.
    void item(const std::string& branch, const std::string& code, const std::string& link, int units, double buy,
              int decimals = 2) {
        execCompany("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, Units, BuyCostExcl, "
                    "BuyCostIncl, CostDecimal, StockType, Status) VALUES ('01','" + branch + "','" + code + "','" +
                    link + "','" + code + " " + link + "','" + std::to_string(units) + "','" + std::to_string(buy) +
                    "','0','" + std::to_string(decimals) + "','S','A') ;");
    }
    // Both statuses start as O. To try one half alone, a test gives the other a far date such as
    // 2099/01/01, which keeps it open.
    void header(const std::string& branch, const std::string& no, const std::string& costDate,
                const std::string& sellDate) {
        execCompany("INSERT INTO STKPrChgHdr (CO, Branch, PrChgNo, DateCostUpd, CostStatus, DateSellUpd, SellStatus) "
                    "VALUES ('01','" + branch + "','" + no + "','" + costDate + "','O','" + sellDate + "','O') ;");
    }
    // A line: its pack, units, purchase flag, new costs and the three prices
    // (code, new excl, new incl, old excl).
    void line(const std::string& branch, const std::string& no, const std::string& code, const std::string& link,
              int units, const std::string& purchase, double costEx, double costIn, const std::string& prices = "") {
        // The argument prices is pasted in as raw SQL, so the caller quotes the values and gives
        // all twelve: default, deal and express, four each. Both conditionals test the same
        // string, which keeps the column list and the value list the same length. When it is empty
        // the price columns are left to the table's defaults.
        execCompany("INSERT INTO STKPrChgDet (CO, Branch, PrChgNo, StockCode, LinkCode, Units, Description1, "
                    "PurchaseItem, NewCostExcl, NewCostIncl" + std::string(prices.empty() ? "" : ", PRCode, NewSellExcl, "
                    "NewSellIncl, OldSellExcl, DealPRCode, NewDealExcl, NewDealIncl, OldDealExcl, ExpPRCode, NewExpExcl, "
                    "NewExpIncl, OldExpExcl") + ") VALUES ('01','" + branch + "','" + no + "','" + code + "','" +
                    link + "','" + std::to_string(units) + "','Line " + code + "','" + purchase + "','" +
                    std::to_string(costEx) + "','" + std::to_string(costIn) + "'" +
                    (prices.empty() ? "" : "," + prices) + ") ;");
    }
    // Sorting by units within a code lists the packs from small to large: the single TEA, then P6,
    // then C12.
    std::vector<std::string> costs(const std::string& branch = "001") {
        return rows("SELECT StockCode, LinkCode, BuyCostExcl, BuyCostIncl FROM STKMaster WHERE Branch = '" + branch +
                    "' ORDER BY StockCode, Units");
    }
    // Sorted by RecID and not by item, so the expected lists also fix the order of the audit rows.
    std::vector<std::string> fieldAudits() {
        return rows("SELECT Branch, FormCode, FieldName, Fielddesc, StockCode, LinkCode, OldValue, NewValue FROM "
                    "SYSAUDIT ORDER BY RecID");
    }
    // The run-log messages since the fixture was made.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& l : gEODLogs.lines()) {
            // The text starts three characters after the found position, past the bracket and two
            // blanks that end the log prefix. A line without that mark is kept whole.
            const auto p = l.find("]  ");
            out.push_back(p == std::string::npos ? l : l.substr(p + 3));
        }
        return out;
    }
    std::vector<std::string> statuses() {
        return rows("SELECT Branch, PrChgNo, CostStatus, SellStatus FROM STKPrChgHdr ORDER BY Branch, PrChgNo");
    }
};

// A 12-pack re-costed to 24.00: the single unit 2.00 and the 6-pack 12.00,
// each pack audited with its own link code and costs.
void seedPacks(PriceFixture& f) {
    // The three packs all start at 1.50 a unit (9 / 6 and 18 / 12), so a pack that was missed by
    // the re-cost stands out.
    f.item("001", "TEA", "", 1, 1.5);
    f.item("001", "TEA", "P6", 6, 9);
    f.item("001", "TEA", "C12", 12, 18);
    f.item("001", "SOAP", "", 1, 4);
    // Three decimals let the new cost of 8.125 be stored unrounded.
    f.item("001", "RICE", "", 1, 7, 3);
    f.header("001", "CH1", "2026/03/15", "2099/01/01");
    // The line names only the 12-pack; the new costs of the other two TEA packs have to be derived
    // from it.
    f.line("001", "CH1", "TEA", "C12", 12, "Y", 24, 27.6);
    f.line("001", "CH1", "SOAP", "", 1, "N", 99, 99);   // not a purchase item: left alone
    f.line("001", "CH1", "RICE", "", 1, "Y", 8.125, 9.34);
    f.header("001", "LATER", "2026/03/16", "2099/01/01");  // not due yet
    f.line("001", "LATER", "SOAP", "", 1, "Y", 5, 5.75);
}

const std::vector<std::string> kRecosted = {"RICE||8.125|9.34", "SOAP||4|0", "TEA||2|2.3", "TEA|P6|12|13.8",
                                            "TEA|C12|24|27.6"};
// RICE comes first although its line was added last. Within TEA the pack named on the line is
// audited before the packs derived from it. Only the exclusive cost gets a row.
const std::vector<std::string> kRecostAudits = {
    "001|STKMSU|BUYCOSTEXCL|Buying Cost Excl. PrChgNo: CH1|RICE||7|8.125",
    "001|STKMSU|BUYCOSTEXCL|Buying Cost Excl. PrChgNo: CH1|TEA|C12|18|24",
    "001|STKMSU|BUYCOSTEXCL|Buying Cost Excl. PrChgNo: CH1|TEA||1.5|2",
    "001|STKMSU|BUYCOSTEXCL|Buying Cost Excl. PrChgNo: CH1|TEA|P6|9|12",
};

TEST(PriceChanges, CostChangeRecostsPacksOnceAndAudits) {
    PriceFixture f;
    seedPacks(f);
    ASSERT_TRUE(seod_EOD012()) << gErrorMsg;
    EXPECT_EQ(f.costs(), kRecosted);
    EXPECT_EQ(f.fieldAudits(), kRecostAudits);
    EXPECT_EQ(f.statuses(), std::vector<std::string>({"001|CH1|C|O", "001|LATER|O|O"}));
    EXPECT_EQ(f.audit("EOD012-A", "001"), "9|Price Changes : Cost Prices - Completed");
    EXPECT_EQ(f.audit("EOD012-A1", "001"), "9|Price Change Update : Cost Price Change : CH1 - Completed");
    // A half with nothing due still writes a finished row, with its own message.
    EXPECT_EQ(f.audit("EOD012-B", "001"), "9|No Selling Price Changes to Process");

    // The date run again: nothing is applied or audited a second time.
    ASSERT_TRUE(seod_EOD012()) << gErrorMsg;
    EXPECT_EQ(f.costs(), kRecosted);
    EXPECT_EQ(f.fieldAudits(), kRecostAudits);
    // CH1 is now closed and LATER is still a day too early, so the second run finds no cost
    // change.
    EXPECT_EQ(f.audit("EOD012-A", "001"), "9|No Cost Price Changes to Process");
}

TEST(PriceChanges, SellingPricesPerPriceType) {
    PriceFixture f;
    f.item("001", "TEA", "", 1, 10);
    f.item("001", "SOAP", "", 1, 4);
    // This row differs from a new one in its description, start date and discount, which the
    // update must leave as they are while it replaces the prices.
    f.execCompany("INSERT INTO STKPRICE (CO, Branch, StockCode, LinkCode, PriceCode, Description, FromDate, Excl, Incl, "
                  "Discp, Version) VALUES ('01','001','TEA','','D1','Kept','2020/01/01','1','1','5','0.1') ;");
    f.header("001", "S1", "2099/01/01", "2026/03/15");
    // Default price 12.50 on a cost of 10 (mark-up 25, GP 20); the deal price
    // updates the existing row; no express code.
    f.line("001", "S1", "TEA", "", 1, "Y", 10, 11.5,
           "'P1','12.5','14.375','11','D1','11','12.65','10.5','','30','34.5','0'");
    // No default price (0); a deal price equal to the cost; an express price.
    f.line("001", "S1", "SOAP", "", 1, "Y", 4, 4.6, "'P1','0','0','3','D1','4','4.6','3.5','E1','4.4','5.06','4.2'");
    ASSERT_TRUE(seod_EOD012()) << gErrorMsg;
    // Mark-up is the profit over cost and GP the profit over price: 4.4 on a cost of 4 gives 0.4 /
    // 4 = 10 and 0.4 / 4.4 = 9.09. SOAP has no P1 row because its default price is 0.
    EXPECT_EQ(f.rows("SELECT StockCode, PriceCode, Description, FromDate, ToDate, Excl, Incl, Mup, Gp, Discp, "
                     "Pricerule, DTOUser, DTOMacID FROM STKPRICE ORDER BY StockCode, PriceCode"),
              std::vector<std::string>({"SOAP|D1|Deal SellExcl : PrChg : S1|2026/03/15||4|4.6|0|0|0| |QNLEOD|SYSTEM",
                                        "SOAP|E1|Express Sell.Excl : PrChg : S1|2026/03/15||4.4|5.06|10|9.09|0| |QNLEOD|SYSTEM",
                                        "TEA|D1|Kept|2020/01/01||11|12.65|10|9.09|5||QNLEOD|SYSTEM",
                                        "TEA|P1|Default SellExcl : PrChg : S1|2026/03/15||12.5|14.375|25|20|0| |QNLEOD|SYSTEM"}));
    // The old value is taken from the change line and not from the price row: TEA's deal row held
    // 1, yet the audit shows 10.5.
    EXPECT_EQ(f.rows("SELECT FormCode, FieldName, Fielddesc, StockCode, OldValue, NewValue FROM SYSAUDIT ORDER BY RecID"),
              std::vector<std::string>({"STKSPU|SELLEXCL|Default SellExcl : PrChg : S1|TEA|11|12.5",
                                        "STKSPU|SELLEXCL|Deal SellExcl : PrChg : S1|TEA|10.5|11",
                                        "STKSPU|SELLEXCL|Deal SellExcl : PrChg : S1|SOAP|3.5|4",
                                        "STKSPU|SELLEXCL|Express Sell.Excl : PrChg : S1|SOAP|4.2|4.4"}));
    EXPECT_EQ(f.statuses(), std::vector<std::string>({"001|S1|O|C"}));
    EXPECT_EQ(f.audit("EOD012-B", "001"), "9|Price Changes : Selling Prices - Completed");
    // The message ends in a blank, which the exact comparison needs.
    EXPECT_EQ(f.audit("EOD012-B1", "001"), "9|Applying Selling Price Change : S1 - Completed ");
    // Run again: the prices stay, no second audit row.
    ASSERT_TRUE(seod_EOD012()) << gErrorMsg;
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SYSAUDIT"), 4);
}

// The due date is the day after the run date, across a month's end.
TEST(PriceChanges, DueByTheNextDay) {
    PriceFixture f;
    f.runDate("2026/03/31", 202603);
    f.item("001", "TEA", "", 1, 1);
    f.header("001", "APR1", "2026/04/01", "2026/04/01");
    f.header("001", "APR2", "2026/04/02", "2026/04/02");
    for (const char* no : {"APR1", "APR2"}) f.line("001", no, "TEA", "", 1, "Y", 2, 2.3);
    ASSERT_TRUE(seod_EOD012()) << gErrorMsg;
    // The lines carry no prices, yet the selling half of APR1 is closed too.
    EXPECT_EQ(f.statuses(), std::vector<std::string>({"001|APR1|C|C", "001|APR2|O|O"}));
}

// A head office applies the changes of every trading branch, each under its own rows.
TEST(PriceChanges, HeadOfficeWorksEveryTradingBranch) {
    PriceFixture f(test::LoginFixture::kHeadOffice);
    for (const char* br : {"001", "002"}) {
        f.item(br, "TEA", "", 1, 1);
        // Both branches use the number CH1, so a step that matched on the number alone would mix
        // their rows.
        f.header(br, "CH1", "2026/03/01", "2026/03/01");
        f.line(br, "CH1", "TEA", "", 1, "Y", 3, 3.45, "'P1','5','5.75','4','',0,0,0,'',0,0,0");
    }
    ASSERT_TRUE(seod_EOD012()) << gErrorMsg;
    EXPECT_EQ(f.statuses(), std::vector<std::string>({"001|CH1|C|C", "002|CH1|C|C"}));
    EXPECT_EQ(f.costs("002"), std::vector<std::string>({"TEA||3|3.45"}));
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKPRICE WHERE Branch = '002' AND Excl = 5"), 1);
    for (const char* br : {"001", "002"}) {
        EXPECT_EQ(f.audit("EOD012-A", br), "9|Price Changes : Cost Prices - Completed");
        EXPECT_EQ(f.audit("EOD012-B", br), "9|Price Changes : Selling Prices - Completed");
    }
    EXPECT_EQ(f.audit("EOD012-A", "000"), "");
}

// A change that cannot be applied is closed and reported instead of holding up
// every later change, and a pack line of 0 units re-costs nothing else.
TEST(PriceChanges, UnappliableChangesDoNotBlockTheBranch) {
    PriceFixture f;
    f.item("001", "TEA", "", 1, 1.5);
    f.item("001", "TEA", "C12", 12, 18);
    f.header("001", "A0", "2026/03/01", "2099/01/01");   // no lines at all
    f.header("001", "A1", "2026/03/02", "2099/01/01");   // its only item is gone
    f.line("001", "A1", "GONE", "", 1, "Y", 5, 5);
    f.header("001", "A2", "2026/03/03", "2099/01/01");   // a pack line of 0 units
    // With 0 units no cost per unit can be worked out, so the 12-pack takes its 30 and the single
    // item stays at 1.5.
    f.line("001", "A2", "TEA", "C12", 0, "Y", 30, 34.5);
    f.header("001", "S1", "2099/01/01", "2026/03/03");
    f.line("001", "S1", "TEA", "", 1, "Y", 2, 2.3, "'P1','3','3.45','0','',0,0,0,'',0,0,0");
    ASSERT_TRUE(seod_EOD012()) << gErrorMsg;
    EXPECT_EQ(f.statuses(), std::vector<std::string>({"001|A0|C|O", "001|A1|C|O", "001|A2|C|O", "001|S1|O|C"}));
    EXPECT_EQ(f.costs(), std::vector<std::string>({"TEA||1.5|0", "TEA|C12|30|34.5"}));
    EXPECT_EQ(f.audit("EOD012-A", "001"), "9|Price Changes : Cost Prices - Completed");
    EXPECT_EQ(f.audit("EOD012-B", "001"), "9|Price Changes : Selling Prices - Completed");
    const auto log = f.messages();
    EXPECT_NE(std::find(log.begin(), log.end(), "Price Change A0 : no lines with an item to apply - closed"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Price Change A2 : TEA / C12 has Units 0 - other packs not re-costed"),
              log.end());
}

TEST(PriceChanges, FailuresLeaveTheChangeOpenAndSay5) {
    struct Case {
        // Each case breaks one thing after seeding. The reason is only the start of the expected
        // error, since the database's own words may follow it.
        const char* name;
        std::function<void(PriceFixture&)> arrange;
        const char* reason;
        const char* costRow;   // "Status" of EOD012-A
        const char* sellRow;   // "Status" of EOD012-B
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        // The items' updates and the header's close are one batch.
        {"cost batch refused", [](auto& f) { f.refuse("STKPrChgHdr", "NEW.CostStatus = 'C'", true); },
         "[EOD012] Price Change CH1: batch failed :- ", "5", "9", {"001|CH1|O|O", "001|LATER|O|O"}},
        {"field audit refused", [](auto& f) { f.refuse("SYSAUDIT", "NEW.LinkCode = 'P6'"); },
         "[EOD012] Price Change CH1: batch failed :- ", "5", "9", {"001|CH1|O|O", "001|LATER|O|O"}},
        {"selling headers unreadable",
         [](auto& f) { f.execCompany("ALTER TABLE STKPrChgHdr RENAME COLUMN DateSellUpd TO Gone ;"); },
         "[EOD012] SQL Error on Table: STKPrChgHdr :- ", "9", "5", {"001|CH1|C|O", "001|LATER|O|O"}},
        // A stored row the rounding cannot take fails the change, not the run.
        {"cost decimals out of range", [](auto& f) { f.execCompany("UPDATE STKMaster SET CostDecimal = 99 WHERE LinkCode = 'P6' ;"); },
         "[EOD012] Price Change CH1: ", "5", "9", {"001|CH1|O|O", "001|LATER|O|O"}},
        {"cost audit row refused", [](auto& f) { f.refuse("SysEODAudit", "NEW.FormCode = 'EOD012-A1'"); },
         "[EOD012] Price Change CH1: Audit Write SQL Error", "5", "9", {"001|CH1|O|O", "001|LATER|O|O"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PriceFixture f;
        seedPacks(f);
        c.arrange(f);
        EXPECT_FALSE(seod_EOD012());
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(gErrorMsg.rfind(c.reason, 0), 0u) << gErrorMsg;
        const std::string a = f.audit("EOD012-A", "001"), b = f.audit("EOD012-B", "001");
        EXPECT_EQ(a.substr(0, a.find('|')), c.costRow) << a;
        EXPECT_EQ(b.substr(0, b.find('|')), c.sellRow) << b;
        // When the cost half fails, nothing of CH1 may remain, not even audit rows for packs
        // handled before the one that failed. In the selling case the costs were applied, so this
        // does not hold there.
        if (std::string(c.costRow) == "5") {
            EXPECT_EQ(f.rows("SELECT BuyCostExcl FROM STKMaster WHERE LinkCode = 'C12'"),
                      std::vector<std::string>({"18"}));
            EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SYSAUDIT"), 0);
        }
        EXPECT_EQ(f.statuses(), c.statuses);
    }
}

// A cost change that fails holds up only the later cost changes of its
// branch: the branch's selling prices and the other branches of a head office
// are applied, and the step fails naming the change.
TEST(PriceChanges, AFailedCostChangeHoldsUpOnlyItsBranchesLaterCostChanges) {
    PriceFixture f(test::LoginFixture::kHeadOffice);
    for (const char* br : {"001", "002"}) {
        f.item(br, "TEA", "", 1, 1, std::string(br) == "001" ? 99 : 2);   // 001's unit cannot be rounded
        f.item(br, "TEA", "P6", 6, 6);
        f.header(br, "CH1", "2026/03/01", "2099/01/01");
        f.line(br, "CH1", "TEA", "", 1, "Y", 2, 2.3);
        f.header(br, "CH2", "2026/03/02", "2099/01/01");
        f.line(br, "CH2", "TEA", "", 1, "Y", 3, 3.45);
        f.header(br, "S1", "2099/01/01", "2026/03/02");
        // The purchase flag is N, yet the price is still applied: the flag holds back costs, not
        // selling prices.
        f.line(br, "S1", "TEA", "", 1, "N", 0, 0, "'P1','5','5.75','4','',0,0,0,'',0,0,0");
    }
    // Makes 001's line a 6-pack at 12, so the single unit must be derived as 2 and fails on its 99
    // decimals. The 6-pack itself could be stored, so its staying at 6 shows that the whole change
    // is dropped.
    f.execCompany("UPDATE STKPrChgDet SET LinkCode = 'P6', Units = 6, NewCostExcl = 12 WHERE Branch = '001' AND PrChgNo = 'CH1' ;");
    for (int run = 0; run < 2; ++run) {   // and the same every night until the row is mended
        SCOPED_TRACE(run);
        EXPECT_FALSE(seod_EOD012());
        EXPECT_EQ(gErrorMsg.rfind("[EOD012] Price Change CH1: ", 0), 0u) << gErrorMsg;
        EXPECT_EQ(f.statuses(), std::vector<std::string>({"001|CH1|O|O", "001|CH2|O|O", "001|S1|O|C",
                                                          "002|CH1|C|O", "002|CH2|C|O", "002|S1|O|C"}));
        EXPECT_EQ(f.audit("EOD012-A", "001").substr(0, 20), "5|Price Change CH1: ");
        EXPECT_EQ(f.audit("EOD012-B", "001").substr(0, 2), "9|");
        EXPECT_EQ(f.audit("EOD012-A", "002").substr(0, 2), "9|");
        EXPECT_EQ(f.costs("001"), std::vector<std::string>({"TEA||1|0", "TEA|P6|6|0"}));
        // CH2 is applied after CH1, which leaves 3 and not 2. A line for the single unit does not
        // re-cost the larger pack, so P6 stays at 6.
        EXPECT_EQ(f.costs("002"), std::vector<std::string>({"TEA||3|3.45", "TEA|P6|6|0"}));
        // One row for each branch, and still two after the second run because S1 is closed by
        // then.
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKPRICE WHERE Excl = 5"), 2);
    }
}

} // namespace
} // namespace qnl
