// The line-discount, price-change, gross-profit, credit-note, debtor,
// creditor, cash-office, ledger and lay-bye reports, each run through its
// catalogue entry on a small company: the rows the viewer prints, the
// selection lines and the PDF text, against figures worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/text.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "reporting/reptemplates.h"
#include "reporting/viewer.h"
#include "catalogue_env.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

using Values = std::vector<std::pair<std::string, std::string>>;

// What the viewer read when it opened the report's data: the report
// definition is missing at first, so the viewer asks for it, and the answer
// takes a copy of the rows before the templates are stored.
Dataset gPrinted;
// Tells a data set that was read and had no rows from one that was never opened, which an empty
// gPrinted cannot do. run() clears it before each report, and only the hook below sets it.
bool gPrintedSeen = false;
// Runs the report's own query a second time on the company connection. This has to happen while
// the viewer is opening the report, because a work table such as RPS014's is gone once the entry
// returns. The result of storing the templates goes back to the viewer.
bool captureAndLoadTemplates(const std::string&, const std::string&) {
    gPrinted = gData.Quenlar.query(gCdsSQL[0]);
    gPrintedSeen = true;
    return rep_LoadTemplates(cData.QuenlarCommon, rep_TemplateFolder(), "QUENLAR");
}

// Each test fills the company with row(), calls run(), and then looks at gPrinted, lines(),
// labels() and pdf(). All of these describe the latest run only, so figures must be checked before
// the next run() replaces them.
class CatalogueLedger : public test::CatalogueEnv {
protected:
    // The base fixture goes first: it opens the databases that row() writes to, and it sets the
    // example context, which must not come after the two branch globals set here. Branch 002
    // exists so that tests can show rows of another branch being left out or let in.
    void SetUp() override {
        CatalogueEnv::SetUp();
        gCrdBranch = gStkBranch = "001";
        gLoadCloudReport = captureAndLoadTemplates;
        row("SysBranch", {{"Branch", "001"}, {"BRName", "Main Street"}});
        row("SysBranch", {{"Branch", "002"}, {"BRName", "Harbour"}});
    }
    // The hook is a global function pointer, so it is taken away before the databases it reads are
    // closed, and it cannot reach a test of another fixture in the same program.
    void TearDown() override {
        gLoadCloudReport = nullptr;
        CatalogueEnv::TearDown();
    }

    // One company row; CO is 01 unless given.
    void row(const std::string& table, Values values) {
        bool hasCo = false;
        for (auto& v : values) hasCo = hasCo || v.first == "CO";
        // The values came in by value, so the added pair changes only this copy. It goes in front:
        // a SysBranch row with Branch and BRName is inserted with the columns [CO], [Branch],
        // [BRName].
        if (!hasCo) values.insert(values.begin(), {"CO", "01"});
        std::string names, data;
        for (auto& [n, v] : values) {
            // The separator is added only when the list already holds something, so there is no
            // leading comma. The brackets let any column name through, even one the server
            // reserves. Every value is passed as quoted text, numbers too, and the server converts
            // it to the column's type.
            names += (names.empty() ? "" : ", ") + ("[" + n + "]");
            data += (data.empty() ? "" : ", ") + sqlQuoted(v);
        }
        gData.Quenlar.execute("INSERT INTO " + table + " (" + names + ") VALUES (" + data + ")");
    }

    // Runs the report through its entry: schedule field n gives fields[n - 1].
    bool run(const std::string& code, const std::vector<std::string>& fields) {
        // An unknown code is recorded as a failure and then returns false, because an EXPECT does
        // not stop the function and the pointer is used below.
        const CatalogueEntry* e = rep_CatalogueEntry(code);
        EXPECT_NE(e, nullptr) << code;
        if (!e) return false;
        rep_ResetCriteria();
        // Plays the part of the schedule. Field numbers start at 1, so field 5 of RPS014 takes
        // fields[4], and a field beyond the end of the list counts as blank. A criterion may have
        // a text target, an integer target or both. A blank integer becomes 0, while text that
        // does not start with a number makes std::stoi throw.
        for (const auto& c : e->criteria) {
            const std::string v = c.field <= int(fields.size()) ? fields[c.field - 1] : "";
            if (c.text) *c.text = v;
            if (c.integer) *c.integer = v.empty() ? 0 : std::stoi(v);
        }
        *e->repName = code;
        resetReportRequest();
        // Without a stored definition the viewer has to call the hook. If the templates of an
        // earlier run were left here, the second run() of a test would not fill gPrinted again.
        cData.QuenlarCommon.execute("DELETE FROM vcSysReports");
        // Rows, flag and dialogs of the previous run are dropped, so that whatever a test finds
        // afterwards was produced by this one.
        gPrinted.clear();
        gPrintedSeen = false;
        window.dialogs.clear();
        const bool ok = e->process();
        // A report that ran must have left its PDF on disk and its code as document number. A
        // refused report is not judged here: the caller decides whether false was the right
        // answer.
        if (ok) {
            EXPECT_TRUE(fs::exists(sr_PDFLocation)) << code;
            EXPECT_EQ(sr_DocNo, code);
            EXPECT_EQ(sr_RepTitle, "ZQR");
        }
        return ok;
    }

    // The selection lines by caption. The tests read it with [], which gives "" for a caption that
    // is not there as well as for one printed blank. Where that difference matters they use
    // count() or labels() instead.
    std::map<std::string, std::string> lines() const {
        std::map<std::string, std::string> out;
        for (auto& c : gReportCriteria) out[c->Criterion] = c->Value;
        return out;
    }
    // The captions in the order they were added, which the map of lines() loses because it sorts
    // its keys. Comparing the whole list also shows a line that should not have been printed.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (auto& c : gReportCriteria) out.push_back(c->Criterion);
        return out;
    }
    // Reads the file of the latest run, so it needs the pdftotext program on the machine. The
    // -layout option keeps the words of a printed row on one text line, which the tests that
    // search by row rely on, and the final dash sends the text to standard output.
    std::string pdf() const { return test::run("pdftotext -layout '" + sr_PDFLocation + "' -"); }

    // Column of every printed row.
    std::vector<std::string> column(const std::string& name) {
        // Walks the cursor to the end, so a test that goes on to read single fields must call
        // first() or find() before it uses num().
        std::vector<std::string> out;
        for (gPrinted.first(); !gPrinted.eof(); gPrinted.next()) out.push_back(gPrinted.fieldByName(name).asString());
        return out;
    }
    // The printed row whose column equals value.
    bool find(const std::string& col, const std::string& value) {
        // On success the cursor stays on the first matching row, and num() and fieldByName() then
        // read from it. When nothing matches the cursor is at the end, which is why callers wrap
        // the call in an ASSERT before reading fields.
        for (gPrinted.first(); !gPrinted.eof(); gPrinted.next())
            if (gPrinted.fieldByName(col).asString() == value) return true;
        return false;
    }
    // Reads the current row, wherever first(), next() or find() has left the cursor.
    double num(const std::string& col) { return gPrinted.fieldByName(col).asFloat(); }

};

using Strings = std::vector<std::string>;

// ---- validation --------------------------------------------------------------------------------

