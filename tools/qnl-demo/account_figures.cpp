// The account's check of the mailed catalogue reports: for each, one figure
// of its PDF against the same figure worked out here from the demo's own rows,
// with SQL of the account's own and never through the report's routine.
#include <cctype>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "demo.h"
#include "printed.h"
#include "reporting/catalogue/catalogue.h"

namespace qnl::demo {

namespace {

// The figure as a word of the text, not the tail of a longer number: a blank
// between digits is a thousands blank ("1 500.00" in "11 500.00" is not it).
bool printedIn(const std::string& text, const std::string& figure) {
    // The cast is needed because isdigit is undefined for negative values, which bytes above 127
    // can be where char is signed.
    auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    // A refused hit does not end the search. It goes on one character further, so a figure that
    // first turns up as the tail of a longer number is still found where it stands alone.
    for (size_t at = text.find(figure); at != std::string::npos; at = text.find(figure, at + 1)) {
        const size_t end = at + figure.size();
        // Looking for "500.00" in "1 500.00" finds a blank before it and a digit before that
        // blank, so the hit is refused. In "Total 500.00" a letter stands there and the hit
        // counts. Columns of numbers must therefore be at least two blanks apart for a figure in a
        // later column to be found.
        const bool startOk = at == 0 || text[at - 1] == '\n' || (text[at - 1] == ' ' && !(at >= 2 && digit(at - 2)));
        // The text must end or go on with a blank or a new line, so "500.00" is not found in
        // "500.005".
        const bool endOk = end == text.size() || text[end] == ' ' || text[end] == '\n';
        if (startOk && endOk) return true;
    }
    return false;
}

// The period and branch of a report, from its selection lines.
struct Selection {
    // B01 stands when a report prints no branch with a name after it. Both dates stay empty when
    // it prints none, which the caller uses as the sign to fill in the common week.
    std::string branch = "B01", from, to;
    bool allBranches = false;  // "*ALL*"
    std::string option;        // RPS003's transaction-type letter
};

// Reads every line shaped like "Label...: value" and takes from it what the label's name calls
// for. A later branch line replaces an earlier one, while dates only widen the period.
Selection selectionOf(const std::string& text) {
    Selection s;
    std::istringstream lines(text);
    // At least two dots must stand before the colon, so ordinary text with a colon is passed over.
    // For "Branch....: B02 - North" the name is "Branch" and the value "B02 - North".
    static const std::regex label(R"(^\s*([A-Za-z/ ]+?)\.{2,}: ?(.*)$)");
    static const std::regex date(R"(\d{4}/\d{2}/\d{2})");
    // The code counts only when " - " follows it. "*ALL*" does not match, so such a report keeps
    // the default branch and sets allBranches instead.
    static const std::regex branch(R"(^(\w+) - )");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, label)) continue;
        const std::string name = m[1], value = m[2];
        std::smatch b;
        if (name.find("Branch") != std::string::npos && std::regex_search(value, b, branch)) s.branch = b[1];
        if (name.find("Branch") != std::string::npos && value.rfind("*ALL*", 0) == 0) s.allBranches = true;
        if (name == "TxTp" && !value.empty()) s.option = value.substr(0, 1);
        if (name.find("Date") == std::string::npos) continue;
        // One line may hold both ends of a period. Dates written year first sort as text in date
        // order, so plain string comparison finds the earliest and the latest. A single date
        // becomes both ends.
        for (std::sregex_iterator it(value.begin(), value.end(), date), end; it != end; ++it) {
            const std::string d = it->str();
            if (s.from.empty() || d < s.from) s.from = d;
            if (s.to.empty() || d > s.to) s.to = d;
        }
    }
    return s;
}

// Takes the first column of the first row, and 0 when the query returns no row.
double sumOf(Connection& c, const std::string& sql) {
    Dataset d = c.query(sql);
    d.first();
    return d.eof() ? 0 : d.field(0).asFloat();
}

