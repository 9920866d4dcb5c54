// The sales, till and store reports of the catalogue: each run with its
// criteria on a small shop, its extracted rows (or work-table rows, through a
// dump template) checked against figures worked out here, its selection
// lines, and its own template printed with the example data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <set>

#include "catalogue_sales_fixture.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/temptables.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;
using Row = test::SalesReportFixture::Row;


// Adding 0.0 turns an exact negative zero into plain zero, so it prints as "0.00". A small
// negative amount keeps its sign after rounding: -0.004 prints as "-0.00", and the till balance
// rows expect exactly that text.
std::string fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v + 0.0);
    return b;
}

// A value as the tests write it: amounts with two decimals, codes and texts as they are.
std::string shown(const std::string& xColumn, const std::string& xValue) {
    // Columns named here skip the number conversion. Without its entry, TillNo "1" would come out
    // as "1.00" and no longer match the expected rows. A new text column whose values can look
    // like numbers has to be added before a test compares it.
    static const std::set<std::string> texts = {
        "SourceBranch", "StockCode", "TillNo",    "DocNo",       "TxTp",     "RepCode",  "RepName",
        "Dept",         "SubDept",   "Category0", "Branch",      "CashupDate", "Name",   "Trandate",
        "PayoutCode",   "Payee",     "Details",   "Reference",   "PayDesc",  "Status",   "DeptName",
        "SubDeptName",  "Cat0Desc",  "Cat1Desc",  "Description1", "TranTime", "TxTpDesc", "PrntProfit"};
    if (texts.count(xColumn)) return xValue;
    char* end = nullptr;
    const double v = std::strtod(xValue.c_str(), &end);
    // The whole value must parse as a number to be reformatted, so "2026/03/10", where parsing
    // stops at the first slash, is returned unchanged. A blank stays blank instead of becoming
    // "0.00", which keeps an empty column apart from a zero amount.
    return !xValue.empty() && end && *end == 0 ? fmt(v) : xValue;
}

// Rows of a query, the named columns joined with "|".
std::vector<std::string> select(const std::string& sql, const std::vector<std::string>& cols) {
    std::vector<std::string> out;
    // Rows keep the order in which the query delivers them. Callers that compare the result
    // directly therefore check the report's ordering as well as its figures.
    Dataset d = gData.Quenlar.query(sql);
    for (d.first(); !d.eof(); d.next()) {
        std::string r;
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i) r += "|";
            r += shown(cols[i], d.fieldByName(cols[i]).asString());
        }
        out.push_back(r);
    }
    return out;
}


// A column that the dump did not print shows as "?", so it cannot be mistaken for one printed
// blank. Values go through the same formatting as in select, which lets both kinds of test write
// their expected rows alike.
std::string join(const Row& r, const std::vector<std::string>& cols) {
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i) {
        const std::string& c = cols[i];
        if (i) out += "|";
        auto it = r.find(c);
        out += it == r.end() ? "?" : shown(c, it->second);
    }
    return out;
}

// Keeps the order in which the rows were printed, so comparing the result also fixes the sequence
// of the report's lines.
std::vector<std::string> joinAll(const std::vector<Row>& rows, const std::vector<std::string>& cols) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(join(r, cols));
    return out;
}

// A shop of branch 001 (and one line at 002) trading from 2026/03/09 to 03/12.
class SalesReports : public ::testing::Test, protected test::SalesReportFixture {
protected:
    // The criteria are global variables, so they are reset before a test sets its own. Items go in
    // before the sales lines, and the fixtures derived from this one call this method first and
    // then add their own rows. Nearly every expected figure below depends on this data, so a
    // changed quantity, price or rebate has to be worked through all the reports.
    void SetUp() override {
        rep_ResetCriteria();
        item({.code = "A100", .description = "Apple Juice", .dept = "D1", .subDept = "S1", .food = "F1", .cat1 = "K1",
              .avgCostIncl = 11.5});
        // The 6 units matter to the store summary, which shows 2 sold in the daily statistics as a
        // quantity of 12. Stock value does not use them: 4 on hand at cost 2 counts as 8.
        item({.code = "B200", .description = "Brown Bread", .dept = "D1", .subDept = "S2", .units = 6, .avgCostIncl = 2});
        item({.code = "D500", .description = "Dates", .dept = "D2"});
        item({.code = "M300", .description = "Misc Charge", .type = "M", .dept = "D2"});
        item({.code = "H400", .description = "Hamper Kit", .type = "H", .dept = "D2"});
        // Inactive, so the store summary leaves it out of its item count. The count of 5 comes
        // from A100, B200, D500, M300 and H400 at branch 001; the A100 of branch 002 does not add
        // to it.
        item({.code = "Z900", .description = "Zinc Bucket", .status = "I"});
        item({.code = "A100", .description = "Apple Juice", .branch = "002"});
        // Department descriptions sit under head office "000", not under the trading branch. D2 is
        // given none, which is why D500 has a blank department name in the RPS008 rows and a blank
        // "Dept Code=" line.
        exec("INSERT INTO STKDept (CO, Branch, DeptCode, Description) VALUES ('01', '000', 'D1', 'Drinks & Bakery') ;");
        exec("INSERT INTO STKSubDept (CO, Branch, DeptCode, SubDept, Description) VALUES ('01', '000', 'D1', 'S1', "
             "'Juices'), ('01', '000', 'D1', 'S2', 'Breads') ;");
        exec("INSERT INTO STKCategory0 (CO, Category0, Description) VALUES ('01', 'F1', 'Fresh') ;");
        exec("INSERT INTO STKCategory1 (CO, Category1, Description) VALUES ('01', 'K1', 'Cold') ;");
        // The two numbers drive the commission in RPS006. R1 has a profit of 16, and (16 - 10) *
        // 10% gives the expected 0.60. R2 has a profit of -4, and (-4 - 0) * 5% gives -0.20. The
        // EarnComm flag decides who is listed when the report is restricted to reps marked for
        // commission.
        exec("INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName, EarnComm, BaseLimit, TargetPerc) VALUES "
             "('01', '001', 'R1', 'Rita', 'Y', '10', '10'), ('01', '001', 'R2', 'Ron', 'N', '0', '5') ;");
        // POSCSR gets no description here. The RPS005 test relies on that to check a group that is
        // headed by its code alone.
        exec("INSERT INTO SYSTxTp (TxTp, TxTpDesc) VALUES ('POSCSH', 'Cash Sale'), ('POSASL', 'Account Sale') ;");

        using L = Line;
        // The line whose discounts and rebates are all filled in. Its excl total is 3 * 10 = 30
        // and its cost 3 * 6 = 18, giving a profit of 12. rebAmnt and rebAvg differ on purpose of
        // the checks: RPS004 shows the first as RebateAmnt and takes the second off the cost for
        // NettCost.
        line(L{.docNo = "C1", .code = "A100", .description = "Apple Juice", .qty = 3, .priceExcl = 10, .costExcl = 6,
               .discount = 2, .rebAmnt = 0.5, .rebAvg = 1, .lineDiscount = 1, .totalDiscount = 2, .rep = "R1",
               .dept = "D1", .subDept = "S1", .time = "09:15:00"});
        // An account sale on till 2, so it counts in the totals per item and per rep but drops out
        // when RPS005 is run for till 1.
        line(L{.txtp = "POSASL", .docNo = "A1", .date = "2026/03/11", .code = "A100", .description = "Apple Juice",
               .qty = 2, .priceExcl = 10, .costExcl = 6, .rebAvg = 0.5, .till = "2", .rep = "R1", .dept = "D1",
               .subDept = "S1", .account = "DEB001"});
        // A return is stored with a positive quantity; the reports turn the sign by its type. A100
        // therefore nets to 3 + 2 - 1 = 4 in the reports that sum per item.
        line(L{.txtp = "POSCSR", .docNo = "R1", .date = "2026/03/11", .code = "A100", .description = "Apple Juice",
               .qty = 1, .priceExcl = 10, .costExcl = 6, .rep = "R1", .dept = "D1", .subDept = "S1"});
        // Sold below cost even after the rebate: sales of 20 against a cost of 24, or 21 once the
        // rebate of 3 is taken off. D500 below differs in that its rebate lifts it above nett
        // cost.
        line(L{.docNo = "C2", .date = "2026/03/12", .code = "B200", .description = "Brown Bread", .qty = 4,
               .priceExcl = 5, .costExcl = 6, .rebAvg = 3, .rep = "R2", .dept = "D1", .subDept = "S2"});
        // An item of type "M", the kind that the MiscItem switches act on. It has no cost, so its
        // cost columns are expected as 0.00.
        line(L{.docNo = "C3", .date = "2026/03/12", .code = "M300", .description = "Misc Charge", .qty = 1,
               .priceExcl = 7, .rep = "R2", .dept = "D2"});
        // An item of type "H". It is in range and at branch 001, yet it appears in none of the
        // expected rows, whichever way the miscellaneous switch is set.
        line(L{.docNo = "C4", .date = "2026/03/12", .code = "H400", .description = "Hamper Kit", .qty = 1,
               .priceExcl = 9, .costExcl = 1, .rep = "R2", .dept = "D2"});
        // Sales of 10 against a cost of 11 are below cost, but the rebate of 2 brings the nett
        // cost to 9. The item thus passes the below-cost filter and fails the below-nett-cost one.
        // The line carries no rep, which produces the row with a blank code in RPS006.
        line(L{.docNo = "C7", .date = "2026/03/12", .code = "D500", .description = "Dates", .qty = 2, .priceExcl = 5,
               .costExcl = 5.5, .rebAvg = 2, .dept = "D2"});
        // Dated one day before the ranges used below. If a report's start date were ignored, A100
        // would show 9 instead of 4.
        line(L{.docNo = "C5", .date = "2026/03/09", .code = "A100", .description = "Apple Juice", .qty = 5,
               .priceExcl = 10, .costExcl = 6, .rep = "R1", .dept = "D1", .subDept = "S1"});
        // The same item at another branch. It turns up just where all branches are selected, as a
        // row of its own in RPS004 and as the seventh document in RPS005.
        line(L{.docNo = "C6", .code = "A100", .description = "Apple Juice", .qty = 1, .priceExcl = 10, .costExcl = 6,
               .branch = "002", .dept = "D1", .subDept = "S1"});
        // An invoice that is not a point-of-sale type. It lies within branch and dates, so a
        // report that failed to filter by type would add 90 to the sales of A100.
        line(L{.txtp = "DEBINV", .docNo = "I1", .code = "A100", .description = "Apple Juice", .qty = 9,
               .priceExcl = 10, .costExcl = 6, .dept = "D1", .subDept = "S1"});
    }
    // Clears the global criteria again so that they do not carry over into a later test in the
    // same process.
    void TearDown() override { rep_ResetCriteria(); }

