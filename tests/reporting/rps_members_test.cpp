// The daily summary and the point-of-sale transaction report run on their
// own: layouts, filters and what their PDFs list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/datamodules.h"
#include "common/globals.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "schedule_fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

class RpsMembers : public test::ScheduleFixture {
protected:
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
    size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
        return n;
    }
    bool workTableLeft(const std::string& prefix) {
        try {
            gData.Quenlar.query("SELECT COUNT(*) FROM ##tmp_" + prefix + "_" + gDBSPID);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

TEST_F(RpsMembers, TransactionOptionsChooseTheDocumentsListed) {
    struct Case {
        const char* option;
        std::vector<std::string> listed;
        const char* caption;
    };
    const std::vector<std::string> all = {"C0001", "C0002", "C0003", "R0001", "A0001"};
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
    EXPECT_EQ(count(detail, "ITEM1"), 4u) << detail;   // C0001, C0002 twice, C0003
    EXPECT_EQ(count(detail, "LINK2"), 3u);             // the link code is printed in place of the stock code
    EXPECT_EQ(detail.find("HIDDEN"), std::string::npos);

    rps003("B", "S");
    ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
    const std::string summary = pdfText(sr_PDFLocation);
    EXPECT_EQ(summary.find("ITEM1"), std::string::npos);
    EXPECT_EQ(count(summary, "C0002"), 1u);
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
    EXPECT_EQ(count(summary, "C0001"), 1u) << summary;
    EXPECT_EQ(count(summary, "C0002"), 1u) << summary;

    rps003("B", "D");
    ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
    const std::string detail = pdfText(sr_PDFLocation);
    EXPECT_EQ(count(detail, "ITEM1"), 3u) << detail;  // C0001, C0002, C0003 once each
}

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
    fx.execCompany("ALTER TABLE POSCOFPayOuts RENAME TO POSCOFPayOutsGone");
    EXPECT_FALSE(rep_RPS001_Process());
    EXPECT_NE(gErrorMsg.find("SQL Error on Table: POSCOFPayOuts :-"), std::string::npos) << gErrorMsg;
    EXPECT_FALSE(workTableLeft("RPS001"));
    // Without the cash office the payouts table is not read, and a missing
    // till payout table counts 0 after its dialog.
    repInclCOFDisb = "N";
    fx.execCompany("ALTER TABLE POSPayOuts RENAME TO POSPayOutsGone");
    fx.window().dialogs.clear();
    ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
    ASSERT_EQ(fx.window().dialogs.size(), 2u);
    EXPECT_EQ(fx.window().dialogs[0].error.routine, "rep_RPS_GetDisbursements");
    EXPECT_NE(pdfText(sr_PDFLocation).find("239.50"), std::string::npos);
}

} // namespace
} // namespace qnl