// One entry of the table below: the words printed beside the figure and the query that works it
// out. The figure is looked for anywhere in the report's text; further figures go through "more",
// which does its own search and printing.
struct Check {
    const char* what;
    std::function<double(Connection&, const Selection&)> figure;
    // Set: further figures of the report, each on a line of its own; true when all are printed.
    std::function<bool(Connection&, const Selection&, const std::string& text)> more = nullptr;
};

// Starts with " FROM", so it goes straight after a select list, and ends inside the WHERE, so
// callers can add further " AND ..." conditions. The table must have the columns CO, SourceBranch
// and TranDate. Both end dates belong to the period.
std::string docs(const Selection& s, const char* table = "DOCDetails") {
    return std::string(" FROM ") + table + " WHERE CO = " + q(kCompany) + " AND SourceBranch = " + q(s.branch) +
           " AND TranDate >= " + q(s.from) + " AND TranDate <= " + q(s.to);
}
// Begins with " AND ", so it can only follow a WHERE that already has a condition. Both ends are
// included here too.
std::string between(const char* column, const Selection& s) {
    return std::string(" AND ") + column + " >= " + q(s.from) + " AND " + column + " <= " + q(s.to);
}

// Sales less returns, excluding VAT, of the period's point-of-sale lines.
double netSales(Connection& c, const Selection& s) {
    // The ELSE branch subtracts every type that is not a sale, so it relies on the filter in the
    // next line letting through just the two sale and two return types. A sale of 100 and a return
    // of 30 give 70.
    return sumOf(c, "SELECT SUM(CASE WHEN TxTp IN ('POSCSH', 'POSASL') THEN LineTotalExcl ELSE -LineTotalExcl END)" +
                        docs(s) + " AND TxTp IN ('POSCSH', 'POSASL', 'POSCSR', 'POSART') AND StockType <> 'H'");
}

// Units found less units missing in the period's stock counts.
double countedUnits(Connection& c, const Selection& s) {
    // Rows marked 'C' subtract their quantity and the rest add it: 5 units on a 'D' row and 2 on a
    // 'C' row give 3.
    return sumOf(c, "SELECT SUM(CASE WHEN DrCr = 'C' THEN -Qty ELSE Qty END) FROM STKTxan WHERE CO = " + q(kCompany) +
                        " AND Branch = " + q(s.branch) + " AND TxTp IN ('STKADC', 'STKADD')" + between("TranDate", s));
}

// The sales of the items whose net GP over the period is above 25 %, per
// sale type as the report groups them.
double salesAboveGP(Connection& c, const Selection& s) {
    // The rows are fetched one by one and added up here, because the 25 % limit applies to an
    // item's total over the period and not to each line.
    Dataset d = c.query("SELECT TxTp, StockCode, LinkCode, LineTotalExcl, Profit, RebAvgAmnt, Quantity" + docs(s) +
                        " AND TxTp IN ('POSCSH', 'POSASL')");
    std::map<std::string, std::pair<double, double>> items;  // sales, net profit
    for (d.first(); !d.eof(); d.next()) {
        // The key joins sale type, stock code and link code, so an item sold both for cash and on
        // account is judged twice, once for each. A new key starts with both sums at 0, and the
        // names are references into the map, so adding to them updates the entry.
        auto& [sales, net] = items[d.fieldByName("TxTp").asString() + "|" + d.fieldByName("StockCode").asString() +
                                   "|" + d.fieldByName("LinkCode").asString()];
        sales += d.fieldByName("LineTotalExcl").asFloat();
        net += d.fieldByName("Profit").asFloat() + d.fieldByName("RebAvgAmnt").asFloat() * d.fieldByName("Quantity").asFloat();
    }
    double total = 0;
    // The percentage is rounded to two decimals before it is compared. Sales of 200 with a net
    // profit of 50 give 25.00 and are left out; a net profit of 50.02 gives 25.01 and adds the
    // 200. Items whose sales come to 0 are passed over, which also avoids dividing by zero.
    for (const auto& [key, v] : items)
        if (v.first != 0 && std::round(v.second / v.first * 10000) / 100 > 25) total += v.first;
    return total;
}

