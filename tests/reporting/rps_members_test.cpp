// The daily summary and the point-of-sale transaction report run on their
// own: layouts, filters and what their PDFs list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "schedule_fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// Runs the two reports directly on the day of documents that ScheduleFixture::SetUp stores. A run
// takes its criteria from globals and leaves the path of its PDF in sr_PDFLocation, so a test logs
// in, sets the criteria, runs the report and reads the PDF before the next run.
class RpsMembers : public test::ScheduleFixture {
protected:
    // Sets the RPS003 criteria and leaves only the option and the layout to the caller. Both dates
    // go back to the 14th, so a test that wants other dates has to assign them after this call, as
    // RequiredDatesAreChecked does.
    void rps003(const std::string& option, const std::string& layout) {
        rep_RPS003_SourceBranch = "001";
        rep_RPS003_FromDate = "2026/03/14";
        rep_RPS003_ToDate = "2026/03/14";
        rep_RPS003_TillNo = "*ALL*";
        rep_RPS003_TxTp = option;
        rep_RPS003_RepType = layout;
        rep_RPS003_ExclIncl = "I";
        rep_RPS003_PrtProfit = "Y";
        rep_RPS003_RepName = "RPS003";
    }
    // Counts by plain substring, moving on one character after each hit, so "ITEM1" would also be
    // found inside a code such as ITEM12. Codes added to the data must not contain one another.
    size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
        return n;
    }
    // A query on a table that does not exist throws, and that is how a dropped work table is told
    // from one left behind. The name has to be built from the same prefix and gDBSPID that the
    // report uses.
    bool workTableLeft(const std::string& prefix) {
        try {
            gData.Quenlar.query("SELECT COUNT(*) FROM ##tmp_" + prefix + "_" + gDBSPID);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

// Each document is checked both ways, present when the option lists it and absent when not, so a
// filter that lets too much through fails as well as one that drops something.
TEST_F(RpsMembers, TransactionOptionsChooseTheDocumentsListed) {
    struct Case {
        const char* option;
        std::vector<std::string> listed;
        const char* caption;
    };
    // Branch 001's documents less the payment P0001, which SetUp stores without lines. C9001
    // belongs to branch 002 and is outside the selection.
    const std::vector<std::string> all = {"C0001", "C0002", "C0003", "R0001", "A0001"};
    // The type decides, not the account: C0003 is a cash sale to DEB001 and still belongs to B. F
    // takes the return R0001 along with the sales, and a letter that is no option, Z, lists
    // everything.
    const Case cases[] = {
        {"A", all, "A - All Transactions"},
        {"B", {"C0001", "C0002", "C0003"}, "B - Cash Sales"},
        {"C", {"A0001"}, "C - Account Sales"},
        {"D", {"R0001"}, "D - Cash Returns"},
        {"F", all, "F - Sales Only"},
        {"Z", all, ""},
    };
    logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        rps003(c.option, "S");
        ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
        const std::string text = pdfText(sr_PDFLocation);
        for (const auto& doc : all) {
            const bool expected = std::find(c.listed.begin(), c.listed.end(), doc) != c.listed.end();
            EXPECT_EQ(text.find(doc) != std::string::npos, expected) << doc << "\n" << text;
        }
        if (*c.caption) {
            EXPECT_NE(text.find(c.caption), std::string::npos);
        }
        EXPECT_NE(text.find("I - Inclusive Values"), std::string::npos);
        EXPECT_FALSE(workTableLeft("RPS003"));
    }
    // Account returns: nothing on the day, so no report.
    rps003("E", "S");
    // A run that finds nothing returns false rather than printing an empty report, and it has to
    // drop its work table on that path too.
    EXPECT_FALSE(rep_RPS003_Process());
    EXPECT_FALSE(workTableLeft("RPS003"));
}

TEST_F(RpsMembers, TheDetailListsEveryLineAndTheSummaryOnlyTheDocuments) {
    // A second line of C0002 equal in every column to its first.
    fx.execCompany("INSERT INTO DOCDetails ( CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, "
                   "[LineNo], StockCode, LinkCode, Description1, Quantity, PriceExcl, PriceIncl, LineVAT, "
                   "LineTotalExcl, LineTotalIncl, Profit, StockType ) SELECT CO, Branch, SourceBranch, TxTp, TillNo, "
                   "DocNo, Account, TranDate, [LineNo], StockCode, LinkCode, Description1, Quantity, PriceExcl, "
                   "PriceIncl, LineVAT, LineTotalExcl, LineTotalIncl, Profit, StockType FROM DOCDetails "
                   "WHERE DocNo = 'C0002' AND [LineNo] = 1");
    logIn();
    rps003("B", "D");
    ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
    const std::string detail = pdfText(sr_PDFLocation);
    // The copied line must survive: a report that removed equal rows would give 3 here instead of
    // 4.
    EXPECT_EQ(count(detail, "ITEM1"), 4u) << detail;   // C0001, C0002 twice, C0003
    EXPECT_EQ(count(detail, "LINK2"), 3u);             // the link code is printed in place of the stock code
    EXPECT_EQ(detail.find("HIDDEN"), std::string::npos);

    rps003("B", "S");
    ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
    const std::string summary = pdfText(sr_PDFLocation);
    EXPECT_EQ(summary.find("ITEM1"), std::string::npos);
    EXPECT_EQ(count(summary, "C0002"), 1u);
}

// A cashier reconciles the till with its totals: each document's tenders
// count once however many lines it has, and what was paid out (returns,
// reversals) counts against what was taken in.
TEST_F(RpsMembers, TillTotalsCountEachDocumentsTendersOnceInTheirDirection) {
    // The debtor payment gets its line, so that it is listed; a wallet load of
    // two lines on till 8 and a payment reversal on till 7.
    std::string k;
    // Appends one detail line to k, so the rows go in with the single execCompany below, in the
    // order of these calls. The amount serves as both exclusive and inclusive total; the tenders
    // stand on the header.
    auto line = [&](const char* txtp, const char* till, const char* doc, const char* account, int no,
                    const char* amount) {
        k += "INSERT INTO DOCDetails ( CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, [LineNo], "
             "StockCode, Description1, Quantity, LineTotalExcl, LineTotalIncl, StockType ) VALUES ( '01', '001', "
             "'001', '" + std::string(txtp) + "', '" + till + "', '" + doc + "', '" + account + "', '2026/03/14', '" +
             std::to_string(no) + "', 'PAY', 'Payment', '1', '" + amount + "', '" + amount + "', 'M' ) ;\n";
    };
    line("DEBPMT", "7", "P0001", "DEB002", 1, "100");
    k += "INSERT INTO DOCHeader ( CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, TotalIncl, Cash, "
         "CreditCards ) VALUES ( '01', '001', '001', 'POSWLD', '8', 'W0001', 'DEB001', '2026/03/14', '50', '30', '20' ), "
         "( '01', '001', '001', 'DEBPMR', '7', 'P0002', 'DEB002', '2026/03/14', '40', '40', '0' ) ;\n";
    // Two lines for one header of 30 cash and 20 cards. Adding the tenders once per line would
    // give 60 and 40 for this document.
    line("POSWLD", "8", "W0001", "DEB001", 1, "30");
    line("POSWLD", "8", "W0001", "DEB001", 2, "20");
    line("DEBPMR", "7", "P0002", "DEB002", 1, "40");
    // A sale and a return of one number on till 8, their lines stored in turn.
    k += "INSERT INTO DOCHeader ( CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, TotalIncl, Cash ) "
         "VALUES ( '01', '001', '001', 'POSCSH', '8', 'N0001', 'CASH001', '2026/03/14', '10', '10' ), "
         "( '01', '001', '001', 'POSCSR', '8', 'N0001', 'CASH001', '2026/03/14', '4', '4' ) ;\n";
    // The order of storing is the point: sale, return, sale, all numbered N0001. The pair is worth
    // 10 - 4 = 6 in cash, but a total that took each change of row for a new document would count
    // the sale twice and reach 16.
    line("POSCSH", "8", "N0001", "CASH001", 1, "6");
    line("POSCSR", "8", "N0001", "CASH001", 1, "4");
    line("POSCSH", "8", "N0001", "CASH001", 2, "4");
    fx.execCompany(k);

    // Every listed document of branch 001 (the fixture's and the ones above).
    struct Doc {
        std::string till, txtp;
        double cash, cards;
    };
    // Kept in step with the stored headers by hand: a document added above, or in SetUp for branch
    // 001, needs its row here. Under A, till 7 comes to 115 - 23 + 100 - 40 = 152 in cash and 230
    // on cards, till 8 to 57.5 + 30 + 10 - 4 = 93.5 and 20.
    const std::vector<Doc> docs = {
        {"7", "POSCSH", 115, 0}, {"7", "POSCSH", 0, 230}, {"8", "POSCSH", 57.5, 0}, {"7", "POSCSR", 23, 0},
        {"8", "POSASL", 0, 0},   {"7", "DEBPMT", 100, 0}, {"8", "POSWLD", 30, 20},  {"7", "DEBPMR", 40, 0},
        {"8", "POSCSH", 10, 0},  {"8", "POSCSR", 4, 0},
    };
    // The test's own version of the option filter. F keeps returns but leaves out the wallet load
    // and the debtor payments; G keeps the types that begin with DEBPM, payment and reversal
    // alike.
    auto listed = [](const std::string& option, const std::string& txtp) {
        if (option == "F") return txtp == "POSCSH" || txtp == "POSCSR" || txtp == "POSASL" || txtp == "POSART";
        if (option == "G") return txtp.rfind("DEBPM", 0) == 0;
        return true;
    };
    auto paidOut = [](const std::string& txtp) { return txtp == "POSCSR" || txtp == "POSART" || txtp == "DEBPMR"; };

    logIn();
    for (const std::string option : {"A", "F", "G"}) {
        for (const std::string layout : {"D", "S"}) {
            SCOPED_TRACE(option + " " + layout);
            // The five tenders: cash, cheques, cards, vouchers, transfers.
            std::map<std::string, std::vector<double>> tills;
            std::vector<double> report(5, 0);
            for (const Doc& d : docs) {
                if (!listed(option, d.txtp)) continue;
                const double sign = paidOut(d.txtp) ? -1 : 1;
                // A till gets its entry with its first listed document. Under G till 8 has none,
                // stays out of the map and is expected to have no total line.
                auto& t = tills.try_emplace(d.till, std::vector<double>(5, 0)).first->second;
                t[0] += sign * d.cash;
                t[2] += sign * d.cards;
                report[0] += sign * d.cash;
                report[2] += sign * d.cards;
            }
            rps003(option, layout);
            ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
            const std::string text = pdfText(sr_PDFLocation);
            for (const char* till : {"7", "8"}) {
                const std::string label = std::string("Total for Till ") + till;
                auto t = tills.find(till);
                if (t == tills.end()) {
                    EXPECT_EQ(text.find(label), std::string::npos) << text;
                } else {
                    // Compares five figures in column order, so the zeros have to be printed too.
                    // The doubles can be compared exactly because each amount is a multiple of
                    // 0.5.
                    EXPECT_EQ(figuresOn(text, label), t->second) << text;
                }
            }
            EXPECT_EQ(figuresOn(text, "Report Total"), report) << text;
        }
    }
}

TEST_F(RpsMembers, ASecondCashUpOfTheTillOnTheDayNamesItsOwnDocumentsOnly) {
    // Till 7 cashed up twice on the day; the cash-up number is text on the history, a number on the slips.
    fx.execCompany("UPDATE POSTillHistory SET CashupNumber = '1' WHERE TillNo = '7' ;"
                   "INSERT INTO POSTillHistory ( [CO], [Branch], [TillNo], [CashupDate], [Name], [CashupNumber] ) "
                   "VALUES ( '01', '001', '7', '2026/03/14', 'Cashier Late', '02' ) ;"
                   "UPDATE DOCHeader SET CashUpnumber = 1 WHERE DocNo = 'C0001' ;"
                   "UPDATE DOCHeader SET CashUpnumber = 2 WHERE DocNo = 'C0002' ;");
    logIn();
    rps003("B", "S");
    ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
    const std::string summary = pdfText(sr_PDFLocation);
    // Till 7 now has two history rows for the day. Matched by till and date alone, C0001 would
    // come out twice; matched as text, slip number 2 would not meet history number '02'.
    EXPECT_EQ(count(summary, "C0001"), 1u) << summary;
    EXPECT_EQ(count(summary, "C0002"), 1u) << summary;

    rps003("B", "D");
    ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
    const std::string detail = pdfText(sr_PDFLocation);
    EXPECT_EQ(count(detail, "ITEM1"), 3u) << detail;  // C0001, C0002, C0003 once each
}

// An empty date, a blank one and a range that ends before it starts must each stop the report with
// a message.
TEST_F(RpsMembers, RequiredDatesAreChecked) {
    logIn();
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"", "2026/03/14"}, {"2026/03/14", " "}, {"2026/03/15", "2026/03/14"}}) {
        rps003("A", "S");
        rep_RPS003_FromDate = from;
        rep_RPS003_ToDate = to;
        EXPECT_FALSE(rep_RPS003_Process()) << from << " - " << to;
        EXPECT_NE(gErrorMsg, "");
    }
}

