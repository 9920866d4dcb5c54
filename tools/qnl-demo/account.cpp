// The short account of a demo run: what the day end left in the databases and
// where its files are.
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>

#include "demo.h"

namespace fs = std::filesystem;

namespace qnl::demo {

namespace {

int countLines(const std::string& s) {
    int n = 0;
    for (char c : s)
        if (c == '\n') ++n;
    if (!s.empty() && s.back() != '\n') ++n;
    return n;
}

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

int printAccount(const std::string& folder, int exitCode) {
    const Layout L = Layout::of(folder);
    const std::string server = "sqlite:" + L.dataFolder;
    auto cs = [&](const char* db) {
        return "Provider Name=SQL Server;Server=" + server + ";Database=" + db +
               ";User ID=;Password=;Login Prompt=False;Connect Timeout=0;";
    };
    try {
        Connection company("account-company"), control("account-control");
        company.open(cs(kCompanyDB));
        control.open(cs(kControlDB));

        std::cout << "\n==== What the day end did (qnlEOD exit code " << exitCode << ") ====\n";

        std::cout << "\nDays per branch (SYSEODLog):\n";
        Dataset d = company.query("SELECT [Branch], [RunDate], [MonthEnd], [Status], [StartTime], [EndTime], [LogData] "
                                  "FROM SYSEODLog WITH (NOLOCK) WHERE [CO] = '" + std::string(kCompany) +
                                  "' ORDER BY [Branch], [RunDate]");
        std::map<std::string, std::map<std::string, int>> perBranch;
        for (d.first(); !d.eof(); d.next()) {
            const std::string br = d.fieldByName("Branch").asString();
            const std::string st = d.fieldByName("Status").asString();
            perBranch[br][st]++;
            std::cout << "  " << std::left << std::setw(5) << br << " " << d.fieldByName("RunDate").asString()
                      << (d.fieldByName("MonthEnd").asString() == "Y" ? "  month end" : "           ")
                      << "  status " << st << "  " << d.fieldByName("StartTime").asString() << "-"
                      << d.fieldByName("EndTime").asString() << "  log "
                      << countLines(d.fieldByName("LogData").asString()) << " lines\n";
        }
        for (const auto& [br, m] : perBranch) {
            std::cout << "  " << br << ":";
            for (const auto& [st, n] : m) std::cout << "  " << n << " at status " << st;
            std::cout << "\n";
        }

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
        cm.first();
        std::cout << "  customer rows (CustomerMst): " << cm.fieldByName("N").asString() << "\n";

        std::cout << "\nFiles:\n";
        std::cout << "  " << std::left << std::setw(15) << "run log" << L.folder << "/run.log\n";
        std::cout << "  " << std::left << std::setw(15) << "dialogs" << L.folder << "/dialogs.log\n";
        listFiles("failure files", L.home + "/SQL", "SQLError");
        listFiles("", L.home, "CMNSQLError");
        listFiles("PDFs", L.home + "/PDF");
        std::cout << "  " << std::left << std::setw(15) << "databases" << L.dataFolder << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qnl-demo: cannot read the demo suite in " << L.folder << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace qnl::demo
