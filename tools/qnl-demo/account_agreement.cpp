// The account's check that reports which total the same thing print the same
// total: the week's line discounts of the first trading branch in RPS004,
// RPS006 and RPS014, and its till payouts in the cash-ups (RPS033) and the
// payouts themselves (RPS038), each read from the report's own total line and
// set beside the figure worked out from the demo's rows.
#include <algorithm>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

#include "demo.h"
#include "printed.h"

namespace qnl::demo {

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '\f') line.erase(0, 1);
        out.push_back(line);
    }
    return out;
}

// The period of a report: the dates of its selection lines ("Label...: value").
std::pair<std::string, std::string> periodOf(const std::string& text) {
    static const std::regex label(R"(^\s*[A-Za-z/ ]*Date[A-Za-z/ ]*\.{2,}: ?(.*)$)");
    static const std::regex date(R"(\d{4}/\d{2}/\d{2})");
    std::string from, to;
    for (const auto& line : linesOf(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, label)) continue;
        const std::string value = m[1];
        for (std::sregex_iterator it(value.begin(), value.end(), date), end; it != end; ++it) {
            if (from.empty() || it->str() < from) from = it->str();
            if (to.empty() || it->str() > to) to = it->str();
        }
    }
    return {from, to};
}

// The column in a line of column headings: the heading set apart by two
// blanks or the line's ends, not a word of a group line ("Disbursement Code
// CASHIN"); its start and end, or npos.
std::pair<size_t, size_t> columnIn(const std::string& line, const std::string& heading) {
    auto apart = [&](size_t at) { return line.compare(at, 2, "  ") == 0; };
    for (size_t at = line.find(heading); at != std::string::npos; at = line.find(heading, at + 1)) {
        const size_t end = at + heading.size();
        if ((at == 0 || (at >= 2 && apart(at - 2))) && (end == line.size() || apart(end))) return {at, end};
    }
    return {std::string::npos, std::string::npos};
}

double amountOf(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return std::stod(text);
}

// The amount that the "Report Total" line prints under a column heading: of
// the amounts on that line, the one whose right end lies nearest the right end
// of the heading on the same page (the text of each page is laid out apart).
std::optional<double> reportTotal(const std::string& text, const std::string& heading) {
    static const std::regex amount(R"(-?\d{1,3}(?: \d{3})*\.\d{2}(?![\d]))");
    const std::vector<std::string> lines = linesOf(text);
    std::pair<size_t, size_t> column{std::string::npos, std::string::npos};
    for (const auto& line : lines) {
        if (const auto c = columnIn(line, heading); c.first != std::string::npos) column = c;
        if (line.find("Report Total") == std::string::npos || column.first == std::string::npos) continue;
        std::optional<double> best;
        size_t bestDistance = std::string::npos;
        for (std::sregex_iterator it(line.begin(), line.end(), amount), end; it != end; ++it) {
            const size_t right = static_cast<size_t>(it->position() + it->length());
            const size_t distance = right > column.second ? right - column.second : column.second - right;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = amountOf(it->str());
            }
        }
        // Farther than a column's width from the heading: the line has no amount under it.
        if (best && bestDistance <= 8) return best;
        return std::nullopt;
    }
    return std::nullopt;
}

double sumOf(Connection& c, const std::string& sql) {
    Dataset d = c.query(sql);
    d.first();
    return d.eof() ? 0 : d.field(0).asFloat();
}

struct Printed {
    const char* report;
    const char* heading;
};

struct Agreement {
    const char* what;
    std::vector<Printed> reports;
    const char* fromRows;  // what the demo's rows give, worked out below
    std::function<double(Connection&, const std::string& branch, const std::string& from, const std::string& to)> figure;
};

const std::vector<Agreement>& agreements() {
    static const std::vector<Agreement> all = {
        {"line discounts",
         {{"RPS004", "Discount"}, {"RPS006", "Discount"}, {"RPS014", "Discount"}},
         "the lines' discounts",
         [](Connection& c, const std::string& br, const std::string& from, const std::string& to) {
             return sumOf(c, "SELECT SUM(CASE WHEN TxTp IN ('POSCSR', 'POSART') THEN -LineDiscount ELSE LineDiscount "
                             "END) FROM DOCDetails WHERE CO = " + q(kCompany) + " AND SourceBranch = " + q(br) +
                                 " AND TranDate >= " + q(from) + " AND TranDate <= " + q(to) +
                                 " AND LineDiscount <> 0");
         }},
        {"till payouts",
         {{"RPS033", "Payouts"}, {"RPS038", "Disbursement"}},
         "paid out of the tills",
         [](Connection& c, const std::string& br, const std::string& from, const std::string& to) {
             return sumOf(c, "SELECT SUM(Amount) FROM POSPayOuts WHERE CO = " + q(kCompany) + " AND Branch = " + q(br) +
                                 " AND TxTp = 'POSDBP' AND PayDate >= " + q(from) + " AND PayDate <= " + q(to));
         }},
    };
    return all;
}

} // namespace

void printAgreementChecks(Connection& company, const std::map<std::string, std::string>& pdfTextByCode) {
    std::cout << "\nDiscounts and payouts of one week at the first trading branch, as each report totals them:\n";
    const std::vector<std::string> branches = branchCodes(1);
    int agreed = 0;
    std::string wrong;
    for (const auto& a : agreements()) {
        std::cout << "  " << std::left << std::setw(16) << a.what;
        std::string from, to;
        std::vector<std::optional<double>> figures;
        for (const auto& p : a.reports) {
            auto text = pdfTextByCode.find(p.report);
            std::optional<double> v;
            if (text != pdfTextByCode.end()) {
                v = reportTotal(text->second, p.heading);
                const auto period = periodOf(text->second);
                if (from.empty()) std::tie(from, to) = period;
                else if (period != std::make_pair(from, to)) v.reset();  // another week is no comparison
            }
            figures.push_back(v);
            std::cout << p.report << " " << p.heading << " " << (v ? printed(*v) : std::string("(not found)")) << ";  ";
        }
        bool same = !from.empty();
        std::string rows;
        if (same) {
            const std::string expected = printed(a.figure(company, branches[1], from, to));
            rows = expected;
            for (const auto& v : figures) same = same && v && printed(*v) == expected;
        }
        std::cout << a.fromRows << " " << (rows.empty() ? "(no period)" : rows) << "  "
                  << (same ? "agree" : "DO NOT AGREE") << "\n";
        if (same) ++agreed;
        else wrong += std::string(" ") + a.what + ";";
    }
    std::cout << "\nDiscount and payout figures agreeing: " << agreed << " of " << agreements().size()
              << (wrong.empty() ? std::string() : "; not:" + wrong.substr(0, wrong.size() - 1)) << "\n";
}

} // namespace qnl::demo