// At a head office the per-branch layout has one row per branch; its cash
// accounts are the head office users' (none here), so every cash sale counts
// as a sale to a debtor.
TEST_F(RpsMembers, DailySummaryPerBranchAtAHeadOffice) {
    logIn("000");
    rep_RPS_SourceBranch = "*ALL*";
    rep_RPS_FromDate = "2026/03/14";
    rep_RPS_ToDate = "2026/03/14";
    rep_RPS_TillNo = "*ALL*";
    rep_RPS_CashUpNo = "";
    rep_PrintProfits = "Y - Print Profits";
    repInclCOFDisb = "Yes please";
    rep_RPS_ReportType = "D";
    rep_RPS_RepName = "RPS001";
    // One payout that counts as paid out, one that counts as taken back, and one on an account
    // that is neither: the 1000 must not appear even with the cash office switched on.
    fx.execCompany("INSERT INTO POSCOFPayOuts ( CO, Branch, PayDate, GLAcNo, Amount ) VALUES "
                   "( '01', '001', '2026/03/14', 'MANPAY', '12.25' ), ( '01', '002', '2026/03/14', 'ATMRTN', '3' ), "
                   "( '01', '001', '2026/03/14', 'OTHER', '1000' )");
    ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
    const std::string text = pdfText(sr_PDFLocation);
    EXPECT_NE(text.find("Main Street"), std::string::npos) << text;
    EXPECT_NE(text.find("Harbour"), std::string::npos);
    EXPECT_NE(text.find("402.50"), std::string::npos);  // 001: 345.00 + 57.50 as debtor cash sales
    EXPECT_NE(text.find("575.00"), std::string::npos);  // 002
    EXPECT_EQ(text.find("12.25"), std::string::npos);  // only "Y" asks for the cash office
    EXPECT_FALSE(workTableLeft("RPS001"));

    repInclCOFDisb = "Y";
    ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
    const std::string withCof = pdfText(sr_PDFLocation);
    EXPECT_NE(withCof.find("12.25"), std::string::npos) << withCof;
    EXPECT_EQ(withCof.find("1 000.00"), std::string::npos);

    // Each branch's section carries that branch's own till payouts and cash
    // refunds, its cash net of its own refunds.
    fx.execCompany("INSERT INTO POSPayOuts ( CO, Branch, TxTp, TillNo, PayDate, Amount ) VALUES "
                   "( '01', '002', 'POSDBP', '1', '2026/03/14', '7.25' ), "
                   "( '01', '002', 'POSDSR', '1', '2026/03/14', '2' ) ;"
                   "INSERT INTO DEBTxan ( CO, Branch, Account, TxTp, TranDate, Amount, BaseDocType ) VALUES "
                   "( '01', '002', 'DEB009', 'DEBRFN', '2026/03/14', '4', 'TILL' ), "
                   "( '01', '002', 'DEB009', 'DEBRFN', '2026/03/14', '1.5', 'TILL' ) ;");
    ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
    const std::string both = pdfText(sr_PDFLocation);
    struct Section {
        std::string from, to;
        double cash, refunds;
        std::string refundCount;
        double disbursements, replenishments;
    };
    // Branch 002 has two refunds, 4 + 1.5 = 5.5, which leave 569.5 of its 575 in cash. Till
    // payouts have lines of their own and do not lower the cash: 001 keeps its 239.5 although 5
    // was paid out.
    const Section sections[] = {
        // 115.00 + 57.50 - 23.00 + 100.00 less a refund of 10.00
        {"Branch 001", "Branch 002", 239.5, -10, "1", 5, 0},
        {"Branch 002", "", 575 - 5.5, -5.5, "2", 7.25, 2},
    };
    for (const Section& sec : sections) {
        SCOPED_TRACE(sec.from);
        const std::string part = between(both, sec.from, sec.to);
        ASSERT_FALSE(part.empty()) << both;
        // The run of blanks is part of the label: it picks the row headed Cash alone and passes
        // over those where another word follows, such as Cash Office Disbursements.
        EXPECT_EQ(figuresOn(part, "Cash      "), std::vector<double>{sec.cash}) << part;
        // The row holds a count and then the amount. figuresOn skips the count because it has no
        // decimals, so the amount is element 0 here, and wordsOn below reads the count.
        const std::vector<double> refunds = figuresOn(part, "Debtor Cash Refunds");
        ASSERT_GE(refunds.size(), 1u) << part;
        EXPECT_EQ(refunds[0], sec.refunds) << part;
        const std::vector<std::string> words = wordsOn(part, "Debtor Cash Refunds");
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0], sec.refundCount) << part;
        EXPECT_EQ(figuresOn(part, "Till Disbursements"), std::vector<double>{sec.disbursements}) << part;
        EXPECT_EQ(figuresOn(part, "Till Replenishments"), std::vector<double>{sec.replenishments}) << part;
    }
}

