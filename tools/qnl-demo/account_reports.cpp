// The account's part on scheduled reports: the report and mail log rows, the
// mails that the local server received (scripts/demo keeps them in
// FOLDER/mail) and the text of one mailed PDF.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

#include "demo.h"
#include "reporting/catalogue/catalogue.h"

namespace fs = std::filesystem;

namespace qnl::demo {

namespace {

// Wraps a value in single quotes, within which the shell expands nothing, so spaces and dollar
// signs in a path reach the command unchanged. A single quote cannot stand inside such quotes, so
// it is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string shellWord(const std::string& v) {
    std::string s = "'";
    for (char c : v) {
        if (c == '\'') s += "'\\''";
        else s += c;
    }
    return s + "'";
}

// Returns the text of a PDF by running pdftotext and reading its standard output, which the lone
// dash asks for. A pipe that cannot be opened, a missing tool or an unreadable PDF all end as
// empty text, because error output is discarded and the exit status is not looked at.
std::string pdfText(const std::string& path) {
    std::string out;
    FILE* p = popen(("pdftotext -layout " + shellWord(path) + " - 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // The byte count from fread drives the loop and the append, so the buffer needs no terminating
    // zero.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace

// The first half reads the log tables, the second the summaries in the mail folder. The loop over
// the summaries fills pdfs and texts, which the catalogue count and the two check functions use
// afterwards, so it must run before them.
void printReportsAccount(Connection& company, const Layout& L) {
    std::cout << "\nScheduled reports (SysAutoRepLogs), by branch, report and status:\n";
    Dataset r = company.query("SELECT [Branch], [RepName], [RunDate], [Status], COUNT(*) AS N FROM SysAutoRepLogs "
                              "WITH (NOLOCK) GROUP BY [Branch], [RepName], [RunDate], [Status] "
                              "ORDER BY [Branch], [RepName], [Status]");
    for (r.first(); !r.eof(); r.next())
        std::cout << "  " << std::left << std::setw(5) << r.fieldByName("Branch").asString() << std::setw(8)
                  << r.fieldByName("RepName").asString() << "server date " << r.fieldByName("RunDate").asString()
                  << "  status " << r.fieldByName("Status").asString() << "  x" << r.fieldByName("N").asString()
                  << "\n";
    if (r.isEmpty()) std::cout << "  (none)\n";

    std::cout << "\nMail log (SysAutoRepEMailLogs; one row per report, recipient and server date):\n";
    Dataset m = company.query("SELECT [Branch], [RepName], [UserCode], [Email], [Status] FROM SysAutoRepEMailLogs "
                              "WITH (NOLOCK) ORDER BY [Branch], [RepName], [RecID]");
    for (m.first(); !m.eof(); m.next())
        std::cout << "  " << std::left << std::setw(5) << m.fieldByName("Branch").asString() << std::setw(8)
                  << m.fieldByName("RepName").asString() << std::setw(8) << m.fieldByName("UserCode").asString()
                  << std::setw(46) << m.fieldByName("Email").asString() << " status \""
                  << m.fieldByName("Status").asString() << "\"\n";
    if (m.isEmpty()) std::cout << "  (none)\n";
    // A blank row is a mail that a later run sends; "5" one whose PDF was gone.
    Dataset left = company.query("SELECT COUNT(*) AS N FROM SysAutoRepEMailLogs WITH (NOLOCK) WHERE [Status] = ''");
    // Counted apart from the blank rows because the two mean different things: a blank mail is
    // still to be sent, a "5" has been given up.
    Dataset gone = company.query("SELECT COUNT(*) AS N FROM SysAutoRepEMailLogs WITH (NOLOCK) WHERE [Status] = '5'");
    left.first();
    gone.first();
    const long long leftN = left.eof() ? 0 : left.fieldByName("N").asInteger();
    const long long goneN = gone.eof() ? 0 : gone.fieldByName("N").asInteger();
    if (leftN == 0 && goneN == 0) std::cout << "  Nothing was left for a later run: every mail went.\n";
    else
        std::cout << "  Left for a later run: " << leftN << " mail(s) not yet sent (blank); " << goneN
                  << " given up because the PDF was gone (\"5\").\n";

    const std::string folder = L.folder + "/mail";
    std::vector<std::string> summaries;
    std::error_code ec;
    // Without a mail folder the list stays empty and the report shows 0 mails rather than failing.
    if (fs::is_directory(folder, ec))
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".txt") summaries.push_back(e.path().string());
    // A directory is listed in no guaranteed order. Sorting makes the output repeatable, and it
    // also decides which PDF counts as the first one below.
    std::sort(summaries.begin(), summaries.end());
    std::cout << "\nMails received by the local mail server (" << folder << "): " << summaries.size() << "\n";
    std::string firstPdf;
    std::map<std::string, int> pdfs;  // "ZQR_RPS004" -> mails that carried it
    std::map<std::string, std::string> texts;  // "RPS004" -> the text of the first PDF of it
    for (const auto& s : summaries) {
        std::ifstream f(s);
        std::string rcpt, subject, attachment, saved;
        for (std::string line; std::getline(f, line);) {
            // rfind with position 0 is a starts-with test, and each substr skips exactly the
            // prefix length: 5, 8 or 11 characters. A mail may have several rcpt lines, which are
            // joined with commas; for the subject the last line wins.
            if (line.rfind("rcpt ", 0) == 0) rcpt += (rcpt.empty() ? "" : ", ") + line.substr(5);
            else if (line.rfind("subject ", 0) == 0) subject = line.substr(8);
            else if (line.rfind("attachment ", 0) == 0) {
                // The name is what stands before the first tab and the saved path what follows the
                // last, so fields in between are ignored. Without a tab the whole rest is the name
                // and the path is left as it was.
                const std::string rest = line.substr(11);
                const auto tab = rest.find('\t');
                attachment = rest.substr(0, tab);
                const auto last = rest.rfind('\t');
                if (last != std::string::npos) saved = rest.substr(last + 1);
                if (firstPdf.empty()) firstPdf = saved;
            }
        }
        // pdftotext ends every page with a form feed.
        const std::string text = saved.empty() ? std::string() : pdfText(saved);
        // Two form feeds mean two pages. Text that could not be extracted is empty and counts as 0
        // pages.
        const long pages = std::count(text.begin(), text.end(), '\f');
        if (!saved.empty()) {
            // The report name ends at the first dash, so an attachment starting "ZQR_RPS004-" is
            // counted under "ZQR_RPS004". A name without a dash is used whole.
            const std::string name = attachment.substr(0, attachment.find('-'));
            ++pdfs[name];
            // Dropping the four characters of "ZQR_" leaves the catalogue code as the key. emplace
            // does not replace an existing entry, so later PDFs of the same report leave the first
            // text in place.
            if (name.rfind("ZQR_", 0) == 0) texts.emplace(name.substr(4), text);
        }
        std::cout << "  " << fs::path(s).stem().string() << "  to " << std::left << std::setw(48) << rcpt << " \""
                  << subject << "\"  " << attachment
                  << (saved.empty() ? std::string() : ", " + std::to_string(pages) + (pages == 1 ? " page" : " pages"))
                  << "\n";
    }
    // Every report of the catalogue that has a routine, and whether a mail carried it.
    int produced = 0, members = 0;
    std::string missing;
    for (const auto& e : rep_Catalogue()) {
        // Entries of other kinds are skipped before the count, so they appear neither in the total
        // nor among the missing. With three reports of which two were mailed, the line reads "2 of
        // 3" and names the third.
        if (e.kind != CatalogueEntryKind::Report) continue;
        ++members;
        if (pdfs.count("ZQR_" + e.code)) ++produced;
        else missing += " " + e.code;
    }
    std::cout << "\nCatalogue reports mailed: " << produced << " of " << members
              << (missing.empty() ? std::string() : "; not mailed:" + missing) << "\n";
    // Both checks receive the texts by report code; a report that no mail carried has no entry in
    // the map.
    printFigureChecks(company, texts);
    printAgreementChecks(company, texts);
    if (!firstPdf.empty()) {
        std::cout << "\nText of the first mailed PDF (pdftotext " << firstPdf << "):\n";
        const std::string text = pdfText(firstPdf);
        int lines = 0;
        size_t at = 0;
        // The limit of 60 applies to printed lines only, as skipped blank lines do not raise the
        // counter.
        while (at < text.size() && lines < 60) {
            const size_t nl = text.find('\n', at);
            const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            // A form feed at a page break can stand alone on a line, so it is treated as blank
            // along with spaces.
            if (!line.empty() && line.find_first_not_of(" \f") != std::string::npos) {
                std::cout << "    " << line << "\n";
                ++lines;
            }
            // The last line may have no line break. Leaving here is necessary because npos + 1
            // wraps to 0 and the loop would start again at the top of the text.
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        if (text.empty()) std::cout << "    (pdftotext gave no text)\n";
    }
}

} // namespace qnl::demo
