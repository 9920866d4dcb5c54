// The short account of a demo run: what the day end left in the databases and
// where its files are.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>

#include "demo.h"

namespace fs = std::filesystem;

namespace qnl::demo {

namespace {

// A last line without its newline counts too: "a\nb" and "a\nb\n" both give 2, and an empty string
// gives 0.
int countLines(const std::string& s) {
    int n = 0;
    for (char c : s)
        if (c == '\n') ++n;
    if (!s.empty() && s.back() != '\n') ++n;
    return n;
}

// Lists the regular files directly in dir, not those in its subfolders. The pattern is plain text
// looked for anywhere in the file name, and an empty one lets every file through. A folder that
// does not exist is shown as "(none)", like an empty one, because the check takes an error code
// instead of throwing.
void listFiles(const std::string& label, const std::string& dir, const std::string& pattern = "") {
    std::error_code ec;
    std::vector<std::string> names;
    if (fs::is_directory(dir, ec))
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file() && (pattern.empty() || e.path().filename().string().find(pattern) != std::string::npos))
                names.push_back(e.path().string());
    std::cout << "  " << std::left << std::setw(15) << label << dir;
    if (names.empty()) std::cout << "  (none)\n";
    else {
        std::cout << "\n";
        for (const auto& n : names) std::cout << "                 " << n << "\n";
    }
}

} // namespace