// The point-of-sale documents the transaction report lists: those with a
// line that counts, of the transaction types its option chooses.
std::string listedSlips(const Selection& s) {
    // The header table is named H throughout, so whatever select list goes in front must use that
    // name, as the ones from drawn do.
    std::string w = " FROM DOCHeader H WHERE H.CO = " + q(kCompany) + between("H.TranDate", s);
    if (!s.allBranches) w += " AND H.SourceBranch = " + q(s.branch);
    // The option letter chooses the transaction types. A letter that is not in the map, or none at
    // all, adds no condition and so keeps every type.
    static const std::map<std::string, std::string> options = {
        {"B", " AND H.TxTp = 'POSCSH'"}, {"C", " AND H.TxTp = 'POSASL'"}, {"D", " AND H.TxTp = 'POSCSR'"},
        {"E", " AND H.TxTp = 'POSART'"}, {"F", " AND H.TxTp IN ('POSCSH', 'POSCSR', 'POSASL', 'POSART')"},
        {"G", " AND H.TxTp LIKE 'DEBPM%'"}};
    if (auto o = options.find(s.option); o != options.end()) w += o->second;
    // EXISTS keeps each header to one row however many lines match. With a plain join, a slip of
    // three lines would add its tender three times.
    return w + " AND EXISTS (SELECT 1 FROM DOCDetails D WHERE D.CO = H.CO AND D.Branch = H.Branch AND "
               "D.TxTp = H.TxTp AND D.DocNo = H.DocNo AND D.TranDate = H.TranDate AND D.StockType <> 'H')";
}

// A slip's tender as the drawer sees it: returns and refunds are paid out.
std::string drawn(const char* column) {
    // The column is put after "H.", so this fits only a query that names the header table H, as
    // listedSlips does. Cash of 100 on a sale and 30 on a POSCSR slip sum to 70.
    return std::string("SUM(CASE WHEN H.TxTp IN ('POSCSR', 'POSART', 'POSLIR', 'POSLEF', 'DEBPMR', 'DEBPXR', "
                       "'DEBRFN') THEN -H.") + column + " ELSE H." + column + " END)";
}

// The amounts printed after label on the line that holds it.
std::vector<std::string> amountsAfter(const std::string& text, const std::string& label) {
    // Only the first place where the label occurs is used. Without the label the result is empty,
    // which cannot equal a list of five tenders and so counts as not found.
    const size_t at = text.find(label);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at);
    // Stops at the end of the label's own line, so amounts of the next till are not picked up.
    const std::string rest = text.substr(at + label.size(), end == std::string::npos ? std::string::npos
                                                                                      : end - at - label.size());
    // A blank followed by three digits belongs to the number, so "1 500.00" is read as one amount
    // and not as two.
    static const std::regex amount(R"(-?\d{1,3}(?: \d{3})*\.\d\d)");
    std::vector<std::string> out;
    for (std::sregex_iterator it(rest.begin(), rest.end(), amount), e; it != e; ++it) out.push_back(it->str());
    return out;
}

// The five tenders of the transaction report, as it heads them.
const std::pair<const char*, const char*> kTenders[] = {
    {"Cash", "cash"}, {"Cheques", "cheques"}, {"CreditCards", "cards"}, {"Vouchers", "vouchers"}, {"Transfers", "transfers"}};

