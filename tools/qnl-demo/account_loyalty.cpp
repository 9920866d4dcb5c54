// The loyalty part of the account: what each branch and day sent to the
// loyalty platform and what it answered, what the stand-in received, the
// re-queued triggers, and a search for the platform password in everything
// the run wrote.
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "demo.h"

namespace fs = std::filesystem;

namespace qnl::demo {

namespace {

// Reads the file in binary, so the bytes come back exactly as they are on disk. A file that cannot
// be opened gives an empty string and not an error, so callers need not check first.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns the value as JSON text: 12.5 comes back as 12.5, while a string value would keep its
// quotes. A missing key gives "?", so one absent figure does not spoil the rest of the line.
std::string number(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it == j.end() ? "?" : it->dump();
}

// "12 entries: 8 Reward, 3 Redeem, 1 Load Funds"
std::string batchSummary(const std::string& body) {
    // With exceptions switched off, a body that is not JSON comes back as a discarded value, which
    // the next line catches.
    const auto j = nlohmann::json::parse(body, nullptr, false);
    // The order of these tests matters: indexing a const object with a missing key is undefined,
    // so contains() has to come before j["transactions"].
    if (j.is_discarded() || !j.contains("transactions") || !j["transactions"].is_array()) return "(unreadable)";
    // The map sorts by kind name and not by count, so 8 Reward, 3 Redeem and 1 Load Funds print as
    // "12 entries: 1 Load Funds, 3 Redeem, 8 Reward". An entry without a transactionType is
    // counted under "?".
    std::map<std::string, int> kinds;
    for (const auto& e : j["transactions"]) kinds[e.value("transactionType", "?")]++;
    std::string s = std::to_string(j["transactions"].size()) + " entries:";
    bool first = true;
    for (const auto& [k, n] : kinds) {
        s += (first ? " " : ", ") + std::to_string(n) + " " + k;
        first = false;
    }
    return s;
}

// Needs only a JSON object. Each figure is looked up on its own through number(), so a partial
// body still prints, with "?" in the gaps.
std::string totalsSummary(const std::string& body) {
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return "(unreadable)";
    return "loyalty " + number(j, "loyaltyAmount") + ", other " + number(j, "nonLoyaltyAmount") + ", total " +
           number(j, "totalAmount") + ", redeems " + number(j, "redeems") + ", load funds " + number(j, "loadFunds");
}

} // namespace

// The company connection supplies the logs, audit rows and triggers; the common one supplies only
// the password parameter. The password search has to stay the last section, because the function
// returns early when there is no password to look for.
void printLoyaltyAccount(Connection& company, Connection& common, const Layout& L) {
    std::cout << "\nLoyalty platform uploads (SysInfinityLogs), one line per branch and day:\n";
    // The loop below starts a new line when branch or date changes, so rows of one branch and day
    // must arrive together. RecID then keeps them in a fixed order within the day.
    Dataset r = company.query("SELECT [Branch], [RunDate], [TxTp], [APIRequestbody], [APIResponse] "
                              "FROM SysInfinityLogs WITH (NOLOCK) ORDER BY [Branch], [RunDate], [RecID]");
    std::string lastKey, shown;
    for (r.first(); !r.eof(); r.next()) {
        const std::string branch = r.fieldByName("Branch").asString();
        const std::string key = branch + " " + r.fieldByName("RunDate").asString();
        const std::string body = r.fieldByName("APIRequestbody").asString();
        // Only POSIDT rows are read as daily totals; a row of any other type is summarised as a
        // batch.
        const bool totals = r.fieldByName("TxTp").asString() == "POSIDT";
        // The line break goes before a new key, not after each row, so several uploads of one day
        // share a line. The very first key gets no break.
        if (key != lastKey) std::cout << (lastKey.empty() ? "" : "\n") << "  " << key << " ";
        lastKey = key;
        std::cout << (totals ? " totals: " + totalsSummary(body) : " | batch: " + batchSummary(body)) << " -> "
                  << r.fieldByName("APIResponse").asString();
        // One body in full per branch, as the platform received it.
        if (totals && shown.find("|" + branch + "|") == std::string::npos) {
            // The bars on both sides keep one branch code from matching inside another: "|B1|" is
            // not found in "|B10|".
            shown += "|" + branch + "|";
            std::cout << "\n      daily totals sent: " << body << "\n     ";
        }
    }
    // The last row leaves its output line open, so a line break is still due here when there were
    // rows.
    std::cout << (r.isEmpty() ? "  (none)\n" : "\n");

    const std::string standIn = L.folder + "/loyalty/requests.jsonl";
    std::map<std::string, int> paths;
    // If the log does not exist, the loop reads no lines, paths stays empty and the report says
    // "nothing". Lines that are not valid JSON are left out of the counts.
    std::ifstream log(standIn);
    for (std::string line; std::getline(log, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) paths[j.value("path", "?")]++;
    }
    std::cout << "  the stand-in (" << standIn << ") received:";
    for (const auto& [p, n] : paths) std::cout << " " << n << " x " << p << ";";
    if (paths.empty()) std::cout << " nothing";
    std::cout << "\n";

    // What a later run would still have to send: dates whose reconciliation
    // did not complete, and requests of them not accepted.
    Dataset open = company.query(
        "SELECT [Branch], [RunDate], MAX([Status]) AS Done FROM SysEODAudit WITH (NOLOCK) WHERE [FormCode] = 'EOD027' "
        "GROUP BY [Branch], [RunDate] HAVING MAX([Status]) <> '9' ORDER BY [Branch], [RunDate]");
    // Statuses 1 and 2 are the requests reported below as held for an operator.
    Dataset held = company.query("SELECT COUNT(*) AS N FROM SysInfinityLogs WITH (NOLOCK) WHERE [Status] IN ('1', '2')");
    held.first();
    const long long heldCount = held.eof() ? 0 : held.fieldByName("N").asInteger();
    // Both conditions must hold. A day can be complete while a request is still held, and the
    // other branch then prints just the part that applies.
    if (open.isEmpty() && heldCount == 0) {
        std::cout << "  left for a later run: nothing (every day's EOD027 completed, no request held)\n";
    } else {
        std::cout << "  left for a later run:";
        for (open.first(); !open.eof(); open.next())
            std::cout << " " << open.fieldByName("Branch").asString() << " " << open.fieldByName("RunDate").asString()
                      << ";";
        if (heldCount > 0) std::cout << " " << heldCount << " request(s) held for an operator;";
        std::cout << "\n";
    }

    // One entry is printed per branch and status with its row count, for example "B01 status 1
    // x3;".
    Dataset t = company.query("SELECT [Branch], [Status], COUNT(*) AS N FROM SVRVIPTrig WITH (NOLOCK) "
                              "WHERE [TxTp] = 'POSINF' GROUP BY [Branch], [Status] ORDER BY [Branch], [Status]");
    std::cout << "  loyalty triggers (SVRVIPTrig POSINF):";
    for (t.first(); !t.eof(); t.next())
        std::cout << " " << t.fieldByName("Branch").asString() << " status " << t.fieldByName("Status").asString()
                  << " x" << t.fieldByName("N").asString() << ";";
    if (t.isEmpty()) std::cout << " none";
    std::cout << "\n";

    // The password is kept in the parameters only; nothing else may hold it.
    Dataset p = common.query("SELECT [DefaultValue] FROM vcSysParmControl WITH (NOLOCK) WHERE [ModCode] = 'SYS' "
                             "AND [ParmNo] = '213'");
    p.first();
    const std::string password = p.eof() ? "" : p.fieldByName("DefaultValue").asString();
    // An empty search string is found at position 0 of every text, so without this return each
    // place searched would be reported as holding the password.
    if (password.empty()) return;
    std::vector<std::string> where;
    // Takes the password and the result list by reference, and records a place by its label alone,
    // so the password itself is not printed.
    auto search = [&](const std::string& label, const std::string& text) {
        if (text.find(password) != std::string::npos) where.push_back(label);
    };
    // Adding 1 to the pointer skips the slash: "/run.log" is appended to the folder as it stands,
    // but the label reads "run.log".
    for (const char* f : {"/run.log", "/dialogs.log"}) search(f + 1, fileText(L.folder + f));
    search("the stand-in's log", fileText(standIn));
    std::error_code ec;
    // With the error code passed in, a program home that cannot be opened gives an empty walk
    // instead of an exception. Directories are passed over, since only regular files have content
    // to read.
    for (const auto& e : fs::recursive_directory_iterator(L.home, ec))
        if (e.is_regular_file()) search(e.path().string(), fileText(e.path()));
    // The table name is joined into the SQL text, which works because it comes from this fixed
    // list. Reading every column by index means that a column added later is searched too.
    for (const char* table : {"SysInfinityLogs", "SysEODAudit", "SYSEODLog"}) {
        Dataset rows = company.query(std::string("SELECT * FROM ") + table + " WITH (NOLOCK)");
        std::string all;
        // The line break after each value stops a false match across two neighbouring fields, such
        // as "ab" followed by "cd" for "abcd".
        for (rows.first(); !rows.eof(); rows.next())
            for (int i = 0; i < rows.fieldCount(); ++i) all += rows.field(i).asString() + "\n";
        search(table, all);
    }
    // This message names the searched places by hand, so it must change together with the searches
    // above.
    if (where.empty())
        std::cout << "  the platform password: found in none of run.log, dialogs.log, the program home, the "
                     "stand-in's log, SysInfinityLogs, SysEODAudit and SYSEODLog\n";
    else
        for (const auto& w : where) std::cout << "  the platform password: FOUND in " << w << "\n";
}

} // namespace qnl::demo
