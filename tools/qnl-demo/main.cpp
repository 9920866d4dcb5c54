// qnl-demo: makes a demo suite for the day end (or a larger one for benchmarks),
// and prints the account of a run on it.
//
//   qnl-demo [--branches N] [--items N] [--days N] [--docs N] [--schema DIR] FOLDER
//   qnl-demo --account FOLDER [--exit-code N]
//   qnl-demo --loyalty-url URL FOLDER
//   qnl-demo --mail-port PORT FOLDER   (password in QNL_DEMO_MAIL_PASSWORD)
#include <cstdlib>
#include <iostream>
#include <string>

#include "demo.h"

namespace {

// Prints only. The caller picks the exit code: 0 when help was asked for, 2 for a command line it
// cannot use.
void usage() {
    std::cerr << "usage: qnl-demo [--branches N] [--items N] [--days N] [--docs N] [--schema DIR] FOLDER\n"
                 "       qnl-demo --account FOLDER [--exit-code N]\n"
                 "       qnl-demo --loyalty-url URL FOLDER   (points the suite at a loyalty platform)\n"
                 "       qnl-demo --mail-port PORT FOLDER    (points the suite's mail at 127.0.0.1:PORT,\n"
                 "                                            password in QNL_DEMO_MAIL_PASSWORD)\n"
                 "  --branches N  trading branches beside the head office (default 2, 1..99)\n"
                 "  --items N     stock items per branch for the steps' data (default 20)\n"
                 "  --days N      open days the run closes, ending yesterday (default: from two days\n"
                 "                before the end of the previous period)\n"
                 "  --docs N      sale and return documents per trading branch and day (default 12)\n";
}

// Takes plain digits only, so "-5", "+5" and "" are refused, and the length limit keeps atoi from
// overflowing. A number outside the range is still stored in out, so callers must not use it after
// false.
bool number(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(s.c_str());
    return out >= lo && out <= hi;
}

} // namespace

int main(int argc, char** argv) {
    qnl::demo::Options o;
    // The build sets this default folder, and --schema replaces it.
    o.schemaDir = QNL_SCHEMA_DIR;
    bool account = false;
    std::string loyaltyUrl, mailPort;
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Reads the word after the option and steps past it only when it is a valid number. On
        // failure the message is already printed, so the caller just returns 2.
        auto value = [&](int lo, int hi, int& out) {
            if (i + 1 >= argc || !number(argv[i + 1], lo, hi, out)) {
                std::cerr << "qnl-demo: " << a << " needs a number from " << lo << " to " << hi << "\n";
                return false;
            }
            ++i;
            return true;
        };
        // --days starts at 1 because 0 in Options stands for the default span, which is had by
        // leaving the option out. An option that lacks its word, such as --schema at the end,
        // falls through to the test for a leading "-" and ends with the usage text.
        if (a == "--branches") { if (!value(1, 99, o.branches)) return 2; }
        else if (a == "--items") { if (!value(0, 1000000, o.items)) return 2; }
        else if (a == "--days") { if (!value(1, 3650, o.days)) return 2; }
        else if (a == "--docs") { if (!value(0, 100000, o.docs)) return 2; }
        else if (a == "--exit-code") { if (!value(0, 255, exitCode)) return 2; }
        else if (a == "--schema" && i + 1 < argc) o.schemaDir = argv[++i];
        else if (a == "--account") account = true;
        else if (a == "--loyalty-url" && i + 1 < argc) loyaltyUrl = argv[++i];
        else if (a == "--mail-port") { int p = 0; if (!value(1, 65535, p)) return 2; mailPort = std::to_string(p); }
        else if (a == "-h" || a == "--help") { usage(); return 0; }
        else if (!a.empty() && a[0] == '-') { usage(); return 2; }
        else if (o.folder.empty()) o.folder = a;
        else { usage(); return 2; }
    }
    if (o.folder.empty()) { usage(); return 2; }
    // The modes are tried in this order, so --account wins over --loyalty-url, and that over
    // --mail-port. Only a command line with none of them builds a suite.
    if (account) return qnl::demo::printAccount(o.folder, exitCode);
    if (!loyaltyUrl.empty()) return qnl::demo::pointLoyaltyAt(o.folder, loyaltyUrl) ? 0 : 1;
    if (!mailPort.empty()) {
        // An unset variable gives a null pointer, which a string cannot be made from, so it
        // becomes an empty password.
        const char* pw = std::getenv("QNL_DEMO_MAIL_PASSWORD");
        return qnl::demo::pointMailAt(o.folder, mailPort, pw ? pw : "") ? 0 : 1;
    }
    // Exit code 1 means the work failed, while 2 is kept for a wrong command line.
    return qnl::demo::buildSuite(o) ? 0 : 1;
}