// Each till's five tender totals, every slip once, on its "Total for Till"
// line (with every branch, "Total for Branch B Till T"), and the report's.
bool tillTotals(Connection& c, const Selection& s, const std::string& text) {
    // Prints a line for each till and one for the report, and returns true only if all of them
    // match the PDF.
    std::string sums;
    // Each tender's column name is also its alias, so printedTenders can read the sum back by the
    // same name. The order of kTenders must be the order in which the report prints its columns,
    // because the lists are compared place by place.
    for (const auto& [column, name] : kTenders) sums += ", " + drawn(column) + " AS " + column;
    // Amounts are turned into their printed form first, so the comparison is between texts and
    // tiny differences in floating-point sums do not matter.
    auto printedTenders = [](const Dataset& d) {
        std::vector<std::string> v;
        for (const auto& [column, name] : kTenders) v.push_back(printed(d.fieldByName(column).asFloat()));
        return v;
    };
    auto show = [](const std::string& what, const std::vector<std::string>& figures, bool found) {
        std::cout << "          " << std::left << std::setw(24) << what;
        for (const auto& f : figures) std::cout << std::right << std::setw(11) << f;
        std::cout << "  " << (found ? "in the PDF" : "NOT IN THE PDF") << "\n";
    };
    std::cout << "          " << std::left << std::setw(24) << "five tenders of the slips";
    for (const auto& [column, name] : kTenders) std::cout << std::right << std::setw(11) << name;
    std::cout << "\n";
    // Grouped by branch as well as till, because two branches may use the same till number.
    Dataset d = c.query("SELECT H.SourceBranch, H.TillNo" + sums + listedSlips(s) +
                        " GROUP BY H.SourceBranch, H.TillNo ORDER BY H.SourceBranch, H.TillNo");
    bool all = true;
    for (d.first(); !d.eof(); d.next()) {
        const std::string branch = d.fieldByName("SourceBranch").asString();
        const std::string till = d.fieldByName("TillNo").asString();
        // The blank at the end of the label matters: without it "Total for Till 1" would also be
        // found in the line of till 10.
        const std::string label = s.allBranches ? "Total for Branch " + branch + " Till " + till + " "
                                                : "Total for Till " + till + " ";
        const std::vector<std::string> figures = printedTenders(d);
        // Equal means the same number of amounts, in the same order and the same form; an extra or
        // missing amount on the line is a mismatch.
        const bool found = amountsAfter(text, label) == figures;
        show((s.allBranches ? branch + " " : std::string()) + "till " + till, figures, found);
        // The loop goes on after a mismatch, so the account shows every till and not just the
        // first that is wrong.
        all = all && found;
    }
    // With no slips there is nothing to compare, and that counts as a failed check rather than a
    // passed one.
    if (d.isEmpty()) {
        std::cout << "          no slips listed\n";
        return false;
    }
    // The COUNT gives the select list a first column, which is needed because sums begins with a
    // comma. Without a GROUP BY the totals come back in a single row.
    Dataset r = c.query("SELECT COUNT(*) AS N" + sums + listedSlips(s));
    r.first();
    const std::vector<std::string> report = printedTenders(r);
    const bool found = amountsAfter(text, "Report Total") == report;
    show("report total", report, found);
    return all && found;
}