// The further tenders print under the names the suite gives them; one it
// has no name for is left out, not printed as an amount without a label.
TEST_F(RpsMembers, DailySummaryNamesItsFurtherTendersOrLeavesThemOut) {
    fx.execCompany("INSERT INTO SYSTender ( CO, TenderType, TenderDesc ) VALUES ( '01', 'ZAP', 'Zapper' ) ;"
                   "UPDATE DOCHeader SET TenderAmount2 = '12.5' WHERE DocNo = 'C0001' ;");
    logIn();
    rep_RPS_SourceBranch = "001";
    rep_RPS_FromDate = "2026/03/14";
    rep_RPS_ToDate = "2026/03/14";
    rep_RPS_TillNo = "*ALL*";
    rep_RPS_CashUpNo = "";
    rep_PrintProfits = "Y";
    repInclCOFDisb = "N";
    rep_RPS_ReportType = "S";
    rep_RPS_RepName = "RPS001";
    // Matches a whole line that is nothing but an amount, with blanks allowed around it and
    // between thousands, such as "12.50" or "-1 234.50".
    static const std::regex bareAmount(R"(^\s*-?[\d ]*\d\.\d\d\s*$)");
    // The unnamed pass has to come first: the parameter pushed below stays in gParameters for the
    // second pass.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        // Put straight into gParameters, where the report finds it without another login.
        // Parameter 11 gives tender 2 the type ZAP, and the SYSTender row turns that into Zapper.
        if (named) gParameters.push_back(std::make_unique<TParameter>(TParameter{"BRANCH", 11, "", "ZAP"}));
        ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
        const std::string text = pdfText(sr_PDFLocation);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(std::regex_match(line, bareAmount)) << "an amount without a label\n" << text;
        EXPECT_EQ(text.find("Zapper") != std::string::npos, named) << text;
        if (named) {
            EXPECT_EQ(figuresOn(text, "Zapper"), std::vector<double>{12.5}) << text;
        }
    }
}