    // Checks that the file exists as well as that a path was set, since the path alone would not
    // show that anything was written.
    bool pdfMade() { return !sr_PDFLocation.empty() && fs::exists(sr_PDFLocation); }
};

// ---- RPS004 ---------------------------------------------------------------

TEST_F(SalesReports, DailySalesSummarySumsSignedLinesPerItem) {
    const std::vector<std::string> cols = {"SourceBranch", "StockCode", "Qty",     "TotExcl",   "VAT",
                                           "TotIncl",      "DiscVAL",   "TotCostEx", "UnitCostEx", "NettCost",
                                           "RebateAmnt"};
    struct Case {
        std::string branch, belowCost, nettCost, misc;
        std::vector<std::string> rows, lines;
    };
    // Traced for A100: excl is 30 + 20 - 10 = 40, VAT at 15% is 6, and cost is 18 + 12 - 6 = 24,
    // or 6 per unit. NettCost is 24 less the rebAvg values 1 and 0.5, hence 22.50. The discount of
    // 2 and the rebate amount of 0.50 come from document C1.
    const std::string a100 = "001|A100|4.00|40.00|6.00|46.00|2.00|24.00|6.00|22.50|0.50";
    const std::string b200 = "001|B200|4.00|20.00|3.00|23.00|0.00|24.00|6.00|21.00|0.00";
    const std::string d500 = "001|D500|2.00|10.00|1.50|11.50|0.00|11.00|5.50|9.00|0.00";
    const std::string m300 = "001|M300|1.00|7.00|1.05|8.05|0.00|0.00|0.00|0.00|0.00";
    // Holds two selection lines in one string. That works because the test joins the actual lines
    // with the same "|" before it compares them.
    const std::string range = "Sales Start Date=2026/03/10|Sales End Date=2026/03/12";
    // "Y" in the misc column drops M300 here, whereas in RPS005 it is "N" that drops it. With both
    // cost filters on, an item has to pass both: B200 stays (20 is below 24 and 21), while D500
    // goes (10 is below 11 but not below 9). The blanks around *ALL* are accepted.
    const Case cases[] = {
        {"001", "N", "N", "N", {a100, b200, d500, m300}, {"Branch=001 - Main Street", range}},
        {"001", "N", "N", "Y", {a100, b200, d500}, {"Branch=001 - Main Street", range}},
        {"001", "Y", "N", "N", {b200, d500}, {"Branch=001 - Main Street", range, "Below Cost=Y"}},
        {"001", "N", "Y", "N", {b200}, {"Branch=001 - Main Street", range, "Below Nett Cost=Y"}},
        {"001", "Y", "Y", "N", {b200}, {"Branch=001 - Main Street", range, "Below Cost=Y", "Below Nett Cost=Y"}},
        // Every branch: one row per source branch, no branch line.
        {" *ALL* ", "N", "N", "Y", {a100, "002|A100|1.00|10.00|1.50|11.50|0.00|6.00|6.00|6.00|0.00", b200, d500},
         {range}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branch + c.belowCost + c.nettCost + c.misc);
        rep_RPS004_Sourcebranch = c.branch;
        rep_RPS004_Fromdate = "2026/03/10";
        rep_RPS004_ToDate = "2026/03/12";
        rep_RPS004_BelowCost = c.belowCost;
        rep_RPS004_NettCost = c.nettCost;
        rep_RPS004_MiscItem = c.misc;
        rep_RPS004_RepName = "RPS004";
        ASSERT_TRUE(rep_RPS004_Process()) << gErrorMsg;
        EXPECT_TRUE(pdfMade());
        // The query of the first data set can still be run after the report has printed, so the
        // rows are read back directly and no dump template is needed. Both lists are sorted first,
        // which means this test makes no claim about row order.
        std::vector<std::string> rows = select(gCdsSQL[0], cols), want = c.rows;
        std::sort(rows.begin(), rows.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rows, want);
        std::string lines;
        // The lines are joined into one string because an expected entry may stand for two of
        // them. The order of the selection lines is still checked.
        for (const auto& l : criteria()) lines += (lines.empty() ? "" : "|") + l;
        std::string wantLines;
        for (const auto& l : c.lines) wantLines += (wantLines.empty() ? "" : "|") + l;
        EXPECT_EQ(lines, wantLines);
    }
}