TEST_F(CatalogueLedger, RefusedCriteriaGiveNoReport) {
    struct Case {
        std::string code;
        Strings fields;
        const char* why;
    };
    // The fields stand in schedule order, which differs between reports: RPS042 starts with its
    // dates, the others here with the branch. In each case the criteria named by the last text are
    // the ones that must lead to the refusal; a field of spaces counts as blank.
    const std::vector<Case> cases = {
        {"RPS014", {"001", "", "2026/03/15", "*ALL*", ""}, "no from date"},
        {"RPS014", {"001", "2026/03/16", "2026/03/15", "*ALL*", ""}, "from after to"},
        {"RPS039", {"001", "2026/03/16", "2026/03/15", "*ALL*", "N", "N"}, "from after to"},
        {"RPS039", {"001", "2026/03/01", "  ", "*ALL*", "N", "N"}, "blank to date"},
        {"RPS060", {"001", "2026/03/01", "2026/03/15", "F", "10"}, "filter letter outside A to E"},
        {"RPS060", {"001", "2026/03/01", "2026/03/15", "", "10"}, "blank filter letter"},
        {"RPS060", {"001", "2026/03/01", "2026/03/15", "a", "10"}, "filter letter in lower case"},
        {"RPS060", {"001", "2026/03/15", "2026/03/01", "A", "10"}, "from after to"},
        {"RPS062", {" ", "2026/03/01", "2026/03/15"}, "blank branch"},
        {"RPS062", {"001", "", ""}, "no dates"},
        {"RDR008", {"001", "2026/03/15", "2026/03/01", "", "", "I", "*ALL*", "Y", "Y"}, "from after to"},
        {"RDR009", {"001", "2026/03/01", "", "", "", "Y", "*ALL*", "Y"}, "no to date"},
        {"COF400", {"", "2026/03/01", "2026/03/15", "*ALL*", "*ALL*"}, "blank branch"},
        {"COF400", {"001", "2026/03/15", "2026/03/01", "*ALL*", "*ALL*"}, "from after to"},
        {"GLG412", {"*ALL*", "", "2026/03/15", ""}, "no from date"},
        {"RPS042", {"2026/03/15", "2026/03/01", "*ALL*"}, "from after to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + ": " + c.why);
        EXPECT_FALSE(run(c.code, c.fields));
        // A refusal has to come before any work is done: no PDF, no data opened by the viewer, and
        // no query text prepared. The cases share one fixture, so a query prepared by one of them
        // could also show up in those after it.
        EXPECT_TRUE(sr_PDFLocation.empty());
        EXPECT_FALSE(gPrintedSeen);
        EXPECT_TRUE(gCdsSQL[0].empty()) << gCdsSQL[0];
    }
}

// The caption is a global that outlives a run. The refused run with filter X sits between two good
// ones to show that it is emptied and does not keep the text of filter A. No sales are stored
// here, so this also shows that RPS060 reports success without rows.
TEST_F(CatalogueLedger, GpCaptionFollowsEveryRun) {
    ASSERT_TRUE(run("RPS060", {"*ALL*", "2026/03/01", "2026/03/15", "A", "10"}));
    EXPECT_EQ(rep_RPS060_GPCaption, "Net GP >");
    EXPECT_FALSE(run("RPS060", {"*ALL*", "2026/03/01", "2026/03/15", "X", "10"}));
    EXPECT_EQ(rep_RPS060_GPCaption, "");
    ASSERT_TRUE(run("RPS060", {"*ALL*", "2026/03/01", "2026/03/15", "E", "10"}));
    EXPECT_EQ(rep_RPS060_GPCaption, "Net GP <=");
}

// ---- RPS014 --------------------------------------------------------------------------------------

class LineDiscounts : public CatalogueLedger {
protected:
    // One line for each way in or out of the report: a percentage discount, a line without
    // discount, a return with negative figures and a link code, another branch with a discount
    // type that is neither P nor V, and a date before the range.
    void SetUp() override {
        CatalogueLedger::SetUp();
        doc("001", "POSCSH", "INV001", "01", "CASH", "2026/03/10", "Walk In");
        line("001", "POSCSH", "INV001", "01", "CASH", "2026/03/10", "BEANS", "", "P", "12.5", "5", "20", "80");
        line("001", "POSCSH", "INV001", "01", "CASH", "2026/03/10", "RICE", "", "", "0", "0", "3", "30");  // no discount
        doc("001", "POSART", kLongDoc, "02", "ACC1", "2026/03/11", "Account One");
        line("001", "POSART", kLongDoc, "02", "ACC1", "2026/03/11", "PEAS", "PEAS-6", "V", "5", "2", "-4", "-40");
        doc("002", "POSASL", "INV900", "01", "ACC1", "2026/03/12", "Account One");
        line("002", "POSASL", "INV900", "01", "ACC1", "2026/03/12", "BEANS", "", "X", "1", "1", "0", "50");
        doc("001", "POSCSH", "INV000", "01", "CASH", "2026/02/28", "Walk In");  // before the range
        line("001", "POSCSH", "INV000", "01", "CASH", "2026/02/28", "BEANS", "", "P", "10", "1", "1", "10");
    }
    // 22 characters, more than the 15 the report's work table keeps, so it prints as
    // CREDITNOTE-2026. The document tables get the full number, and header and line must carry the
    // same one to belong together.
    static constexpr const char* kLongDoc = "CREDITNOTE-2026-000017";
    // The customer's name is written only on the header, so a name in the printed rows shows that
    // the line was matched to its document.
    void doc(const std::string& br, const std::string& tx, const std::string& no, const std::string& till,
             const std::string& acc, const std::string& date, const std::string& name) {
        row("DOCHeader", {{"Branch", br}, {"SourceBranch", br}, {"TxTp", tx}, {"DocNo", no}, {"TillNo", till},
                          {"Account", acc}, {"TranDate", date}, {"Name", name}});
    }
    void line(const std::string& br, const std::string& tx, const std::string& no, const std::string& till,
              const std::string& acc, const std::string& date, const std::string& code, const std::string& link,
              const std::string& discType, const std::string& discValue, const std::string& disc,
              const std::string& profit, const std::string& excl) {
        // Quantity is fixed at 2 and the inclusive total repeats the exclusive one, since no test
        // of this fixture looks at them. The margin comes from profit and exclusive total alone.
        row("DOCDetails", {{"Branch", br}, {"SourceBranch", br}, {"TxTp", tx}, {"DocNo", no}, {"TillNo", till},
                           {"Account", acc}, {"TranDate", date}, {"StockCode", code}, {"LinkCode", link},
                           {"Description1", code + " item"}, {"Quantity", "2"}, {"DiscountType", discType},
                           {"DiscountValue", discValue}, {"LineDiscount", disc}, {"Profit", profit},
                           {"LineTotalExcl", excl}, {"LineTotalIncl", excl}});
    }
};

TEST_F(LineDiscounts, DiscountedLinesOfTheBranchGoToTheWorkTable) {
    ASSERT_TRUE(run("RPS014", {"001", "2026/03/01", "2026/03/15", "*ALL*", ""})) << gErrorMsg;
    // Two of the five lines remain: RICE has no discount, INV900 belongs to branch 002 and INV000
    // is dated 28 February.
    ASSERT_EQ(gPrinted.recordCount(), 2);
    gPrinted.first();
    EXPECT_EQ(gPrinted.fieldByName("DocNo").asString(), "INV001");
    EXPECT_EQ(gPrinted.fieldByName("Name").asString(), "Walk In");
    EXPECT_EQ(gPrinted.fieldByName("PrintCode").asString(), "BEANS");
    EXPECT_EQ(gPrinted.fieldByName("DiscountType").asString(), "12.5 %");
    EXPECT_DOUBLE_EQ(num("GP"), 25);  // 20 / 80
    gPrinted.next();
    // Whatever the type, a return with a discount is listed; its number is cut
    // to the column as the server would have to store it.
    EXPECT_EQ(gPrinted.fieldByName("DocNo").asString(), std::string(kLongDoc).substr(0, 15));
    EXPECT_EQ(gPrinted.fieldByName("TxTp").asString(), "POSART");
    // The printed code is the link code when the line has one and the stock code otherwise: PEAS
    // with link PEAS-6 prints PEAS-6, while BEANS above has no link and prints as itself.
    EXPECT_EQ(gPrinted.fieldByName("PrintCode").asString(), "PEAS-6");
    // The type shapes the text: P with 12.5 prints "12.5 %", and V with 5 prints "5 (V)".
    EXPECT_EQ(gPrinted.fieldByName("DiscountType").asString(), "5 (V)");
    EXPECT_DOUBLE_EQ(num("GP"), 10);  // -4 / -40

    // The till line is printed even when all tills are chosen, but a blank account adds no line at
    // all. The second test shows the fourth line once an account is given.
    EXPECT_EQ(labels(), (Strings{"Branch", "Selected Dates", "Selected Till"}));
    EXPECT_EQ(lines()["Branch"], "001 - Main Street");
    EXPECT_EQ(lines()["Selected Dates"], "2026/03/01 - 2026/03/15");
    EXPECT_EQ(lines()["Selected Till"], "*ALL*");
    const std::string text = pdf();
    EXPECT_NE(text.find("12.5 %"), std::string::npos) << text;
    EXPECT_NE(text.find("25.00"), std::string::npos);
    EXPECT_NE(text.find("PEAS-6"), std::string::npos);

    // The work table does not outlive the report.
    EXPECT_THROW(gData.Quenlar.query("SELECT * FROM ##tmp_RPS014_" + gDBSPID), std::exception);
}

TEST_F(LineDiscounts, BranchTillAndAccountCriteria) {
    // Spaces around *ALL* do not matter for the selection, yet the selection line prints the
    // criterion as it was entered, spaces included.
    ASSERT_TRUE(run("RPS014", {" *ALL* ", "2026/03/01", "2026/03/15", "*ALL*", ""}));
    EXPECT_EQ(column("DocNo"), (Strings{"INV001", "CREDITNOTE-2026", "INV900"}));
    EXPECT_EQ(lines()["Branch"], " *ALL* ");
    EXPECT_EQ(column("DiscountType")[2], "");  // a type other than P and V

    // Both criteria must hold together. INV001 is on till 01 but on account CASH, and the credit
    // note is on ACC1 but on till 02, which leaves INV900.
    ASSERT_TRUE(run("RPS014", {"*ALL*", "2026/03/01", "2026/03/15", "01", "ACC1"}));
    EXPECT_EQ(column("DocNo"), (Strings{"INV900"}));
    EXPECT_EQ(labels(), (Strings{"Branch", "Selected Dates", "Selected Till", "Selected Account"}));
    EXPECT_EQ(lines()["Selected Account"], "ACC1");

    // Nothing discounted: no report, and the work table is gone.
    EXPECT_FALSE(run("RPS014", {"001", "2026/03/13", "2026/03/15", "*ALL*", ""}));
    // RPS014 answers false when its work table stays empty, unlike the reports further down that
    // print without rows. The table has to be dropped on this path too, or the next run on the
    // same connection would meet it.
    EXPECT_TRUE(sr_PDFLocation.empty());
    EXPECT_FALSE(gPrintedSeen);
    EXPECT_THROW(gData.Quenlar.query("SELECT * FROM ##tmp_RPS014_" + gDBSPID), std::exception);
}

// ---- RPS039 --------------------------------------------------------------------------------------

class TillPrices : public CatalogueLedger {
protected:
    void SetUp() override {
        CatalogueLedger::SetUp();
        // The two stock types are what the service item criterion tells apart: FEE with type M is
        // dropped when it is Y, BEANS with type S stays.
        row("STKMaster", {{"Branch", "001"}, {"StockCode", "BEANS"}, {"StockType", "S"}});
        row("STKMaster", {{"Branch", "001"}, {"StockCode", "FEE"}, {"StockType", "M"}});
        // The till's name is recorded for 14 March only, so the To Date of a run decides whether
        // this row is found.
        row("POSTillHistory", {{"Branch", "001"}, {"TillNo", "01"}, {"CashupDate", "2026/03/14"}, {"Name", "Anna"}});
        doc("POSCSH", "INV1", "2026/03/10");
        doc("POSASL", "INV2", "2026/03/11");
        doc("POSCSR", "RET1", "2026/03/11");
        // price 12 excl. with 15 % VAT against a base price of 10: variance (13.8 - 11.5) * 3
        line("POSCSH", "INV1", 1, "BEANS", "E", "12", "10", "3", "6", "36", "");
        // inclusive prices, a promotion, quantity 0 (no original margin)
        line("POSASL", "INV2", 1, "BEANS", "I", "23", "11.5", "0", "0", "0", "C");
        // Counts as a sale at another price because 5 differs from 4. It is also the only service
        // item among the lines, so it is the one that Ignore Service Items takes out.
        line("POSASL", "INV2", 2, "FEE", "I", "5", "4", "1", "1", "4", "");
        // This line and the two after it must never be printed: there is no other price to
        // compare, no base price to compare with, or the document is a return.
        line("POSCSH", "INV1", 2, "BEANS", "E", "10", "10", "1", "1", "10", "");  // base price equals price
        line("POSCSH", "INV1", 3, "BEANS", "E", "10", "0", "1", "1", "10", "");   // no base price
        line("POSCSR", "RET1", 1, "BEANS", "E", "12", "10", "1", "1", "10", "");  // a return
    }
    void doc(const std::string& tx, const std::string& no, const std::string& date) {
        row("DOCHeader", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", tx}, {"DocNo", no}, {"TillNo", "01"},
                          {"Account", "CASH"}, {"TranDate", date}, {"DTOUser", "ANNA"}});
    }
    void line(const std::string& tx, const std::string& no, int lineNo, const std::string& code, const std::string& vatInd,
              const std::string& price, const std::string& base, const std::string& qty, const std::string& profit,
              const std::string& excl, const std::string& promo) {
        // Every line has the date 2026/03/10, although INV2 and RET1 have headers of the 11th.
        // Both dates lie inside all the ranges used, so the results do not depend on which of the
        // two the report selects by.
        row("DOCDetails", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", tx}, {"DocNo", no}, {"TillNo", "01"},
                           {"Account", "CASH"}, {"TranDate", "2026/03/10"}, {"LineNo", std::to_string(lineNo)},
                           {"StockCode", code}, {"Description1", code}, {"VATIndicator", vatInd}, {"VATRate", "15"},
                           {"Price", price}, {"BasePrice", base}, {"Quantity", qty}, {"Profit", profit},
                           {"LineTotalExcl", excl}, {"PromotionType", promo}, {"Supervisor", "SUP1"}});
    }
};

