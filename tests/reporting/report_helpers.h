/*
 * Supplies the reporting tests with repeatable input and the means to check what comes out. The
 * sales rows are worked out from a running index, without clock or random numbers, so rendered
 * pages can be compared between runs. The same rows are available as typed values, for working out
 * expected totals, and as the text dataset a report reads. The log-in context is written to
 * process-wide globals and is not restored here, so a test must set it before each report that
 * depends on it.
 */
#pragma once
// Shared pieces of the reporting tests: the example report's data and log-in
// context, file and command helpers, and an image comparison.
#include <QImage>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/config.h"
#include "common/globals.h"
#include "common/login.h"
#include "platform/db/dataset.h"
#include "reporting/reprequest.h"

namespace qnl::test {

inline std::string reportData(const std::string& name) { return std::string(QNL_SOURCE_DIR) + "/tests/reporting/data/" + name; }

// Binary mode keeps line ends and bytes as stored. A file that cannot be opened gives an empty
// string, just like an empty file.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Output of a shell command (stderr dropped).
inline std::string run(const std::string& cmd, int* rc = nullptr) {
    std::string out;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose waits for the command and returns its wait status, not the plain exit code: on Linux
    // an exit code of 1 arrives as 256. If popen fails, rc is left untouched.
    int r = pclose(p);
    if (rc) *rc = r;
    return out;
}

// Company, branch, user and request of the example report.
inline void setExampleContext() {
    gCO = "01";
    gBranch = "001";
    gCOName = "Demo Trading";
    gCOBusAdd1 = "12 Long Street";
    gCOBusAdd2 = "Gardens";
    gCOBusAdd3 = "Cape Town";
    gCOBusAdd4 = "8001";
    gUserCode = "ENDOFDAY";
    gUserName = "Day End Service";
    gVersion = "1.12.16";
    gImagePath = "";
    gRepName = "RPS900";
    gRepDesc = "Example Branch Sales";
    // Must come before the additions, or lines from an earlier test would be printed too.
    sr_InitRepCriteria();
    sr_AddRepCriteria("Branch", "*ALL*");
    sr_AddRepCriteria("From Date", "2026/03/01");
    sr_AddRepCriteria("To Date", "2026/03/15");
}

struct ExampleRow {
    std::string branch, branchName, docNo, date, notes, flag;
    int qty;
    double amount;
};

inline std::vector<ExampleRow> exampleRows() {
    std::vector<ExampleRow> rows;
    const struct { const char* code; const char* name; int n; } branches[] = {
        {"001", "Main Street", 14},
        {"002", "Harbour Branch With A Remarkably Long Name That Is Cut", 26},
        {"003", "Airport", 22}};
    // k runs on across the branches while i restarts, so the 62 rows get the numbers INV01000 to
    // INV01061 without a repeat.
    int k = 0;
    for (auto& b : branches) {
        for (int i = 0; i < b.n; ++i, ++k) {
            ExampleRow r;
            r.branch = b.code;
            r.branchName = b.name;
            char doc[16];
            std::snprintf(doc, sizeof doc, "INV%05d", 1000 + k);
            r.docNo = doc;
            char date[16];
            // Days cycle through 01 to 15, which keeps every row inside the date range set by
            // setExampleContext.
            std::snprintf(date, sizeof date, "2026/03/%02d", 1 + k % 15);
            r.date = date;
            // The order decides when both tests hold: k = 40 leaves 4 and 7, and gets the two-line
            // note.
            if (k % 9 == 4) r.notes = "Returned goods\r\nRefund paid at till";
            else if (k % 11 == 7) r.notes = "Customer asked for the invoice to be delivered with the next order of the week";
            else r.notes = "Sale";
            r.flag = k % 4 == 0 ? "Y" : "N";
            r.qty = k % 7 + 1;
            // Wraps k * 137.35 at 2000, adds 12.50 and rounds to cents. For k = 15, 2060.25
            // becomes 60.25 and then 72.75.
            r.amount = std::round(((k * 137.35) - std::floor(k * 137.35 / 2000.0) * 2000.0 + 12.5) * 100) / 100;
            rows.push_back(r);
        }
    }
    return rows;
}

inline std::string money(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

inline Dataset exampleSales() {
    Dataset ds({"Branch", "BranchName", "DocNo", "TxDate", "Notes", "Qty", "Amount", "Flag"});
    for (auto& r : exampleRows())
        ds.addRow({r.branch, r.branchName, r.docNo, r.date, r.notes, std::to_string(r.qty), money(r.amount), r.flag});
    return ds;
}

inline Dataset exampleTenders() {
    Dataset ds({"Tender", "Amount"});
    ds.addRow({"Cash", "10250.50"});
    ds.addRow({"Card", "8123.25"});
    ds.addRow({"Voucher", "300"});
    return ds;
}

// Stock movements: two group levels (department, category), dates as stored.
inline Dataset exampleStock() {
    // Rice and Flour are neighbours with the same category but different departments, so the
    // category group must also break when the department changes. The dates come in three stored
    // forms.
    Dataset ds({"Dept", "Cat", "Item", "MoveDate", "Qty"});
    ds.addRow({"A", "Tins", "Beans 410g", "20260314", "12"});
    ds.addRow({"A", "Tins", "Peas 400g", "2026-03-15 08:30:00", "5"});
    ds.addRow({"A", "Dry", "Rice 2kg", "2026/03/13", "7"});
    ds.addRow({"B", "Dry", "Flour 2.5kg", "20260312", "3"});
    return ds;
}

// Mean difference of grey levels (0..255) of two images of the same size, and
// the share of pixels that differ by more than 64; false when sizes differ.
inline bool compareImages(const QImage& a, const QImage& b, double& meanDiff, double& badShare) {
    // Both results are left unset in this case, so check the return value first.
    if (a.size() != b.size()) return false;
    QImage x = a.convertToFormat(QImage::Format_Grayscale8), y = b.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    long bad = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar* p = x.constScanLine(r);
        const uchar* q = y.constScanLine(r);
        for (int c = 0; c < x.width(); ++c) {
            int d = std::abs(int(p[c]) - int(q[c]));
            sum += d;
            if (d > 64) ++bad;
        }
    }
    // Converting the width first makes the product a double, which cannot overflow int.
    double n = double(x.width()) * x.height();
    meanDiff = sum / n;
    badShare = bad / n;
    return true;
}

} // namespace qnl::test