// ---- RPS005 ---------------------------------------------------------------

TEST_F(SalesReports, DailySalesDetailListsSignedLinesOfTheTill) {
    // The history row carries the last day of the range. The first run, ending on 2026/03/12, must
    // take the name from here although the master row for the same till exists with another name.
    exec("INSERT INTO POSTillHistory (CO, Branch, TillNo, CashupDate, Name) VALUES ('01', '001', '1', '2026/03/12', "
         "'Evening Till') ;");
    exec("INSERT INTO POSTillMaster (CO, Branch, TillNo, Name) VALUES ('01', '001', '1', 'Live Till') ;");
    rep_RPS005_Sourcebranch = "001";
    rep_RPS005_Fromdate = "2026/03/10";
    rep_RPS005_ToDate = "2026/03/12";
    rep_RPS005_TillNo = "1";
    rep_RPS005_MiscItem = "N";
    rep_RPS005_RepName = "RPS005";
    ASSERT_TRUE(rep_RPS005_Process()) << gErrorMsg;
    EXPECT_TRUE(pdfMade());
    // Compared unsorted: documents come grouped by type and, within the type, by number. C1 earns
    // 30 - 18 = 12, and the return gives -10 + 6 = -4. RebAmnt is quantity times rebAmnt, 3 * 0.5
    // = 1.50; the rebAvg of 3 on C2 does not count, so it shows 0.00. A1 is on till 2, and C3 is
    // the miscellaneous item.
    EXPECT_EQ(select(gCdsSQL[0], {"SourceBranch", "TxTp", "DocNo", "StockCode", "Quantity", "LineTotalExcl",
                                  "LineVAT", "Profit", "RebAmnt", "TranTime", "TxTpDesc"}),
              (std::vector<std::string>{"001|POSCSH|C1|A100|3.00|30.00|4.50|12.00|1.50|09:15:00|Cash Sale",
                                        "001|POSCSH|C2|B200|4.00|20.00|3.00|-4.00|0.00|09:00:00|Cash Sale",
                                        "001|POSCSH|C7|D500|2.00|10.00|1.50|-1.00|0.00|09:00:00|Cash Sale",
                                        "001|POSCSR|R1|A100|-1.00|-10.00|-1.50|-4.00|0.00|09:00:00|"}));
    EXPECT_EQ(criteria(), (std::vector<std::string>{"Branch=001 - Main Street", "Sales Start Date=2026/03/10",
                                                    "Sales End Date=2026/03/12", "Till=1 - Evening Till"}));
    // Each type's group is headed and totalled with its name; a type the suite
    // gives no name is headed by its code alone.
    const std::string text = pdfText();
    for (const char* part : {"POSCSH - Cash Sale", "Total POSCSH - Cash Sale", "Total POSCSR"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Guards against a dangling separator: a type without a name must not be printed as its code
    // followed by an empty description.
    EXPECT_EQ(text.find("POSCSR -"), std::string::npos) << text;

    // The till's name: live when the range ends today, the number alone when unknown; every
    // branch drops the branch column and line, every till the till line.
    struct Case {
        std::string branch, toDate, till, lastLine;
        bool branchColumn;
    };
    // Between the first two cases and the run above, the end date and the till number change one
    // at a time. The third case leaves the criteria at all branches and all tills, and the run
    // after the loop builds on that.
    const Case cases[] = {{"001", "2026/03/15", "1", "Till=1 - Live Till", true},
                          {"001", "2026/03/12", "9", "Till=9", true},
                          {"*ALL*", "2026/03/12", "*ALL*", "Sales End Date=2026/03/12", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toDate + c.till);
        rep_RPS005_Sourcebranch = c.branch;
        rep_RPS005_ToDate = c.toDate;
        rep_RPS005_TillNo = c.till;
        ASSERT_TRUE(rep_RPS005_Process());
        EXPECT_EQ(criteria().back(), c.lastLine);
        // Looks at the query's columns, not its rows, so it holds for till 9 as well, for which no
        // sales line was seeded.
        EXPECT_EQ(gData.Quenlar.query(gCdsSQL[0]).hasField("SourceBranch"), c.branchColumn);
    }
    // Miscellaneous items stay unless the switch is "N".
    rep_RPS005_MiscItem = "Y";
    // Branch, till and dates are still those of the last case, so this run covers all tills of
    // both branches from 2026/03/10 to 2026/03/12.
    ASSERT_TRUE(rep_RPS005_Process());
    // C1, A1, R1, C2, C3 (the miscellaneous item), C7 and branch 002's C6.
    EXPECT_EQ(select(gCdsSQL[0], {"DocNo"}).size(), 7u);
}

// ---- RPS006 ---------------------------------------------------------------

TEST_F(SalesReports, SalesRepSummaryComputesCommissionPerRep) {
    const std::vector<std::string> cols = {"RepCode",  "RepName",    "CashSales",   "CashReturns",     "AccSales",
                                           "AccReturns", "NettSales", "TotalCost", "EarnedCommission", "TotalProfit",
                                           "TotalGP",  "TotalLineDiscount", "TotalDiscount", "CashSaleCnt",
                                           "CashReturnsCnt", "AccSalesCnt"};
    struct Case {
        std::string type, forComm;
        std::vector<std::string> rows;
        std::string firstLine;
    };
    // For R1, nett sales are 30 - 10 + 20 = 40 and the cost is 24, so the profit is 16 and the GP
    // 40%. Type "I" multiplies sales and cost by 1.15 (46.00 and 27.60), but profit, GP and
    // commission stay as in type "E". The blank rep is document C7: 10 - 11 = -1, or -10%.
    const Case cases[] = {
        // A rep missing from the reps appears by code, without name or commission. A rep that
        // earns no commission has his sales' profit negated in the commission test.
        {"E", "N",
         {"||10.00|0.00|0.00|0.00|10.00|11.00|0.00|-1.00|-10.00|0.00|0.00|1.00|0.00|0.00",
          "R1|Rita|30.00|10.00|20.00|0.00|40.00|24.00|0.60|16.00|40.00|1.00|2.00|1.00|1.00|1.00",
          "R2|Ron|20.00|0.00|0.00|0.00|20.00|24.00|-0.20|-4.00|-20.00|0.00|0.00|1.00|0.00|0.00"},
         "Sales Rep(s)=ALL Salesreps"},
        {"I", "Y", {"R1|Rita|34.50|11.50|23.00|0.00|46.00|27.60|0.60|16.00|40.00|1.00|2.00|1.00|1.00|1.00"},
         "Sales Rep(s)=Marked for Commission"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + c.forComm);
        rep_RPS006_Sourcebranch = "001";
        rep_RPS006_ReportType = c.type;
        rep_RPS006_Fromdate = "2026/03/10";
        rep_RPS006_Todate = "2026/03/12";
        rep_RPS006_RepsForComm = c.forComm;
        rep_RPS006_MiscItem = "N";
        rep_RPS006_RepName = "RPS006";
        ASSERT_TRUE(rep_RPS006_Process()) << gErrorMsg;
        EXPECT_TRUE(pdfMade());
        // The rows are compared in the order delivered, so the blank rep code has to come first,
        // followed by R1 and R2.
        EXPECT_EQ(select(gCdsSQL[0], cols), c.rows);
        EXPECT_EQ(criteria().front(), c.firstLine);
        EXPECT_EQ(criteria().at(1), "Branch(s)=001 - Main Street");
    }
}

// ---- RPS008 ---------------------------------------------------------------

TEST_F(SalesReports, DepartmentSalesFillsItsWorkTableWithProfits) {
    const std::vector<std::string> cols = {"Dept",   "DeptName", "SubDept", "SubDeptName", "StockCode",
                                           "Quantity", "PriceExcl", "LineTotalExcl", "Profit",  "GP",
                                           "Rebate", "NetProfit", "NetGP",   "PrntProfit", "Details",
                                           "Category0", "Cat0Desc", "Cat1Desc"};
    // The rows are read from a dump because the work table is dropped once the report has printed,
    // as the check at the end of the loop confirms. The same column list serves to print and to
    // read back, so the two cannot drift apart.
    useDumpTemplate("RPS008", {cols});
    // Another branch's departments: only the stock branch's names may join, or each line repeats.
    exec("INSERT INTO STKDept (CO, Branch, DeptCode, Description) VALUES ('01', '001', 'D1', 'Other Drinks') ;");
    exec("INSERT INTO STKSubDept (CO, Branch, DeptCode, SubDept, Description) VALUES ('01', '001', 'D1', 'S1', "
         "'Other Juices'), ('01', '002', 'D1', 'S1', 'Far Juices') ;");
    struct Case {
        std::string dept, rep, profits;
        std::vector<std::string> rows, lines;
    };
    // Three lines of A100 are summed into one row: profit is 40 - 24 = 16, or 40% of sales. The
    // rebate 1 + 0.5 is added to it, giving a net profit of 17.50, and 17.5 / 40 is 43.75%.
    const std::string a100 = "D1|Drinks & Bakery|S1|Juices|A100|4.00|10.00|40.00|16.00|40.00|1.50|17.50|43.75";
    // The rebate reduces the loss without turning it: -4 + 3 = -1, which is -5% of 20. For D500
    // below, -1 + 2 = 1 does turn it into a gain of 10%.
    const std::string b200 = "D1|Drinks & Bakery|S2|Breads|B200|4.00|5.00|20.00|-4.00|-20.00|3.00|-1.00|-5.00";
    const std::string d500 = "D2||||D500|2.00|5.00|10.00|-1.00|-10.00|2.00|1.00|10.00";
    // Rep R2 also sold M300 and H400, yet only B200 is expected for him: the first goes because
    // MiscItem is "N", the second is of type "H". Cases without a department or rep filter add no
    // selection line of their own.
    const Case cases[] = {
        {"*ALL*", "*ALL*", "Y", {a100 + "|Y|N|F1|Fresh|Cold", b200 + "|Y|N|||", d500 + "|Y|N|||"}, {}},
        // A department without a description prints a blank line.
        {"D2", "*ALL*", "N", {d500 + "|N|N|||"}, {"Dept Code="}},
        {"*ALL*", "R2", "Y", {b200 + "|Y|N|||"}, {"Sales Rep=R2 - Ron"}},
        {"D1", "*ALL*", "Y", {a100 + "|Y|N|F1|Fresh|Cold", b200 + "|Y|N|||"}, {"Dept Code=Drinks & Bakery"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dept + c.rep);
        rep_RPS008_Sourcebranch = "001";
        rep_RPS008_FromDate = "2026/03/10";
        rep_RPS008_ToDate = "2026/03/12";
        rep_RPS008_Dept = c.dept;
        rep_RPS008_PrtProfits = c.profits;
        rep_RPS008_PrtDetls = "N";
        rep_RPS008_SalesRep = c.rep;
        rep_RPS008_MiscItem = "N";
        rep_RPS008_RepName = "RPS008";
        ASSERT_TRUE(rep_RPS008_Process()) << gErrorMsg;
        EXPECT_EQ(joinAll(dumpedRows(), cols), c.rows);
        // The three lines common to all cases come first, and those for department or rep follow,
        // so the comparison also fixes their order.
        std::vector<std::string> want = {"Branch=001 - Main Street", "From Date=2026/03/10", "To Date=2026/03/12"};
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(criteria(), want);
        // The work table went with the print.
        EXPECT_ANY_THROW(gData.Quenlar.query("SELECT * FROM " + sfg_TempTable("RST008")));
    }
    // No matching line: no report.
    sr_PDFLocation.clear();
    rep_RPS008_Dept = "D9";
    EXPECT_FALSE(rep_RPS008_Process());
    EXPECT_TRUE(sr_PDFLocation.empty());
}

// A failed look-up of the department's name shows a dialog but does not stop the run; the
// selection is still tried. It is the selection's own failure that makes the function return
// false, so exactly two dialogs are expected, in this order.
TEST_F(SalesReports, DepartmentLookupErrorsLeaveABlankNameAndTheReportRuns) {
    exec("DROP TABLE STKDept ;");
    rep_RPS008_Sourcebranch = "001";
    rep_RPS008_Dept = "D1";
    rep_RPS008_SalesRep = "*ALL*";
    rep_RPS008_RepName = "RPS008";
    // The selection joins the departments too, so it fails after the look-up's own dialog.
    EXPECT_FALSE(rep_RPS008_Process());
    ASSERT_EQ(dialogMessages().size(), 2u);
    EXPECT_EQ(window().dialogs[0].error.errorNo, "800017");
    EXPECT_NE(dialogMessages()[0].find("\rSQL Error on Table: STKDept :-\r"), std::string::npos) << dialogMessages()[0];
    EXPECT_EQ(window().dialogs[1].error.errorNo, "999999");
    EXPECT_NE(dialogMessages()[1].find("\rSQL Error on Table: DOCDETAILS :-\r"), std::string::npos);
    // Names the routine of the second error, which ties it to the printing step and not to the
    // look-up that failed before it.
    EXPECT_EQ(window().dialogs[1].error.routine, "rep_RPS008_PrintReport");
}

// ---- RPS033 / RPS056 --------------------------------------------------------

class TillReports : public SalesReports {
protected:
    void SetUp() override {
        SalesReports::SetUp();
        // The till total adds cash, cheques, cards, vouchers, transfers and the four tenders: 500
        // + 10 + 300 + 5 + 1 + 2 + 3 + 4 + 5 = 830. The count is 505 + 300 = 805. Floats, pickups
        // and payouts are in neither. The difference of 5.004 shows as 5.00 and "Over".
        cashUp({.till = "1", .date = "2026/03/10", .name = "Ann", .openFloat = 200, .cash = 500, .cheques = 10,
                .cards = 300, .vouchers = 5, .transfers = 1, .tender1 = 2, .tender2 = 3, .tender3 = 4, .tender4 = 5,
                .countCash = 505, .countCards = 300, .pickups = 100, .payouts = 20, .closeFloat = 200,
                .overUnder = 5.004});
        // An admin till whose difference is less than half a cent. It counts as balanced, while
        // the full cent on the next line makes a till "Short".
        cashUp({.till = "2", .date = "2026/03/10", .name = "Admin", .admin = "Y", .cash = 10, .overUnder = -0.004});
        cashUp({.till = "1", .date = "2026/03/11", .name = "Ann", .cash = 90, .overUnder = -0.01});
        cashUp({.till = "3", .date = "2026/03/11", .name = "Ben", .cash = 40});
        // Falls one day after the ranges used in RPS033 and RPS056, so it must not add a row to
        // either.
        cashUp({.till = "1", .date = "2026/03/12", .name = "Ann"});
        // The same till number at another branch under another name. RPS056 uses it to tell apart
        // the branch the rows come from and the branch the till's name comes from.
        cashUp({.branch = "002", .till = "1", .date = "2026/03/10", .name = "Zed", .cash = 70});
    }
};

TEST_F(TillReports, TillBalanceArchiveTotalsEachCashUpAndGivesItsStatus) {
    const std::vector<std::string> cols = {"CashupDate", "TillNo", "Name", "TillTotal", "CountTotal",
                                           "Pickups", "Payouts", "OverUnder", "Status"};
    useDumpTemplate("RPS033", {cols});
    struct Case {
        std::string till, admin;
        std::vector<std::string> rows;
        std::string tillLine;
    };
    const std::string ann = "2026/03/10|1|Ann|830.00|805.00|100.00|20.00|5.00|Over";
    // Rows are expected by date and then till number. "N" leaves out the admin till 2, and "Y"
    // lists it between the other tills of its day. When all tills are selected, the "Till Number="
    // line is still printed, with nothing after the sign.
    const Case cases[] = {
        {"*ALL*", "N", {ann, "2026/03/11|1|Ann|90.00|0.00|0.00|0.00|-0.01|Short", "2026/03/11|3|Ben|40.00|0.00|0.00|0.00|0.00|Balances"}, ""},
        {"*ALL*", "Y",
         {ann, "2026/03/10|2|Admin|10.00|0.00|0.00|0.00|-0.00|Balances", "2026/03/11|1|Ann|90.00|0.00|0.00|0.00|-0.01|Short",
          "2026/03/11|3|Ben|40.00|0.00|0.00|0.00|0.00|Balances"},
         ""},
        {"1", "", {ann, "2026/03/11|1|Ann|90.00|0.00|0.00|0.00|-0.01|Short"}, "1 - Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.till + c.admin);
        rep_RPS033_Sourcebranch = "001";
        rep_RPS033_TillNo = c.till;
        rep_RPS033_Fromdate = "2026/03/10";
        rep_RPS033_Todate = "2026/03/11";
        rep_RPS033_AdminTills = c.admin;
        rep_RPS033_RepName = "RPS033";
        ASSERT_TRUE(rep_RPS033_Process()) << gErrorMsg;
        EXPECT_EQ(joinAll(dumpedRows(), cols), c.rows);
        EXPECT_EQ(criteria(), (std::vector<std::string>{"Till Number=" + c.tillLine, "Date Range=2026/03/10 - 2026/03/11"}));
    }
    // A report that cannot be printed keeps its reason for the log.
    rep_RPS033_TillNo = "*ALL*";
    // The report definitions are emptied in the company's database and, on the next line, in the
    // common one. That removes the dump template too, so RPS033 has nothing left to print with.
    exec("DELETE FROM SysReports ;");
    cData.QuenlarCommon.execute("DELETE FROM vcSysReports ;");
    EXPECT_FALSE(rep_RPS033_Process());
    EXPECT_NE(gErrorMsg, "");
    // No cash-up: no report, and the log says why.
    rep_RPS033_TillNo = "*ALL*";
    // The definitions are still gone at this point, yet the message expected below is about
    // cash-ups. An empty selection is therefore reported before the lack of a template comes into
    // play.
    rep_RPS033_Fromdate = rep_RPS033_Todate = "2026/02/01";
    sr_PDFLocation.clear();
    // The failed print above left its reason in this global, so it is cleared to make sure that
    // the text compared below is new.
    gErrorMsg.clear();
    EXPECT_FALSE(rep_RPS033_Process());
    EXPECT_TRUE(sr_PDFLocation.empty());
    EXPECT_EQ(gErrorMsg, "No till cash-ups for the selection");
}

TEST_F(TillReports, OverUnderListsTheLoggedInBranchAndNamesTheTillInTheCriterionBranch) {
    const std::vector<std::string> cols = {"TillNo", "Name", "CashupDate", "OpenFloat", "Cash", "CreditCards",
                                           "PickUps", "OverUnder", "TenderAmount4"};
    useDumpTemplate("RPS056", {cols});
    // The criterion names branch 002 while the login is at 001. The expected rows are the cash-ups
    // of till 1 at 001, whereas the name in the "Till=" line is the one from the cash-up at 002.
    // Changing either look-up to use the other branch breaks this test.
    rep_RPS056_SourceBranch = "002";
    rep_RPS056_FromDate = "2026/03/10";
    rep_RPS056_ToDate = "2026/03/11";
    rep_RPS056_TillNo = "1";
    rep_RPS056_RepName = "RPS056";
    ASSERT_TRUE(rep_RPS056_Process()) << gErrorMsg;
    EXPECT_EQ(joinAll(dumpedRows(), cols),
              (std::vector<std::string>{"1|Ann|2026/03/10|200.00|500.00|300.00|100.00|5.00|5.00",
                                        "1|Ann|2026/03/11|0.00|90.00|0.00|0.00|-0.01|0.00"}));
    EXPECT_EQ(criteria(), (std::vector<std::string>{"From Date=2026/03/10", "To Date=2026/03/11", "Till=1 - Zed"}));

    // Every till; a till without a cash-up in that branch keeps its number.
    rep_RPS056_TillNo = "*ALL*";
    ASSERT_TRUE(rep_RPS056_Process());
    // Tills 1 and 2 on 2026/03/10 and tills 1 and 3 on 2026/03/11. This report has no admin filter
    // here, so till 2 is counted.
    EXPECT_EQ(dumpedRows().size(), 4u);
    EXPECT_EQ(criteria().back(), "Till=*ALL*");
    // An empty range prints an empty report.
    rep_RPS056_FromDate = rep_RPS056_ToDate = "2026/02/01";
    // Unlike RPS033, which returns false when there are no cash-ups, this report succeeds and
    // writes its PDF without any rows.
    ASSERT_TRUE(rep_RPS056_Process());
    EXPECT_TRUE(dumpedRows().empty());
    EXPECT_TRUE(pdfMade());
}

// ---- RPS038 ---------------------------------------------------------------

TEST_F(SalesReports, TillDisbursementsSplitPayoutsFromReplenishments) {
    // 120 characters, longer than the 100 that the expected rows keep of the payee and the
    // description.
    const std::string longText(120, 'p');
    // The code has seven letters, but the report shows it as CASHOU, cut to six. CASHIN fits and
    // stays whole.
    payout({.docNo = "P1", .date = "2026/03/10", .code = "CASHOUT", .payee = "Bob", .details = "Float out",
            .amount = 50});
    // The type POSDSR puts the amount in the Replenishment column; POSDBP puts it under
    // Disbursement. The other of the two columns is 0.00.
    payout({.txtp = "POSDSR", .docNo = "P2", .till = "2", .date = "2026/03/10", .code = "CASHIN",
            .details = "Float back", .amount = 80});
    // The payout that the IgnoreDEBRFN switch removes. It has no details, so its description
    // column is blank.
    payout({.docNo = "P3", .date = "2026/03/11", .code = "DEBRFN", .payee = "Debtor", .amount = 20});
    payout({.docNo = "P4", .date = "2026/03/11", .code = "STAT", .payee = longText, .details = longText + "d",
            .reference = "INV-77", .amount = 15.5, .vat = 2.02});
    payout({.branch = "002", .docNo = "P5", .date = "2026/03/10", .code = "STAT", .amount = 99});
    // These descriptions appear in the "Disbursement Code=" selection line. The PayDesc column of
    // the rows does not use them: P4 has the code STAT and still shows its own details.
    exec("INSERT INTO SYSCodeMaster (CO, CodeType, Code, Description) VALUES ('01', 'POSCPC', 'CT', 'Cash In/Out'), "
         "('01', 'POSCPC', 'STAT', 'Stationery') ;");
    const std::vector<std::string> cols = {"Branch", "TillNo", "TxTp",   "DocNo",     "PayoutCode",   "PayDesc",
                                           "Payee",  "Amount", "VATAmount", "Disbursement", "Replenishment"};
    useDumpTemplate("RPS038", {cols});
    struct Case {
        std::string code, ignore;
        std::vector<std::string> rows;
        std::string codeLine;
    };
    const std::string p1 = "001|1|POSDBP|P1|CASHOU|Float out|Bob|50.00|0.00|50.00|0.00";
    const std::string p2 = "001|2|POSDSR|P2|CASHIN|Float back||80.00|0.00|0.00|80.00";
    const std::string p3 = "001|1|POSDBP|P3|DEBRFN||Debtor|20.00|0.00|20.00|0.00";
    const std::string p4 = "001|1|POSDBP|P4|STAT|" + std::string(100, 'p') + "|" + std::string(100, 'p') +
                           "|15.50|2.02|15.50|0.00";
    // Rows come in order of payout code: CASHIN, CASHOU, DEBRFN, STAT. That is why P2 stands
    // before P1 although its till number is higher. The last case matches no payout and still
    // counts as a successful run with a PDF.
    const Case cases[] = {
        {"CT", "N", {p2, p1}, "Disbursement Code=CT - Cash In/Out"},
        {"*ALL*", "Y", {p2, p1, p4}, ""},
        {"*ALL*", "N", {p2, p1, p3, p4}, ""},
        {"STAT", "N", {p4}, "Disbursement Code=STAT - Stationery"},
        // Only "CT" exactly stands for both codes; with a blank it is a code of its own.
        {" CT", "N", {}, "Disbursement Code= CT - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + c.ignore);
        rep_RPS038_Sourcebranch = "001";
        rep_RPS038_Fromdate = "2026/03/10";
        rep_RPS038_Todate = "2026/03/11";
        rep_RPS038_TillNo = "*ALL*";
        rep_RPS038_PayoutCode = c.code;
        rep_RPS038_IgnoreDEBRFN = c.ignore;
        rep_RPS038_RepName = "RPS038";
        ASSERT_TRUE(rep_RPS038_Process()) << gErrorMsg;
        EXPECT_TRUE(pdfMade());
        EXPECT_EQ(joinAll(dumpedRows(), cols), c.rows);
        std::vector<std::string> want = {"Selected Branch=001 - Main Street", "Disbursements Start Date=2026/03/10",
                                         "Disbursements End Date=2026/03/11"};
        if (!c.codeLine.empty()) want.push_back(c.codeLine);
        EXPECT_EQ(criteria(), want);
    }
    // The last case left " CT" as the code, which matches nothing, so it is widened again before
    // the till filter is tried alone.
    rep_RPS038_PayoutCode = "*ALL*";
    rep_RPS038_TillNo = "2";
    ASSERT_TRUE(rep_RPS038_Process());
    EXPECT_EQ(joinAll(dumpedRows(), cols), (std::vector<std::string>{p2}));
    EXPECT_EQ(criteria().back(), "Till Number=2");
}

// ---- RPS059 ---------------------------------------------------------------

class StoreSummary : public SalesReports {
protected:
    void SetUp() override {
        SalesReports::SetUp();
        par_UpdateOrAddParamInDict("BRANCH", 6, "01");
        // Sales are 115 + 57.5 = 172.50, the lay-by amount of 23 is shown apart, and the return
        // appears as exchanges of -11.50. The figures for branch 002 are large enough that any
        // leak into 001 would be obvious.
        const char* docs[][7] = {// type, branch, incl, excl, costExcl, costIncl, cards
                                 {"POSCSH", "001", "115", "100", "60", "69", "40"},
                                 {"POSASL", "001", "57.5", "50", "30", "34.5", "0"},
                                 {"POSLPM", "001", "23", "20", "0", "0", "0"},
                                 {"POSCSR", "001", "11.5", "10", "6", "6.9", "0"},
                                 {"POSCSH", "002", "999", "999", "1", "1", "0"}};
        // Gives the documents the numbers S1 to S5, so no two of them share one.
        int n = 0;
        for (auto& d : docs)
            exec(std::string("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, TranDate, TotalIncl, "
                             "TotalExcl, TotalCostExcl, TotalCostIncl, CreditCards) VALUES ('01', '") +
                 d[1] + "', '" + d[1] + "', '" + d[0] + "', 'S" + std::to_string(++n) + "', '2026/03/13', '" + d[2] +
                 "', '" + d[3] + "', '" + d[4] + "', '" + d[5] + "', '" + d[6] + "') ;");
        const std::string longPayee(60, 'y');
        // Payee, details and reference are longer than the report keeps: 60, 70 and 30 characters
        // come back as 50, 50 and 20.
        payout({.docNo = "Q1", .date = "2026/03/13", .code = "STAT", .payee = longPayee, .details = std::string(70, 'd'),
                .reference = std::string(30, 'r'), .amount = 12.5});
        payout({.docNo = "Q2", .date = "2026/03/13", .code = "STAT", .payee = "Milk man", .amount = 7.25});
        // Dated the day before, so it must stay out of the list and out of the payout total, which
        // is 12.50 + 7.25 = 19.75.
        payout({.docNo = "Q3", .date = "2026/03/12", .code = "STAT", .payee = "Yesterday", .amount = 1});
        // Sales of 2026/03/13 and 2026/02/20 in the daily statistics.
        exec("INSERT INTO STKDailyStats (CO, Branch, StockCode, LinkCode, Period, Dayno, SaleQty) VALUES "
             "('01', '001', 'A100', '', 202603, 13, 3), ('01', '001', 'B200', '', 202603, 13, 2), "
             "('01', '001', 'D500', '', 202603, 13, 0), ('01', '001', 'D500', '', 202603, 12, 4), "
             "('01', '001', 'A100', '', 202602, 20, 1) ;");
        // A100 lies in two warehouses, and the report adds them up to 15 on hand.
        exec("INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, Onhand) VALUES ('01', '001', 'A100', '', "
             "'01', 10), ('01', '001', 'A100', '', '02', 5), ('01', '001', 'B200', '', '01', 4) ;");
        // A100 has two prices. The report is expected to show 14.95, the one with price code '01',
        // and must not list the item twice because of the second row.
        exec("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Incl) VALUES ('01', '001', 'A100', "
             "'', '01', 14.95), ('01', '001', 'A100', '', '02', 13), ('01', '001', 'B200', '', '01', 3.2) ;");
        // The number in the column name is the day of the month, so Onhand20 of period 202602
        // belongs to 2026/02/20. The cost row below works the same way with AvgCost20, and
        // together they give 7 * 9 = 63.
        exec("INSERT INTO STKBalHist (CO, Branch, StockCode, LinkCode, AP, WH, Onhand20) VALUES ('01', '001', "
             "'A100', '', 202602, '01', 7) ;");
        exec("INSERT INTO STKDailyCosts (CO, Branch, StockCode, LinkCode, Period, AvgCost20) VALUES ('01', '001', "
             "'A100', '', 202602, 9) ;");
    }
    void run(const std::string& day) {
        rep_RPS059_Sourcebranch = "001";
        rep_RPS059_Trandate = day;
        rep_RPS059_RepName = "RPS059";
        // A failed ASSERT leaves this helper only, not the test that called it. The caller carries
        // on, so its own checks may fail as well after a failed run.
        ASSERT_TRUE(rep_RPS059_Process()) << gErrorMsg;
    }
    // One list per data set, in the order in which the report's queries are numbered. The index
    // passed to dumpedRows must be the index of the matching list here.
    const std::vector<std::vector<std::string>> cols = {
        {"Sales", "Laybyes", "TotalSales", "PayOuts", "CashPurchases", "CreditCards", "CashToSubmit", "Exchanges"},
        {"Payee", "Details", "Reference", "Amount", "Trandate"},
        {"StockCode", "Description1", "Trandate", "Onhand", "SaleQty", "SellIncl"},
        {"TotalItemsSold", "StockValue", "Items", "Customers", "CostExcl", "CostIncl", "GP"}};
};

TEST_F(StoreSummary, ADayOfTheCurrentPeriodIsValuedAtTodaysStockAndCost) {
    useDumpTemplate("RPS059", cols);
    run("2026/03/13");
    // CashToSubmit is 195.50 - 19.75 - 40.00 = 135.75: payouts and card payments come off the
    // total sales, while the exchanges do not.
    EXPECT_EQ(joinAll(dumpedRows(0), cols[0]),
              (std::vector<std::string>{"172.50|23.00|195.50|19.75|0.00|40.00|135.75|-11.50"}));
    // Texts are cut to the widths of the table.
    EXPECT_EQ(joinAll(dumpedRows(1), cols[1]),
              (std::vector<std::string>{std::string(50, 'y') + "|" + std::string(50, 'd') + "|" +
                                            std::string(20, 'r') + "|12.50|2026/03/13",
                                        "Milk man|||7.25|2026/03/13"}));
    // D500 has a statistics row for the day with quantity 0 and is not listed. B200 shows 2 * 6
    // units = 12.
    EXPECT_EQ(joinAll(dumpedRows(2), cols[2]),
              (std::vector<std::string>{"A100|Apple Juice|2026/03/13|15.00|3.00|14.95",
                                        "B200|Brown Bread|2026/03/13|4.00|12.00|3.20"}));
    // 11.5 * 15 + 2 * 4; items of status "A" at 001; GP = (170 - 90) / 170.
    EXPECT_EQ(joinAll(dumpedRows(3), cols[3]),
              (std::vector<std::string>{"15.00|180.50|5.00|2.00|90.00|103.50|47.06"}));
    EXPECT_EQ(criteria(), (std::vector<std::string>{"SourceBranch=001 - Main Street", "Date=2026/03/13"}));
    for (const char* t : {"RPS059A", "RPS059B", "RPS059C", "RPS059D"})
        EXPECT_ANY_THROW(gData.Quenlar.query(std::string("SELECT * FROM ") + sfg_TempTable(t)));
}

TEST_F(StoreSummary, StockIsValuedByPeriod) {
    useDumpTemplate("RPS059", cols);
    struct Case {
        int ap;
        std::string day, stockValue;
    };
    const Case cases[] = {
        {202603, "2026/02/20", "63.00"},   // a closed period: that day's on-hand 7 at that day's cost 9
        {202602, "2026/03/13", "180.50"},  // a day after the current period: like the current one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        // The current period decides which stock figures are used, so it has to be set before the
        // report runs. With 202603, a day in February is in a closed period; with 202602, a day in
        // March lies beyond the current one.
        gAP = c.ap;
        run(c.day);
        ASSERT_EQ(dumpedRows(3).size(), 1u);
        EXPECT_EQ(join(dumpedRows(3)[0], {"StockValue"}), c.stockValue);
    }
}

TEST_F(StoreSummary, ADayWithoutDocumentsPrintsZeros) {
    useDumpTemplate("RPS059", cols);
    run("2026/03/14");
    EXPECT_EQ(joinAll(dumpedRows(0), cols[0]),
              (std::vector<std::string>{"0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00"}));
    EXPECT_TRUE(dumpedRows(1).empty());
    // The stock value is 0.00 although stock is on hand, because no item was sold that day. The
    // item count of 5 does not depend on the day. GP is 0.00 too, so a day without sales must not
    // end in a division by zero.
    EXPECT_EQ(joinAll(dumpedRows(3), cols[3]), (std::vector<std::string>{"0.00|0.00|5.00|0.00|0.00|0.00|0.00"}));
}

TEST_F(StoreSummary, AReadErrorShowsItsDialogAndNoReport) {
    exec("DROP TABLE STKPrice ;");
    rep_RPS059_Trandate = "2026/03/13";
    rep_RPS059_RepName = "RPS059";
    EXPECT_FALSE(rep_RPS059_Process());
    ASSERT_EQ(window().dialogs.size(), 1u);
    EXPECT_EQ(window().dialogs[0].error.errorNo, "RPS059");
    // The text names STKMaster although STKPrice is the table that was dropped: it identifies the
    // read that failed, not the table at fault.
    EXPECT_NE(dialogMessages()[0].find("\rSQL Error Reading Data for STKMaster \r"), std::string::npos) << dialogMessages()[0];
    EXPECT_TRUE(sr_PDFLocation.empty());
}

// ---- validations ----------------------------------------------------------

TEST_F(SalesReports, CriteriaThatFailValidationProduceNoReport) {
    struct Case {
        const char* name;
        std::function<void()> set;
        bool (*process)();
    };
    // The outer lambda returns a setter that holds copies of the arguments. Capturing by reference
    // would leave it with parameters that no longer exist by the time the loop calls it. The
    // setters for the other reports are built the same way.
    auto rps004 = [](std::string b, std::string f, std::string t) {
        return [=] {
            rep_RPS004_Sourcebranch = b;
            rep_RPS004_Fromdate = f;
            rep_RPS004_ToDate = t;
        };
    };
    auto rps006 = [](std::string f, std::string t) {
        return [=] {
            rep_RPS006_Fromdate = f;
            rep_RPS006_Todate = t;
        };
    };
    auto rps033 = [](std::string f, std::string t) {
        return [=] {
            rep_RPS033_Fromdate = f;
            rep_RPS033_Todate = t;
        };
    };
    auto rps038 = [](std::string b, std::string f, std::string t) {
        return [=] {
            rep_RPS038_Sourcebranch = b;
            rep_RPS038_Fromdate = f;
            rep_RPS038_Todate = t;
        };
    };
    auto rps056 = [](std::string f, std::string t) {
        return [=] {
            rep_RPS056_FromDate = f;
            rep_RPS056_ToDate = t;
        };
    };
    // The cases cover blank text, an empty string, and ranges that run backwards. The last one
    // depends on the fixture's date of 2026/03/15, which makes 2026/03/16 a day in the future.
    const Case cases[] = {
        {"RPS004 blank branch", rps004("  ", "2026/03/10", "2026/03/12"), rep_RPS004_Process},
        {"RPS004 blank from", rps004("001", " ", "2026/03/12"), rep_RPS004_Process},
        {"RPS004 blank to", rps004("001", "2026/03/10", ""), rep_RPS004_Process},
        {"RPS006 blank from", rps006("", "2026/03/12"), rep_RPS006_Process},
        {"RPS006 from after to", rps006("2026/03/13", "2026/03/12"), rep_RPS006_Process},
        {"RPS033 blank to", rps033("2026/03/10", " "), rep_RPS033_Process},
        {"RPS033 from after to", rps033("2026/03/11", "2026/03/10"), rep_RPS033_Process},
        {"RPS038 blank branch", rps038("", "2026/03/10", "2026/03/11"), rep_RPS038_Process},
        {"RPS038 blank from", rps038("001", "", "2026/03/11"), rep_RPS038_Process},
        {"RPS038 from after to", rps038("001", "2026/03/12", "2026/03/11"), rep_RPS038_Process},
        {"RPS056 blank from", rps056(" ", "2026/03/11"), rep_RPS056_Process},
        {"RPS056 to before from", rps056("2026/03/11", "2026/03/10"), rep_RPS056_Process},
        {"RPS059 blank day", [] { rep_RPS059_Trandate = "  "; }, rep_RPS059_Process},
        {"RPS059 day after today", [] { rep_RPS059_Trandate = "2026/03/16"; }, rep_RPS059_Process},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, dates set by an earlier case would stay in the globals, and a report
        // could fail for a reason other than the one its case names.
        rep_ResetCriteria();
        c.set();
        // A path that is not empty, so the check below shows that the failing report cleared it
        // and did not just leave it alone.
        sr_PDFLocation = "stale";
        EXPECT_FALSE(c.process());
        EXPECT_TRUE(sr_PDFLocation.empty());
        // Failed validation is silent: the caller learns of it through the return value, not
        // through an error dialog.
        EXPECT_TRUE(window().dialogs.empty());
    }
}

// ---- the templates --------------------------------------------------------

TEST_F(TillReports, EachTemplatePrintsItsReportsFigures) {
    par_UpdateOrAddParamInDict("BRANCH", 6, "01");
    payout({.docNo = "P1", .date = "2026/03/10", .code = "CASHOUT", .payee = "Bob", .details = "Float out",
            .amount = 50.25});
    struct Case {
        const char* code;
        std::function<void()> set;
        bool (*process)();
        std::vector<std::string> texts;
    };
    // No dump template is installed here, so the text comes from the layouts themselves. The
    // figures are those worked out in the tests above, such as 46.00 for A100 including VAT, 0.60
    // commission for R1 and 43.75 for the net GP. Criteria that a case does not set keep the
    // values that the reset gives them.
    const Case cases[] = {
        {"RPS004",
         [] {
             rep_RPS004_Sourcebranch = "001";
             rep_RPS004_Fromdate = "2026/03/10";
             rep_RPS004_ToDate = "2026/03/12";
         },
         rep_RPS004_Process,
         {"Daily Sales Summary", "Apple Juice", "46.00", "Sales Start Date", "Page 1 of 1"}},
        {"RPS005",
         [] {
             rep_RPS005_Sourcebranch = "001";
             rep_RPS005_Fromdate = "2026/03/10";
             rep_RPS005_ToDate = "2026/03/12";
             rep_RPS005_TillNo = "*ALL*";
         },
         rep_RPS005_Process,
         {"Daily Sales Detail", "POSCSH - Cash Sale", "Brown Bread", "-10.00"}},
        {"RPS006",
         [] {
             rep_RPS006_Sourcebranch = "001";
             rep_RPS006_ReportType = "E";
             rep_RPS006_Fromdate = "2026/03/10";
             rep_RPS006_Todate = "2026/03/12";
         },
         rep_RPS006_Process,
         {"Sales Representative Summary", "Rita", "Branch 001 - Main Street", "0.60"}},
        {"RPS008",
         [] {
             rep_RPS008_Sourcebranch = "001";
             rep_RPS008_FromDate = "2026/03/10";
             rep_RPS008_ToDate = "2026/03/12";
             rep_RPS008_Dept = rep_RPS008_SalesRep = "*ALL*";
             rep_RPS008_PrtProfits = rep_RPS008_PrtDetls = "Y";
         },
         rep_RPS008_Process,
         {"Department Sales Detail", "Department D1 - Drinks & Bakery", "Sub Department S1 - Juices", "43.75"}},
        {"RPS033",
         [] {
             rep_RPS033_Sourcebranch = "001";
             rep_RPS033_TillNo = "*ALL*";
             rep_RPS033_Fromdate = "2026/03/10";
             rep_RPS033_Todate = "2026/03/10";
         },
         rep_RPS033_Process,
         {"Till Balance Archive", "Ann", "830.00", "Over", "Balances"}},
        {"RPS038",
         [] {
             rep_RPS038_Sourcebranch = "001";
             rep_RPS038_Fromdate = rep_RPS038_Todate = "2026/03/10";
             rep_RPS038_TillNo = rep_RPS038_PayoutCode = "*ALL*";
         },
         rep_RPS038_Process,
         {"Till Disbursements/Replenishments", "Disbursement Code CASHOU", "Float out", "50.25"}},
        {"RPS056",
         [] {
             rep_RPS056_SourceBranch = "001";
             rep_RPS056_FromDate = rep_RPS056_ToDate = "2026/03/11";
             rep_RPS056_TillNo = "*ALL*";
         },
         rep_RPS056_Process,
         {"Over/Under By Till", "Ben", "40.00", "-0.01"}},
        {"RPS059", [] { rep_RPS059_Trandate = "2026/03/12"; }, rep_RPS059_Process,
         {"Store Sales Summary", "Payouts", "Items Sold", "Totals"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The reset has to come before the case's setter, since it would otherwise wipe the
        // criteria just set. The report name is filled in after both, through the catalogue entry,
        // so the cases need not set it.
        rep_ResetCriteria();
        c.set();
        *rep_CatalogueEntry(c.code)->repName = c.code;
        ASSERT_TRUE(c.process()) << gErrorMsg;
        // The date in the file name is the fixture's current day, 2026/03/15, and not a date from
        // the report's criteria.
        EXPECT_EQ(fs::path(sr_PDFLocation).filename().string(), std::string("ZQR_") + c.code + "-20260315.PDF");
        const std::string text = pdfText();
        for (const auto& t : c.texts) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    }
}

} // namespace
} // namespace qnl
