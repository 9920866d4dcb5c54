// Two branches that use the same till codes and document numbers, every
// tender, returns and cash-office payouts: what a head office's transaction
// report and per-branch daily summary print, against sums worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "common/globals.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "schedule_fixture.h"

namespace qnl {
namespace {

constexpr int kTenders = 5;
const char* const kTenderColumns[kTenders] = {"Cash", "Cheques", "CreditCards", "Vouchers", "Transfers"};

struct Slip {
    std::string branch, date, till, txtp, docNo, account;
    double tender[kTenders];
    double furtherTender[4];
};

// Branch 002 repeats 001's tills and numbers with other amounts; on the 13th
// each took one slip of the same till, number, type and account.
const std::vector<Slip> kSlips = {
    {"001", "2026/03/13", "T1", "POSCSH", "S0001", "CASH001", {10, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {"001", "2026/03/14", "T1", "POSCSH", "S0001", "CASH001", {100, 20, 30, 5, 15}, {12.34, 5, 0, 0}},
    {"001", "2026/03/14", "T1", "POSCSR", "R0001", "CASH001", {12.5, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {"001", "2026/03/14", "T2", "POSCSH", "S0002", "CASH001", {0, 0, 40, 2.5, 0}, {0, 0, 0, 0}},
    {"001", "2026/03/14", "T2", "DEBPMT", "P0001", "DEB001", {0, 60, 0, 0, 10}, {0, 0, 0, 0}},
    {"002", "2026/03/13", "T1", "POSCSH", "S0001", "CASH001", {7, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {"002", "2026/03/14", "T1", "POSCSH", "S0001", "CASH001", {200, 11, 22, 33, 44}, {7, 0, 3, 0}},
    {"002", "2026/03/14", "T1", "POSCSR", "R0001", "CASH001", {20, 0, 2.65, 0, 0}, {0, 0, 0, 0}},
    {"002", "2026/03/14", "T2", "POSCSH", "S0002", "CASH001", {1.01, 0, 0, 0, 9.99}, {0, 0, 0, 0}},
    {"002", "2026/03/14", "T2", "POSCSR", "R0002", "DEB002", {0, 0, 5, 0, 0}, {0, 0, 0, 0}},
};

bool paidOut(const std::string& txtp) { return txtp == "POSCSR" || txtp == "POSART" || txtp == "DEBPMR"; }

double slipTotal(const Slip& s) {
    double t = 0;
    for (double v : s.tender) t += v;
    for (double v : s.furtherTender) t += v;
    return t;
}

class RpsBranches : public test::ScheduleFixture {
protected:
    void SetUp() override {
        test::ScheduleFixture::SetUp();
        std::ostringstream k;
        k << "DELETE FROM DOCHeader ; DELETE FROM DOCDetails ; DELETE FROM DEBTxan ; DELETE FROM POSPayOuts ; "
             "DELETE FROM POSTillHistory ;\n";
        for (const Slip& s : kSlips) {
            const double total = slipTotal(s);
            k << "INSERT INTO DOCHeader ( CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, Name, TranDate, "
                 "TotalExcl, TotalIncl, Profit, Cash, Cheques, CreditCards, Vouchers, Transfers, TenderAmount1, "
                 "TenderAmount2, TenderAmount3, TenderAmount4 ) VALUES ( '01', '"
              << s.branch << "', '" << s.branch << "', '" << s.txtp << "', '" << s.till << "', '" << s.docNo << "', '"
              << s.account << "', 'Name of " << s.account << "', '" << s.date << "', '" << total << "', '" << total
              << "', '0'";
            for (double v : s.tender) k << ", '" << v << "'";
            for (double v : s.furtherTender) k << ", '" << v << "'";
            k << " ) ;\n";
            // Two lines: the detail repeats the slip's tenders on each.
            for (int line = 1; line <= 2; ++line)
                k << "INSERT INTO DOCDetails ( CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, "
                     "[LineNo], StockCode, Description1, Quantity, LineTotalExcl, LineTotalIncl, StockType ) VALUES ( "
                     "'01', '"
                  << s.branch << "', '" << s.branch << "', '" << s.txtp << "', '" << s.till << "', '" << s.docNo
                  << "', '" << s.account << "', '" << s.date << "', '" << line << "', 'ITEM" << line << "', 'Item "
                  << line << "', '1', '" << total / 2 << "', '" << total / 2 << "', 'S' ) ;\n";
        }
        for (const char* date : {"2026/03/13", "2026/03/14"})
            k << "INSERT INTO POSTillHistory ( CO, Branch, TillNo, CashupDate, Name ) VALUES ( '01', '001', 'T1', '"
              << date << "', 'Ann' ), ( '01', '001', 'T2', '" << date << "', 'Ben' ), ( '01', '002', 'T1', '" << date
              << "', 'Cat' ), ( '01', '002', 'T2', '" << date << "', 'Dan' ) ;\n";
        // The cash office paid out at both branches, and took money back at 002.
        k << "INSERT INTO POSCOFPayOuts ( CO, Branch, PayDate, GLAcNo, Amount ) VALUES "
             "( '01', '001', '2026/03/14', 'MANPAY', '33.33' ), ( '01', '002', '2026/03/14', 'SUPPAY', '44.44' ), "
             "( '01', '002', '2026/03/14', 'ATMRTN', '5.5' ) ;\n";
        fx.execCompany(k.str());
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    static std::vector<double> rounded(std::vector<double> v) {
        for (double& x : v) x = std::round(x * 100) / 100;
        return v;
    }
};

// A drawer's till totals: each slip's five tenders once, returns paid out;
// with every branch the tills go branch by branch and say whose they are.
TEST_F(RpsBranches, TransactionReportTotalsEveryTenderOfEachBranchesTills) {
    struct Case {
        std::string branch, from, to;
    };
    const Case cases[] = {
        {"*ALL*", "2026/03/14", "2026/03/14"},
        // Only the two slips of one key, one per branch: each counts.
        {"*ALL*", "2026/03/13", "2026/03/13"},
        {"*ALL*", "2026/03/13", "2026/03/14"},
        {"002", "2026/03/14", "2026/03/14"},
    };
    logIn("000");
    for (const Case& c : cases) {
        for (const std::string layout : {"D", "S"}) {
            SCOPED_TRACE(c.branch + " " + c.from + " - " + c.to + " " + layout);
            const bool all = c.branch == "*ALL*";
            std::map<std::pair<std::string, std::string>, std::vector<double>> tills;
            std::vector<double> report(kTenders, 0);
            for (const Slip& s : kSlips) {
                if (s.date < c.from || s.date > c.to || (!all && s.branch != c.branch)) continue;
                auto& t = tills.try_emplace({s.branch, s.till}, std::vector<double>(kTenders, 0)).first->second;
                for (int i = 0; i < kTenders; ++i) {
                    const double v = (paidOut(s.txtp) ? -1 : 1) * s.tender[i];
                    t[i] += v;
                    report[i] += v;
                }
            }
            rep_RPS003_SourceBranch = c.branch;
            rep_RPS003_FromDate = c.from;
            rep_RPS003_ToDate = c.to;
            rep_RPS003_TillNo = "*ALL*";
            rep_RPS003_TxTp = "A";
            rep_RPS003_RepType = layout;
            rep_RPS003_ExclIncl = "I";
            rep_RPS003_PrtProfit = "Y";
            rep_RPS003_RepName = "RPS003";
            ASSERT_TRUE(rep_RPS003_Process()) << gErrorMsg;
            const std::string text = pdfText(sr_PDFLocation);
            for (const auto& [key, want] : tills) {
                const auto& [branch, till] = key;
                const std::string label =
                    all ? "Total for Branch " + branch + " Till " + till : "Total for Till " + till;
                EXPECT_EQ(figuresOn(text, label + " "), rounded(want)) << label << "\n" << text;
            }
            EXPECT_EQ(figuresOn(text, "Report Total"), rounded(report)) << text;
            // The tills' headers: whose till, then whose cashier.
            static const std::regex branchHeader(R"(Branch 00[12] - \w[\w ]* +Till T[12] - \w+)");
            EXPECT_EQ(std::regex_search(text, std::regex(R"(Branch 001 - Main Street +Till T1 - Ann)")), all) << text;
            EXPECT_EQ(std::regex_search(text, std::regex(R"(Branch 002 - Harbour +Till T2 - Dan)")),
                      all && c.to == "2026/03/14")
                << text;
            EXPECT_EQ(std::regex_search(text, branchHeader), all);
            EXPECT_EQ(has(text, "Total for Branch"), all) << text;
            EXPECT_EQ(has(text, "Total for Till"), !all) << text;
            if (!all) {
                EXPECT_TRUE(has(text, "Till T1 - Cat")) << text;
            }
            // The summary lists documents: none of the lines' columns.
            for (const char* column : {"Qty", "Line Incl", "Item", "Description", "ITEM1"})
                EXPECT_EQ(has(text, column), layout == "D") << column << "\n" << text;
            for (const char* column : {"Cash", "Cheques", "Cards", "Vouchers", "Transfers", "Doc Incl"})
                EXPECT_TRUE(has(text, column)) << column;
        }
    }
}

// Each branch's section holds its own cash office and names its own tenders;
// a tender it took is printed under a number when it has no name for it.
TEST_F(RpsBranches, DailySummaryPerBranchCarriesEachBranchesCashOfficeAndTenders) {
    // Tender 1 is "B10 at 001" at branch 001 (its own parameter) and the
    // default "B10 default" at 002; the head office names tender 2 for itself
    // only; 002 names tender 3 "ZAP".
    fx.execCompany("INSERT INTO SYSTender ( CO, TenderType, TenderDesc ) VALUES ( '01', 'B10 at 001', 'House Account' ), "
                   "( '01', 'B10 default', 'Store Card' ), ( '01', 'ZAP', 'Zapper' ) ;"
                   "INSERT INTO SYSParameter ( CO, Branch, ModCode, UserCode, ParamNo, ParamValue ) VALUES "
                   "( '01', '000', '', '', '11', 'ZAP' ), ( '01', '002', '', '', '12', 'ZAP' ) ;");
    logIn("000");
    rep_RPS_SourceBranch = "*ALL*";
    rep_RPS_FromDate = "2026/03/14";
    rep_RPS_ToDate = "2026/03/14";
    rep_RPS_TillNo = "*ALL*";
    rep_RPS_CashUpNo = "";
    rep_PrintProfits = "Y";
    repInclCOFDisb = "Y";
    rep_RPS_ReportType = "D";
    rep_RPS_RepName = "RPS001";
    ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
    const std::string text = pdfText(sr_PDFLocation);

    struct Section {
        std::string from, to;
        double disbursements, replenishments;
        const char* labels[4];  // nullptr: not printed
    };
    const Section sections[] = {
        {"Branch 001", "Branch 002", 33.33, 0, {"House Account", "Tender 2", nullptr, nullptr}},
        {"Branch 002", "", 44.44, 5.5, {"Store Card", nullptr, "Zapper", nullptr}},
    };
    for (const Section& sec : sections) {
        SCOPED_TRACE(sec.from);
        const std::string part = between(text, sec.from, sec.to);
        ASSERT_FALSE(part.empty()) << text;
        EXPECT_EQ(figuresOn(part, "Cash Office Disbursements"), std::vector<double>{sec.disbursements}) << part;
        EXPECT_EQ(figuresOn(part, "Cash Office Replenishments"), std::vector<double>{sec.replenishments}) << part;
        const std::string branch = sec.from.substr(7);
        for (int n = 0; n < 4; ++n) {
            double amount = 0;
            for (const Slip& s : kSlips)
                if (s.branch == branch && s.date == "2026/03/14")
                    amount += (paidOut(s.txtp) ? -1 : 1) * s.furtherTender[n];
            if (sec.labels[n]) {
                EXPECT_EQ(figuresOn(part, std::string(sec.labels[n]) + " "), std::vector<double>{amount})
                    << sec.labels[n] << "\n" << part;
            } else {
                EXPECT_EQ(amount, 0);
                EXPECT_FALSE(has(part, "Tender " + std::to_string(n + 1))) << part;
            }
        }
        // The head office's name for tender 2 is its own.
        EXPECT_FALSE(has(part, "Zapper") && branch == "001") << part;
    }

    // One row for the whole selection keeps the selection's cash office.
    rep_RPS_ReportType = "S";
    ASSERT_TRUE(rep_RPS001_Process()) << gErrorMsg;
    const std::string whole = pdfText(sr_PDFLocation);
    EXPECT_EQ(figuresOn(whole, "Cash Office Disbursements"), std::vector<double>{77.77}) << whole;
    EXPECT_EQ(figuresOn(whole, "Cash Office Replenishments"), std::vector<double>{5.5}) << whole;
}

} // namespace
} // namespace qnl
