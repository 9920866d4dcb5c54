/*
 * Checks the writers that turn a filled record into SQL for stock balances, daily statistics and
 * stock transactions. The calls run in one order: Prepare resets the record, the caller fills the
 * fields, GenerateSQL validates and returns "0" or a numbered message, and ReturnSQL hands over
 * the text. Balances and daily statistics produce one statement that updates an existing row or
 * inserts a new one, so running it twice adds the movement twice. Transactions are plain new rows,
 * with missing costs and on-hand figures looked up first. The tests compare the text and also run
 * it on a temporary database.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"
#include "writers/stkwriters.h"

namespace qnl {
namespace {

// The values must stay in step with kBalKeys and kBalStamps, which spell out the same ones as SQL.
void keysAndStamps(TStkBalance& b) {
    b.CO = "01"; b.Branch = "B1"; b.StockCode = "ITEM1"; b.WH = "MAIN";
    b.DTODate = "2026/12/15"; b.DTOTime = "23:00:00"; b.DTOUser = "SYSTEM"; b.DTOMacID = "PC1";
}

const char* kBalKeys = " WHERE [CO] = '01' AND [Branch] = 'B1' AND [StockCode] = 'ITEM1' AND [WH] = 'MAIN'";
// Has no trailing comma because it ends the SET list; the terms placed before it must each bring
// their own.
const char* kBalStamps = "[DTODate] = '2026/12/15',[DTOTime] = '23:00:00',[DTOUser] = 'SYSTEM',[DTOMacID] = 'PC1'";

// Builds the expected text up to ELSE. It is compared character by character, including the two
// spaces that fall between NOLOCK) and WHERE. Empty terms are valid and leave an update of the
// stamps alone.
std::string balanceUpdate(const std::string& terms) {
    return std::string("IF EXISTS ( SELECT RECID FROM STKBalance WITH (NOLOCK) ") + kBalKeys +
           " ) UPDATE STKBalance SET " + terms + kBalStamps + kBalKeys + " ELSE ";
}

TEST(StkBalance, Validation) {
    struct Case { const char* co; const char* branch; const char* stock; const char* wh; const char* date;
                  const char* time; const char* user; const char* mac; const char* result; };
    // The two groups of checks behave differently. A blank key ends the check at once, so the
    // second row reports the branch although the stock code and the rest are blank too. The stamps
    // are all looked at and the last failure is kept, so four blank stamps give 9 and a blank date
    // and time give 7.
    const Case cases[] = {
        {"", "B1", "S", "W", "", "t", "u", "m", "1 - Company Code is Blank"},   // key checks stop first
        {"01", " ", "", "", "", "", "", "", "2 - Branch Code is Blank"},
        {"01", "B1", "", "W", "d", "t", "u", "m", "3 - Stock Code is Blank"},
        {"01", "B1", "S", "", "d", "t", "u", "m", "4 - Warehouse Code is Blank"},
        {"01", "B1", "S", "W", "", "t", "u", "m", "6 - Timestamp : DTODate is Blank"},
        {"01", "B1", "S", "W", "", "", "", "", "9 - Timestamp : DTOMacID is Blank"},   // last failing stamp
        {"01", "B1", "S", "W", "", "", "u", "m", "7 - Timestamp : DTOTime is Blank"},
        {"01", "B1", "S", "W", "d", "t", "", "m", "8 - Timestamp : DTOUser is Blank"},
        {"01", "B1", "S", "W", "d", "t", "u", "m", "0"},
    };
    TStkBalance b;
    for (const auto& c : cases) {
        // One object serves all the cases, so it is reset before each of them.
        b.Prepare();
        b.CO = c.co; b.Branch = c.branch; b.StockCode = c.stock; b.WH = c.wh;
        b.DTODate = c.date; b.DTOTime = c.time; b.DTOUser = c.user; b.DTOMacID = c.mac;
        EXPECT_EQ(b.GenerateSQL(), c.result);
    }
}

TEST(StkBalance, UpdateTerms) {
    struct Case { const char* name; void (*fill)(TStkBalance&); std::string terms; };
    // Quantities are added to the stored value, while bins, the invoice number and the cost
    // replace it. A zero or blank field gives no term, so the stored value survives. Bin text is
    // not trimmed: " E " is written with its spaces. LastSupplier, LastQuantity and LastGRVNo are
    // filled in the last case but give no term in the update.
    const Case cases[] = {
        {"on hand only", [](TStkBalance& b) { b.Onhand = -2; }, "[Onhand] = [Onhand] + '-2',"},
        {"split and bin", [](TStkBalance& b) { b.SplitQty = 3; b.BinLoc1 = "A1"; },
         "[SplitQty] = [SplitQty] + '3',[BinLoc1] = 'A1',"},
        {"blank bin and zero cost leave stored values", [](TStkBalance& b) { b.BinLoc2 = "   "; b.LastCostExcl = 0; }, ""},
        {"every term in order",
         [](TStkBalance& b) {
             b.Onhand = 1; b.SalesOrder = 2; b.PurOrder = 3; b.Laybye = 4; b.DispatchQty = 5; b.Consignment = 6;
             b.UnPacked = 7; b.InTransit = 8; b.Cases = 9; b.Weight = 1.5; b.SplitQty = 10; b.BinLoc1 = "A";
             b.BinLoc2 = "B"; b.BinLoc3 = "C"; b.BinLoc4 = "D"; b.BinLoc5 = " E "; b.LastInvoiceNo = "INV1";
             b.LastCostExcl = 12.5; b.LastSupplier = "SUP"; b.LastQuantity = 4; b.LastGRVNo = 77;
         },
         "[Onhand] = [Onhand] + '1',[SalesOrder] = [SalesOrder] + '2',[PurOrder] = [PurOrder] + '3',"
         "[Laybye] = [Laybye] + '4',[Dispatch] = [Dispatch] + '5',[Consignment] = [Consignment] + '6',"
         "[Unpacked] = [Unpacked] + '7',[Intransit] = [Intransit] + '8',[Cases] = [Cases] + '9',"
         "[Weight] = [Weight] + '1.5',[SplitQty] = [SplitQty] + '10',[BinLoc1] = 'A',[BinLoc2] = 'B',"
         "[BinLoc3] = 'C',[BinLoc4] = 'D',[BinLoc5] = ' E ',[LastInvoiceNo] = 'INV1',[LastCostExcl] = '12.5',"},
    };
    TStkBalance b;
    for (const auto& c : cases) {
        b.Prepare();
        // Must come after Prepare, which would clear the keys again, and before fill, which adds
        // only the fields under test.
        keysAndStamps(b);
        c.fill(b);
        ASSERT_EQ(b.GenerateSQL(), "0") << c.name;
        const std::string sql = b.ReturnSQL();
        const std::string head = balanceUpdate(c.terms);
        // Only the head is compared, since the insert part follows the ELSE.
        EXPECT_EQ(sql.substr(0, head.size()), head) << c.name;
    }
}

// The on-hand figure runs through three statements: the insert stores -2, the same text run again
// makes it -4, and the last one adds 5.5 to reach 1.5.
TEST(StkBalance, InsertThenUpdateOnTheDatabase) {
    test::TempSuite suite;
    auto& db = suite.company();
    TStkBalance b;
    b.Prepare();
    keysAndStamps(b);
    b.Onhand = -2;
    ASSERT_EQ(b.GenerateSQL(), "0");
    const std::string sql = b.ReturnSQL();
    // The insert part: 62 columns, '' for the link code, '0' for the day columns and Damaged.
    const auto insertAt = sql.find("INSERT INTO STKBalance ( [CO], [Branch], [StockCode], [LinkCode], [WH], [Onhand]");
    ASSERT_NE(insertAt, std::string::npos);
    const std::string ins = sql.substr(insertAt);
    EXPECT_NE(ins.find("[Onhand31], [Damaged], [Cases], [Weight], [SplitQty] ) VALUES ( '01','B1','ITEM1','','MAIN','-2',"),
              std::string::npos) << ins;
    EXPECT_EQ(TStkBalance::columns().size(), 62u);
    // The table has no row yet, so this run takes the insert branch.
    db.execute(sql);
    db.execute(sql);            // update branch adds the movement
    // Starts a new record with the same keys, so the statement finds the row stored above instead
    // of adding a second.
    b.Prepare();
    keysAndStamps(b);
    b.Onhand = 5.5;
    b.BinLoc1 = "Z9";
    b.LastCostExcl = 3.25;
    b.DTOUser = "NEWUSER";
    ASSERT_EQ(b.GenerateSQL(), "0");
    db.execute(b.ReturnSQL());
    auto ds = db.query("SELECT * FROM STKBalance");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_DOUBLE_EQ(ds.fieldByName("Onhand").asFloat(), 1.5);
    EXPECT_EQ(ds.fieldByName("BinLoc1").asString(), "Z9");
    EXPECT_DOUBLE_EQ(ds.fieldByName("LastCostExcl").asFloat(), 3.25);
    EXPECT_EQ(ds.fieldByName("DTOUser").asString(), "NEWUSER");
    EXPECT_EQ(ds.fieldByName("LinkCode").asString(), "");
    // Day columns are set to 0 by the insert, and the updates above have no term for them.
    EXPECT_DOUBLE_EQ(ds.fieldByName("Onhand17").asFloat(), 0);
}

TEST(StkDailyStats, ValidationAndStatement) {
    // No connection is passed: neither the checks nor the text of this writer needs one here.
    TStkDailyStats s(nullptr);
    struct Case { const char* co; const char* stock; int period; int day; const char* result; };
    // The last failing check wins: with company, stock code, period and day all missing, the day's
    // message is the one returned.
    const Case cases[] = {
        {"", "", 0, 0, "5 - Day Number is Zero"},
        {"", "S", 202612, 5, "1 - Company Code is Blank"},
        {"01", "S", 0, 5, "4 - Period Number is Zero"},
        {"01", "", 202612, 5, "3 - Stock Code is Blank"},
    };
    for (const auto& c : cases) {
        s.Prepare();
        s.CO = c.co; s.Branch = "B1"; s.StockCode = c.stock; s.Period = c.period; s.DayNo = c.day;
        EXPECT_EQ(s.GenerateSQL(), c.result);
    }
    // Units is the one quantity that does not start at zero; Prepare sets it to 1.
    s.Prepare();
    EXPECT_EQ(s.Units, 1);
    s.CO = "01"; s.Branch = "B1"; s.StockCode = "ITEM1"; s.Period = 202612; s.DayNo = 15;
    ASSERT_EQ(s.GenerateSQL(), "0");
    const std::string keys = " WHERE CO = '01' AND Branch = 'B1' AND StockCode = 'ITEM1' AND LinkCode = '' "
                             "AND Period = '202612' AND DayNo = '15'";
    // Unlike the balance writer, this one writes a term for a zero quantity as well, as + '0'.
    // Units is set, not added.
    std::string terms;
    for (const char* f : {"SaleQty", "SaleCostEx", "SaleExcl", "RebateExcl", "LinkQty", "Onhand", "GRVQty",
                          "GRVLinkQty", "GRVTotalExcl", "GRVRebAmnt", "ReturnQty", "ReturnCostEx", "ReturnExcl",
                          "PromoQty", "PromoLinkQty", "PromoCost", "PromoSale", "InterQty", "InterLinkQty",
                          "InterCost", "InterSale"})
        terms += std::string("[") + f + "] = [" + f + "] + '0',";
    const std::string head = "IF EXISTS ( SELECT RECID FROM STKDailyStats" + keys + " ) UPDATE STKDailyStats SET " +
                             terms + "[Units] = '1'" + keys + " ELSE INSERT INTO STKDailyStats ( [CO], [Branch], "
                             "[StockCode], [LinkCode], [Period], [Dayno], [SaleQty]";
    EXPECT_EQ(s.ReturnSQL().substr(0, head.size()), head);
    EXPECT_EQ(TStkDailyStats::columns().size(), 28u);

    test::TempSuite suite;
    auto& db = suite.company();
    // The keys from above are still in the record because Prepare is not called again. The two
    // runs add up to 2 + 2 = 4 and 10.5 + 10.5 = 21, while Units goes from 1 to the 4 given last.
    s.SaleQty = 2; s.SaleExcl = 10.5;
    ASSERT_EQ(s.GenerateSQL(), "0");
    db.execute(s.ReturnSQL());
    s.Units = 4;
    ASSERT_EQ(s.GenerateSQL(), "0");
    db.execute(s.ReturnSQL());
    auto ds = db.query("SELECT * FROM STKDailyStats");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_DOUBLE_EQ(ds.fieldByName("SaleQty").asFloat(), 4);
    EXPECT_DOUBLE_EQ(ds.fieldByName("SaleExcl").asFloat(), 21);
    EXPECT_EQ(ds.fieldByName("Units").asInteger(), 4);
}

// Supplies one master row with four different costs and two warehouse balances, 7 in MAIN and 3 in
// BACK, so a looked-up figure shows which column and which warehouse it came from.
class StkTxanTest : public ::testing::Test {
protected:
    void SetUp() override {
        suite.company().execute(
            "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, LastCostExcl, LastCostIncl, AvgCostExcl, "
            "AvgCostIncl, Units) VALUES ('01','B1','ITEM1','','10','11.5','9','10.35','6') ;"
            "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','B1','ITEM1','MAIN','7') ;"
            "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','B1','ITEM1','BACK','3') ;");
    }
    void fill(TStkTxan& t) {
        t.Prepare();
        t.Version = "1.12.16";
        t.CO = "01"; t.Branch = "B1"; t.StockCode = "ITEM1"; t.TxTp = "POSASL"; t.AP = 202612; t.WH = "MAIN";
        t.DTODate = "2026/12/15"; t.DTOTime = "23:00:00"; t.DTOUser = "SYSTEM"; t.DTOMacID = "PC1";
        t.TranDate = "2026/12/15"; t.Qty = 4; t.DrCr = "C";
    }
    // Newest row first, so the fields read from the result belong to the last insert.
    Dataset lastRow() { return suite.company().query("SELECT * FROM STKTxan ORDER BY RecID DESC"); }
    test::TempSuite suite;
};

TEST_F(StkTxanTest, Validation) {
    TStkTxan t(&suite.company());
    struct Case { const char* name; void (*edit)(TStkTxan&); const char* result; };
    // The version is checked before the warehouse and a later failure replaces an earlier one, so
    // the case with both wrong reports 10. The missing item is found only by the master lookup,
    // which runs because no cost is given.
    const Case cases[] = {
        {"version 0.0.0.0", [](TStkTxan& t) { t.Version = "0.0.0.0"; }, "99 - Version Code is Blank"},
        {"version blank", [](TStkTxan& t) { t.Version = "  "; }, "99 - Version Code is Blank"},
        {"version and WH", [](TStkTxan& t) { t.Version = " 0.0.0.0 "; t.WH = ""; }, "10 - Warehouse Code is Blank"},
        {"CO", [](TStkTxan& t) { t.CO = ""; }, "1 - Company Code is Blank"},
        {"TxTp", [](TStkTxan& t) { t.TxTp = ""; }, "4 - Transaction Type is Blank"},
        {"AP", [](TStkTxan& t) { t.AP = 0; }, "5 - Accounting Period is Blank"},
        {"date", [](TStkTxan& t) { t.DTODate = ""; }, "6 - TimeStamp : Date is Blank"},
        {"time", [](TStkTxan& t) { t.DTOTime = ""; }, "7 - TimeStamp : Time is Blank"},
        {"user", [](TStkTxan& t) { t.DTOUser = ""; }, "8 - TimeStamp : User Code is Blank"},
        {"mac", [](TStkTxan& t) { t.DTOMacID = ""; }, "9 - TimeStamp : MacAddress is Blank"},
        {"missing item", [](TStkTxan& t) { t.StockCode = "NOPE"; t.LinkCode = "L1"; },
         "99 - Stock Item : NOPE/L1 NOT FOUND "},
    };
    for (const auto& c : cases) {
        fill(t);
        c.edit(t);
        EXPECT_EQ(t.GenerateSQL(), c.result) << c.name;
        EXPECT_EQ(t.ReturnSQL(), "") << c.name;
    }
    TStkTxan fresh(&suite.company());
    fresh.Prepare();
    EXPECT_EQ(fresh.Version, "0.0.0.0");
}

TEST_F(StkTxanTest, LookUpsCorrectionsAndCuts) {
    TStkTxan t(&suite.company());
    auto& db = suite.company();

    // No cost given: the master's costs; no on hand: the warehouse's stored balance.
    fill(t);
    // An invalid unit count is corrected to 1; the 6 held by the master is not used.
    t.Units = -1;
    ASSERT_EQ(t.GenerateSQL(), "0");
    db.execute(t.ReturnSQL());
    auto ds = lastRow();
    EXPECT_DOUBLE_EQ(ds.fieldByName("LastCostExcl").asFloat(), 10);
    EXPECT_DOUBLE_EQ(ds.fieldByName("AvgCostIncl").asFloat(), 10.35);
    // The balance is stored as read: 7, without the movement of 4 taken off.
    EXPECT_DOUBLE_EQ(ds.fieldByName("Onhand").asFloat(), 7);
    EXPECT_EQ(ds.fieldByName("Units").asInteger(), 1);
    EXPECT_DOUBLE_EQ(ds.fieldByName("LinkQty").asFloat(), 4);
    EXPECT_EQ(ds.fieldByName("Version").asString(), "1.12.16");

    // A cost given: the master is not read; 0 stays 0 for the inclusive cost.
    fill(t);
    t.LastCostExcl = 12.5;
    // Giving a cost skips the master lookup but not the field checks.
    t.WH = " ";   // fails the check
    EXPECT_EQ(t.GenerateSQL(), "10 - Warehouse Code is Blank");
    fill(t);
    t.LastCostExcl = 12.5;
    t.Onhand = 2;
    // Too long for its column as well: 30 characters are cut to 25. The details go from 60 to 50
    // and the type from 7 to 6.
    t.StockCode = std::string(30, 'S');   // not in the master, but not read
    t.Details = std::string(60, 'd');
    t.TxTp = "POSASLX";
    // The first character takes two bytes in UTF-8. The cut keeps 20 characters, which is that one
    // and 19 m's, or 21 bytes; a cut by bytes would keep one m less.
    t.DTOMacID = "\xC3\xA9" + std::string(25, 'm');   // cut counts characters
    ASSERT_EQ(t.GenerateSQL(), "0");
    db.execute(t.ReturnSQL());
    ds = lastRow();
    EXPECT_DOUBLE_EQ(ds.fieldByName("LastCostExcl").asFloat(), 12.5);
    // The inclusive cost is not worked out from the exclusive one given.
    EXPECT_DOUBLE_EQ(ds.fieldByName("LastCostIncl").asFloat(), 0);
    EXPECT_DOUBLE_EQ(ds.fieldByName("Onhand").asFloat(), 2);
    EXPECT_EQ(ds.fieldByName("StockCode").asString(), std::string(25, 'S'));
    EXPECT_EQ(ds.fieldByName("Details").asString(), std::string(50, 'd'));
    EXPECT_EQ(ds.fieldByName("TxTp").asString(), "POSASL");
    EXPECT_EQ(ds.fieldByName("DTOMacID").asString(), "\xC3\xA9" + std::string(19, 'm'));
    EXPECT_EQ(TStkTxan::columns().size(), 38u);
}

TEST_F(StkTxanTest, LookUpErrorsAreCode99) {
    TStkTxan t(&suite.company());
    suite.company().execute("DROP TABLE STKMaster");
    fill(t);
    std::string res = t.GenerateSQL();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the database's own wording open.
    EXPECT_EQ(res.rfind("99 - SQL Error Reading STKMaster - ", 0), 0u) << res;
    suite.company().execute("DROP TABLE STKBalance");
    fill(t);
    // With a cost given, the dropped master table is not read, so the error comes from the balance
    // lookup. On hand is not given, which is what triggers that lookup.
    t.LastCostExcl = 1;
    res = t.GenerateSQL();
    EXPECT_EQ(res.rfind("99 - SQL Error Reading STKBalance - ", 0), 0u) << res;
}

} // namespace
} // namespace qnl