// The checks by report code, built on the first call and kept. A report without an entry here is
// listed as "no check" and counts as not matched, so a new catalogue report needs a line in this
// table. Only RPS003 sets the further check.
const std::map<std::string, Check>& checks() {
    static const std::map<std::string, Check> all = {
        {"RPS001", {"account sales incl of the slips", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(TotalIncl)" + docs(s, "DOCHeader") + " AND TxTp = 'POSASL'"); }}},
        {"RPS003", {"cash in less cash out, each slip once", [](Connection& c, const Selection& s) {
             // Both parts name the header table H and must be used together; docs would not fit
             // here, because it gives its table no short name.
             return sumOf(c, "SELECT " + drawn("Cash") + listedSlips(s)); }, tillTotals}},
        {"RPS004", {"sales less returns excl of the lines", netSales}},
        {"RPS005", {"account sales excl of the lines", [](Connection& c, const Selection& s) {
             // Lines of stock type 'H' are left out here as in netSales, so the two figures can be
             // set side by side.
             return sumOf(c, "SELECT SUM(LineTotalExcl)" + docs(s) + " AND TxTp = 'POSASL' AND StockType <> 'H'"); }}},
        {"RPS006", {"cash sales excl of the lines", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(LineTotalExcl)" + docs(s) + " AND TxTp = 'POSCSH' AND StockType <> 'H'"); }}},
        {"RPS008", {"sales less returns excl of the lines", netSales}},
        {"RPS014", {"incl total of the lines with a line discount", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(LineTotalIncl)" + docs(s) + " AND LineDiscount <> 0"); }}},
        {"RPS033", {"card takings of the cash slips", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(CreditCards)" + docs(s, "DOCHeader") + " AND TxTp = 'POSCSH'"); }}},
        {"RPS038", {"till disbursements paid", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(Amount) FROM POSPayOuts WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(s.branch) + " AND TxTp = 'POSDBP'" + between("PayDate", s)); }}},
        {"RPS039", {"price below list times quantity", [](Connection& c, const Selection& s) {
             // Adds the charged price less the base price, times quantity: 100 against a base of
             // 90, sold 3 times, gives 30, and a price under the base gives a negative amount.
             // Lines without a base price are left out, as their whole price would count as
             // difference.
             return sumOf(c, "SELECT SUM((Price - BasePrice) * Quantity)" + docs(s) +
                                 " AND TxTp IN ('POSCSH', 'POSASL') AND BasePrice <> Price AND BasePrice <> 0"); }}},
        {"RPS042", {"value of the lay-byes begun", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(TotalIncl) FROM POSLBHeader WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(s.branch) + between("TranDate", s)); }}},
        {"RPS056", {"cash taken on the cash slips", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(Cash)" + docs(s, "DOCHeader") + " AND TxTp = 'POSCSH'"); }}},
        {"RPS059", {"card takings of the day's sales", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(CreditCards)" + docs(s, "DOCHeader") + " AND TxTp IN ('POSCSH', 'POSASL')"); }}},
        {"RPS060", {"sales excl of the items above 25 % net GP", salesAboveGP}},
        {"RPS062", {"incl total of the returned lines", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(LineTotalIncl)" + docs(s) + " AND TxTp IN ('POSCSR', 'POSART')"); }}},
        {"RST033", {"goods received incl", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(GRVTotalIncl) FROM STKGRVHead WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(s.branch) + " AND TxTp = 'STKGRV'" + between("GRVDate", s)); }}},
        {"RST037", {"value of the transfers sent", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(TotalExcl) FROM STKDocHdr WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(s.branch) + " AND TxTp = 'STKIBO'" + between("TranDate", s)); }}},
        {"RST052", {"units found less units missing in the counts", countedUnits}},
        {"RST053", {"units found less units missing in the counts", countedUnits}},
        {"RST057", {"sales less returns excl of the lines", netSales}},
        {"RST062", {"units dispatched", [](Connection& c, const Selection& s) {
             // The dispatch date stands on the header, so the lines are joined to it on all five
             // key columns. Leaving one out could pair a line with several headers and add its
             // quantity more than once.
             return sumOf(c, "SELECT SUM(D.DispatchQty) FROM DEBDispDet D JOIN DEBDispHdr H ON H.CO = D.CO AND "
                             "H.Branch = D.Branch AND H.TxTp = D.TxTp AND H.DocNo = D.DocNo AND H.DispatchNo = "
                             "D.DispatchNo WHERE D.CO = " + q(kCompany) + " AND D.Branch = " + q(s.branch) +
                                 between("H.DispDate", s)); }}},
        {"RCR013", {"creditor credit journals", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(Amount) FROM CRDTxans WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(s.branch) + " AND TxTp = 'CRDJCR'" + between("TranDate", s)); }}},
        {"RDR008", {"account sales incl of the slips", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(TotalIncl)" + docs(s, "DOCHeader") + " AND TxTp = 'POSASL'"); }}},
        {"RDR009", {"debtor payments taken at the tills", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(TotalIncl)" + docs(s, "DOCHeader") + " AND TxTp = 'DEBPMT'"); }}},
        {"RDR010", {"debtor settlement discounts", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(Amount) FROM DEBTxan WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(s.branch) + " AND TxTp = 'DEBJCR'" + between("TranDate", s)); }}},
        {"COF400", {"cash office payments", [](Connection& c, const Selection& s) {
             return sumOf(c, "SELECT SUM(Amount) FROM POSCOFPayOuts WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(s.branch) + between("PayDate", s)); }}},
        {"GLG412", {"ledger journal debits", [](Connection& c, const Selection& s) {
             // No branch condition here: the debits are those of the whole company, whatever
             // branch the report names.
             return sumOf(c, "SELECT SUM(Debit) FROM GLGAccTxans WHERE CO = " + q(kCompany) +
                                 " AND TxTp = 'GLGJNL'" + between("TranDate", s)); }}},
    };
    return all;
}

} // namespace

// Goes through the catalogue rather than the PDFs, so a report that was not mailed still gets its
// line. Nothing is returned; the result is the printed list and the count at its end.
void printFigureChecks(Connection& company, const std::map<std::string, std::string>& pdfTextByCode) {
    std::cout << "\nOne figure of each mailed catalogue report, worked out from the demo's rows:\n";
    // A report that prints no dates ran over the week the others print.
    Selection week;
    // Of the periods longer than one day this picks the one that ends last and, among those with
    // the same end, the one that starts first. Given days 5 to 7 and days 1 to 7, it takes 1 to 7.
    // Reports for a single day or without dates have no say.
    for (const auto& [code, text] : pdfTextByCode) {
        const Selection s = selectionOf(text);
        if (s.from < s.to && (week.from.empty() || s.to > week.to || (s.to == week.to && s.from < week.from))) week = s;
    }
    // Members counts each entry of kind Report, including those not mailed or without a check, so
    // any of these keeps the final count below the full number.
    int members = 0, checked = 0;
    std::string wrong;
    for (const auto& e : rep_Catalogue()) {
        if (e.kind != CatalogueEntryKind::Report) continue;
        ++members;
        auto text = pdfTextByCode.find(e.code);
        auto check = checks().find(e.code);
        std::cout << "  " << std::left << std::setw(8) << e.code;
        if (text == pdfTextByCode.end() || check == checks().end()) {
            std::cout << (text == pdfTextByCode.end() ? "not mailed" : "no check") << "\n";
            wrong += " " + e.code;
            continue;
        }
        Selection s = selectionOf(text->second);
        // Testing one end is enough, since selectionOf sets both from the first date it finds. The
        // branch and option stay those of the report itself.
        if (s.from.empty()) {
            s.from = week.from;
            s.to = week.to;
        }
        std::string figure;
        // Caught for each report, so a query that fails costs only that report its check and the
        // loop goes on.
        try {
            figure = printed(check->second.figure(company, s));
        } catch (const std::exception& ex) {
            std::cout << "cannot work the figure out: " << ex.what() << "\n";
            wrong += " " + e.code;
            continue;
        }
        // The figure is searched for in its printed form, so it must agree with the PDF to the
        // last digit shown.
        bool found = printedIn(text->second, figure);
        // The left alignment set for the code above still holds for the description, while widths
        // last for one value only. A period of one day is shown as a single date.
        std::cout << std::setw(48) << check->second.what << std::right << std::setw(13) << figure << "  " << s.from
                  << (s.to == s.from ? "" : " - " + s.to) << "  " << (found ? "in the PDF" : "NOT IN THE PDF") << "\n";
        // The further check is called before found is looked at, so its lines are printed even
        // when the first figure was missing. Both must hold for the report to count.
        if (check->second.more) {
            try {
                found = check->second.more(company, s, text->second) && found;
            } catch (const std::exception& ex) {
                std::cout << "cannot work the figures out: " << ex.what() << "\n";
                found = false;
            }
        }
        // Each report reaches either this count or the list of those not matched, so the two
        // together make up all members.
        if (found) ++checked;
        else wrong += " " + e.code;
    }
    std::cout << "\nCatalogue figures checked: " << checked << " of " << members
              << (wrong.empty() ? std::string() : "; not matched:" + wrong) << "\n";
}

} // namespace qnl::demo