TEST_F(TillPrices, SalesAtAnotherPriceWithVarianceAndMargins) {
    // The fields are branch, from, to, till, ignore service items and ignore promotions. To Date
    // is the 14th, one day before the fixed clock.
    ASSERT_TRUE(run("RPS039", {"001", "2026/03/01", "2026/03/14", "*ALL*", "N", "N"})) << gErrorMsg;
    ASSERT_EQ(gPrinted.recordCount(), 3);
    gPrinted.first();
    EXPECT_EQ(gPrinted.fieldByName("DocNo").asString(), "INV1");
    // Exclusive prices are brought to inclusive ones before they are compared: 12 becomes 13.80
    // and the base price 10 becomes 11.50. The variance is then 2.30 for each of 3 units, 6.90 in
    // all.
    EXPECT_NEAR(num("Price"), 12 * 1.15, 1e-9);
    EXPECT_NEAR(num("BasePrice"), 11.5, 1e-9);
    EXPECT_NEAR(num("Variance"), (13.8 - 11.5) * 3, 1e-9);
    // The two margins share the profit of 6 but not the sales figure. GP divides by the 36
    // actually charged and gives 16.67, while OrigGP divides by what 3 units would have cost at
    // the base price, 30, and gives 20.
    EXPECT_NEAR(num("GP"), 6.0 / 36 * 100, 1e-9);
    EXPECT_NEAR(num("OrigGP"), 6.0 / (10 * 3) * 100, 1e-9);
    EXPECT_EQ(gPrinted.fieldByName("DTOUser").asString(), "ANNA");
    gPrinted.next();
    EXPECT_EQ(gPrinted.fieldByName("StockCode").asString(), "BEANS");
    EXPECT_NEAR(num("Price"), 23, 1e-9);  // already inclusive
    EXPECT_NEAR(num("Variance"), 0, 1e-9);
    // Quantity 0: no original margin, the same on either server.
    EXPECT_FALSE(gPrinted.fieldByName("OrigGP").isNull());
    // With quantity 0 the sales at base price are 0 as well. The report must give 0 here, not a
    // null or a division error.
    EXPECT_DOUBLE_EQ(num("OrigGP"), 0);
    gPrinted.next();
    EXPECT_EQ(gPrinted.fieldByName("StockCode").asString(), "FEE");
    // Inclusive base price 4 less 15 % of itself, times 1.
    EXPECT_NEAR(num("OrigGP"), 1 / (4 - 4 * 0.15) * 100, 1e-9);
    // All tills and two answers of N add no lines, so only the branch and the dates are listed.
    EXPECT_EQ(labels(), (Strings{"Branch", "From Date", "To Date"}));
    const std::string text = pdf();
    EXPECT_NE(text.find("6.90"), std::string::npos) << text;  // (13.8 - 11.5) * 3
    EXPECT_NE(text.find("16.67"), std::string::npos);
}

TEST_F(TillPrices, ServiceItemsPromotionsAndTheTillName) {
    ASSERT_TRUE(run("RPS039", {"001", "2026/03/01", "2026/03/14", "01", "Y", "Y"}));
    // INV2 loses both its lines: the first has a promotion type and the second is the service
    // item. INV1 keeps the one line with a differing base price.
    EXPECT_EQ(column("DocNo"), (Strings{"INV1"}));
    EXPECT_EQ(labels(), (Strings{"Branch", "Till Number", "From Date", "To Date", "Ignore Service Items",
                                 "Ignore Promotions"}));
    EXPECT_EQ(lines()["Till Number"], "01 - Anna");  // the till's day in its history
    EXPECT_EQ(lines()["Ignore Service Items"], "YES");

    // A till of no record that day prints its line blank.
    ASSERT_TRUE(run("RPS039", {"001", "2026/03/01", "2026/03/13", "01", "N", "N"}));
    // The till's history has no row for the 13th. The name look-up finding nothing neither stops
    // the report nor changes its till filter; it only leaves the line empty.
    EXPECT_EQ(lines()["Till Number"], "");
    // Up to today the till master is read.
    row("POSTillMaster", {{"Branch", "001"}, {"TillNo", "01"}, {"Name", "Bert"}});
    // The clock of the fixture stands at 15 March, so this range ends today. The name now comes
    // from the till master, Bert, and not from the Anna of the day before.
    ASSERT_TRUE(run("RPS039", {"001", "2026/03/01", "2026/03/15", "01", "N", "N"}));
    EXPECT_EQ(lines()["Till Number"], "01 - Bert");
}