TEST_F(RpsMembers, DailySummaryFailsWhenARequiredReadFails) {
    logIn();
    rep_RPS_SourceBranch = "001";
    rep_RPS_FromDate = "2026/03/14";
    rep_RPS_ToDate = "2026/03/14";
    rep_RPS_TillNo = "*ALL*";
    rep_RPS_ReportType = "S";
    rep_RPS_RepName = "RPS001";
    repInclCOFDisb = "Y";
    // Renaming the table makes its read fail. With the cash office asked for, that ends the
    // report, and the work table still has to be dropped.
    fx.execCompany("ALTER TABLE POSCOFPayOuts RENAME TO POSCOFPayOutsGone");
    EXPECT_FALSE(rep_RPS001_Process());
    EXPECT_NE(gErrorMsg.find("SQL Error on Table: POSCOFPayOuts :-"), std::string::npos) << gErrorMsg;
    EXPECT_FALSE(workTableLeft("RPS001"));
    // Without the cash office the payouts table is not read, and a missing
    // till payout table counts 0 after its dialog.
    repInclCOFDisb = "N";
    // The cash office table is still missing at this point, so a successful run shows that it was
    // not read.
    fx.execCompany("ALTER TABLE POSPayOuts RENAME TO POSPayOutsGone");
    fx.window().dialogs.clear();
    ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
    ASSERT_EQ(fx.window().dialogs.size(), 2u);
    EXPECT_EQ(fx.window().dialogs[0].error.routine, "rep_RPS_GetDisbursements");
    // The cash figure does not depend on the payouts: 115 + 57.5 - 23 + 100 - 10 = 239.5.
    EXPECT_NE(pdfText(sr_PDFLocation).find("239.50"), std::string::npos);
}

} // namespace
} // namespace qnl
