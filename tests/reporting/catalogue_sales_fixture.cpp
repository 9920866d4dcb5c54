/*
 * Seeds the database with stock, sales, till and payout rows for report tests, then reads what a
 * report printed back out of its PDF as text. A test adds its rows, calls useDumpTemplate to
 * replace a report's stored layout with one that prints a marker and name=value lines, runs the
 * report, and calls dumpedRows to turn the text from pdfText into maps. The two ends share
 * dumpColumns_, so the template has to be set before rows are read. The report request and its SQL
 * are global state, which the fixture clears on both construction and destruction.
 */
#include "catalogue_sales_fixture.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/text.h"
#include "reporting/reprequest.h"
#include "reporting/reptemplates.h"
#include "report_helpers.h"
#include "writers/writer.h"

namespace qnl::test {

namespace {

std::string q(const std::string& v) { return wr_Quote(v); }
std::string q(double v) { return wr_Quote(v); }

} // namespace

// Throwing stops a test from running against a missing log-in or missing templates. The destructor
// does not run for an object whose constructor threw, so its clean-up is skipped in that case.
SalesReportFixture::SalesReportFixture() {
    if (!logIn(kBranch)) throw std::runtime_error("log-in failed: " + gErrorMsg);
    gAP = 202603;
    if (!rep_LoadTemplates(cData.QuenlarCommon, rep_TemplateFolder(), "QUENLAR"))
        throw std::runtime_error("templates: " + gErrorMsg);
    resetReportRequest();
    sfg_ClearSQL();
}

SalesReportFixture::~SalesReportFixture() {
    resetReportRequest();
    sfg_ClearSQL();
}

// The company is fixed at '01' here and in the other inserts, so the rows of one test belong
// together; the branch comes from the caller.
void SalesReportFixture::item(const Item& i) {
    exec("INSERT INTO STKMaster ([CO], [Branch], [StockCode], [LinkCode], [Description1], [Units], [StockType], "
         "[Status], [AvgCostIncl], [DeptCode], [SubDept], [Food], [Category1]) VALUES ('01', " +
         q(i.branch) + ", " + q(i.code) + ", " + q(i.link) + ", " + q(i.description) + ", " +
         q(static_cast<double>(i.units)) + ", " + q(i.type) + ", " + q(i.status) + ", " + q(i.avgCostIncl) + ", " +
         q(i.dept) + ", " + q(i.subDept) + ", " + q(i.food) + ", " + q(i.cat1) + ") ;");
}

// Derives the money columns from quantity, unit price, unit cost and a VAT rate given in percent.
// With qty 2, priceExcl 100, costExcl 60 and vatRate 15: excl 200, vat 30, incl 230, cost 120,
// costIncl 138, priceIncl 115 and profit 80. The discount fields are stored as given and do not
// reduce these totals.
void SalesReportFixture::line(const Line& l) {
    const double excl = l.qty * l.priceExcl, vat = excl * l.vatRate / 100, incl = excl + vat;
    const double cost = l.qty * l.costExcl, costIncl = cost * (1 + l.vatRate / 100);
    const double priceIncl = l.priceExcl * (1 + l.vatRate / 100);
    exec("INSERT INTO DOCDetails ([CO], [Branch], [SourceBranch], [TxTp], [TillNo], [DocNo], [Account], [TranDate], "
         "[StockCode], [LinkCode], [Description1], [Quantity], [PriceExcl], [PriceIncl], [DiscountValue], "
         "[LineDiscount], [TotalDiscount], [LineVAT], [LineTotalExcl], [LineTotalIncl], [TotalCostExcl], "
         "[TotalCostIncl], [Profit], [SalesRep], [Dept], [SubDept], [RebAmnt], [RebAvgAmnt]) VALUES ('01', " +
         q(l.branch) + ", " + q(l.branch) + ", " + q(l.txtp) + ", " + q(l.till) + ", " + q(l.docNo) + ", " +
         q(l.account) + ", " + q(l.date) + ", " + q(l.code) + ", '', " + q(l.description) + ", " + q(l.qty) + ", " +
         q(l.priceExcl) + ", " + q(priceIncl) + ", " + q(l.discount) + ", " + q(l.lineDiscount) + ", " +
         q(l.totalDiscount) + ", " + q(vat) + ", " + q(excl) + ", " + q(incl) + ", " + q(cost) + ", " + q(costIncl) +
         ", " + q(excl - cost) + ", " + q(l.rep) + ", " + q(l.dept) + ", " + q(l.subDept) + ", " + q(l.rebAmnt) + ", " +
         q(l.rebAvg) + ") ;");
    // The header carries the totals of this line alone. A second call with the same document
    // number issues another header insert instead of adding to the first.
    exec("INSERT INTO DOCHeader ([CO], [Branch], [SourceBranch], [TxTp], [TillNo], [DocNo], [Account], [TranDate], "
         "[TranTime], [TotalExcl], [TotalIncl], [TotalCostExcl], [TotalCostIncl]) VALUES ('01', " +
         q(l.branch) + ", " + q(l.branch) + ", " + q(l.txtp) + ", " + q(l.till) + ", " + q(l.docNo) + ", " +
         q(l.account) + ", " + q(l.date) + ", " + q(l.time) + ", " + q(excl) + ", " + q(incl) + ", " + q(cost) + ", " +
         q(costIncl) + ") ;");
}

// Nothing is calculated here: counts, floats and overUnder are stored as passed, so a test that
// needs them to agree must supply matching figures.
void SalesReportFixture::cashUp(const CashUp& c) {
    exec("INSERT INTO POSTillHistory ([CO], [Branch], [TillNo], [CashupDate], [Name], [AdminTill], [OpenFloat], "
         "[Cash], [Cheques], [CreditCards], [Vouchers], [Transfers], [TenderAmount1], [TenderAmount2], "
         "[TenderAmount3], [TenderAmount4], [CashCount], [CreditCardsCount], [PickUps], [Payouts], [CloseFloat], "
         "[OverUnder]) VALUES ('01', " +
         q(c.branch) + ", " + q(c.till) + ", " + q(c.date) + ", " + q(c.name) + ", " + q(c.admin) + ", " +
         q(c.openFloat) + ", " + q(c.cash) + ", " + q(c.cheques) + ", " + q(c.cards) + ", " + q(c.vouchers) + ", " +
         q(c.transfers) + ", " + q(c.tender1) + ", " + q(c.tender2) + ", " + q(c.tender3) + ", " + q(c.tender4) +
         ", " + q(c.countCash) + ", " + q(c.countCards) + ", " + q(c.pickups) + ", " + q(c.payouts) + ", " +
         q(c.closeFloat) + ", " + q(c.overUnder) + ") ;");
}

void SalesReportFixture::payout(const Payout& p) {
    exec("INSERT INTO POSPayOuts ([CO], [Branch], [TxTp], [DocNo], [TillNo], [PayDate], [PayTime], [PayoutCode], "
         "[Payee], [Details], [Reference], [Amount], [VATAmount]) VALUES ('01', " +
         q(p.branch) + ", " + q(p.txtp) + ", " + q(p.docNo) + ", " + q(p.till) + ", " + q(p.date) + ", " + q(p.time) +
         ", " + q(p.code) + ", " + q(p.payee) + ", " + q(p.details) + ", " + q(p.reference) + ", " + q(p.amount) +
         ", " + q(p.vat) + ") ;");
}

void SalesReportFixture::useDumpTemplate(const std::string& xReport,
                                         const std::vector<std::vector<std::string>>& xColumns) {
    // The format header comes first, as in the stored templates.
    using json = nlohmann::ordered_json;
    // Kept so that dumpedRows can tell real column lines from other text; the index is the dataset
    // number.
    dumpColumns_ = xColumns;
    // Builds one band: the marker label on top, then one expression per row, 3.5 units apart. A
    // column QTY becomes the expression 'QTY=' + QTY, and two columns give a height of 3.5 * 3 + 1
    // = 11.5.
    auto band = [](size_t ds, const std::vector<std::string>& cols) {
        json els = json::array();
        els.push_back({{"type", "label"}, {"x", 0}, {"y", 0}, {"w", 60}, {"h", 3},
                       {"text", "@@ROW" + std::to_string(ds)}});
        for (size_t i = 0; i < cols.size(); ++i)
            els.push_back({{"type", "expression"}, {"x", 0}, {"y", 3.5 * (i + 1)}, {"w", 277}, {"h", 3},
                           {"expression", "'" + cols[i] + "=' + " + cols[i]}});
        return json{{"height", 3.5 * (cols.size() + 1) + 1}, {"elements", els}};
    };
    // ordered_json keeps keys in insertion order, where plain json would sort them and move
    // "format" from the front.
    json t = {{"format", "qnl-report"},
              {"version", 1},
              {"name", "Dump"},
              {"page", {{"size", "A4"}, {"orientation", "landscape"},
                        {"margins", {{"top", 5}, {"bottom", 5}, {"left", 5}, {"right", 5}}}}},
              {"font", {{"family", "DejaVu Sans"}, {"size", 6}}}};
    // Entry 0 is the main dataset and is required: at() throws on an empty list, before the stored
    // template is touched.
    t["detail"] = band(0, xColumns.at(0));
    if (xColumns.size() > 1) {
        json subs = json::array();
        for (size_t n = 1; n < xColumns.size(); ++n) {
            // Dataset names count from 1 but markers from 0, so entry 1 reads SQL02 and prints
            // @@ROW1.
            json s = {{"dataset", "SQL0" + std::to_string(n + 1)}};
            s["detail"] = band(n, xColumns[n]);
            subs.push_back(s);
        }
        t["subReports"] = subs;
    }
    // Removing the old row first makes the dump layout the only one stored under this report name.
    exec("DELETE FROM SysReports WHERE RepName = " + q(xReport) + " ;");
    exec("INSERT INTO SysReports ([CO], [RepName], [Description], [ReportTemplate]) VALUES ('01', " + q(xReport) +
         ", 'Dump', " + q(t.dump(1)) + ") ;");
}

// Returns one map per printed band of the chosen dataset, in print order. A marker opens a row and
// the lines after it fill that row until the next marker.
std::vector<SalesReportFixture::Row> SalesReportFixture::dumpedRows(int xDataset) {
    std::vector<Row> rows;
    std::istringstream in(pdfText());
    std::string line;
    int current = -1;
    const std::string marker = "@@ROW";
    while (std::getline(in, line)) {
        // pdftotext puts a form feed before the first line of a new page, which would otherwise
        // hide a marker there.
        std::string t = trimmed(line);
        while (!t.empty() && t[0] == '\f') t.erase(0, 1);
        if (t.rfind(marker, 0) == 0) {
            current = std::stoi(t.substr(marker.size()));
            if (current == xDataset) rows.emplace_back();
            continue;
        }
        // Also guards rows.back() below: for a dataset of 0 or more, getting past this means a
        // marker has already added a row.
        if (current != xDataset) continue;
        // Splits at the first '=', so a value may contain more of them: REF=A=B gives key REF and
        // value A=B.
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = t.substr(0, eq);
        // Only listed names are accepted, so page text that happens to contain '=' is ignored.
        for (const auto& c : dumpColumns_.at(xDataset))
            if (c == key) rows.back()[key] = trimmed(t.substr(eq + 1));
    }
    return rows;
}

// No PDF location gives empty text, and so no rows. The -layout option keeps each printed line on
// its own line, which the parsing relies on, and "-" sends the text to standard output. The path
// sits in single quotes, so it must not contain one.
std::string SalesReportFixture::pdfText() {
    if (trimmed(sr_PDFLocation).empty()) return "";
    return run("pdftotext -layout '" + sr_PDFLocation + "' -");
}

std::vector<std::string> SalesReportFixture::criteria() {
    std::vector<std::string> out;
    for (const auto& c : gReportCriteria) out.push_back(c->Criterion + "=" + c->Value);
    return out;
}

// Dialogs of other kinds are skipped, so an empty result means no error was recorded, not that no
// dialog appeared.
std::vector<std::string> SalesReportFixture::dialogMessages() {
    std::vector<std::string> out;
    for (const auto& d : window().dialogs)
        if (d.kind == "error") out.push_back(d.error.message);
    return out;
}

} // namespace qnl::test