// ---- RPS060 --------------------------------------------------------------------------------------

class GpAnalysis : public CatalogueLedger {
protected:
    void SetUp() override {
        CatalogueLedger::SetUp();
        // The supplier has a master row at two creditor branches.
        row("CRDMaster", {{"Branch", "001"}, {"Account", "SUP1"}, {"Name", "Best Foods"}});
        // A join on the account alone would match each sales line twice and double every sum. The
        // department below has two rows for the same reason.
        row("CRDMaster", {{"Branch", "002"}, {"Account", "SUP1"}, {"Name", "Best Foods (Harbour)"}});
        row("STKDept", {{"Branch", "001"}, {"DeptCode", "GR"}, {"Description", "Grocery"}});
        row("STKDept", {{"Branch", "002"}, {"DeptCode", "GR"}, {"Description", "Grocery (Harbour)"}});
        row("STKCategory0", {{"Category0", "F"}, {"Description", "Food"}});
        for (const char* code : {"BEANS", "RICE", "SALT"})
            row("STKMaster", {{"Branch", "001"}, {"StockCode", code}, {"Supplier", "SUP1"}, {"DeptCode", "GR"},
                              {"Food", "F"}, {"Units", "1"}});
        // BEANS: sales 100 + 50, profit 20 + 10, rebate 0.5 on 15 units: net GP (30 + 7.5) / 150 = 25 %
        line("BEANS", "POSCSH", "D", "10", "100", "20", "0.5");
        // BEANS is split over two lines on purpose, so the report has to add up quantity, sales,
        // profit and rebate before it works out a percentage.
        line("BEANS", "POSCSH", "D", "5", "50", "10", "0.5");
        // RICE: 200 sold, 20 returned on a credit line: net (60 - 6) / 180 = 30 %
        line("RICE", "POSCSH", "D", "10", "200", "60", "0");
        // A credit line within a cash sale is taken off: sales 200 - 20 = 180 and profit 60 - 6 =
        // 54.
        line("RICE", "POSCSH", "C", "1", "20", "6", "0");
        // SALT: sold and taken back on the same day, sales 0: no GP at all
        line("SALT", "POSCSH", "D", "1", "5", "2", "0");
        // Sales cancel to 0, so there is nothing to divide by. The item must neither raise an
        // error nor pass a comparison.
        line("SALT", "POSCSH", "C", "1", "5", "2", "0");
        // Returns do not count here.
        line("BEANS", "POSCSR", "C", "10", "100", "20", "0.5");
    }
    void line(const std::string& code, const std::string& tx, const std::string& drcr, const std::string& qty,
              const std::string& excl, const std::string& profit, const std::string& rebate) {
        // No header is written for these documents: the rows come out of the report without one.
        // The document number is built from the item, so the lines of one item share a number.
        row("DOCDetails", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", tx}, {"DocNo", "D" + code},
                           {"Account", "CASH"}, {"TranDate", "2026/03/10"}, {"StockCode", code},
                           {"Description1", code}, {"DrCr", drcr}, {"Quantity", qty}, {"LineTotalExcl", excl},
                           {"LineTotalIncl", excl}, {"Profit", profit}, {"RebAvgAmnt", rebate}});
    }
};

TEST_F(GpAnalysis, NetGpComparisonKeepsTheItemsOnce) {
    struct Case {
        const char* filter;
        const char* gp;
        Strings items;
    };
    // BEANS stands at exactly 25 and RICE at exactly 30, so the limits show which letters include
    // equality. A is greater, B less, C equal, D at least and E at most: A with 25 drops BEANS,
    // and B with 30 drops RICE.
    const std::vector<Case> cases = {
        {"D", "30", {"RICE"}},  // at least 30; SALT's null GP never passes
        {"A", "24", {"BEANS", "RICE"}},
        {"A", "25", {"RICE"}},
        {"B", "30", {"BEANS"}},
        {"E", "31", {"BEANS", "RICE"}},
        {"C", "25", {"BEANS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.gp);
        ASSERT_TRUE(run("RPS060", {"001", "2026/03/01", "2026/03/15", c.filter, c.gp})) << gErrorMsg;
        // Only the choice of items matters here, so the names are sorted and the test does not
        // depend on the order of printing.
        Strings items = column("StockCode");
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, c.items);
    }
    ASSERT_TRUE(run("RPS060", {"001", "2026/03/01", "2026/03/15", "A", "0"}));
    ASSERT_TRUE(find("StockCode", "BEANS"));
    // One supplier row joined, so no sum is doubled.
    EXPECT_EQ(gPrinted.fieldByName("Name").asString(), "Best Foods");
    EXPECT_DOUBLE_EQ(num("SalesExcl"), 150);
    EXPECT_DOUBLE_EQ(num("Quantity"), 15);
    EXPECT_DOUBLE_EQ(num("Profit"), 30);
    // The rebate is an amount per unit: 0.5 on 15 units adds 7.5 to the profit of 30. GP uses the
    // 30 and NetGP the 37.5, both over sales of 150, which gives 20 and 25.
    EXPECT_DOUBLE_EQ(num("NetProfit"), 37.5);
    EXPECT_NEAR(num("GP"), 20, 1e-9);
    EXPECT_NEAR(num("NetGP"), 25, 1e-9);
    EXPECT_EQ(gPrinted.fieldByName("DeptName").asString(), "Grocery");
    EXPECT_EQ(gPrinted.fieldByName("FoodName").asString(), "Food");
    ASSERT_TRUE(find("StockCode", "RICE"));
    EXPECT_DOUBLE_EQ(num("SalesExcl"), 180);
    EXPECT_NEAR(num("NetGP"), 30, 1e-9);

    // The chosen comparison appears twice: as the value of the filter line, and as the caption of
    // the line that holds the limit.
    EXPECT_EQ(labels(), (Strings{"Branch", "From Date", "To Date", "Filter By Net GP", "Net GP >"}));
    EXPECT_EQ(lines()["Filter By Net GP"], "Net GP >");
    EXPECT_EQ(lines()["Net GP >"], "0");
    const std::string text = pdf();
    EXPECT_NE(text.find("Best Foods"), std::string::npos) << text;
    EXPECT_NE(text.find("330.00"), std::string::npos);  // sales of the supplier: 150 + 180
}

// An item sold on account as well as for cash, and as a pack of its link
// code, is a row of its supplier for each: every row prints what it is, and
// the item's rows stand together.
TEST_F(GpAnalysis, EachRowOfAnItemPrintsItsTypeAndLinkCode) {
    // The pack has its own stock row, with the same stock code, link code X6 and 6 units. A sales
    // line must be matched on both codes, or it would pick up the row of the single item as well.
    row("STKMaster", {{"Branch", "001"}, {"StockCode", "BEANS"}, {"LinkCode", "X6"}, {"Supplier", "SUP1"},
                      {"DeptCode", "GR"}, {"Food", "F"}, {"Units", "6"}});
    line("BEANS", "POSASL", "D", "2", "20", "5", "0.5");
    // Written out in full because line() has no parameter for a link code.
    row("DOCDetails", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", "POSCSH"}, {"DocNo", "DPACK"},
                       {"Account", "CASH"}, {"TranDate", "2026/03/10"}, {"StockCode", "BEANS"}, {"LinkCode", "X6"},
                       {"Description1", "BEANS"}, {"DrCr", "D"}, {"Quantity", "1"}, {"LineTotalExcl", "55"},
                       {"LineTotalIncl", "55"}, {"Profit", "15"}, {"RebAvgAmnt", "3"}});
    ASSERT_TRUE(run("RPS060", {"001", "2026/03/01", "2026/03/15", "A", "0"})) << gErrorMsg;
    // The test reads the PDF rather than gPrinted, since which columns a row prints and which rows
    // stand together is decided by the template as well as by the query.
    const std::string text = pdf();
    std::vector<std::string> items;  // the printed rows of items, in their order
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("BEANS", 0) == 0 || l.rfind("RICE", 0) == 0) items.push_back(l);
    // The words of each row from left to right: stock code, link code if there is one, type,
    // description, quantity and sales. Rows without a link code come first, ordered by type. The
    // 15.00 and 150.00 are the two cash lines of SetUp added together.
    const std::vector<std::vector<std::string>> beans = {
        {"BEANS", "POSASL", "BEANS", "2.00", "20.00"},
        {"BEANS", "POSCSH", "BEANS", "15.00", "150.00"},
        {"BEANS", "X6", "POSCSH", "BEANS", "1.00", "55.00"},
    };
    ASSERT_EQ(items.size(), beans.size() + 1) << text;  // and RICE
    for (size_t i = 0; i < beans.size(); ++i) {
        SCOPED_TRACE(i);
        size_t at = 0;
        for (const auto& word : beans[i]) {
            // The search goes on behind the last word found, so the words must stand in this
            // order. The second BEANS can then only be matched by the description, not by the
            // stock code again.
            at = items[i].find(word, at);
            ASSERT_NE(at, std::string::npos) << word << "\n" << items[i];
            at += word.size();
        }
    }
    // RICE comes after all three rows of BEANS, so no row of another item has slipped in between
    // them.
    EXPECT_EQ(items.back().rfind("RICE", 0), 0u);
}