// Returns 0 once the whole account is printed and 1 when an exception stops it. The exit code
// passed in is only shown in the heading and has no effect on the result.
int printAccount(const std::string& folder, int exitCode) {
    const Layout L = Layout::of(folder);
    try {
        Connection company("account-company"), control("account-control"), common("account-common");
        company.open(connectionString(L, kCompanyDB));
        common.open(connectionString(L, kCommonDB));
        control.open(connectionString(L, kControlDB));

        std::cout << "\n==== What the day end did (qnlEOD exit code " << exitCode << ") ====\n";

        std::cout << "\nDays per branch (SYSEODLog):\n";
        // The order by branch and run date matters: the loop below takes the first and last row it
        // meets for a branch as the ends of its run.
        Dataset d = company.query("SELECT [Branch], [RunDate], [MonthEnd], [Status], [EndDate], [DTOMacID], [LogData] "
                                  "FROM SYSEODLog WITH (NOLOCK) WHERE [CO] = '" + std::string(kCompany) +
                                  "' ORDER BY [Branch], [RunDate]");
        // What is gathered for one branch. The lists in monthEnds and open hold a blank before
        // each date, so they are printed straight after their label.
        struct BranchDays {
            std::string before, first, last, monthEnds, open;
            std::map<std::string, int> statuses;
            int days = 0, minLines = 0, maxLines = 0;
        };
        std::map<std::string, BranchDays> perBranch;
        for (d.first(); !d.eof(); d.next()) {
            BranchDays& b = perBranch[d.fieldByName("Branch").asString()];
            const std::string date = d.fieldByName("RunDate").asString();
            // Such a row only sets the date closed before the run. With several of them the latest
            // stays, since the rows come in date order, and the continue keeps them out of the
            // day, status and line counts.
            if (d.fieldByName("DTOMacID").asString() == "DEMO") {  // closed when the suite was made
                b.before = date;
                continue;
            }
            const int lines = countLines(d.fieldByName("LogData").asString());
            // The first counted day sets both limits. Without this minLines would stay at its
            // starting 0; with it, days of 12, 9 and 15 lines give "9 to 15".
            if (b.days == 0) { b.first = date; b.minLines = b.maxLines = lines; }
            b.last = date;
            ++b.days;
            b.minLines = std::min(b.minLines, lines);
            b.maxLines = std::max(b.maxLines, lines);
            b.statuses[d.fieldByName("Status").asString()]++;
            if (d.fieldByName("MonthEnd").asString() == "Y") b.monthEnds += " " + date;
            if (d.fieldByName("EndDate").asString().empty()) b.open += " " + date;
        }
        for (const auto& [br, b] : perBranch) {
            std::cout << "  " << std::left << std::setw(4) << br << " closed before the run " << b.before << "; "
                      << b.days << " days run";
            // A branch with nothing but rows closed beforehand has no first or last day, so the
            // range is left out here and the line counts are left out below.
            if (b.days) std::cout << ", " << b.first << " to " << b.last;
            std::cout << "\n       status:";
            for (const auto& [st, n] : b.statuses) std::cout << " " << n << " at \"" << st << "\"";
            if (!b.monthEnds.empty()) std::cout << "; month end" << b.monthEnds;
            if (!b.open.empty()) std::cout << "; left open" << b.open;
            if (b.days) std::cout << "; log data " << b.minLines << " to " << b.maxLines << " lines a day";
            std::cout << "\n";
        }
        if (perBranch.empty()) std::cout << "  (none)\n";

        // What each entry of the sequence answered, from the run log.
        std::ifstream runLog(L.folder + "/run.log");
        std::map<std::string, std::pair<int, int>> results;  // title -> complete, error
        std::map<std::string, std::string> firstReason;
        // The maps sort by title, so this list keeps the titles in the order in which they first
        // gave an answer in the log.
        std::vector<std::string> order;
        // If the log cannot be opened the loop does not run at all, and the section ends with
        // "(none)" rather than an error.
        for (std::string line; std::getline(runLog, line);) {
            // Takes off the carriage return of a Windows line end, which would otherwise end up in
            // the printed reason.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto p = line.find("]  ");
            // Drops everything up to and including the first "]  ", three characters long; a line
            // without it is used whole.
            const std::string m = p == std::string::npos ? line : line.substr(p + 3);
            const auto dots = m.find("...");
            if (dots == std::string::npos) continue;
            std::string title = m.substr(0, dots);
            const std::string rest = m.substr(dots);
            // "Complete" may stand anywhere after the title, but "ERROR" must follow the three
            // dots at once. Lines with neither are not answers and are skipped, and a line with
            // both counts as complete.
            const bool done = rest.find("Complete") != std::string::npos;
            const bool failed = rest.rfind("...ERROR", 0) == 0;
            if (!done && !failed) continue;
            // Some entries write two blanks after their code in these lines.
            const auto two = title.find("]  ");
            // Takes one of the two blanks out, so that "[X]  Name" and "[X] Name" are counted
            // under the same title.
            if (two != std::string::npos) title.erase(two + 1, 1);
            // This test has to come before the counting below, because results[title] creates the
            // entry.
            if (!results.count(title)) order.push_back(title);
            if (done) results[title].first++;
            else {
                results[title].second++;
                if (!firstReason.count(title)) {
                    // Eight is the length of "...ERROR", so "...ERROR: no file" leaves "no file".
                    // Later errors of the same title are counted, but the first reason is the one
                    // shown.
                    std::string r = rest.substr(8);
                    if (r.rfind(": ", 0) == 0) r = r.substr(2);
                    firstReason[title] = r;
                }
            }
        }
        std::cout << "\nSequence entries in the run log (complete / error):\n";
        for (const auto& t : order) {
            std::cout << "  " << std::left << std::setw(54) << t << std::right << std::setw(4) << results[t].first
                      << " /" << std::setw(4) << results[t].second;
            if (firstReason.count(t)) std::cout << "  (" << firstReason[t] << ")";
            std::cout << "\n";
        }
        if (order.empty()) std::cout << "  (none)\n";

        std::cout << "\nStep audit rows (SysEODAudit), by step and status:\n";
        Dataset a = company.query("SELECT [FormCode], [FormDesc], [Status], COUNT(*) AS N FROM SysEODAudit WITH (NOLOCK) "
                                  "GROUP BY [FormCode], [FormDesc], [Status] ORDER BY [FormCode], [FormDesc], [Status]");
        for (a.first(); !a.eof(); a.next())
            std::cout << "  " << std::left << std::setw(7) << a.fieldByName("FormCode").asString() << std::setw(34)
                      << a.fieldByName("FormDesc").asString() << " status " << a.fieldByName("Status").asString()
                      << "  x" << a.fieldByName("N").asString() << "\n";
        if (a.isEmpty()) std::cout << "  (none)\n";

        std::cout << "\nTrigger rows (SvrTrig), by branch and kind:\n";
        Dataset t = company.query("SELECT [Branch], [TxTp], [StockCode], [Status], COUNT(*) AS N FROM SvrTrig WITH (NOLOCK) "
                                  "GROUP BY [Branch], [TxTp], [StockCode], [Status] ORDER BY [Branch], [TxTp], [StockCode]");
        for (t.first(); !t.eof(); t.next())
            std::cout << "  " << std::left << std::setw(5) << t.fieldByName("Branch").asString() << " "
                      << std::setw(7) << t.fieldByName("TxTp").asString() << " period/stock '"
                      << t.fieldByName("StockCode").asString() << "' status " << t.fieldByName("Status").asString()
                      << "  x" << t.fieldByName("N").asString() << "\n";
        if (t.isEmpty()) std::cout << "  (none)\n";

        // These three print their own sections through the open company connection, so their place
        // here is their place in the account.
        printCostsAccount(company);
        printMaintenanceAccount(company);
        printRecurringAccount(company);

        std::cout << "\nCloud day-end log rows (QuenlarControl.DayEndLog):\n";
        Dataset c = control.query("SELECT * FROM DayEndLog WITH (NOLOCK) ORDER BY [RecID]");
        for (c.first(); !c.eof(); c.next())
            std::cout << "  " << c.fieldByName("CO").asString() << "/" << std::left << std::setw(4)
                      << c.fieldByName("Branch").asString() << " last day " << c.fieldByName("EODTranDate").asString()
                      << "  EOD " << c.fieldByName("EODStart").asString() << "-" << c.fieldByName("EODEnd").asString()
                      << "  EOM " << c.fieldByName("EOMStart").asString() << "-" << c.fieldByName("EOMEnd").asString()
                      << "  version " << c.fieldByName("EODVersion").asString() << " / db "
                      << c.fieldByName("DBVersion").asString() << "  customer " << c.fieldByName("CustNo").asString()
                      << "\n";
        if (c.isEmpty()) std::cout << "  (none)\n";
        Dataset cm = control.query("SELECT COUNT(*) AS N FROM CustomerMst WITH (NOLOCK)");
        // A COUNT without GROUP BY gives exactly one row, so there is no test for the end.
        cm.first();
        std::cout << "  customer rows (CustomerMst): " << cm.fieldByName("N").asString() << "\n";

        printLoyaltyAccount(company, common, L);
        printReportsAccount(company, L);

        std::cout << "\nFiles:\n";
        std::cout << "  " << std::left << std::setw(15) << "run log" << L.folder << "/run.log\n";
        std::cout << "  " << std::left << std::setw(15) << "dialogs" << L.folder << "/dialogs.log\n";
        listFiles("failure files", L.home + "/SQL", "SQLError");
        // The empty label keeps these files in the same column, as a second group of failure files
        // from the home folder itself.
        listFiles("", L.home, "CMNSQLError");
        listFiles("PDFs", L.home + "/PDF");
        std::cout << "  " << std::left << std::setw(15) << "databases" << L.dataFolder << "\n";
        return 0;
    } catch (const std::exception& e) {
        // Sections printed before the failure stay on standard output; only this message goes to
        // the error stream.
        std::cerr << "qnl-demo: cannot read the demo suite in " << L.folder << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace qnl::demo
