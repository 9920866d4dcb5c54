/*
 * Runs the recurring-invoice step seod_EOD018 against a test company database and checks the rows,
 * numbers, audits and dialogs it leaves behind. RecurringFixture seeds the master data; its small
 * methods add debtors, items, templates and lines, run() sets the company parameters and calls the
 * step, and the query methods read the result. A test first inserts its data, may move the server
 * clock, calls run() and then compares tables. The expected numbers depend on the seeds: invoices
 * start at 101 and ledger traces at 7001. The tests go from a single document through failures,
 * batches, ledger modes and kits to cost rounding.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/params.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "steps/eod018.h"
#include "steps/eodsteps.h"
#include "steps/step_fixture.h"
#include "writers/writer.h"

namespace qnl {
namespace {

// The two overloads let text and numbers be joined into one SQL string in the same way; an int is
// cast to double by the callers below.
std::string q(const std::string& v) { return wr_Quote(v); }
std::string q(double v) { return wr_Quote(v); }

// Company 01 at branch 001 (debtors its own, run date 2026/03/14) with ledger
// accounts linked to account sales, the trace-number series, debtors and items.
class RecurringFixture : public test::StepFixture {
public:
    RecurringFixture() {
        execCompany(
            "INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER) VALUES ('01','GLG','GLGTRC','7000') ;"
            "INSERT INTO SYSAP ([CO], [AP], [FromDate], [ToDate], [APActive], [APOpen]) VALUES "
            "('01', '202605', '2026/05/01', '2026/05/31', 'Y', 'Y') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo, Description) VALUES ('01','1100','Debtors'),('01','4000','Sales'),"
            "('01','4100','Exempt sales'),('01','2200','VAT'),('01','5000','Cost of sales'),('01','1400','Stock') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES "
            "('01','POSASL','1100','I','D'),('01','POSASL','1400','C','C'),('01','POSASL','2200','T','C'),"
            "('01','POSASL','4000','E','C'),('01','POSASL','4100','X','C'),('01','POSASL','5000','C','D') ;");
        // An empty main account leaves these debtors standing on their own; a test that needs a
        // sub-account adds it with debtor().
        for (const char* acc : {"ACC01", "ACC02", "ACC03", "ACC04", "ACC05", "ACC06"}) debtor(acc, "");
        item("P1", "", 1, 10, 11.5, 0.2);
        // The pack costs and rebates are six times those of the single P1, so a sale of one 6PK
        // and a sale of six singles cost the same 60.
        item("P1", "6PK", 6, 60, 69, 1.2);
        item("P2", "", 1, 4, 4.6, 0);
    }

    void debtor(const std::string& account, const std::string& main, int termDays = 30, const std::string& type = "") {
        // TermFromValue and TermFromType together give the payment date, so a test that checks
        // that date must pass both termDays and type.
        execCompany("INSERT INTO DEBMaster (CO, Branch, Account, Name, MainAccount, DebtorType, PostAddress1, Contact, "
                    "Telephone2, TermFromValue, TermFromType) VALUES ('01','001'," + q(account) + "," +
                    q("Debtor " + account) + "," + q(main) + ",'A','1 Long Road','Ann','011 555'," +
                    q(static_cast<double>(termDays)) + "," + q(type) + ") ;");
    }
    void item(const std::string& code, const std::string& link, int units, double avgEx, double avgIn, double rebate,
              const std::string& type = "S", double lastEx = 0, int costDecimal = 2) {
        // When lastEx is 0 the last costs are copied from the averages, which makes both cost
        // methods agree. A non-zero lastEx sets them apart, with the inclusive cost at 15% more:
        // 1.234 becomes 1.4191. The one rebate value goes into both the last and the average
        // column.
        execCompany("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, LastCostExcl, LastCostIncl, "
                    "AvgCostExcl, AvgCostIncl, Units, StockType, Status, RebateLastExcl, RebateAvgExcl, CostDecimal, "
                    "DeptCode, Weight) VALUES ('01','001'," + q(code) + "," + q(link) + "," + q("Item " + code) + "," +
                    q(lastEx ? lastEx : avgEx) + "," + q(lastEx ? lastEx * 1.15 : avgIn) + "," + q(avgEx) + "," +
                    q(avgIn) + "," + q(static_cast<double>(units)) + "," + q(type) + ",'A'," + q(rebate) + "," +
                    q(rebate) + "," + q(static_cast<double>(costDecimal)) + ",'D1','0.5') ;");
    }
    void stock(const std::string& code, double onhand) {
        // Items without such a row count from 0, which is why sales of P2 end in negative balances
        // in the tests below.
        execCompany("INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('01','001'," + q(code) +
                    ",'WH1'," + q(onhand) + ") ;");
    }
    void tmpl(const std::string& account, const std::string& docNo, const std::string& freq, int dayNo,
              const std::string& branch = "001") {
        // Inserts only the header. Lines must be added with line() under the same branch, account
        // and docNo, since a template without lines makes no invoice and counts as a failure.
        execCompany("INSERT INTO DEBRecureHdr (CO, Branch, Account, Name, DocNo, VATIndicator, Frequency, DayNo, "
                    "AutoGenerate, Status) VALUES ('01'," + q(branch) + "," + q(account) + "," +
                    q("Customer " + account) + "," + q(docNo) + ",'I'," + q(freq) + "," +
                    q(static_cast<double>(dayNo)) + ",'Y','O') ;");
    }
    // A line of qty at a price excl; VAT at the rate.
    void line(const std::string& account, const std::string& docNo, int lineNo, const std::string& code,
              const std::string& link, const std::string& type, double qty, double linkQty, double priceEx,
              double rate = 15, const std::string& desc = "", const std::string& branch = "001") {
        // Quantity 3 at 20 with rate 15 gives excl 60, VAT 9 and a line total of 69. A rate of 0
        // gives no VAT and also stores VAT code E, exempt, so a zero-rated line needs its code
        // changed afterwards. linkQty is the quantity in base units, so one six-pack is qty 1 with
        // linkQty 6.
        const double excl = qty * priceEx, vat = excl * rate / 100;
        execCompany("INSERT INTO DEBRecureDetl (CO, Branch, Account, DocNo, [LineNo], StockCode, LinkCode, StockType, "
                    "Quantity, LinkQty, Price, PriceExcl, PriceIncl, LineVAT, LineTotal, LineTotalExcl, LineTotalIncl, "
                    "VATCode, VATRate, Description1) VALUES ('01'," + q(branch) + "," + q(account) + "," + q(docNo) +
                    "," + q(static_cast<double>(lineNo)) + "," + q(code) + "," + q(link) + "," + q(type) + "," +
                    q(qty) + "," + q(linkQty) + "," + q(priceEx * (1 + rate / 100)) + "," + q(priceEx) + "," +
                    q(priceEx * (1 + rate / 100)) + "," + q(vat) + "," + q(excl + vat) + "," + q(excl) + "," +
                    q(excl + vat) + "," + q(rate ? "S" : "E") + "," + q(rate) + "," +
                    q(desc.empty() ? "Item " + code : desc) + ") ;");
    }
    // Server date (the clock), then a log-in at the branch for the run date.
    void serverDay(int y, int m, int d) {
        // The date is captured by value because the clock calls this function long after
        // serverDay() has returned.
        os::setClockOverride([=] { return os::localTimePoint(y, m, d, 10, 20, 30); });
    }
    bool run(const std::string& branch = "001", const std::string& runDate = "2026/03/14",
             const std::string& glPost = "Y", const std::string& group = "N", const std::string& costs = "A") {
        // The parameters are set after the log-in, so the values given here are the ones the step
        // sees, whatever the log-in loads. Index 3 picks the cost method, 20 the ledger posting
        // and 66 the group posting. The result is the step's own: false as soon as one invoice was
        // not created.
        runAt(branch, runDate);
        gParam_CO[3] = costs;
        gParam_CO[20] = glPost;
        gParam_CO[66] = group;
        return seod_EOD018();
    }
    // "Account|BaseRef|DocNo" of the invoices, in number order.
    std::vector<std::string> invoices() {
        // Ordering by RecID gives the order of insertion, so a test can check number order and
        // processing order at once.
        return rows("SELECT Account, BaseRef, DocNo FROM DOCHeader WHERE BaseType = 'DEBRIN' ORDER BY RecID");
    }
    std::set<std::string> templatesInvoiced() {
        std::set<std::string> out;
        // A set ignores the order and hides a template invoiced twice; tests that care about
        // duplicates use invoices() or a count instead.
        for (const auto& r : rows("SELECT BaseRef FROM DOCHeader WHERE BaseType = 'DEBRIN'")) out.insert(r);
        return out;
    }
    // Rows of every table of one document.
    int rowsOf(const std::string& docNo) {
        // A total of 0 proves that a dropped document left nothing in the document, stock, debtor
        // and ledger tables. Balances and statistics have no document number here and are checked
        // on their own.
        int n = 0;
        for (const char* t : {"DOCHeader", "DOCDetails", "STKTxan", "DEBTxan", "GLGAccTxans"})
            n += companyCount(std::string("SELECT COUNT(*) FROM ") + t + " WHERE DocNo = " + q(docNo));
        return n;
    }
    // The leading "0" turns an empty result into 0 where stod would throw, and "337.5" into
    // "0337.5", which reads the same. It suits sums that are not negative, since "0-3" would parse
    // as 0.
    double sum(const std::string& sql) { return std::stod("0" + companyValue(sql)); }
    void ledgerBalances() {
        // Half a cent of tolerance absorbs floating-point noise but still catches a difference of
        // one cent. An empty ledger passes too, as 0 equals 0, so tests that expect postings also
        // check the rows.
        EXPECT_NEAR(sum("SELECT SUM(Debit) FROM GLGAccTxans"), sum("SELECT SUM(Credit) FROM GLGAccTxans"), 0.005);
    }
};

TEST(RecurringDescriptions, MonthTokens) {
    struct Case {
        const char* date;
        const char* desc;
        const char* want;
    };
    // The previous month of January is December of the year before, and on the 31st it is still
    // the month before, not a date 30 days back. Tokens match in upper or lower case and more than
    // one may appear. The result is cut at 50 characters, so in the last case the token is lost
    // with the tail.
    const Case cases[] = {
        {"2025/01/10", "Rent <PREVMMYY>", "Rent Dec. 2024"},
        {"2025/03/01", "Fee <CURRMM>", "Fee Mar."},
        {"2025/03/01", "Fee <currmmyy> and <CurrMMYY>", "Fee Mar. 2025 and Mar. 2025"},
        {"2025/01/31", "Levy <PREVMM>", "Levy Dec."},
        {"2025/03/01", "Plain text", "Plain text"},
        {"2025/03/01", "A very long description that runs past fifty characters <CURRMM>",
         "A very long description that runs past fifty chara"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        EXPECT_EQ(seod_EOD018_LineDesc(c.date, c.desc), c.want);
    }
}

TEST(RecurringInvoices, DueRulesFollowTheServerDate) {
    struct Case {
        int y, m, d;
        // Compared as a set of template numbers, since only which templates are due matters here,
        // not the order of their invoices.
        std::set<std::string> due;
    };
    // 2026/03/16 is a Monday, 2026/03/15 a Sunday, 2026/04/30 the last of a 30-day month.
    const Case cases[] = {
        {2026, 3, 16, {"W1", "M16", "D", "BLANK", "OTHER"}},
        {2026, 3, 15, {"W7", "D", "BLANK", "OTHER"}},
        {2026, 4, 30, {"M30", "D", "BLANK", "OTHER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + "/" + std::to_string(c.d));
        // The fixture is a local object, so each case starts with its own company and no invoice
        // of the case before can hide a due template.
        RecurringFixture f;
        // W takes a weekday with 1 for Monday and 7 for Sunday, M a day of the month, and D no day
        // at all. A blank or unknown frequency is treated as daily. M31 is in none of the expected
        // sets: a month of 30 days does not pull it forward to its last day.
        const struct {
            const char* no;
            const char* freq;
            int day;
        } tpls[] = {{"W1", "W", 1}, {"W7", "W", 7}, {"M16", "M", 16}, {"M30", "M", 30}, {"M31", "M", 31},
                    {"D", "D", 0},  {"BLANK", "", 0}, {"OTHER", "Q", 9}};
        int n = 0;
        for (const auto& t : tpls) {
            // Spreads eight templates over the six accounts: W1 goes to ACC02, M31 to ACC06, D to
            // ACC01, and BLANK and OTHER land again on ACC02 and ACC03. Some accounts therefore
            // hold two templates that are judged separately.
            const std::string acc = "ACC0" + std::to_string(++n % 6 + 1);
            f.tmpl(acc, t.no, t.freq, t.day);
            f.line(acc, t.no, 1, "P2", "", "S", 1, 1, 100);
        }
        f.serverDay(c.y, c.m, c.d);
        // The two March cases share the run date 2026/03/14 and still expect different templates,
        // which shows that the server date decides what is due.
        ASSERT_TRUE(f.run("001", c.m == 4 ? "2026/04/29" : "2026/03/14")) << gErrorMsg;
        EXPECT_EQ(f.templatesInvoiced(), c.due);
        f.ledgerBalances();
        // An audit reads branch, code and text. Code 9 marks a complete run; a run with invoices
        // that were not created writes 5.
        EXPECT_EQ(f.audits("EOD018"), std::vector<std::string>{"001:9:Process Recurring Invoices - Complete"});
    }
}

TEST(RecurringInvoices, OneDocumentWithItsLinesStockDebtorAndLedger) {
    RecurringFixture f;
    f.stock("P1", 120);
    // A sub-account of ACC01 with terms of 10 and type S: a document dated 2026/03/16 falls due on
    // 2026/04/10, the 10th of the next month, not ten days later.
    f.debtor("SUB1", "ACC01", 10, "S");
    f.tmpl("SUB1", "T100", "D", 0);
    // Two lines of the same pack, the six-pack of the same item, a header line and an exempt line.
    f.line("SUB1", "T100", 1, "P1", "", "S", 2, 2, 20);
    f.line("SUB1", "T100", 2, "P1", "", "S", 3, 3, 20);
    f.line("SUB1", "T100", 3, "P1", "6PK", "S", 1, 6, 100);
    // A text line with no stock code carries money but no stock or cost, and its token must be
    // replaced by the month.
    f.line("SUB1", "T100", 4, "", "", "H", 1, 0, 50, 15, "Service <CURRMMYY>");
    f.line("SUB1", "T100", 5, "P2", "", "S", 10, 10, 5, 0);
    ASSERT_TRUE(f.run()) << gErrorMsg;

    // Totals: excl 40 + 60 + 100 + 50 + 50 = 300; VAT 6 + 9 + 15 + 7.5 = 37.5; exempt 50.
    EXPECT_EQ(f.rows("SELECT DocNo, Branch, SourceBranch, Account, TranDate, EODDate, AP, WH, DetailLines, TotalExcl, "
                     "TotalVAT, TotalIncl, TotalTaxable, TotalExempt, ManTotal, TotalCostExcl, PaymentDate, Reference, "
                     "Name, Address1, DrCr FROM DOCHeader"),
              std::vector<std::string>{"101|001|001|SUB1|2026/03/16|2026/03/15|202603|WH1|5|300|37.5|337.5|250|50|337.5|"
                                       "150|2026/04/10|T100|Customer SUB1|1 Long Road|D"});
    EXPECT_EQ(f.rows("SELECT [LineNo], StockCode, StockType, Description1, TotalCostExcl, Onhand, BaseRef, BaseLine "
                     "FROM DOCDetails ORDER BY [LineNo]"),
              (std::vector<std::string>{"1|P1|S|Item P1|20|120|T100|1", "2|P1|S|Item P1|30|120|T100|2",
                                        "3|P1|S|Item P1|60|20|T100|3", "4|||Service Mar. 2026|0|0|T100|4",
                                        "5|P2|S|Item P2|40|0|T100|5"}));
    // One balance row per item (packs in base units), one statistics and transaction row per pack.
    EXPECT_EQ(f.rows("SELECT StockCode, Onhand, LastInvoiceNo FROM STKBalance ORDER BY StockCode"),
              (std::vector<std::string>{"P1|109|101", "P2|-10|101"}));
    // SaleQty counts packs and LinkQty base units, so the six-pack shows 1 and 6. The day is 15,
    // taken from the end-of-day date and not from the transaction date of the 16th.
    EXPECT_EQ(f.rows("SELECT StockCode, LinkCode, Period, Dayno, SaleQty, LinkQty, SaleCostEx, SaleExcl FROM "
                     "STKDailyStats ORDER BY StockCode, LinkCode"),
              (std::vector<std::string>{"P1||202603|15|5|5|50|100", "P1|6PK|202603|15|1|6|60|100",
                                        "P2||202603|15|10|10|40|50"}));
    EXPECT_EQ(f.rows("SELECT StockCode, LinkCode, Qty, Amount, TaxAmount, Price, DrCr, TranDate, AP, LineNo FROM STKTxan "
                     "ORDER BY RecID"),
              (std::vector<std::string>{"P1||5|100|15|20|C|2026/03/16|202603|0", "P1|6PK|1|100|15|100|C|2026/03/16|202603|1",
                                        "P2||10|50|0|5|C|2026/03/16|202603|2"}));
    // Equal lowest and highest values mean that the whole document was posted under one trace
    // number, which the debtor transaction must carry as well.
    const std::string trace = f.companyValue("SELECT MIN(GLTrace) FROM GLGAccTxans");
    EXPECT_EQ(trace, f.companyValue("SELECT MAX(GLTrace) FROM GLGAccTxans"));
    // The transaction goes to the main account ACC01 and keeps SUB1 as the sub-account, while the
    // balance below is kept under SUB1 itself.
    EXPECT_EQ(f.rows("SELECT Account, SubAccount, Amount, VATAmount, DrCr, DocType, PaymentDue, GLTrace, AP FROM DEBTxan"),
              std::vector<std::string>{"ACC01|SUB1|337.5|37.5|D|I|2026/04/10|" + trace + "|202603"});
    EXPECT_EQ(f.rows("SELECT Account, AP, DCurr FROM DEBBalance"), std::vector<std::string>{"SUB1|202603|337.5"});
    // The debits 337.5 + 150 and the credits 150 + 37.5 + 250 + 50 both come to 487.5.
    EXPECT_EQ(f.rows("SELECT GLAccNo, Debit, Credit FROM GLGAccTxans ORDER BY GLAccNo"),
              (std::vector<std::string>{"1100|337.5|0", "1400|0|150", "2200|0|37.5", "4000|0|250", "4100|0|50",
                                        "5000|150|0"}));
    EXPECT_EQ(f.rows("SELECT Ref3 FROM GLGAccTxans GROUP BY Ref3"), std::vector<std::string>{"ACC01"});
}

TEST(RecurringInvoices, AFailingDocumentIsDroppedAloneAndTheOthersGoOn) {
    RecurringFixture f;
    // Each failing template has a different cause and sits among good ones, so the test shows that
    // one document's failure neither stops the branch nor touches its neighbours.
    f.tmpl("ACC01", "T1", "D", 0);
    f.line("ACC01", "T1", 1, "P2", "", "S", 1, 1, 10);
    f.tmpl("ACC02", "T2", "D", 0);            // zero total: the debtor writer refuses it
    f.line("ACC02", "T2", 1, "P2", "", "S", 1, 1, 0);
    f.tmpl("ACC03", "T3", "D", 0);            // an item that does not exist
    f.line("ACC03", "T3", 1, "P2", "", "S", 1, 1, 10);
    // The first line of T3 is good, so work already done for the document has to be undone when
    // the second line fails.
    f.line("ACC03", "T3", 2, "NOPE", "", "S", 1, 1, 10);
    f.tmpl("NODEB", "T4", "D", 0);            // no debtor
    f.line("NODEB", "T4", 1, "P2", "", "S", 1, 1, 10);
    f.tmpl("ACC05", "T5", "D", 0);
    f.line("ACC05", "T5", 1, "P2", "", "S", 2, 2, 10);
    f.tmpl("ACC06", "T6", "D", 0);            // no lines
    EXPECT_FALSE(f.run());
    // rfind with position 0 is a starts-with test, so the causes listed after the colon are left
    // open.
    EXPECT_EQ(gErrorMsg.rfind("[EOD018] 4 recurring invoice(s) NOT created (2 created): ", 0), 0u) << gErrorMsg;
    // The numbers follow the account order and are used up by the dropped documents.
    EXPECT_EQ(f.invoices(), (std::vector<std::string>{"ACC01|T1|101", "ACC05|T5|104"}));
    // NODEB sorts after the ACC accounts, so T4 holds 106 although it was inserted fourth; T2, T3
    // and T6 hold 102, 103 and 105.
    for (const char* dropped : {"102", "103", "105", "106"}) EXPECT_EQ(f.rowsOf(dropped), 0) << dropped;
    EXPECT_EQ(f.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'POSASL'"), "106");
    // The trace numbers put aside for the documents that posted nothing went back.
    EXPECT_EQ(f.rows("SELECT GLTrace FROM DEBTxan ORDER BY GLTrace"), (std::vector<std::string>{"7001", "7002"}));
    EXPECT_EQ(f.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'GLGTRC'"), "7002");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKTxan"), 2);
    // Only the good documents count: 1 for T1 and 2 for T5.
    EXPECT_EQ(f.rows("SELECT StockCode, Onhand FROM STKBalance"), std::vector<std::string>{"P2|-3"});
    EXPECT_EQ(f.rows("SELECT Account, DCurr FROM DEBBalance ORDER BY Account"),
              (std::vector<std::string>{"ACC01|11.5", "ACC05|23"}));
    f.ledgerBalances();
    const auto audit = f.audits("EOD018");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].rfind("001:5:4 recurring invoice(s) NOT created (2 created): ", 0), 0u) << audit[0];
    int named = 0;
    // One message is expected for each dropped document, and the loop below checks that each names
    // its template, so an operator can find it.
    for (const auto& m : f.messages())
        if (m.find("Recurring invoice NOT created") != std::string::npos) ++named;
    EXPECT_EQ(named, 4);
    for (const char* t : {"template T2", "template T3", "template T4", "template T6"}) {
        bool found = false;
        for (const auto& m : f.messages()) found = found || m.find(t) != std::string::npos;
        EXPECT_TRUE(found) << t;
    }
    // The zero total and the missing item were shown; the missing debtor was not.
    bool zero = false;
    for (const auto& d : f.dialogMessages()) zero = zero || d.find("The Transaction Amount is Zero") != std::string::npos;
    EXPECT_TRUE(zero);
}

TEST(RecurringInvoices, EveryTemplateOnceAPerDueDay) {
    // A catch-up of three run dates on one server day, then the next server day.
    RecurringFixture f;
    f.tmpl("ACC01", "T1", "D", 0);
    f.line("ACC01", "T1", 1, "P2", "", "S", 1, 1, 10);
    f.tmpl("ACC02", "T2", "W", 7);
    f.line("ACC02", "T2", 1, "P2", "", "S", 1, 1, 10);
    // The run date moves on but the server day does not, so the second and third runs find both
    // templates already invoiced and still end as complete, each with its own audit.
    for (const char* date : {"2026/03/12", "2026/03/13", "2026/03/14"}) ASSERT_TRUE(f.run("001", date)) << gErrorMsg;
    EXPECT_EQ(f.invoices(), (std::vector<std::string>{"ACC01|T1|101", "ACC02|T2|102"}));
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DEBTxan"), 2);
    EXPECT_EQ(f.audits("EOD018").size(), 3u);
    f.serverDay(2026, 3, 16);
    ASSERT_TRUE(f.run("001", "2026/03/15")) << gErrorMsg;
    // Monday makes the daily T1 due again under the next number. T2 is due on weekday 7 and stays
    // out.
    EXPECT_EQ(f.invoices(), (std::vector<std::string>{"ACC01|T1|101", "ACC02|T2|102", "ACC01|T1|103"}));
}

TEST(RecurringInvoices, HeadOfficeFanOutInvoicesEachTemplateOnce) {
    RecurringFixture f;
    // The head office's debtors are its own: branch 000.
    f.execCompany("INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ('01','000','HQ1','Head office debtor') ;"
                  "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Units, StockType, AvgCostExcl, AvgCostIncl) "
                  "VALUES ('01','002','P2','',1,'S',4,4.6) ;");
    // The template belongs to branch 000 but is processed while the step goes through the trading
    // branches. P2 exists at branch 002 as well, so a second invoice there would not be stopped by
    // an absent item.
    f.tmpl("HQ1", "H1", "", 0, "000");
    f.line("HQ1", "H1", 1, "P2", "", "S", 1, 1, 10, 15, "", "000");
    ASSERT_TRUE(f.run("000")) << gErrorMsg;
    // Branch stays the debtor's 000 and SourceBranch is 001, the first branch handled; the pass
    // for 002 adds nothing, yet writes its own audit below.
    EXPECT_EQ(f.rows("SELECT Branch, SourceBranch, Account, BaseRef FROM DOCHeader"),
              std::vector<std::string>{"000|001|HQ1|H1"});
    EXPECT_EQ(f.audits("EOD018"), (std::vector<std::string>{"001:9:Process Recurring Invoices - Complete",
                                                            "002:9:Process Recurring Invoices - Complete"}));
}

// Daily templates of one line for the debtors D0001 to Dnnnn.
void manyTemplates(RecurringFixture& f, int n) {
    std::string sql;
    for (int i = 1; i <= n; ++i) {
        char acc[16];
        // The zero padding makes the text order of the accounts equal to their number order. The
        // batch tests rely on it: the first 500 documents are exactly D0001 to D0500.
        std::snprintf(acc, sizeof acc, "D%04d", i);
        sql += "INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ('01','001','" + std::string(acc) + "','x') ;";
        sql += "INSERT INTO DEBRecureHdr (CO, Branch, Account, Name, DocNo, Frequency, AutoGenerate, Status) VALUES "
               "('01','001','" + std::string(acc) + "','n','R1','D','Y','O') ;";
        sql += "INSERT INTO DEBRecureDetl (CO, Branch, Account, DocNo, [LineNo], StockCode, StockType, Quantity, LinkQty, "
               "LineTotal, LineTotalExcl, LineTotalIncl, LineVAT, VATRate) VALUES ('01','001','" + std::string(acc) +
               "','R1',1,'P2','S',1,1,'11.5','10','11.5','1.5','15') ;";
    }
    // All inserts go in one call. Each template has one line of 10 plus 1.5 VAT for one unit of
    // P2, so every invoice takes one unit off the stock.
    f.execCompany(sql);
}

TEST(RecurringInvoices, BatchesOf500AndAFailedBatchIsInvoicedOnTheNextRun) {
    RecurringFixture f;
    manyTemplates(f, 1000);
    // The second batch (documents 501 to 1000) is refused by the database, once.
    f.company().executeNative("CREATE TRIGGER refuse_once BEFORE INSERT ON DOCHeader WHEN NEW.Account = 'D0750' "
                              "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCHeader"), 500);
    // The numbers were committed before the documents were built: the refused batch's are gone.
    EXPECT_EQ(f.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'POSASL'"), "1100");
    EXPECT_EQ(f.companyValue("SELECT MAX(Account) FROM DOCHeader"), "D0500");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCDetails"), 500);
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DEBTxan"), 500);
    int named = 0;
    for (const auto& m : f.messages())
        if (m.find("Recurring invoice NOT created") != std::string::npos) ++named;
    // All 500 documents of the refused batch are reported by name, not just the one that the
    // trigger rejected.
    EXPECT_EQ(named, 500);
    EXPECT_EQ(f.audits("EOD018")[0].rfind("001:5:500 recurring invoice(s) NOT created (500 created)", 0), 0u);

    f.company().executeNative("DROP TRIGGER refuse_once");
    // This is the same server day, so the first 500 templates are skipped as already invoiced and
    // only the refused 500 are made, under 1101 to 1600.
    ASSERT_TRUE(f.run()) << gErrorMsg;
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCHeader"), 1000);
    EXPECT_EQ(f.companyCount("SELECT COUNT(DISTINCT Account) FROM DOCHeader"), 1000);
    // The refused batch left a gap: 601 to 1100 were drawn and never used.
    EXPECT_EQ(f.companyValue("SELECT MAX(CAST(DocNo AS INTEGER)) FROM DOCHeader WHERE Account <= 'D0500'"), "600");
    EXPECT_EQ(f.companyValue("SELECT MIN(CAST(DocNo AS INTEGER)) FROM DOCHeader WHERE Account > 'D0500'"), "1101");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKTxan"), 1000);
    // The refused batch must have given its stock back: one unit for each of the 1000 final
    // invoices and nothing more.
    EXPECT_EQ(f.companyValue("SELECT Onhand FROM STKBalance WHERE StockCode = 'P2'"), "-1000");
    f.ledgerBalances();
    EXPECT_EQ(f.companyCount("SELECT COUNT(DISTINCT GLTrace) FROM GLGAccTxans"), 1000);
}

// A failed first batch ends the branch before the templates after it: none of
// them drew a number, so the gap is the failed batch's numbers alone.
TEST(RecurringInvoices, NoNumberIsDrawnForTheTemplatesAfterAFailedBatch) {
    RecurringFixture f;
    manyTemplates(f, 700);
    // D0250 lies in the first batch, so nothing is kept, and the number stops at 600, that is 100
    // plus the 500 documents of that batch.
    f.company().executeNative("CREATE TRIGGER refuse_once BEFORE INSERT ON DOCHeader WHEN NEW.Account = 'D0250' "
                              "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCHeader"), 0);
    EXPECT_EQ(f.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'POSASL'"), "600");
    f.company().executeNative("DROP TRIGGER refuse_once");
    ASSERT_TRUE(f.run()) << gErrorMsg;
    // DocNo is text, in which "1000" would sort before "601", hence the cast. The 700 invoices run
    // from 601 to 1300 without a hole.
    EXPECT_EQ(f.rows("SELECT COUNT(*), MIN(CAST(DocNo AS INTEGER)), MAX(CAST(DocNo AS INTEGER)) FROM DOCHeader"),
              std::vector<std::string>{"700|601|1300"});
    f.ledgerBalances();
    EXPECT_EQ(f.companyCount("SELECT COUNT(DISTINCT GLTrace) FROM GLGAccTxans"), 700);
}

// While documents are built (and while an error dialog waits for an operator)
// no transaction holds the company database: the invoice numbers of the
// documents up to the next batch were committed before the first of them was
// built, and another session can draw a ledger trace number meanwhile. The
// trace numbers put aside and not posted are not given back over its number.
TEST(RecurringInvoices, NumbersAreCommittedBeforeTheDocumentsAreBuiltNotHeldByTheBatch) {
    struct WatchingWindow : ui::ScriptedWindow {
        Connection* other = nullptr;   // another session on the company database
        std::vector<std::string> seen;
        // The dialog is the one moment when the test can look in while the step is still working.
        // It first notes whether a transaction is open and which invoice number the other session
        // sees, then draws a trace number there, and last lets the scripted window answer.
        ui::ErrorDialogAnswer errorDialog(const ui::ErrorDialogData& d) override {
            seen.push_back(std::string(gData.Quenlar.inTransaction() ? "open" : "none") + "|" +
                           other->query("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'POSASL'").fieldByName(
                               "NUMBER").asString());
            other->execute("UPDATE SYSNUMBERS SET NUMBER = NUMBER + 1 WHERE TXTP = 'GLGTRC'");
            return ScriptedWindow::errorDialog(d);
        }
    };
    RecurringFixture f;
    f.tmpl("ACC01", "T1", "D", 0);
    f.line("ACC01", "T1", 1, "P2", "", "S", 1, 1, 10);
    f.tmpl("ACC02", "T2", "D", 0);            // zero total: a dialog while ACC01's document waits in the batch
    f.line("ACC02", "T2", 1, "P2", "", "S", 1, 1, 0);
    f.tmpl("ACC03", "T3", "D", 0);
    f.line("ACC03", "T3", 1, "P2", "", "S", 1, 1, 10);
    WatchingWindow w;
    w.other = &f.company();
    ui::Window& before = ui::window();
    ui::setWindow(&w);
    const bool ok = f.run();
    // The old window is put back before the first assertion, because a failed ASSERT leaves the
    // test at once and w is destroyed with it.
    ui::setWindow(&before);
    EXPECT_FALSE(ok);
    ASSERT_EQ(w.seen.size(), 1u);
    // The dialog belongs to the second document, yet the other session already sees 103, the
    // number of the third.
    EXPECT_EQ(w.seen[0], "none|103");
    // The dropped document uses up number 102, but not a trace number: the third invoice is 103
    // with trace 7002.
    EXPECT_EQ(f.invoices(), (std::vector<std::string>{"ACC01|T1|101", "ACC03|T3|103"}));
    // 7001 to 7003 were put aside, the other session drew 7004: 7003 stays unused.
    EXPECT_EQ(f.rows("SELECT DISTINCT GLTrace FROM GLGAccTxans ORDER BY GLTrace"),
              (std::vector<std::string>{"7001", "7002"}));
    EXPECT_EQ(f.rows("SELECT GLTrace FROM DEBTxan ORDER BY GLTrace"), (std::vector<std::string>{"7001", "7002"}));
    // The other session moved the counter from 7003 to 7004. Setting it back to 7002 would hand
    // out 7004 a second time.
    EXPECT_EQ(f.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'GLGTRC'"), "7004");
    EXPECT_FALSE(gData.Quenlar.inTransaction());
}

// Zero-rated goods are taxable at 0, not exempt: a company whose ledger has no
// exempt ("X") account invoices them, and only the exempt VAT code is exempt.
TEST(RecurringInvoices, ZeroRatedIsNotExempt) {
    RecurringFixture f;
    // Without this row an amount treated as exempt would have no account to go to, so a wrong
    // classification shows up as a failed run or a wrong total.
    f.execCompany("DELETE FROM GLGTxTpLinks WHERE AmountType = 'X' ;");
    f.tmpl("ACC01", "T1", "D", 0);
    f.line("ACC01", "T1", 1, "P1", "", "S", 2, 2, 20);
    f.line("ACC01", "T1", 2, "P2", "", "S", 3, 3, 5, 0);
    // line() stores E for a rate of 0, so the code is changed to Z after the insert; the rate
    // itself stays 0.
    f.execCompany("UPDATE DEBRecureDetl SET VATCode = 'Z' WHERE [LineNo] = 2 ;");
    for (const char* group : {"N", "Y"}) {
        SCOPED_TRACE(group);
        // Removing the header makes the template due again on the same server day, so the second
        // posting mode can run on the same data. The ledger is emptied so that the sales query
        // below sees one run only.
        f.execCompany("DELETE FROM DOCHeader ; DELETE FROM GLGAccTxans ;");
        ASSERT_TRUE(f.run("001", "2026/03/14", "Y", group)) << gErrorMsg;
        // 2 x 20 with VAT 6 and 3 x 5 without VAT make 55, all of it taxable and none exempt.
        EXPECT_EQ(f.rows("SELECT TotalExcl, TotalVAT, TotalTaxable, TotalExempt FROM DOCHeader"),
                  std::vector<std::string>{"55|6|55|0"});
        f.ledgerBalances();
        EXPECT_EQ(f.companyValue("SELECT Credit FROM GLGAccTxans WHERE GLAccNo = '4000'"), "55");
    }
}

TEST(RecurringInvoices, NoDocumentNumberEndsTheBranchAndSaysSo) {
    RecurringFixture f;
    f.execCompany("DELETE FROM SYSNUMBERS WHERE TXTP = 'POSASL' ;");
    for (const char* acc : {"ACC01", "ACC02"}) {
        // Both templates are called T1 and differ only in their account, so account and number
        // together identify a template.
        f.tmpl(acc, "T1", "D", 0);
        f.line(acc, "T1", 1, "P2", "", "S", 1, 1, 10);
    }
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCHeader"), 0);
    EXPECT_EQ(f.audits("EOD018"), std::vector<std::string>{"001:5:2 recurring invoice(s) NOT created (0 created): "
                                                           "Cannot Generate Documents Number"});
    // One dialog for two templates: the branch ends at the first number that cannot be drawn,
    // while the audit still counts both as not created.
    EXPECT_EQ(f.dialogMessages(), std::vector<std::string>{"\rSYSTEM ERROR : Cannot Generate Documents Number"});
}

TEST(RecurringInvoices, LedgerModes) {
    struct Case {
        const char* glPost;
        const char* group;
        bool links;
        bool ok;
        int ledgerLines;
    };
    // Five ledger lines come from six link rows, as the exempt row would post 0 and is left out.
    // Without links the document is refused in both posting modes, whereas with posting off the
    // invoice is made and the ledger stays empty.
    const Case cases[] = {
        {"N", "N", true, true, 0},    // no posting: GLTrace 0
        {"Y", "Y", true, true, 5},    // group posting from the links (no exempt line: amount 0)
        {"Y", "Y", false, false, 0},  // group posting without links refuses the document
        {"Y", "N", false, false, 0},  // so does the engine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.glPost) + c.group + (c.links ? "+links" : ""));
        RecurringFixture f;
        if (!c.links) f.execCompany("DELETE FROM GLGTxTpLinks ;");
        f.tmpl("ACC01", "T1", "D", 0);
        f.line("ACC01", "T1", 1, "P2", "", "S", 2, 2, 10);
        EXPECT_EQ(f.run("001", "2026/03/14", c.glPost, c.group), c.ok) << gErrorMsg;
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM GLGAccTxans"), c.ledgerLines);
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCHeader"), c.ok ? 1 : 0);
        // A refused posting draws no trace number.
        EXPECT_EQ(f.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE TXTP = 'GLGTRC'"),
                  c.ok && c.ledgerLines ? "7001" : "7000");
        // A refused document has no debtor transaction, so there is no trace left to compare.
        if (!c.ok) continue;
        f.ledgerBalances();
        const std::string trace = f.companyValue("SELECT GLTrace FROM DEBTxan");
        if (c.ledgerLines == 0) {
            EXPECT_EQ(trace, "0");
        } else {
            EXPECT_EQ(f.companyValue("SELECT MIN(GLTrace) FROM GLGAccTxans"), trace);
            EXPECT_EQ(trace, "7001");
        }
    }
}

TEST(RecurringInvoices, KitLinesSellTheirComponents) {
    RecurringFixture f;
    f.item("KIT", "", 1, 20, 23, 0, "K");
    f.item("C1", "", 1, 10, 11.5, 0.1);
    f.item("C2", "", 1, 5, 5, 0);             // no VAT in its costs
    // One kit holds 1 x C1 at 10 and 2 x C2 at 5, which adds up to the kit's own cost of 20 with
    // an equal part from each component.
    f.execCompany("INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty) VALUES "
                  "('01','001','KIT','C1','',1),('01','001','KIT','C2','',2) ;");
    f.tmpl("ACC01", "T1", "D", 0);
    f.line("ACC01", "T1", 1, "KIT", "", "K", 3, 3, 30);
    f.line("ACC01", "T1", 2, "KIT", "", "K", 1, 1, 30);
    ASSERT_TRUE(f.run()) << gErrorMsg;
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCDetails WHERE StockCode = 'KIT'"), 2);
    // The kit moves no stock of its own; each component half of the sales.
    EXPECT_EQ(f.rows("SELECT StockCode, Onhand FROM STKBalance ORDER BY StockCode"),
              (std::vector<std::string>{"C1|-4", "C2|-8"}));
    // The 90 of the first line splits into 45 and 45. The tax rate of a component comes from its
    // own costs: 11.5 against 10 gives 15% and 6.75, while equal costs of 5 give 0. Qty follows
    // the kit: 3 kits take 3 of C1 and 6 of C2.
    EXPECT_EQ(f.rows("SELECT StockCode, Qty, KitQty, Amount, TaxRate, TaxAmount, Details FROM STKTxan ORDER BY RecID"),
              (std::vector<std::string>{"C1|3|3|45|15|6.75|KIT SALE ON CODE : KIT", "C2|6|6|45|0|0|KIT SALE ON CODE : KIT",
                                        "C1|1|1|15|15|2.25|KIT SALE ON CODE : KIT", "C2|2|2|15|0|0|KIT SALE ON CODE : KIT"}));
    EXPECT_EQ(f.rows("SELECT StockCode, SaleQty, SaleExcl, SaleCostEx FROM STKDailyStats ORDER BY StockCode"),
              (std::vector<std::string>{"C1|4|60|20", "C2|8|60|20"}));
    // Two kit lines on one day: one kit sale row.
    EXPECT_EQ(f.rows("SELECT StockCode, Period, DayNo, SaleQty, SaleExcl, SaleCostEx FROM STKKitSales"),
              std::vector<std::string>{"KIT|202603|15|4|120|80"});
}

TEST(RecurringInvoices, KitFailuresFailTheDocument) {
    struct Case {
        const char* name;
        const char* components;   // STKKitMaster rows of the kit
        bool ok;
        int kitSales;
    };
    // Only a component without an item record refuses the document. A kit with no components is
    // still invoiced but leaves no kit sale row, and a component with cost 0, for which no tax
    // rate can be worked out, is accepted.
    const Case cases[] = {
        {"no components", "", true, 0},
        {"missing component", "('01','001','KIT','C1','',1),('01','001','KIT','GONE','',1)", false, 0},
        {"zero cost component", "('01','001','KIT','C1','',1),('01','001','KIT','C0','',1)", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecurringFixture f;
        f.item("KIT", "", 1, 20, 23, 0, "K");
        f.item("C1", "", 1, 10, 11.5, 0);
        f.item("C0", "", 1, 0, 1, 0);          // incl not excl with excl 0: no rate
        // An empty string means no rows at all, and VALUES with nothing after it would not be
        // valid SQL.
        if (*c.components)
            f.execCompany(std::string("INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty) "
                                      "VALUES ") + c.components + " ;");
        f.tmpl("ACC01", "T1", "D", 0);
        f.line("ACC01", "T1", 1, "KIT", "", "K", 1, 1, 30);
        EXPECT_EQ(f.run(), c.ok) << gErrorMsg;
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DOCHeader"), c.ok ? 1 : 0);
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKKitSales"), c.kitSales);
        if (!c.ok) {
            // C1 comes first and exists, so its stock transaction must not survive the failure of
            // GONE.
            EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM STKTxan"), 0);
        }
    }
}

TEST(RecurringInvoices, LastCostMethodRoundsLineAndStatisticsApart) {
    RecurringFixture f;
    // Average cost 2 and last cost 1.234 lie far apart, so using the wrong method would show at
    // once as a cost of 6 for three units.
    f.item("LC", "", 1, 2, 2.3, 0, "S", 1.234);
    f.tmpl("ACC01", "T1", "D", 0);
    f.line("ACC01", "T1", 1, "LC", "", "S", 3, 3, 10);
    ASSERT_TRUE(f.run("001", "2026/03/14", "Y", "N", "L")) << gErrorMsg;
    // The line rounds the unit cost first: 1.234 becomes 1.23, times 3 is 3.69, and 30 less 3.69
    // leaves a profit of 26.31.
    EXPECT_EQ(f.rows("SELECT CostExcl, TotalCostExcl, Profit FROM DOCDetails"), std::vector<std::string>{"1.23|3.69|26.31"});
    // The statistics multiply first and round afterwards: 3 x 1.234 is 3.702, which becomes 3.7,
    // one cent more than the line.
    EXPECT_EQ(f.companyValue("SELECT SaleCostEx FROM STKDailyStats"), "3.7");
}

} // namespace
} // namespace qnl