// ---- RPS062 --------------------------------------------------------------------------------------

TEST_F(CatalogueLedger, CreditNotesWithTheInvoiceTheyReturn) {
    row("SysCodeMaster", {{"CodeType", "POSCNR"}, {"Code", "DMG"}, {"Description", "Damaged"}});
    row("SysSalesReps", {{"Branch", "001"}, {"RepCode", "R1"}, {"RepName", "Rita"}});
    row("STKMaster", {{"Branch", "001"}, {"StockCode", "BEANS"}, {"DeptCode", "GR"}, {"SubDept", "TIN"}});
    // Department and sub-department exist in both branches, with the branch in the description, so
    // the printed text shows which branch's row was joined.
    for (const char* br : {"001", "002"}) {
        row("STKDept", {{"Branch", br}, {"DeptCode", "GR"}, {"Description", std::string("Grocery ") + br}});
        row("STKSubDept", {{"Branch", br}, {"DeptCode", "GR"}, {"SubDept", "TIN"}, {"Description", std::string("Tinned ") + br}});
    }
    // The invoice sold BEANS on two lines; the second line was stored first.
    auto invLine = [&](int lineNo, const char* qty, const char* price) {
        row("DOCDetails", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", "POSASL"}, {"DocNo", "INV7"},
                           {"Account", "ACC1"}, {"TranDate", "2026/03/02"}, {"LineNo", std::to_string(lineNo)},
                           {"StockCode", "BEANS"}, {"Quantity", qty}, {"PriceIncl", price}});
    };
    invLine(2, "4", "9.5");
    invLine(1, "6", "11");
    auto ret = [&](const char* doc, const char* date, const char* baseRef, const char* qty) {
        // The header carries the reason and the rep as codes: DMG in DeliveryMethod is looked up
        // under code type POSCNR and prints Damaged, and R1 prints Rita.
        row("DOCHeader", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", "POSART"}, {"DocNo", doc},
                          {"Account", "ACC1"}, {"Name", "Account One"}, {"TranDate", date}, {"DeliveryMethod", "DMG"},
                          {"SalesRep", "R1"}});
        row("DOCDetails", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", "POSART"}, {"DocNo", doc},
                           {"Account", "ACC1"}, {"TranDate", date}, {"StockCode", "BEANS"}, {"Quantity", qty},
                           {"PriceIncl", "11"}, {"LineTotalIncl", "22"}, {"BaseType", "POSASL"}, {"BaseRef", baseRef}});
    };
    // The later credit note is stored first, so the expected order CRN1, CRN2 cannot come from the
    // order of insertion. It names a base type but no base document, which must still give a row,
    // with 0 for the invoice's quantity and price.
    ret("CRN2", "2026/03/05", "", "1");
    ret("CRN1", "2026/03/04", "INV7", "2");
    // A credit note of branch 002 inside the date range, there to be left out.
    row("DOCHeader", {{"Branch", "002"}, {"SourceBranch", "002"}, {"TxTp", "POSART"}, {"DocNo", "CRN9"},
                      {"Account", "ACC1"}, {"TranDate", "2026/03/04"}});
    row("DOCDetails", {{"Branch", "002"}, {"SourceBranch", "002"}, {"TxTp", "POSART"}, {"DocNo", "CRN9"},
                       {"Account", "ACC1"}, {"TranDate", "2026/03/04"}, {"StockCode", "BEANS"}, {"Quantity", "1"}});

    ASSERT_TRUE(run("RPS062", {"001", "2026/03/01", "2026/03/15"})) << gErrorMsg;
    EXPECT_EQ(column("DocNo"), (Strings{"CRN1", "CRN2"}));
    gPrinted.first();
    EXPECT_DOUBLE_EQ(num("InvQty"), 10);
    EXPECT_DOUBLE_EQ(num("InvPrice"), 11);  // line 1 of the invoice
    EXPECT_EQ(gPrinted.fieldByName("OriginalDocument").asString(), "POSASL");
    EXPECT_EQ(gPrinted.fieldByName("CreditNoteReason").asString(), "Damaged");
    EXPECT_EQ(gPrinted.fieldByName("RepName").asString(), "Rita");
    EXPECT_EQ(gPrinted.fieldByName("Department").asString(), "Grocery 001");
    EXPECT_EQ(gPrinted.fieldByName("SubDepartment").asString(), "Tinned 001");
    EXPECT_EQ(gPrinted.fieldByName("BRName").asString(), "Main Street");
    gPrinted.next();
    EXPECT_DOUBLE_EQ(num("InvQty"), 0);  // no base document
    EXPECT_DOUBLE_EQ(num("InvPrice"), 0);
    EXPECT_EQ(labels(), (Strings{"Sourcebranch", "Date Range"}));
    EXPECT_EQ(lines()["Sourcebranch"], "001 - Main Street");
    EXPECT_EQ(lines()["Date Range"], "2026/03/01 - 2026/03/15");
    const std::string text = pdf();
    EXPECT_NE(text.find("Damaged"), std::string::npos) << text;
    EXPECT_NE(text.find("44.00"), std::string::npos);  // two returns of 22
}

// ---- RCR013 --------------------------------------------------------------------------------------

class CreditorJournals : public CatalogueLedger {
protected:
    void SetUp() override {
        CatalogueLedger::SetUp();
        // The names run against the account numbers: SUP2 is Alpha Goods and SUP1 Zeta Supplies.
        // This lets the name sequence be told from an order by account. SUP2 alone is marked for
        // consolidation.
        row("CRDMaster", {{"Branch", "001"}, {"Account", "SUP1"}, {"Name", "Zeta Supplies"}});
        row("CRDMaster", {{"Branch", "001"}, {"Account", "SUP2"}, {"Name", "Alpha Goods"}, {"Consolidate", "Y"}});
        txn("SUP1", "CRDJCR", "C", "JC1", "2026/03/05", "115", "15", "115");
        txn("SUP2", "CRDJCR", "C", "JC2", "2026/03/06", "230", "30", "0");
        txn("SUP1", "CRDJDR", "D", "JD1", "2026/03/04", "57.5", "7.5", "0");
        // An invoice, so it shows up only when no journal type is asked for. JC0 below is a
        // journal, but dated before the range.
        txn("SUP1", "CRDINV", "C", "IN1", "2026/03/04", "1000", "130", "1000");
        txn("SUP1", "CRDJCR", "C", "JC0", "2026/02/20", "10", "0", "0");
    }
    void txn(const std::string& acc, const std::string& tx, const std::string& drcr, const std::string& doc,
             const std::string& date, const std::string& amount, const std::string& vat, const std::string& balance) {
        // Amounts are stored without a sign. DrCr and the type say which way they go, and the
        // report makes debits negative.
        row("CRDTxans", {{"Branch", "001"}, {"SourceBranch", "001"}, {"Account", acc}, {"TxTp", tx}, {"DrCr", drcr},
                         {"DocNo", doc}, {"TranDate", date}, {"Amount", amount}, {"VATAmount", vat},
                         {"Balance", balance}, {"Reference", "R-" + doc}});
    }
};

