/*
 * Checks the daily sales summary row that seod_EOD014 writes for one branch and date. A test sets
 * the run date, seeds document headers (and for a full day the other tables), runs the step, and
 * compares the stored row with figures that expected() adds up in C++ from the same Doc table.
 * Seeding has to come before the step, which works from the database.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/globals.h"
#include "steps/eodsteps.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// A document header of the day, as the tills write it.
struct Doc {
    const char* txTp;
    const char* branch;   // SourceBranch
    const char* date;
    // Amounts of returns are positive too; expected() applies the sign. The inclusive total has no
    // field: seed() and expected() each work it out as excl + vat and must keep the same rule. In
    // the rows below excl is exempt plus taxable and profit is excl less costExcl: 53.47 = 10.00 +
    // 43.47 and 53.47 - 31.18 = 22.29.
    double excl, vat, costExcl, costIncl, profit, exempt, taxable, rebate, roundDown, roundUp;
};

// Branch 001 on 2026/03/14 (its stock and creditor rows are kept under 000):
// slips of every sale and return type with rebates, exempt goods and
// rounding, and the noise of another branch and another day.
const std::vector<Doc> kDay = {
    {"POSCSH", "001", "2026/03/14", 100.00, 15.00, 60.00, 69.00, 40.00, 0.00, 100.00, 2.50, 0.02, 0.00},
    {"POSCSH", "001", "2026/03/14", 53.47, 6.52, 31.18, 35.86, 22.29, 10.00, 43.47, 0.00, 0.00, 0.03},
    {"POSCSH", "001", "2026/03/14", 12.99, 1.95, 13.40, 15.41, -0.41, 0.00, 12.99, 0.41, 0.01, 0.00},
    {"POSCSR", "001", "2026/03/14", 20.00, 3.00, 12.00, 13.80, 8.00, 0.00, 20.00, 0.50, 0.00, 0.02},
    {"POSASL", "001", "2026/03/14", 440.00, 58.50, 301.25, 346.44, 138.75, 50.00, 390.00, 7.75, 0.00, 0.00},
    {"POSASL", "001", "2026/03/14", 99.90, 14.99, 70.00, 80.50, 29.90, 0.00, 99.90, 0.00, 0.04, 0.00},
    {"POSART", "001", "2026/03/14", 33.33, 5.00, 25.00, 28.75, 8.33, 0.00, 33.33, 0.00, 0.00, 0.00},
    {"POSCSH", "002", "2026/03/14", 999.00, 1.00, 1.00, 1.00, 998.00, 0.00, 999.00, 0.00, 0.00, 0.00},
    {"POSCSH", "001", "2026/03/13", 777.00, 1.00, 1.00, 1.00, 776.00, 0.00, 777.00, 0.00, 0.00, 0.00},
    {"DEBPMT", "001", "2026/03/14", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // payments: TotalIncl only
    {"DEBPMX", "001", "2026/03/14", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
// Taken in order, one for each DEBPM document, so a table may hold at most two of them. Their sum,
// 325.25, is the DEBPayments figure.
const double kPaymentIncl[] = {250.00, 75.25};   // the DEBPMT and DEBPMX documents

double round2(double v) { return std::round(v * 100) / 100; }

// Writes one header per Doc, numbered D1, D2 and on in table order. seedRest() refers to these
// numbers, so inserting or moving a row in kDay changes which document its lines belong to.
void seed(test::MonthEndFixture& f, const std::vector<Doc>& docs) {
    std::string sql;
    int no = 0, payment = 0;
    for (const auto& d : docs) {
        const bool pay = std::string(d.txTp).rfind("DEBPM", 0) == 0;
        const double incl = pay ? kPaymentIncl[payment++] : d.excl + d.vat;
        sql += "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, TranDate, TotalExcl, TotalVAT, TotalIncl, "
               "TotalCostExcl, TotalCostIncl, Profit, TotalExempt, TotalTaxable, TotalRebAmnt, RoundingDown, "
               "RoundingUp) VALUES ('01','" + std::string(d.branch) + "','" + d.branch + "','" + d.txTp + "','D" +
               std::to_string(++no) + "','" + d.date + "'";
        // The order of this list must match the INSERT's columns from TotalExcl to RoundingUp.
        for (double v : {d.excl, d.vat, incl, d.costExcl, d.costIncl, d.profit, d.exempt, d.taxable, d.rebate,
                         d.roundDown, d.roundUp})
            sql += "," + std::to_string(v);
        sql += ") ;";
    }
    f.execCompany(sql);
}

// The rest of the day: lines (seven, five stock codes), goods in and out,
// adjustments, creditor payments and two counts of the cash office.
void seedRest(test::MonthEndFixture& f) {
    // Some rows must stay out of the sums: D8 is of branch 002, D9 and G3 are of the day before,
    // and STKTRF and CRDINV are types that expected() leaves out. Items A and E are each on two
    // lines, so seven lines give five items.
    f.execCompany(
        "INSERT INTO DOCDetails (CO, Branch, TranDate, DocNo, [LineNo], StockCode) VALUES "
        "('01','001','2026/03/14','D1',1,'A'), ('01','001','2026/03/14','D1',2,'B'), ('01','001','2026/03/14','D2',1,'A'),"
        "('01','001','2026/03/14','D4',1,'C'), ('01','001','2026/03/14','D5',1,'D'), ('01','001','2026/03/14','D5',2,'E'),"
        "('01','001','2026/03/14','D6',1,'E'), ('01','002','2026/03/14','D8',1,'Z'), ('01','001','2026/03/13','D9',1,'Y') ;"
        "INSERT INTO STKGRVHead (CO, Branch, TxTp, GRVNo, GRVDate, GRVTotalIncl) VALUES "
        "('01','000','STKGRV','G1','2026/03/14',1150.00), ('01','000','STKGRV','G2','2026/03/14',230.40),"
        "('01','000','STKRTD','R1','2026/03/14',57.50), ('01','000','STKGRV','G3','2026/03/13',9999) ;"
        "INSERT INTO STKDocHdr (CO, Branch, TxTp, DocNo, TranDate, TotalIncl) VALUES "
        "('01','000','STKADJ','A1','2026/03/14',-12.30), ('01','000','STKADJ','A2','2026/03/14',4.60),"
        "('01','000','STKTRF','T1','2026/03/14',500) ;"
        "INSERT INTO CRDTxans (CO, Branch, Account, TxTp, TranDate, Amount) VALUES "
        "('01','000','SUP1','CRDPMT','2026/03/14',800.00), ('01','000','SUP2','CRDPMX','2026/03/14',120.00),"
        "('01','000','SUP1','CRDINV','2026/03/14',5000) ;"
        "INSERT INTO POSCOFConsolidateHist (CO, Branch, TranDate, CashUpNo, CloseFloat) VALUES "
        "('01','000','2026/03/14','1',500.00), ('01','000','2026/03/14','2',650.00) ;");
}

// The 74 figures of the row of 001 on the date, by column name.
std::map<std::string, double> summary(test::MonthEndFixture& f) {
    std::map<std::string, double> out;
    Dataset d = f.company().query("SELECT * FROM POSDailySummary WHERE CO = '01' AND Branch = '001' AND "
                                  "TranDate = '2026/03/14'");
    // With no row the map stays empty, and the count of 74 in expectRow() then fails.
    if (d.isEmpty()) return out;
    d.first();
    for (int i = 0; i < d.fieldCount(); ++i) {
        const std::string name = d.fieldName(i);
        if (name == "RecID" || name == "CO" || name == "Branch" || name == "TranDate" || name == "TranTime") continue;
        out[name] = d.field(i).asFloat();
    }
    return out;
}

// The same figures summed here from the fixture's own table.
std::map<std::string, double> expected(const std::vector<Doc>& docs, bool withRest) {
    std::map<std::string, double> e;
    const struct {
        const char* txTp;
        const char* prefix;
        int sign;
    } kinds[] = {{"POSCSH", "CashSale", 1}, {"POSCSR", "CashRetn", -1}, {"POSASL", "AccSale", 1},
                 {"POSART", "AccRetn", -1}};
    for (const auto& k : kinds) {
        double excl = 0, incl = 0, vat = 0, costEx = 0, costIn = 0, profit = 0, rebate = 0, exempt = 0, taxable = 0,
               down = 0, up = 0;
        int slips = 0;
        for (const auto& d : docs) {
            // std::string on the left makes these comparisons of text, not of pointers.
            if (std::string(d.txTp) != k.txTp || std::string(d.branch) != "001" ||
                std::string(d.date) != "2026/03/14")
                continue;
            excl += d.excl, vat += d.vat, incl += d.excl + d.vat, costEx += d.costExcl, costIn += d.costIncl;
            profit += d.profit, rebate += d.rebate, exempt += d.exempt, taxable += d.taxable;
            down += d.roundDown, up += d.roundUp, ++slips;
        }
        const std::string p = k.prefix;
        e[p + "Excl"] = excl, e[p + "Incl"] = incl, e[p + "VAT"] = vat, e[p + "CostExcl"] = costEx;
        e[p + "CostIncl"] = costIn, e[p + "Prft"] = profit, e[p + "Rebates"] = rebate;
        // Margins over cost, not over sales.
        e[p + "GP"] = round2(profit) != 0 && round2(costEx) != 0 ? round2(round2(profit) / round2(costEx) * 100) : 0;
        // Rebates are added to the profit: for the same sales 61.88 + 2.91 = 64.79, a net margin
        // of 61.95.
        const double net = round2(profit) + round2(rebate);
        e[p + "NetGP"] = net != 0 && round2(costEx) != 0 ? round2(net / round2(costEx) * 100) : 0;
        e["SalesExempt"] += k.sign * exempt;
        e["SalesTaxable"] += k.sign * taxable;
        e["RoundingDown"] += k.sign * down;
        e["RoundingUP"] += k.sign * up;
        // Returns count as slips too, so no sign here.
        e["SlipCnt"] += slips;
    }
    if (withRest) {
        e["SlipLines"] = 7, e["SlipItemCnt"] = 5;
        e["DEBPayments"] = kPaymentIncl[0] + kPaymentIncl[1];
        e["StkReceipts"] = 1150.00 + 230.40, e["StkReturns"] = 57.50, e["StkAdjust"] = -12.30 + 4.60;
        e["CRDPayments"] = 800.00 + 120.00, e["CashOnHand"] = 650.00;   // the day's last count
    }
    return e;
}

// Every column of the row against the independent figures; a column the
// step does not fill must be 0.
void expectRow(test::MonthEndFixture& f, const std::map<std::string, double>& want) {
    const auto got = summary(f);
    ASSERT_EQ(got.size(), 74u);
    std::map<std::string, double> lower;
    for (const auto& [k, v] : want) {
        // Names are matched in lower case, so a column spelt with other capitals than the key in
        // expected() still finds its figure.
        std::string l;
        for (char c : k) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lower[l] = v;
    }
    for (const auto& [name, value] : got) {
        std::string l;
        for (char c : name) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto w = lower.find(l);
        // The expected sum is rounded to cents first; the tolerance then absorbs binary fractions
        // but still fails a figure that is a cent off.
        EXPECT_NEAR(value, w == lower.end() ? 0.0 : round2(w->second), 0.0001) << name;
    }
}

TEST(PosDailySummary, TheDaysRowEqualsTheFiguresSummedIndependently) {
    test::MonthEndFixture f;
    f.runDate("2026/03/14", 202603);
    seed(f, kDay);
    seedRest(f);
    ASSERT_TRUE(seod_EOD014()) << gErrorMsg;
    const auto want = expected(kDay, true);
    // The fixture's own check of the sums: three cash slips, one of them at a loss.
    ASSERT_NEAR(want.at("CashSaleExcl"), 166.46, 1e-9);
    ASSERT_NEAR(want.at("CashSaleGP"), 59.17, 1e-9);
    expectRow(f, want);
    EXPECT_EQ(f.audit("EOD014", "001"), "9|Update POS Daily Stats - Completed");

    // A second run of the date gives the same single row, payments included.
    ASSERT_TRUE(seod_EOD014()) << gErrorMsg;
    expectRow(f, want);
    // The count has no filter, so it also shows that branch 002 and the day before got no row of
    // their own.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM POSDailySummary"), 1);
}

// A day of returns only: their figures positive in their own columns, the
// shared ones subtracted, the slips counted.
TEST(PosDailySummary, ADayOfReturnsOnly) {
    test::MonthEndFixture f;
    f.runDate("2026/03/14", 202603);
    const std::vector<Doc> returns = {
        {"POSCSR", "001", "2026/03/14", 20.00, 3.00, 12.00, 13.80, 8.00, 5.00, 15.00, 0.50, 0.01, 0.02},
        {"POSART", "001", "2026/03/14", 33.33, 5.00, 25.00, 28.75, 8.33, 0.00, 33.33, 0.00, 0.03, 0.00},
    };
    // No seedRest() here, hence withRest false below: slip lines, receipts, payments and cash on
    // hand must come out as 0.
    seed(f, returns);
    ASSERT_TRUE(seod_EOD014()) << gErrorMsg;
    const auto want = expected(returns, false);
    // This is -15.00 - 33.33: with no sales to set them against, the shared totals go below zero.
    ASSERT_NEAR(want.at("SalesTaxable"), -48.33, 1e-9);
    ASSERT_EQ(want.at("SlipCnt"), 2);
    expectRow(f, want);
}

TEST(PosDailySummary, AHeadOfficeWithoutTradingBranchesFails) {
    test::MonthEndFixture f(test::LoginFixture::kHeadOffice);
    f.runDate("2026/03/14", 202603);
    // Without a WHERE this clears the flag on all branches, leaving the step none to process.
    f.execCompany("UPDATE SysBranch SET TradingBranch = 'N' ;");
    EXPECT_FALSE(seod_EOD014());
    EXPECT_EQ(gErrorMsg, "EOD014 : No Branch records FOUND");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM POSDailySummary"), 0);
}

} // namespace
} // namespace qnl
