#pragma once
// A logged-in branch "001" of company "01" (head office "000" holds its stock
// classification) with the catalogue's templates loaded, and helpers that
// seed point-of-sale lines, documents, items, till cash-ups and payouts for
// the sales, till and store reports.
//
// A report can be printed with its own template, or with a "dump" template
// (company definition, which wins over the suite's) that prints every named
// column of each data set on a line of its own, so that a test reads back the
// rows a report extracted into its work tables:
//
//   useDumpTemplate("RPS033", {{"TillNo", "Status"}});
//   ASSERT_TRUE(rep_RPS033_Process());
//   auto rows = dumpedRows();             // rows[0] = {{"TillNo", "1"}, {"Status", "Over"}}
#include <map>
#include <string>
#include <vector>

#include "support/login_fixture.h"

namespace qnl::test {

class SalesReportFixture : public LoginFixture {
public:
    SalesReportFixture();
    ~SalesReportFixture();

    struct Item {
        std::string code{}, description{}, type = "S", dept{}, subDept{}, food{}, cat1{};
        std::string branch = "001", link = "";
        int units = 1;
        double avgCostIncl = 0;
        std::string status = "A";
    };
    void item(const Item& i);

    // One point-of-sale line and its document (one document per line).
    struct Line {
        std::string txtp = "POSCSH", docNo{}, date = "2026/03/10", code{}, description{};
        double qty = 1, priceExcl = 0, costExcl = 0;
        double discount = 0, rebAmnt = 0, rebAvg = 0, lineDiscount = 0, totalDiscount = 0;
        std::string branch = "001", till = "1", rep = "", dept{}, subDept{}, account = "CASH", time = "09:00:00";
        double vatRate = 15;
    };
    // Line totals as stored: excl = qty * price, incl = excl * (1 + vat), cost = qty * costExcl.
    void line(const Line& l);

    struct CashUp {
        std::string branch = "001", till{}, date{}, name{}, admin = "N";
        double openFloat = 0, cash = 0, cheques = 0, cards = 0, vouchers = 0, transfers = 0, tender1 = 0, tender2 = 0,
               tender3 = 0, tender4 = 0, countCash = 0, countCards = 0, pickups = 0, payouts = 0, closeFloat = 0,
               overUnder = 0;
    };
    void cashUp(const CashUp& c);

    struct Payout {
        std::string branch = "001", txtp = "POSDBP", docNo{}, till = "1", date{}, time = "10:00:00", code{}, payee{},
                    details{}, reference{};
        double amount = 0, vat = 0;
    };
    void payout(const Payout& p);

    void exec(const std::string& sql) { execCompany(sql); }

    // Installs the dump template as the company's definition of xReport; one
    // list of column names per data set (SQL01, SQL02, ...).
    void useDumpTemplate(const std::string& xReport, const std::vector<std::vector<std::string>>& xColumns);
    // The rows that the last dump printed, per data set (0 = SQL01).
    using Row = std::map<std::string, std::string>;
    std::vector<Row> dumpedRows(int xDataset = 0);

    // pdftotext -layout of the last report's PDF.
    std::string pdfText();
    // "label=value" of each selection line of the last request.
    std::vector<std::string> criteria();
    // The messages of the error dialogs shown.
    std::vector<std::string> dialogMessages();

private:
    std::vector<std::vector<std::string>> dumpColumns_;
};

} // namespace qnl::test