TEST_F(CreditorJournals, TypesSignsAndSequence) {
    struct Case {
        const char* drcr;
        const char* seq;
        const char* unalloc;
        const char* consolidate;
        Strings docs;
        const char* typeLine;
    };
    // *ALL* means both journal types, while a blank applies no type filter and lets the invoice
    // in. Rows are grouped by type before date, so JD1 of the 4th follows JC2 of the 6th.
    // Unallocated keeps the entry that still has a balance, JC1, and consolidate Y leaves out the
    // creditor marked for it, SUP2.
    const std::vector<Case> cases = {
        {"*ALL*", "D", "", "", {"JC1", "JC2", "JD1"}, "ALL"},
        {"", "D", "", "", {"IN1", "JC1", "JC2", "JD1"}, nullptr},  // every type of the period
        {"C", "A", "", "", {"JC1", "JC2"}, "Credit Journals"},
        {"D", "", "", "", {"JD1"}, "Debit Journals"},
        {"*ALL*", "N", "", "", {"JC2", "JC1", "JD1"}, "ALL"},  // by the creditor's name
        {"*ALL*", "D", "Y", "", {"JC1"}, "ALL"},
        {"*ALL*", "D", "", "Y", {"JC1", "JD1"}, "ALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.drcr) + "/" + c.seq + "/" + c.unalloc + "/" + c.consolidate);
        ASSERT_TRUE(run("RCR013", {"001", "2026/03/01", "2026/03/15", c.drcr, c.seq, c.unalloc, c.consolidate}))
            << gErrorMsg;
        EXPECT_EQ(column("DocNo"), c.docs);
        if (c.typeLine) EXPECT_EQ(lines()["DEB/CRD"], c.typeLine);
        else EXPECT_EQ(lines().count("DEB/CRD"), 0u);
        // The line appears only for a Y, so its presence is counted; reading its value would not
        // tell a missing line from a blank one.
        EXPECT_EQ(lines().count("Unallocated Only"), std::string(c.unalloc) == "Y" ? 1u : 0u);
    }
    ASSERT_TRUE(run("RCR013", {"001", "2026/03/01", "2026/03/15", "*ALL*", "D", "", ""}));
    EXPECT_EQ(labels(), (Strings{"Branch", "From Date", "To Date", "DEB/CRD"}));
    ASSERT_TRUE(find("DocNo", "JD1"));
    // The debit journal turns negative in each column, and Nett is the total less its VAT: -57.5 +
    // 7.5 = -50. The credit journal JC1 stays positive with 115 - 15 = 100.
    EXPECT_DOUBLE_EQ(num("Total"), -57.5);
    EXPECT_DOUBLE_EQ(num("Vat"), -7.5);
    EXPECT_DOUBLE_EQ(num("Nett"), -50);
    EXPECT_EQ(gPrinted.fieldByName("TXTPDesc").asString(), "Debit Journal");
    ASSERT_TRUE(find("DocNo", "JC1"));
    EXPECT_DOUBLE_EQ(num("Nett"), 100);
    EXPECT_EQ(gPrinted.fieldByName("TXTPDesc").asString(), "Credit Journal");
    const std::string text = pdf();
    EXPECT_NE(text.find("Zeta Supplies"), std::string::npos) << text;
    EXPECT_NE(text.find("345.00"), std::string::npos);  // credit journals 115 + 230
}

// ---- RDR008 --------------------------------------------------------------------------------------

class SalesrepDocuments : public CatalogueLedger {
protected:
    void SetUp() override {
        CatalogueLedger::SetUp();
        // Only R1 has a master row. D4 belongs to R2, so the tests can filter on a code that has
        // no name.
        row("SysSalesReps", {{"Branch", "001"}, {"RepCode", "R1"}, {"RepName", "Rita"}});
        doc("POSCSH", "D1", "CASH", "R1", "115", "15", "100", "20", "2026/03/02");
        doc("POSASL", "D2", "ACC1", "R1", "230", "30", "200", "50", "2026/03/03");
        doc("POSCSR", "D3", "CASH", "R1", "23", "3", "20", "4", "2026/03/04");
        doc("POSART", "D4", "ACC1", "R2", "46", "6", "40", "8", "2026/03/05");
        doc("POSQUO", "D5", "ACC1", "R1", "99", "0", "99", "0", "2026/03/05");  // not a sale
    }
    void doc(const std::string& tx, const std::string& no, const std::string& acc, const std::string& rep,
             const std::string& incl, const std::string& vat, const std::string& excl, const std::string& profit,
             const std::string& date) {
        // The inclusive total of each document is its exclusive total plus VAT, such as 100 + 15 =
        // 115 for D1. All documents are stored as positive amounts, returns included.
        row("DOCHeader", {{"Branch", "001"}, {"SourceBranch", "001"}, {"TxTp", tx}, {"DocNo", no}, {"Account", acc},
                          {"SalesRep", rep}, {"TotalIncl", incl}, {"TotalVAT", vat}, {"TotalExcl", excl},
                          {"Profit", profit}, {"TranDate", date}, {"Name", acc + " name"}});
    }
};

TEST_F(SalesrepDocuments, DocumentTypesSignsAndTheRep) {
    struct Case {
        const char* type;
        const char* rep;
        Strings docs;
        const char* typeLine;
    };
    const std::vector<Case> cases = {
        {"I", "*ALL*", {"D1", "D2"}, "Invoices"},
        {"C", "*ALL*", {"D3", "D4"}, "Credit Notes"},
        {"", "*ALL*", {"D1", "D2", "D3", "D4"}, nullptr},
        {"", "R2", {"D4"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.rep);
        ASSERT_TRUE(run("RDR008", {"001", "2026/03/01", "2026/03/15", "", "", c.type, c.rep, "Y", "N"})) << gErrorMsg;
        EXPECT_EQ(column("DOCNO"), c.docs);
        if (c.typeLine) EXPECT_EQ(lines()["Doc Type"], c.typeLine);
        else EXPECT_EQ(lines().count("Doc Type"), 0u);
    }
    // R2 is no rep of the logged-in branch: still the filter, its line blank.
    EXPECT_EQ(lines()["Sales Rep"], "");

    ASSERT_TRUE(run("RDR008", {"001", "2026/03/01", "2026/03/15", "ACC1", "ACC1", "", "R1", "N", "Y"}));
    // The account range ACC1 to ACC1 removes the two cash documents and the rep filter removes D4,
    // which leaves D2.
    EXPECT_EQ(column("DOCNO"), (Strings{"D2"}));
    EXPECT_EQ(lines()["Sales Rep"], "R1 - Rita");
    EXPECT_EQ(rep_RDR008_Salesrep, "R1 - Rita");
    EXPECT_EQ(labels(), (Strings{"Branch", "From Date", "To Date", "Sales Rep"}));
    gPrinted.first();
    // The last two criteria travel to the template as columns of the rows, so the printed form can
    // switch its detail and profit parts by them.
    EXPECT_EQ(gPrinted.fieldByName("Details").asString(), "N");
    EXPECT_EQ(gPrinted.fieldByName("PRNTPROF").asString(), "Y");

    ASSERT_TRUE(run("RDR008", {"*ALL*", "2026/03/01", "2026/03/15", "", "", "", "*ALL*", "Y", "Y"}));
    ASSERT_TRUE(find("DOCNO", "D4"));
    // A return counts against the total, so TOTALINCL is -46, but its own column ACCRET holds the
    // plain 46 and the credit note counter goes up by 1.
    EXPECT_DOUBLE_EQ(num("TOTALINCL"), -46);
    EXPECT_DOUBLE_EQ(num("CNTCRED"), 1);
    EXPECT_DOUBLE_EQ(num("ACCRET"), 46);
    ASSERT_TRUE(find("DOCNO", "D1"));
    EXPECT_DOUBLE_EQ(num("CASHSALES"), 115);
    EXPECT_DOUBLE_EQ(num("CNTINV"), 1);
    const std::string text = pdf();
    EXPECT_NE(text.find("276.00"), std::string::npos) << text;  // 115 + 230 - 23 - 46
}

// ---- RDR009 and RDR010 ---------------------------------------------------------------------------

class DebtorTransactions : public CatalogueLedger {
protected:
    void SetUp() override {
        CatalogueLedger::SetUp();
        // Accounts 15 and 3000 have no master row. Their payments P3 and P4 must be listed all the
        // same, just without a name from there.
        row("DEBMaster", {{"Branch", "001"}, {"Account", "1000"}, {"Name", "Kim"}});
        row("DEBMaster", {{"Branch", "001"}, {"Account", "2000"}, {"Name", "Lee"}});
        txn("1000", "DEBPMT", "C", "P1", "2026/03/02", "2026/03/09", "100", "5");
        txn("2000", "DEBPMX", "C", "P2", "2026/03/03", "2026/03/03", "200", "0");
        txn("15", "DEBPMR", "D", "P3", "2026/03/04", "2026/03/04", "40", "0");      // "15" sorts after "1000"
        // Transaction date and create date fall on different sides of the range start, 20 February
        // and 5 March, so this payment shows which of the two dates the report filters by.
        txn("3000", "DEBPMT", "C", "P4", "2026/02/20", "2026/03/05", "70", "0");
        txn("1000", "DEBJDR", "D", "J1", "2026/03/06", "2026/03/06", "12.5", "0");
        txn("2000", "DEBJCR", "C", "J2", "2026/03/07", "2026/03/07", "30", "0");
        txn("2000", "DEBINV", "D", "I1", "2026/03/07", "2026/03/07", "999", "0");
    }
    void txn(const std::string& acc, const std::string& tx, const std::string& drcr, const std::string& doc,
             const std::string& date, const std::string& created, const std::string& amount, const std::string& disc) {
        // DTODate is the create date of the entry. P1 has one a week after its transaction date,
        // which moves it from first to last when the report goes by create date.
        row("DEBTxan", {{"Branch", "001"}, {"SourceBranch", "001"}, {"Account", acc}, {"TxTp", tx}, {"DrCr", drcr},
                        {"DocNo", doc}, {"TranDate", date}, {"DTODate", created}, {"Amount", amount},
                        {"Discount", disc}, {"Details", "pay " + doc}, {"GLAccNo", "8000"}});
    }
};

TEST_F(DebtorTransactions, PaymentsByDateTypeAccountsAndTransfers) {
    struct Case {
        const char* from;
        const char* to;
        const char* postDate;
        const char* transfers;
        Strings docs;
        const char* dateType;
    };
    // The post date flag chooses both the filter and the order: N goes by transaction date, Y by
    // create date, and a blank filters by neither, so P4 of February comes in. Transfers Y takes
    // P2 and N takes P1, while the reversal P3 is in both. Account limits compare as text: "15"
    // lies between "1001" and "2000".
    const std::vector<Case> cases = {
        {"", "", "N", "*ALL*", {"P1", "P2", "P3"}, "Transaction Date"},
        {"", "", "Y", "*ALL*", {"P2", "P3", "P4", "P1"}, "Create Date"},
        {"", "", "", "*ALL*", {"P4", "P1", "P2", "P3"}, nullptr},  // both dates checked, neither applied
        {"", "", "N", "Y", {"P2", "P3"}, "Transaction Date"},
        {"", "", "N", "N", {"P1", "P3"}, "Transaction Date"},
        {"1000", "2000", "N", "*ALL*", {"P1", "P2", "P3"}, "Transaction Date"},
        {"1001", "2000", "N", "*ALL*", {"P2", "P3"}, "Transaction Date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to + "/" + c.postDate + "/" + c.transfers);
        ASSERT_TRUE(
            run("RDR009", {"001", "2026/03/01", "2026/03/15", c.from, c.to, c.postDate, c.transfers, "Y"}))
            << gErrorMsg;
        EXPECT_EQ(column("ReceiptNo"), c.docs);
        if (c.dateType) EXPECT_EQ(lines()["Date Type"], c.dateType);
        else EXPECT_EQ(lines().count("Date Type"), 0u);
    }
    ASSERT_TRUE(run("RDR009", {"001", "2026/03/01", "2026/03/15", "", "", "N", "Y", "N"}));
    EXPECT_EQ(labels(), (Strings{"Branch", "From Date", "To Date", "Date Type", "Bank Transfers"}));
    EXPECT_EQ(lines()["Bank Transfers"], "Yes");
    ASSERT_TRUE(find("ReceiptNo", "P3"));
    // A debit among the payments takes money back, so the 40 is shown as -40. Det is 0 because the
    // last criterion, for details, is N in this run.
    EXPECT_DOUBLE_EQ(num("AMOUNT"), -40);
    EXPECT_DOUBLE_EQ(num("Det"), 0);

    ASSERT_TRUE(run("RDR009", {"001", "2026/03/01", "2026/03/15", "", "", "N", "*ALL*", "Y"}));
    ASSERT_TRUE(find("ReceiptNo", "P1"));
    EXPECT_EQ(gPrinted.fieldByName("NAME").asString(), "Kim");
    EXPECT_DOUBLE_EQ(num("DISCOUNT"), 5);
    const std::string text = pdf();
    EXPECT_NE(text.find("260.00"), std::string::npos) << text;  // 100 + 200 - 40
}

TEST_F(DebtorTransactions, JournalsInDebitAndCreditColumns) {
    ASSERT_TRUE(run("RDR010", {"*ALL*", "2026/03/01", "2026/03/15"})) << gErrorMsg;
    // Of the seven entries only the two journal types are listed. The branch criterion is *ALL*,
    // for which this report prints no branch line, unlike RDR009.
    EXPECT_EQ(column("DocNo"), (Strings{"J1", "J2"}));
    EXPECT_EQ(labels(), (Strings{"From Date", "To Date"}));
    gPrinted.first();
    EXPECT_DOUBLE_EQ(num("Debit"), 12.5);
    EXPECT_DOUBLE_EQ(num("Credit"), 0);
    EXPECT_EQ(gPrinted.fieldByName("Name").asString(), "Kim");
    gPrinted.next();
    EXPECT_DOUBLE_EQ(num("Credit"), 30);

    // A blank From Date is allowed here and drops its line from the selection. Branch 002 has no
    // entries, yet the report succeeds and prints a notice in place of rows.
    ASSERT_TRUE(run("RDR010", {"002", "", "2026/03/06"}));
    EXPECT_EQ(gPrinted.recordCount(), 0);
    EXPECT_EQ(labels(), (Strings{"Branch", "To Date"}));
    EXPECT_EQ(lines()["Branch"], "002 - Harbour");
    EXPECT_NE(pdf().find("No transactions"), std::string::npos);
}

// ---- COF400 --------------------------------------------------------------------------------------

TEST_F(CatalogueLedger, CashOfficeDisbursementsWithTheirTillAndCode) {
    // Till C1 and code MANPAY have descriptions, while C2 and SUPPAY do not. The payouts that use
    // the latter two are still expected in the report, so a missing description may not cost a
    // row.
    row("POSCOFTillMst", {{"Branch", "001"}, {"COFTillNo", "C1"}, {"Name", "Safe"}});
    row("SysCodeMaster", {{"CodeType", "POSCPC"}, {"Code", "MANPAY"}, {"Description", "Manual payout"}});
    auto pay = [&](const char* br, const char* till, const char* code, const char* date, const char* amount) {
        // The document number is made from the amount, so P40 in the expected lists is the payout
        // of 40.
        row("POSCOFPayOuts", {{"Branch", br}, {"COFTillNo", till}, {"PayoutCode", code}, {"PayDate", date},
                              {"Amount", amount}, {"DocNo", std::string("P") + amount}, {"Payee", "Cleaner"}});
    };
    pay("001", "C1", "SUPPAY", "2026/03/02", "300");
    pay("001", "C2", "MANPAY", "2026/03/03", "25");
    pay("001", "C1", "MANPAY", "2026/03/04", "40");
    pay("002", "C1", "MANPAY", "2026/03/04", "90");
    pay("001", "C1", "MANPAY", "2026/03/20", "70");

    ASSERT_TRUE(run("COF400", {"001", "2026/03/01", "2026/03/15", "*ALL*", "*ALL*"})) << gErrorMsg;
    // Ordered by code, then till, then date: MANPAY comes before SUPPAY, and within it till C1
    // before C2, although P25 was paid a day earlier than P40.
    EXPECT_EQ(column("DocNo"), (Strings{"P40", "P25", "P300"}));
    EXPECT_EQ(labels(), (Strings{"Selected Branch", "Date Range", "Till Number", "Disbursement Code"}));
    EXPECT_EQ(lines()["Selected Branch"], "001 - Main Street");
    EXPECT_EQ(lines()["Date Range"], "2026/03/01 - 2026/03/15");
    EXPECT_EQ(lines()["Till Number"], "*ALL* - All Tills");
    EXPECT_EQ(lines()["Disbursement Code"], "*ALL* - All Disbursements");
    const std::string text = pdf();
    // The grand total of the three payouts: 300 + 25 + 40.
    EXPECT_NE(text.find("365.00"), std::string::npos) << text;
    EXPECT_NE(text.find("65.00"), std::string::npos);  // MANPAY total

    ASSERT_TRUE(run("COF400", {"*ALL*", "2026/03/01", "2026/03/15", "C1", "MANPAY"}));
    // With all branches chosen, the same till number and code bring in P90 of branch 002. The
    // payout P70 stays out because it is dated 20 March.
    EXPECT_EQ(column("DocNo"), (Strings{"P40", "P90"}));
    // No branch is called *ALL*, so the part after the dash stays empty, whereas till and code
    // have their own wording for all.
    EXPECT_EQ(lines()["Selected Branch"], "*ALL* - ");
    EXPECT_EQ(lines()["Till Number"], "C1 - Safe");
    EXPECT_EQ(lines()["Disbursement Code"], "MANPAY - Manual payout");
    EXPECT_TRUE(window.dialogs.empty());
}

TEST_F(CatalogueLedger, AFailedLookUpShowsItsDialogAndPrintsTheLineBlank) {
    struct Case {
        std::string code;
        Strings fields;
        std::string table;
        std::string errorNo, message, routine, line;
    };
    // Each case selects a value whose name has to be looked up in the dropped table. The To Date
    // of RPS039 is the 14th, before today, so that the till's history is read and not the master.
    const std::vector<Case> cases = {
        {"COF400", {"001", "2026/03/01", "2026/03/15", "C1", "*ALL*"}, "POSCOFTillMst", "300016",
         "Error Reading POSCOFTillMst\r", "rep_COF400_SetCOFTillNoValues", "Till Number"},
        {"COF400", {"001", "2026/03/01", "2026/03/15", "*ALL*", "MANPAY"}, "SysCodeMaster", "300016",
         "Error Reading SysCodeMaster\r", "rep_COF400_SetDisbursementValues", "Disbursement Code"},
        {"RPS039", {"001", "2026/03/01", "2026/03/14", "01", "N", "N"}, "POSTillHistory", "999999",
         "SQL Error on Table: POSTillHistory :-\r", "rep_RPS039_SetTillName", "Till Number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " without " + c.table);
        // A dropped table stays away for the cases that follow. The second COF400 case therefore
        // asks for all tills, which needs no till name, and only the disbursement look-up fails.
        gData.Quenlar.execute("DROP TABLE " + c.table);
        // The failed look-up is for the selection line only, so the report itself still has to go
        // through. run() has emptied the dialogs, and exactly one must have been added.
        EXPECT_TRUE(run(c.code, c.fields)) << gErrorMsg;
        ASSERT_EQ(window.dialogs.size(), 1u);
        EXPECT_EQ(window.dialogs[0].error.errorNo, c.errorNo);
        EXPECT_NE(window.dialogs[0].error.message.find(c.message), std::string::npos) << window.dialogs[0].error.message;
        EXPECT_EQ(window.dialogs[0].error.routine, c.routine);
        EXPECT_EQ(lines()[c.line], "");
    }
}

// ---- GLG412 --------------------------------------------------------------------------------------

TEST_F(CatalogueLedger, LedgerJournalsPerAccount) {
    row("GLGAccMaster", {{"GLAccNo", "9000"}, {"Description", "Sundry expenses"}});
    row("GLGAccMaster", {{"GLAccNo", "1000"}, {"Description", "Bank"}});
    row("GLGAccMaster", {{"GLAccNo", "5000"}, {"Description", "Sales"}});  // no journals in the period
    // A creditor with the same number as a ledger account. The description must come from the
    // ledger's own master, so this name may not show up in the heading of account 9000.
    row("CRDMaster", {{"Branch", "001"}, {"Account", "9000"}, {"Name", "A creditor, not the account"}});
    auto jnl = [&](const char* acc, const char* date, const char* ref, const char* debit, const char* credit,
                   const char* branch = "001", const char* txtp = "GLGJNL") {
        // Branch 001 and type GLGJNL are the defaults, so the calls below only name what is out of
        // the ordinary: J2 in another branch and S1 as a cash sale, which is no journal.
        row("GLGAccTxans", {{"GLAccNo", acc}, {"TranDate", date}, {"Ref1", ref}, {"Debit", debit}, {"Credit", credit},
                            {"SourceBranch", branch}, {"TxTp", txtp}, {"Details", std::string("jnl ") + ref}});
    };
    jnl("9000", "2026/03/05", "J3", "30", "0");
    jnl("1000", "2026/03/05", "J3", "0", "30");
    jnl("9000", "2026/03/02", "J1", "12", "0");
    jnl("9000", "2026/03/05", "J4", "8", "0");
    jnl("9000", "2026/03/03", "J2", "5", "0", "002");
    jnl("9000", "2026/03/03", "S1", "500", "0", "001", "POSCSH");
    // The only entry of account 5000, dated before the range. The account must then be missing
    // from the print altogether, heading included.
    jnl("5000", "2026/02/03", "J0", "0", "1", "001");

    // No account, blank or "*ALL*", selects every account.
    for (const char* account : {"", " ", "*ALL*", " *ALL* "}) {
        SCOPED_TRACE(std::string("account '") + account + "'");
        ASSERT_TRUE(run("GLG412", {"*ALL*", "2026/03/01", "2026/03/15", account})) << gErrorMsg;
        // The rows of account 9000 come first, by date and then reference. J3 appears twice
        // because its debit is on 9000 and its credit on 1000, and S1 is left out.
        EXPECT_EQ(column("Ref1"), (Strings{"J1", "J2", "J3", "J4", "J3"}));
        EXPECT_EQ(column("GLAccNo"), (Strings{"9000", "9000", "9000", "9000", "1000"}));
        EXPECT_EQ(labels(), (Strings{"SourceBranch", "From Date", "To Date"}));
        EXPECT_EQ(lines()["SourceBranch"], "All Branches");
        const std::string text = pdf();
        EXPECT_NE(text.find("9000 - Sundry expenses"), std::string::npos) << text;
        EXPECT_NE(text.find("55.00"), std::string::npos);  // debits 12 + 5 + 30 + 8
        EXPECT_EQ(text.find("5000 - Sales"), std::string::npos);
    }

    ASSERT_TRUE(run("GLG412", {"001", "2026/03/01", "2026/03/15", "9000"}));
    // Compared with the runs above, J2 drops out because it belongs to branch 002 and the second
    // J3 because it is on account 1000. Giving an account also adds its own selection line.
    EXPECT_EQ(column("Ref1"), (Strings{"J1", "J3", "J4"}));
    EXPECT_EQ(lines()["SourceBranch"], "001 - Main Street");
    EXPECT_EQ(lines()["Account"], "9000 - Sundry expenses");
}

// ---- RPS042 --------------------------------------------------------------------------------------

TEST_F(CatalogueLedger, LaybyesOfTheBranchByStatus) {
    auto lb = [&](const char* br, const char* doc, const char* date, const char* status, const char* total,
                  const char* paid) {
        // The balance is worked out from total and paid, so the three stored figures agree: LB2
        // has 500 - 150 = 350 left.
        const double balance = std::stod(total) - std::stod(paid);
        row("POSLBHeader", {{"Branch", br}, {"TxTp", "POSLBY"}, {"DocNo", doc}, {"TranDate", date}, {"Status", status},
                            {"Account", "LB" + std::string(doc)}, {"Name", std::string("Customer ") + doc},
                            {"TotalIncl", total}, {"Paid", paid}, {"Balance", test::money(balance)},
                            {"ExpiryDate", "2026/06/30"}});
    };
    // LB2 is stored before LB1, so the expected order has to come from the report.
    lb("001", "LB2", "2026/03/09", "O", "500", "150");
    lb("001", "LB1", "2026/03/02", "O", "120", "20");
    lb("001", "LB3", "2026/03/10", "C", "80", "80");
    lb("002", "LB9", "2026/03/10", "O", "999", "1");
    lb("001", "LB0", "2026/02/27", "O", "60", "10");

    // This report has no branch among its fields: dates and status only. It reports on the branch
    // of the example context, which is why LB9 of branch 002 is missing and a branch line is
    // printed all the same.
    ASSERT_TRUE(run("RPS042", {"2026/03/01", "2026/03/15", "O"})) << gErrorMsg;
    EXPECT_EQ(column("DocNo"), (Strings{"LB1", "LB2"}));
    EXPECT_EQ(column("StatusText"), (Strings{"Open", "Open"}));
    EXPECT_EQ(labels(), (Strings{"Branch", "Date Range", "Status"}));
    EXPECT_EQ(lines()["Branch"], "001 - Main Street");
    // The rows show the status as a word, but the selection line keeps the letter that was
    // entered.
    EXPECT_EQ(lines()["Status"], "O");
    const std::string text = pdf();
    EXPECT_NE(text.find("450.00"), std::string::npos) << text;  // balances 100 + 350
    EXPECT_NE(text.find("Customer LB2"), std::string::npos);

    // A blank status means the same as *ALL* and is also printed that way. The closed LB3 then
    // joins the two open ones.
    for (const char* all : {"*ALL*", ""}) {
        ASSERT_TRUE(run("RPS042", {"2026/03/01", "2026/03/15", all}));
        EXPECT_EQ(column("DocNo"), (Strings{"LB1", "LB2", "LB3"}));
        EXPECT_EQ(lines()["Status"], "*ALL*");
    }
    ASSERT_TRUE(run("RPS042", {"2026/03/11", "2026/03/15", "*ALL*"}));
    // No lay-by is dated from the 11th on. The report still succeeds, and run() has already
    // checked that its PDF was written.
    EXPECT_EQ(gPrinted.recordCount(), 0);
}

} // namespace
} // namespace qnl
