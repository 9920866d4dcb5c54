// The report engine on the example report (every feature of the format), the
// template format check, expressions and formats.
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "reporting/engine/engine.h"
#include "reporting/engine/format.h"
#include "reporting/engine/pdfjoin.h"
#include "platform/number.h"
#include "reporting/repfunctions.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

using namespace report;
namespace fs = std::filesystem;

// Only the presence of the variable counts, so setting it to an empty value or to 0 also turns
// updating on. It governs both stored files of the example, the logo and the reference image of
// page one.
bool updating() { return std::getenv("QNL_UPDATE_REPORT_REFERENCE") != nullptr; }

// The logo of the example: drawn once, stored as JPEG beside the template.
void ensureLogo() {
    // An existing logo is left untouched, even in an updating run, because the reference image was
    // made from pages that show it. To get a newly drawn one, the old file has to be removed first
    // and the tests run in updating mode.
    std::string path = test::reportData("LOGO-FULL-01.jpg");
    if (fs::exists(path) || !updating()) return;
    ensureGuiApplication();
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(QColor(30, 80, 160));
    QPainter p(&img);
    p.fillRect(20, 20, 200, 120, QColor(240, 200, 40));
    p.fillRect(60, 50, 120, 60, QColor(200, 30, 30));
    // The painter is ended explicitly so that it has let go of the image before save reads the
    // pixels.
    p.end();
    img.save(QString::fromStdString(path), "JPG", 90);
}

// Holds the data of the example report and lays it out. The engine receives the addresses of these
// datasets, so they live in the struct and not in layout(). The engine itself ends with layout(),
// which is why the pages are returned and the warnings are copied into a member that the tests can
// read later.
struct Example {
    Dataset sales = test::exampleSales();
    Dataset tenders = test::exampleTenders();
    // One column and no rows: this is the empty dataset that makes the report print "No payouts
    // for this period". The vector is spelled out so that the text is taken as a list of column
    // names.
    Dataset payouts{std::vector<std::string>{"Payout"}};
    Dataset stock = test::exampleStock();
    std::vector<std::string> warnings;

    PageList layout() {
        ensureLogo();
        test::setExampleContext();
        // The functions must be registered before the template is loaded, because loading checks
        // each function name and its argument count. With an empty table, an expression that calls
        // a report function would be refused as unknown.
        rep_RegisterFunctions();
        TemplatePtr t = loadTemplate(test::readFile(test::reportData("example.json")), reportFunctions());
        ReportSettings s;
        s.imageFolder = test::reportData("");
        ReportEngine e(t, s);
        e.setDataset("SQL01", &sales);
        e.setDataset("SQL02", &tenders);
        e.setDataset("SQL03", &payouts);
        e.setDataset("SQL04", &stock);
        PageList pl = e.layout();
        warnings = e.warnings();
        return pl;
    }
};

// Returns the texts of one page in drawing order, which several tests compare directly with an
// expected list. The page is counted from 0 and must exist. A text that wraps or holds a line
// break gives one entry per printed line.
std::vector<std::string> pageTexts(const PageList& pl, int page) {
    std::vector<std::string> out;
    for (auto& op : pl.pages[page].ops)
        if (auto* t = std::get_if<TextOp>(&op)) out.push_back(t->text.toStdString());
    return out;
}
// Compares whole texts, not parts of them: looking for "Department B" does not match "Department B
// moved 3 units". A check for a fragment has to go through pageTexts instead.
bool pageHas(const PageList& pl, int page, const std::string& text) {
    for (auto& s : pageTexts(pl, page)) if (s == text) return true;
    return false;
}
// Counts drawn texts, not pages, so a text printed twice on one page adds 2. Tests use it to prove
// that something was printed exactly once, where pageHas would also accept a repeat.
int countText(const PageList& pl, const std::string& text) {
    int n = 0;
    for (int p = 0; p < pl.pageCount(); ++p)
        for (auto& s : pageTexts(pl, p)) if (s == text) ++n;
    return n;
}

// Gives each test its own temporary folder for the files it writes. GoogleTest runs TearDown even
// when an ASSERT ends the test body early, so the folder goes away on failure too.
class ExampleReport : public ::testing::Test {
protected:
    void SetUp() override { folder = test::makeTempFolder("qnl-report"); }
    void TearDown() override { fs::remove_all(folder); }
    std::string folder;
};

TEST_F(ExampleReport, PdfTextAndFirstPageMatchTheReference) {
    Example ex;
    PageList pl = ex.layout();
    // The streamed message is evaluated only when the check fails, and then there is at least one
    // warning, so front() is not reached on an empty list.
    EXPECT_TRUE(ex.warnings.empty()) << ex.warnings.front();
    ASSERT_GE(pl.pageCount(), 3);
    std::string pdf = folder + "/example.pdf", error;
    ASSERT_TRUE(pl.writePdf(pdf, error)) << error;

    EXPECT_NE(test::readFile(pdf).find("/FlateDecode"), std::string::npos) << "streams are compressed";
    std::string info = test::run("pdfinfo '" + pdf + "'");
    auto at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // The 6 skips the word "Pages:" itself, and stoi then passes over the blanks that pdfinfo pads
    // with and stops at the end of the line.
    EXPECT_EQ(std::stoi(info.substr(at + 6)), pl.pageCount()) << info;
    // A4 is 210 by 297 mm, which is 595.3 by 841.9 points at 72 to the inch. The text expected
    // here also requires the page box to be written in whole points.
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    // Every font is embedded.
    std::string fonts = test::run("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("DejaVu"), std::string::npos) << fonts;
    std::istringstream lines(fonts);
    std::string line;
    int fontCount = 0;
    // The first two lines that pdffonts prints are the column titles and a rule of dashes, so
    // fonts start at the third line.
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty()) continue;
        std::istringstream w(line);
        std::vector<std::string> tok;
        for (std::string t; w >> t;) tok.push_back(t);
        ASSERT_GE(tok.size(), 5u) << line;
        // The column that says whether a font is embedded is found from the right, because the
        // type column may hold a blank. In "DejaVuSans CID TrueType Identity-H yes yes yes 12 0"
        // there are 9 words, and the word at 9 - 5 = 4 is the first "yes". Counted from the left,
        // its place would change with the type.
        EXPECT_EQ(tok[tok.size() - 5], "yes") << line;
        ++fontCount;
    }
    EXPECT_GE(fontCount, 3);

    std::string text = test::run("pdftotext -layout '" + pdf + "' -");
    double all = 0;
    for (auto& r : test::exampleRows()) all += r.amount;
    // The grand total is worked out from the example rows and not written down as a literal, so
    // the rows can change without touching this check. It uses the same two decimals and blank
    // separator as the report.
    std::string grand = formatNumber(all, 2, " ");
    const char* expected[] = {"01 - Demo Trading", "12 Long Street", "Cape Town",
                              "Branch......: *ALL*", "From Date...: 2026/03/01", "To Date.....: 2026/03/15",
                              "(RPS900) - Example Branch Sales", "Printed by [ENDOFDAY] - Day End Service v1.12.16",
                              "Branch 001 - Main Street", "Total for 002 (26 documents)", "Page 1 of ", "Refund paid at till",
                              "Tender Summary", "10 250.50", "No payouts for this period", "Amount in words:", "RANDS"};
    for (const char* s : expected) EXPECT_NE(text.find(s), std::string::npos) << "missing: " << s;
    EXPECT_NE(text.find(grand), std::string::npos) << grand;
    EXPECT_NE(text.find("15/03/2026"), std::string::npos);
    // These two texts must stay out of the PDF. The second is the tail of a text that is too long
    // for its place, so finding it would mean that the text was no longer cut.
    EXPECT_EQ(text.find("Tender total too large"), std::string::npos);
    EXPECT_EQ(text.find("Remarkably Long Name That Is Cut"), std::string::npos);

    std::string png = folder + "/page1";
    // With -singlefile, pdftoppm adds only ".png" to the name it is given and no page number,
    // which is why the image is read back from png + ".png". At 50 dots per inch the reference
    // stays small.
    test::run("pdftoppm -r 50 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + png + "'");
    QImage got(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(got.isNull());
    std::string ref = test::reportData("example_page1.png");
    // An updating run stores the new image and then reads it back as the reference, so in that run
    // the comparison is of an image with itself. The stored image has to be looked at before it is
    // kept.
    if (updating()) got.save(QString::fromStdString(ref));
    QImage want(QString::fromStdString(ref));
    ASSERT_FALSE(want.isNull()) << "reference image missing: " << ref;
    double mean = 0, bad = 0;
    ASSERT_TRUE(test::compareImages(got, want, mean, bad)) << "page size differs";
    EXPECT_LT(mean, 2.0);
    EXPECT_LT(bad, 0.005);
}

// A long report is written by several writers at once and their parts
// joined: it must count, read and look as the document written whole.
TEST_F(ExampleReport, APdfWrittenInPartsIsTheDocumentWrittenWhole) {
    Example ex;
    PageList pl = ex.layout();
    // A copy is needed because a vector cannot insert a range of its own elements into itself:
    // growing would invalidate the iterators being read. Whole copies of the layout are appended
    // until there are at least 26 pages, so a layout of 5 pages would end at 30. The checks below
    // therefore use n and not 26.
    const std::vector<Page> once = pl.pages;
    while (pl.pageCount() < 26) pl.pages.insert(pl.pages.end(), once.begin(), once.end());
    const int n = pl.pageCount();
    const std::string whole = folder + "/whole.pdf", parts = folder + "/parts.pdf";
    std::string error;
    // The thread setting is global to the writer. One thread gives the whole document to compare
    // with, and three give the joined one.
    setPdfWriterThreads(1);
    ASSERT_TRUE(pl.writePdf(whole, error)) << error;
    setPdfWriterThreads(3);
    const bool written = pl.writePdf(parts, error);
    // The setting is put back before the result of the write is asserted. An ASSERT leaves the
    // test at once, and a failure would otherwise carry the three threads over into the tests that
    // follow.
    setPdfWriterThreads(0);
    ASSERT_TRUE(written) << error;

    // Each writer embeds its own fonts: three of each say the parts were joined.
    auto fontRows = [](const std::string& pdf) {
        std::istringstream lines(test::run("pdffonts '" + pdf + "'"));
        int rows = 0;
        // rfind with position 0 tests only the start of the line, and the blank after the name
        // keeps longer names such as DejaVuSans-BoldOblique out of the count. Each match adds 1,
        // as true converts to 1.
        for (std::string line; std::getline(lines, line);) rows += line.rfind("DejaVuSans-Bold ", 0) == 0;
        return rows;
    };
    EXPECT_EQ(fontRows(whole), 1);
    EXPECT_EQ(fontRows(parts), 3);
    // No complaint from the reader, every page counted.
    const std::string info = test::run("pdfinfo '" + parts + "' 2>&1");
    // Leaving out the first letter matches both "Error" and "error". The command sends its error
    // stream to the same text, so complaints printed there are seen as well.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), n) << info;
    // One page tree that every page hangs from.
    const std::string bytes = test::readFile(parts);
    std::smatch tree;
    // Captures the object number of the page tree that the catalog points to. The pattern depends
    // on how the writer breaks its lines, so a change in the order or spacing of the catalog's
    // entries has to be followed here.
    ASSERT_TRUE(std::regex_search(bytes, tree, std::regex("/Type /Catalog\n/Pages (\\d+) 0 R")));
    int parents = 0;
    const std::regex parent("/Parent (\\d+) 0 R");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), parent); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1].str(), tree[1].str());
        ++parents;
    }
    // Exactly one parent entry per page also rules out trees in between. A page tree left over
    // from a part and hung below the root would carry a parent entry of its own, and the count
    // would exceed n.
    EXPECT_EQ(parents, n);
    // The same text page for page ("Page 9 of 26" among it), and the same
    // pixels on each side of the joins.
    EXPECT_EQ(test::run("pdftotext -layout '" + parts + "' -"), test::run("pdftotext -layout '" + whole + "' -"));
    // Pages are numbered from 1 as pdftoppm does. With n = 30 the pages looked at are 1, 10, 11,
    // 21 and 30: the first and last, both sides of the first join and the first page after the
    // second.
    for (int page : {1, n / 3, n / 3 + 1, 2 * n / 3 + 1, n}) {
        auto png = [&](const std::string& pdf, const std::string& name) {
            const std::string base = folder + "/" + name + std::to_string(page);
            test::run("pdftoppm -r 40 -gray -f " + std::to_string(page) + " -l " + std::to_string(page) +
                      " -singlefile -png '" + pdf + "' '" + base + "'");
            return test::readFile(base + ".png");
        };
        const std::string a = png(parts, "p"), b = png(whole, "w");
        // If pdftoppm wrote no image for either file, two empty strings would compare as equal, so
        // one of them is checked for content first. The comparison itself sits inside EXPECT_TRUE,
        // which keeps raw image bytes out of the failure message.
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "page " << page << " differs";
    }
}

// What the joiner cannot read it refuses, and leaves the output alone: the
// writer then writes the report in one piece.
TEST_F(ExampleReport, PdfPartsThatDoNotReadAsTheWritersAreRefused) {
    Example ex;
    PageList pl = ex.layout();
    // One page keeps the file small and its numbers known: the cases below look for a page count
    // of 1 and for one particular parent reference.
    pl.pages.resize(1);
    std::string error;
    ASSERT_TRUE(pl.writePdf(folder + "/one.pdf", error)) << error;
    const std::string good = test::readFile(folder + "/one.pdf");
    std::string joined, why;
    // The same file is used for both parts, so every object number occurs twice and the joiner has
    // to renumber. This also proves that the good part is acceptable, so the refusals below can be
    // put down to the other part.
    ASSERT_TRUE(joinPdfParts({good, good}, joined, why)) << why;
    // The stream is a temporary that is destroyed at the end of the statement. That closes and
    // flushes the file before pdfinfo opens it on the next line.
    std::ofstream(folder + "/two.pdf", std::ios::binary) << joined;
    const std::string info = test::run("pdfinfo '" + folder + "/two.pdf' 2>&1");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;

    // Changes the first match in a copy of the good file and returns an empty string when there is
    // none, which the loop reports as a changed layout. The cases for the table and for the page
    // count swap texts of equal length, so the offsets of the other objects stay right and only
    // the altered number is wrong.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        return at == std::string::npos ? std::string() : s.replace(at, from.size(), to);
    };
    const std::string xref = good.substr(good.rfind("startxref"));
    const struct {
        const char* what;
        std::string part;
    } cases[] = {
        {"not a PDF", "%PDF-1.4\nhello\n"},
        {"cut before its table", good.substr(0, good.rfind("xref\n"))},
        {"a table that points beside an object", replaced("\n0000000015 00000 n", "\n0000000016 00000 n")},
        {"a page tree that counts another page", replaced("/Count 1\n", "/Count 2\n")},
        {"a reference to an object it does not hold", replaced("/Parent 3 0 R", "/Parent 999 0 R")},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.part.empty()) << c.what << ": the writer's layout changed";
        // The output starts with a known text to show that a refusal leaves it as it was. The
        // reason is cleared for each case, because one left from the case before would satisfy the
        // last check.
        std::string out = "kept";
        why.clear();
        EXPECT_FALSE(joinPdfParts({good, c.part}, out, why)) << c.what;
        EXPECT_EQ(out, "kept") << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST_F(ExampleReport, PreviewPagesRenderOffscreen) {
    Example ex;
    PageList pl = ex.layout();
    for (int i = 0; i < pl.pageCount(); ++i) {
        QImage img = pl.renderPage(i, 96);
        // At 96 dots per inch, A4 is 210 / 25.4 * 96 = 793.7 by 297 / 25.4 * 96 = 1122.5 pixels,
        // and both are rounded to the nearest whole pixel.
        EXPECT_EQ(img.width(), 794);
        EXPECT_EQ(img.height(), 1123);
        int dark = 0;
        // Sampling each third pixel both ways looks at 265 * 375 = 99375 points per page. More
        // than 50 dark ones is a low bar that a page with a few lines of text passes and a blank
        // one does not.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3)
                if (qGray(img.pixel(x, y)) < 100) ++dark;
        EXPECT_GT(dark, 50) << "page " << i + 1 << " looks blank";
    }
}

TEST_F(ExampleReport, PrinterWritingToAFile) {
    Example ex;
    PageList pl = ex.layout();
    std::string out = folder + "/printed.pdf", error;
    // The first argument names a printer and the second a file. With a file given, no printer is
    // needed, so this runs on a machine that has none.
    ASSERT_TRUE(pl.print("", out, error)) << error;
    std::string text = test::run("pdftotext '" + out + "' -");
    EXPECT_NE(text.find("Page 1 of " + std::to_string(pl.pageCount())), std::string::npos);
    EXPECT_NE(text.find("Branch 003 - Airport"), std::string::npos);
    // A printer that is not there is a clear failure.
    EXPECT_FALSE(pl.print("No Such Printer 42", "", error));
    EXPECT_EQ(error, "Printer not found: No Such Printer 42");
}

TEST_F(ExampleReport, LayoutRules) {
    Example ex;
    PageList pl = ex.layout();
    auto rows = test::exampleRows();
    // Groups are kept together: a group that does not fit starts a new page.
    EXPECT_TRUE(pageHas(pl, 0, "Branch 001 - Main Street"));
    EXPECT_FALSE(pageHas(pl, 0, "Total for 002 (26 documents)"));
    int firstOf002 = -1, lastOf002 = -1;
    for (int p = 0; p < pl.pageCount(); ++p)
        for (auto& s : pageTexts(pl, p))
            if (s.rfind("INV", 0) == 0) {
                // Document numbers start at 1000 and follow the order of the example rows, so
                // "INV1014" is row 14. Rows 14 to 39 are the 26 documents of branch 002, the same
                // number its total line states.
                int k = std::stoi(s.substr(3)) - 1000;
                if (k >= 14 && k < 40) { if (firstOf002 < 0) firstOf002 = p; lastOf002 = p; }
            }
    EXPECT_EQ(firstOf002, lastOf002) << "group 002 split over pages";
    // Column headers repeat on every page of the main section.
    int tenders = -1;
    for (int p = 0; p < pl.pageCount() && tenders < 0; ++p) if (pageHas(pl, p, "Tender Summary")) tenders = p;
    // A result of -1 (not found) and of 0 (on the first page) both stop the test here. The loop
    // that follows needs at least one page of the main section before the tender summary, or it
    // would check nothing.
    ASSERT_GE(tenders, 1);
    for (int p = 0; p < tenders; ++p) EXPECT_TRUE(pageHas(pl, p, "Doc No")) << p;
    // Page totals add up to the grand total; each page shows its own.
    double all = 0;
    for (auto& r : rows) all += r.amount;
    double pages = 0;
    for (int p = 0; p < pl.pageCount(); ++p) {
        double pageSum = 0;
        // The total of a page is rebuilt from the document numbers printed on it, each looked up
        // in the example rows. A page without documents comes to 0.00 and must show that as well.
        for (auto& s : pageTexts(pl, p))
            if (s.rfind("INV", 0) == 0) pageSum += rows[std::stoi(s.substr(3)) - 1000].amount;
        std::string shown = formatNumber(pageSum, 2, " ");
        EXPECT_TRUE(pageHas(pl, p, shown)) << "page " << p + 1 << " total " << shown;
        pages += pageSum;
    }
    // Adding page by page sums the same amounts in another grouping, which can differ in the last
    // binary digits, so a small tolerance is allowed.
    EXPECT_NEAR(pages, all, 0.001);
    // Conditional elements: one star per flagged row, HIGH only for big groups.
    int flagged = 0;
    double g[3] = {0, 0, 0};
    // Branch codes run from "001" to "003" and stoi ignores the leading zeros, so branch 002 lands
    // in g[1]. A fourth branch in the example rows would need a larger array.
    for (auto& r : rows) { flagged += r.flag == "Y"; g[std::stoi(r.branch) - 1] += r.amount; }
    EXPECT_EQ(countText(pl, "*"), flagged);
    // Each comparison counts as 0 or 1, so the sum is the number of branches whose amount is over
    // 20000. A branch at exactly 20000 is not marked.
    EXPECT_EQ(countText(pl, "HIGH"), (g[0] > 20000) + (g[1] > 20000) + (g[2] > 20000));
    // CR LF breaks a line; long notes wrap; a label is cut to its box.
    EXPECT_EQ(countText(pl, "Returned goods"), countText(pl, "Refund paid at till"));
    EXPECT_GT(countText(pl, "Returned goods"), 0);
    // The cut has to show in the text itself and not just in how it is drawn: the printed text
    // must be shorter than the full sentence. The flag also stays false when the label is not
    // printed at all.
    bool cut = false;
    for (int p = 0; p < pl.pageCount(); ++p)
        for (auto& s : pageTexts(pl, p))
            if (s.rfind("This text", 0) == 0) cut = s.size() < std::string("This text is far too long for its little box and is cut").size();
    EXPECT_TRUE(cut);
    // The summary carries the other totals.
    EXPECT_EQ(countText(pl, std::to_string(rows.size())), 1);

    // Two group levels with their own totals; a band that ends its page, and a
    // group that starts one; stored dates printed as yyyy/mm/dd.
    auto pageOf = [&](const std::string& text) {
        // Gives the first page that holds the text, or -1 when there is none. A missing text thus
        // fails the comparisons with the stock page below, because that page is asserted to be
        // greater than another result of this function.
        for (int p = 0; p < pl.pageCount(); ++p) if (pageHas(pl, p, text)) return p;
        return -1;
    };
    int stock = pageOf("Stock Movements");
    ASSERT_GT(stock, pageOf("No payouts for this period"));
    EXPECT_EQ(pageOf("Department A"), stock);
    EXPECT_EQ(pageOf("Department B"), stock + 1);
    EXPECT_EQ(pageOf("Department B moved 3 units"), stock + 1);
    EXPECT_EQ(pageOf("Grand total"), stock + 1);
    // The department line adds up both categories, 12 + 5 + 7 = 24 units, while the line counts
    // start again with each category: 2 for Tins and 1 for Dry.
    std::vector<std::string> want = {"Stock Movements", "Department A", "Category Tins", "Beans 410g", "2026/03/14", "12",
                                     "Peas 400g", "2026/03/15", "5", "Lines in A/Tins: 2", "Category Dry", "Rice 2kg",
                                     "2026/03/13", "7", "Lines in A/Dry: 1", "Department A moved 24 units"};
    std::vector<std::string> got;
    // The texts of the page total are left out, as they are not part of the stock section. Its
    // amount is 0.00 because this page prints no documents.
    for (auto& s : pageTexts(pl, stock)) if (s != "Page total" && s != "0.00") got.push_back(s);
    // Keeps the two texts of the page header and as many more as are expected, dropping what comes
    // after them. The minimum prevents resize from padding a short list with empty strings, which
    // would hide missing texts from the size check below.
    got.resize(std::min(got.size(), want.size() + 2));
    // The page header comes first on the page.
    ASSERT_GE(got.size(), want.size() + 2);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), want);
}

// Bad blobs are refused before anything is printed.
TEST(TemplateFormat, RefusesWhatIsNotItsOwn) {
    // Registration comes first so that AmtInWords is known: its case must fail on the number of
    // arguments and not as an unknown function.
    rep_RegisterFunctions();
    // The fourth case holds the right format and version, yet is refused because another key
    // stands before "format": a template has to begin with its format key. The fifth lacks its
    // closing brace and gets the same answer, so damaged text is not told apart from foreign text.
    struct Case { std::string blob, error; } cases[] = {
        {std::string("TPF0\x0bTppReport\x0appReport1", 24), "not in the qnlEOD report format"},
        {"<?xml version=\"1.0\"?><report/>", "not in the qnlEOD report format"},
        {"", "not in the qnlEOD report format"},
        {"{\"name\": \"x\", \"format\": \"qnl-report\", \"version\": 1}", "not in the qnlEOD report format"},
        {"{\"format\": \"qnl-report\", \"version\": 1", "not in the qnlEOD report format"},
        {"{\"format\": \"qnl-report\"}", "has no format version"},
        {"{\"format\": \"qnl-report\", \"version\": 2}", "version 2 is not supported"},
        {"{\"format\": \"qnl-report\", \"version\": 1, \"detail\": {\"elements\": [{\"type\": \"blink\"}]}}",
         "unknown element type \"blink\""},
        {"{\"format\": \"qnl-report\", \"version\": 1, \"detail\": {\"elements\": [{\"type\": \"expression\", \"expression\": \"Nope(1)\"}]}}",
         "unknown function Nope"},
        {"{\"format\": \"qnl-report\", \"version\": 1, \"detail\": {\"elements\": [{\"type\": \"expression\", \"expression\": \"AmtInWords()\"}]}}",
         "AmtInWords takes 1 argument(s), not 0"},
        {"{\"format\": \"qnl-report\", \"version\": 1, \"detail\": {\"elements\": [{\"type\": \"expression\", \"expression\": \"(1 + \"}]}}",
         "Expression error"},
        {"{\"format\": \"qnl-report\", \"version\": 1, \"dataset\": \"SQL09\"}", "dataset must be SQL01 to SQL05"},
        {"{\"format\": \"qnl-report\", \"version\": 1, \"totals\": [{\"name\": \"t\", \"expression\": \"1\", \"reset\": \"Dept\"}]}",
         "names no group"},
        {"{\"format\": \"qnl-report\", \"version\": 1, \"page\": {\"margins\": {\"left\": 150, \"right\": 60}}}",
         "margins leave no room"},
    };
    for (auto& c : cases) {
        try {
            loadTemplate(c.blob, reportFunctions());
            // Reached only when loading did not throw. The catch below accepts one type only, so
            // an exception of another kind is reported by GoogleTest as a failure of the test.
            // Messages are matched in part, which leaves room for details around them.
            ADD_FAILURE() << "accepted: " << c.blob;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(TemplateFormat, UnknownFieldFailsTheLayout) {
    // Loading succeeds although no dataset has the field: the columns are known only once a
    // dataset is set, so field names are resolved during layout and function names during loading.
    TemplatePtr t = loadTemplate(
        "{\"format\": \"qnl-report\", \"version\": 1, \"detail\": {\"height\": 5, \"elements\": "
        "[{\"type\": \"field\", \"field\": \"Nothing\", \"w\": 20, \"h\": 4}]}}",
        reportFunctions());
    Dataset ds({"Code"});
    ds.addRow({"A"});
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    try {
        e.layout();
        ADD_FAILURE() << "no error";
    } catch (const ReportError& err) {
        EXPECT_STREQ(err.what(), "Unknown field Nothing");
    }
    // No data at all: the template prints without rows.
    ReportEngine empty(t);
    EXPECT_EQ(empty.layout().pageCount(), 1);
}

// Answers names the way a report does, with q holding the dataset named before the dot and empty
// for a plain name. The values are stored texts, so the tests cover how "007" and "12.5" turn into
// numbers when an operator needs them. Returning false is what makes a name unknown.
class Ctx : public EvalContext {
public:
    bool lookup(const std::string& q, const std::string& name, Value& out) override {
        if (q.empty() && name == "Code") { out = Value::field("007"); return true; }
        if (q.empty() && name == "Amount") { out = Value::field("12.5"); return true; }
        if (q.empty() && name == "Flag") { out = Value::field("Y"); return true; }
        if (q == "SQL02" && name == "Qty") { out = Value::field("3"); return true; }
        return false;
    }
};

TEST(Expressions, Evaluate) {
    FunctionTable fns;
    fns.add({"Twice", 1, [](const std::vector<Value>& a) { return Value::number(a[0].asNumber() * 2); }});
    // Shares its name with a field of the context on purpose, for the check at the end that the
    // field is preferred. It returns a text that cannot be mistaken for the field's "007".
    fns.add({"Code", 0, [](const std::vector<Value>&) { return Value::str("function"); }});
    // Plus adds when both sides read as numbers, as in 12.5 + 3 = 15.5, and joins texts otherwise.
    // Starting with '' makes the first result a text, so '' + Code + Code gives 007007 and not 14.
    // Division by zero gives 0 instead of failing, and function names match in any case.
    struct Case { const char* expr; const char* text; } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 / 4", "2.5"},
        {"10 / 0", "0"},
        {"-Amount + 1", "-11.5"},
        {"Amount + SQL02.Qty", "15.5"},
        {"'Code ' + Code", "Code 007"},
        {"'' + Code + Code", "007007"},
        {"Code = '007'", "True"},
        {"Amount > 9", "True"},
        {"Flag = 'Y' and not (Amount < 0)", "True"},
        {"Flag <> 'Y' or Amount >= 12.5", "True"},
        {"Twice(Amount)", "25"},
        {"twice(2) + 1", "5"},
        {"'It''s'", "It's"},
        {"\"double\"", "double"},
        {"[Amount] * 2", "25"},
        {"0.1 + 0.2", "0.3"},
    };
    Ctx ctx;
    for (auto& c : cases) {
        ExprPtr e = parseExpression(c.expr, fns);
        EXPECT_EQ(e->eval(ctx).asText(), c.text) << c.expr;
    }
    // A damaged expression fails with a reason rather than exhausting the stack.
    EXPECT_THROW(parseExpression(std::string(100000, '(') + "1", fns), ReportError);
    EXPECT_THROW(parseExpression(std::string(100000, '-') + "1", fns), ReportError);
    std::string nots;
    for (int i = 0; i < 20000; ++i) nots += "not ";
    EXPECT_THROW(parseExpression(nots + "1", fns), ReportError);
    // Long chains of operators build trees as deep as they are long.
    for (const char* op : {" + ", " * ", " and ", " or "}) {
        std::string chain = "1";
        // These chains need no nesting to parse, as each operator can simply take the tree so far
        // as its left side. Walking such a tree later would recurse once per operator, so length
        // has to be limited as well as nesting.
        for (int i = 0; i < 200000; ++i) chain += std::string(op) + "1";
        EXPECT_THROW(parseExpression(chain, fns), ReportError) << op;
    }
    // The limit must not touch expressions of a reasonable size: 99 additions to the first 1 still
    // parse and give 100. Lowering the limit below this depth would break this check.
    std::string sum = "1";
    for (int i = 0; i < 99; ++i) sum += " + 1";
    EXPECT_EQ(parseExpression(sum, fns)->eval(ctx).asText(), "100");
    // A field wins over a function of the same name; an unknown name fails.
    EXPECT_EQ(parseExpression("Code", fns)->eval(ctx).asText(), "007");
    EXPECT_THROW(parseExpression("Missing", fns)->eval(ctx), ReportError);
}

TEST(Formats, NumbersAndDates) {
    // 1.005 is stored as a binary number slightly below it, so rounding the stored value would
    // give 1.00; the expected 1.01 follows the decimal digits instead. A value that rounds to zero
    // loses its minus sign, and 999.995 carries into a new thousands group. Halves round away from
    // zero, as 0.5 gives 1.
    struct N { double v; int d; const char* sep; const char* want; } nums[] = {
        {1234567.891, 2, " ", "1 234 567.89"}, {1.005, 2, "", "1.01"},   {-0.004, 2, " ", "0.00"},
        {0.5, 0, "", "1"},                     {-1234.5, 2, " ", "-1 234.50"}, {999.995, 2, " ", "1 000.00"},
        {0, 2, " ", "0.00"},                   {123, 0, " ", "123"},      {0.0001234, 4, "", "0.0001"},
        {1e15, 2, " ", "1 000 000 000 000 000.00"},
    };
    for (auto& n : nums) EXPECT_EQ(formatNumber(n.v, n.d, n.sep), n.want) << n.v;
    // Stored dates come with slashes, with dashes and a time, or as eight digits. Minutes are
    // written nn in a pattern, because mm is the month. A text that is no date, the empty one
    // included, comes back unchanged.
    struct D { const char* in; const char* pat; const char* want; } dates[] = {
        {"2026/03/15", "dd/mm/yyyy", "15/03/2026"},
        {"2026-03-15 10:20:30", "yyyy/mm/dd hh:nn", "2026/03/15 10:20"},
        {"20260315", "yyyy/mm/dd", "2026/03/15"},
        {"2026/03/15", "dd mm yy", "15 03 26"},
        {"not a date", "yyyy/mm/dd", "not a date"},
        {"", "yyyy/mm/dd", ""},
    };
    for (auto& d : dates) EXPECT_EQ(formatDate(d.in, d.pat), d.want) << d.in;
}

TEST(Layout, LandscapePagesAndGroupPageBreaks) {
    rep_RegisterFunctions();
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "page": {"size": "A4", "orientation": "landscape"},
        "groups": [{"name": "G", "breakOn": "Code", "newPage": true,
                    "header": {"height": 6, "elements": [{"type": "field", "field": "Code", "w": 30, "h": 5}]}}],
        "detail": {"height": 5, "elements": [{"type": "field", "field": "Line", "w": 30, "h": 4}]}})",
                                 reportFunctions());
    Dataset ds({"Code", "Line"});
    // Rows 0 to 2 belong to A and rows 3 to 5 to B. Exactly two pages are expected, so the page
    // break of a group must not apply to the first one, or the report would open with an empty
    // page.
    for (int i = 0; i < 6; ++i) ds.addRow({i < 3 ? "A" : "B", "L" + std::to_string(i)});
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    PageList pl = e.layout();
    ASSERT_EQ(pl.pageCount(), 2);
    EXPECT_GT(pl.width, pl.height);
    EXPECT_TRUE(pageHas(pl, 0, "A"));
    EXPECT_TRUE(pageHas(pl, 1, "B"));
    std::string folder = test::makeTempFolder("qnl-report");
    std::string pdf = folder + "/land.pdf", error;
    ASSERT_TRUE(pl.writePdf(pdf, error)) << error;
    std::string info = test::run("pdfinfo '" + pdf + "'");
    // The width comes first here, the reverse of the portrait size, so the page itself is
    // landscape and not a portrait page with a rotation set.
    EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
    // A folder that is not there is a clear failure.
    EXPECT_FALSE(pl.writePdf(folder + "/missing/x.pdf", error));
    EXPECT_EQ(error, "Cannot write the PDF file: The folder " + folder + "/missing cannot be opened: No such file or directory");
    fs::remove_all(folder);
}

TEST(Layout, LettersThatAFontWouldJoinStayLettersInThePdfText) {
    // DejaVu joins "fi" and "ffl" into one glyph when the text is shaped; the
    // PDF's text must still read as the letters, for pdftotext and for search.
    rep_RegisterFunctions();
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "detail": {"height": 5, "elements": [{"type": "field", "field": "Line", "w": 120, "h": 4,
                   "font": {"family": "DejaVu Serif", "size": 10}}]}})",
                                 reportFunctions());
    Dataset ds({"Line"});
    ds.addRow({"office fifty waffle Fjord"});
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    PageList pl = e.layout();
    std::string folder = test::makeTempFolder("qnl-report");
    std::string pdf = folder + "/lig.pdf", error;
    ASSERT_TRUE(pl.writePdf(pdf, error)) << error;
    std::string text = test::run("pdftotext '" + pdf + "' -");
    // The search is for separate letters. A PDF that gave back the single character U+FB01 for
    // "fi" would look the same on paper but would not match.
    EXPECT_NE(text.find("office fifty waffle Fjord"), std::string::npos) << text;
    fs::remove_all(folder);
}

TEST(Layout, ContentLargerThanAPageStillFlows) {
    // A kept-together group longer than a page, a band taller than a page and
    // a page header that leaves no room: each prints, none loops.
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "groups": [{"name": "G", "breakOn": "Code", "keepTogether": true,
                    "header": {"height": 6, "elements": [{"type": "field", "field": "Code", "w": 30, "h": 5}]}}],
        "detail": {"height": 5, "elements": [{"type": "field", "field": "Line", "w": 30, "h": 4}]},
        "summary": {"height": 400, "elements": [{"type": "label", "text": "Tall", "w": 30, "h": 4}]}})",
                                 reportFunctions());
    Dataset ds({"Code", "Line"});
    // Group A has 190 rows of height 5, which is 950 in all and more than three A4 sheets of 297,
    // so at least four pages are needed. It cannot be kept together and has to be split; group B,
    // with 10 rows, can be.
    for (int i = 0; i < 200; ++i) ds.addRow({i < 190 ? "A" : "B", "L" + std::to_string(i)});
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    PageList pl = e.layout();
    EXPECT_GE(pl.pageCount(), 4);
    EXPECT_TRUE(pageHas(pl, 0, "L0"));
    EXPECT_TRUE(pageHas(pl, pl.pageCount() - 1, "Tall"));

    TemplatePtr crowded = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "pageHeader": {"height": 500, "elements": [{"type": "label", "text": "Head", "w": 30, "h": 4}]},
        "detail": {"height": 5, "elements": [{"type": "field", "field": "Line", "w": 30, "h": 4}]}})",
                                      reportFunctions());
    ReportEngine c(crowded);
    // The same dataset has already been laid out once. The 200 pages expected below need all of
    // its rows again, so a layout has to start from the first row wherever the previous one ended.
    c.setDataset("SQL01", &ds);
    EXPECT_EQ(c.layout().pageCount(), 200) << "one row per page when the header fills it";
}

// A stored text far longer than any real one (a damaged row) is laid out up
// to a bound instead of keeping the report busy for minutes.
TEST(Layout, AHugeStoredTextIsCutToItsBound) {
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "detail": {"height": 5, "elements": [{"type": "field", "field": "Name", "w": 150, "h": 4,
                                              "wrap": true, "stretch": true}]}})",
                                 reportFunctions());
    // Each pair holds the stored length and the length that is laid out: 3000 characters are
    // printed in full, while 20 million stop at 4000.
    for (const auto& [length, shown] : std::vector<std::pair<size_t, size_t>>{{3000, 3000}, {20'000'000, 4000}}) {
        Dataset ds({"Name"});
        std::string name;
        for (size_t i = 0; i < length; ++i) name += (i % 10 == 9) ? ' ' : 'n';
        ds.addRow({name});
        ReportEngine e(t);
        e.setDataset("SQL01", &ds);
        PageList pl = e.layout();
        size_t letters = 0;
        for (int p = 0; p < pl.pageCount(); ++p)
            for (const auto& s : pageTexts(pl, p)) letters += std::count(s.begin(), s.end(), 'n');
        // Of every ten characters nine are the letter and one is a blank, so 3000 give 2700
        // letters and 4000 give 3600. Only letters are counted because a blank may disappear where
        // a line wraps, which would make the result depend on the font and the width.
        EXPECT_EQ(letters, shown / 10 * 9) << length;
    }
}

TEST(Layout, TheTotalsAfterTheLastRowNeverStandAloneOnAPage) {
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "groups": [{"name": "G", "breakOn": "Code",
                    "footer": {"height": 7, "elements": [{"type": "label", "text": "Group total", "w": 30, "h": 4}]}}],
        "detail": {"height": 5, "elements": [{"type": "field", "field": "Line", "w": 30, "h": 4}]},
        "summary": {"height": 9, "elements": [{"type": "label", "text": "Report total", "w": 30, "h": 4}]}})",
                                 reportFunctions());
    // Every count of rows around a page's end: the page of the totals holds a row too.
    for (int n = 40; n <= 120; ++n) {
        SCOPED_TRACE(n);
        Dataset ds({"Code", "Line"});
        for (int i = 0; i < n; ++i) ds.addRow({"A", "L" + std::to_string(i)});
        ReportEngine e(t);
        e.setDataset("SQL01", &ds);
        PageList pl = e.layout();
        const int last = pl.pageCount() - 1;
        ASSERT_TRUE(pageHas(pl, last, "Report total"));
        EXPECT_TRUE(pageHas(pl, last, "Group total"));
        EXPECT_TRUE(pageHas(pl, last, "L" + std::to_string(n - 1)));
        // The last row may have to move to the next page to stay with the totals. It must then be
        // gone from the page it left, so one copy in the whole report is expected.
        EXPECT_EQ(countText(pl, "L" + std::to_string(n - 1)), 1);
        // The row taken over leaves no gap in the rows.
        for (int i = 0; i < n; i += 7) EXPECT_EQ(countText(pl, "L" + std::to_string(i)), 1);
    }
}

TEST(Layout, NestedGroupsResetTheirTotals) {
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "totals": [{"name": "tDept", "expression": "Amt", "reset": "Dept"},
                   {"name": "tBr", "expression": "Amt", "reset": "Br"},
                   {"name": "nDept", "function": "count", "reset": "Dept"},
                   {"name": "aBr", "function": "average", "expression": "Amt", "reset": "Br"},
                   {"name": "lo", "function": "minimum", "expression": "Amt"},
                   {"name": "hi", "function": "maximum", "expression": "Amt"}],
        "groups": [
          {"name": "Br", "breakOn": "Br",
           "footer": {"height": 5, "elements": [{"type": "expression", "w": 80, "h": 4, "expression": "'BR ' + Br + ' ' + tBr + ' avg ' + aBr"}]}},
          {"name": "Dept", "breakOn": "Dept",
           "header": {"height": 5, "elements": [{"type": "expression", "w": 80, "h": 4, "expression": "'H ' + Br + '/' + Dept"}]},
           "footer": {"height": 5, "elements": [{"type": "expression", "w": 80, "h": 4, "expression": "'D ' + Br + '/' + Dept + ' ' + tDept + ' n' + nDept"}]}}],
        "detail": {"height": 5, "visible": "Amt <> 0", "elements": [{"type": "field", "field": "Amt", "w": 30, "h": 4}]},
        "summary": {"height": 5, "newPageAfter": true, "elements": [{"type": "expression", "w": 80, "h": 4, "expression": "'range ' + lo + '..' + hi"}]}})",
                                 reportFunctions());
    Dataset ds({"Br", "Dept", "Amt"});
    // The rows move from branch 1 to branch 2 while the department stays "B", so the inner group
    // has to break because the outer one did. The row with amount 0 is hidden by the detail's
    // condition but still belongs to the totals.
    const char* rows[][3] = {{"1", "A", "1"}, {"1", "A", "2"}, {"1", "B", "4"}, {"2", "B", "8"}, {"2", "B", "0"}, {"2", "C", "16"}};
    for (auto& r : rows) ds.addRow({r[0], r[1], r[2]});
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    PageList pl = e.layout();
    EXPECT_EQ(pl.pageCount(), 1) << "a break after the last band makes no empty page";
    // The hidden row shows in three places: "n2" for 2/B with one printed line, the average (8 + 0
    // + 16) / 3 = 8 for branch 2, and the minimum 0. Branch 1 averages 7 / 3, printed with 15
    // significant digits. At a break the inner footer comes before the outer one.
    std::vector<std::string> want = {"H 1/A", "1", "2", "D 1/A 3 n2", "H 1/B", "4", "D 1/B 4 n1", "BR 1 7 avg 2.33333333333333",
                                     "H 2/B", "8", "D 2/B 8 n2", "H 2/C", "16", "D 2/C 16 n1", "BR 2 24 avg 8", "range 0..16"};
    EXPECT_EQ(pageTexts(pl, 0), want);
}


// Lines of a document carry its header's amount: a total keyed on the
// document adds it once. A group that runs over pages heads each of them.
TEST(Layout, KeyedTotalsAddADocumentOnceAndLongGroupsRepeatTheirHeader) {
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1,
        "totals": [{"name": "tTill", "expression": "Cash", "once": "Till + '/' + Doc", "reset": "T"},
                   {"name": "tAll", "expression": "Cash", "once": "Till + '/' + Doc"},
                   {"name": "tLines", "expression": "Cash"}],
        "groups": [{"name": "T", "breakOn": "Till", "repeatHeader": true,
                    "header": {"height": 6, "elements": [{"type": "expression", "w": 80, "h": 4, "expression": "'Till ' + Till"}]},
                    "footer": {"height": 6, "elements": [{"type": "expression", "w": 80, "h": 4, "expression": "'T ' + Till + ' ' + tTill"}]}}],
        "detail": {"height": 5, "elements": [{"type": "field", "field": "Line", "w": 30, "h": 4}]},
        "summary": {"height": 6, "elements": [{"type": "expression", "w": 80, "h": 4, "expression": "'all ' + tAll + ' lines ' + tLines"}]}})",
                                 reportFunctions());
    // Till 1: D2 (5.00) of one line, then D1 (10.00) of linesOfD1 lines; till 2: D1 (7.00) of one line.
    for (int linesOfD1 : {1, 2, 130}) {
        SCOPED_TRACE(linesOfD1);
        // Document D1 exists in both tills, which is why the key joins till and document. Keyed on
        // the document alone, the 7 of till 2 would count as already added and the overall total
        // would be 15 instead of 22.
        Dataset ds({"Till", "Doc", "Cash", "Line"});
        ds.addRow({"1", "D2", "5", "L-D2"});
        for (int i = 0; i < linesOfD1; ++i) ds.addRow({"1", "D1", "10", "L" + std::to_string(i)});
        ds.addRow({"2", "D1", "7", "L-T2"});
        ReportEngine e(t);
        e.setDataset("SQL01", &ds);
        PageList pl = e.layout();
        EXPECT_EQ(countText(pl, "T 1 15"), 1);
        EXPECT_EQ(countText(pl, "T 2 7"), 1);
        // With two lines for D1, the plain total is 5 + 10 * 2 + 7 = 32, while the keyed one stays
        // at 5 + 10 + 7 = 22 however many lines there are.
        EXPECT_EQ(countText(pl, "all 22 lines " + std::to_string(5 + 10 * linesOfD1 + 7)), 1);
        // Each page holds one header of each till whose rows or footer it prints, and none of another.
        for (int p = 0; p < pl.pageCount(); ++p) {
            SCOPED_TRACE(p);
            const auto texts = pageTexts(pl, p);
            auto has = [&](const std::string& x) { return std::count(texts.begin(), texts.end(), x); };
            const bool till1 = has("L-D2") || has("T 1 15") ||
                               std::any_of(texts.begin(), texts.end(), [](const std::string& x) {
                                   // Only the lines of D1 have a digit after the L, as in "L0";
                                   // "L-D2" and "L-T2" are told apart by the dash. The cast is
                                   // needed because isdigit is undefined for negative values,
                                   // which a plain char can hold.
                                   return x.size() > 1 && x[0] == 'L' && std::isdigit(static_cast<unsigned char>(x[1]));
                               });
            // Compares the number of headers and not just their presence, so a header printed
            // twice on a page, once as the group's start and once as a repeat, fails as well.
            EXPECT_EQ(has("Till 1"), till1 ? 1 : 0);
            EXPECT_EQ(has("Till 2"), has("L-T2") ? 1 : 0);
        }
        if (linesOfD1 == 130) {
            // 130 lines of height 5 take 650, more than two A4 sheets, so at least one page lies
            // wholly inside till 1 and can get its header only by repetition.
            EXPECT_GE(pl.pageCount(), 3);
        }
    }
}

// A template's named values: a rule written once that totals, elements and
// other values read on the row at hand; one that reads itself fails the report.
TEST(Layout, NamedValuesAreWorkedOutOnTheRowAtHand) {
    const std::string head = R"j({"format": "qnl-report", "version": 1, )j";
    // The raw strings use the delimiter j because the expressions contain a closing bracket
    // followed by a quote, as in (Kind = 'R')", which would end an undelimited raw string too
    // early.
    TemplatePtr t = loadTemplate(head + R"j(
        "values": [{"name": "Sign", "expression": "1 - 2 * (Kind = 'R')"},
                   {"name": "Signed", "expression": "Amount * Sign"}],
        "totals": [{"name": "tNet", "expression": "Signed"}],
        "detail": {"height": 5, "elements": [{"type": "expression", "w": 60, "h": 4, "expression": "Kind + ' ' + Signed"}]},
        "summary": {"height": 6, "elements": [{"type": "expression", "w": 60, "h": 4, "expression": "'net ' + tNet"}]}})j",
                                 reportFunctions());
    Dataset ds({"Kind", "Amount"});
    ds.addRow({"S", "10"});
    ds.addRow({"R", "4"});
    ds.addRow({"S", "1.5"});
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    PageList pl = e.layout();
    // A comparison counts as 1 or 0 in arithmetic. For the R row, Sign is 1 - 2 * 1 = -1 and
    // Signed is 4 * -1 = -4; for the S rows Sign is 1. The total is 10 - 4 + 1.5 = 7.5.
    EXPECT_EQ(pageTexts(pl, 0), (std::vector<std::string>{"S 10", "R -4", "S 1.5", "net 7.5"}));

    // A reads B and B reads A. Loading accepts this, as the call stands outside the try block, and
    // the circle is noticed only when the value is worked out during layout.
    TemplatePtr loop = loadTemplate(head + R"j(
        "values": [{"name": "A", "expression": "B + 1"}, {"name": "B", "expression": "A"}],
        "detail": {"height": 5, "elements": [{"type": "expression", "w": 60, "h": 4, "expression": "A"}]}})j",
                                    reportFunctions());
    ReportEngine le(loop);
    le.setDataset("SQL01", &ds);
    try {
        le.layout();
        ADD_FAILURE() << "a value that reads itself was laid out";
    } catch (const ReportError& err) {
        EXPECT_NE(std::string(err.what()).find("reads itself"), std::string::npos) << err.what();
    }
    // All of these are refused at loading: a value without an expression, two names that differ
    // only in case, a value named like a total in another case, and values that are not a list.
    // Values and totals therefore share one set of names that ignores case.
    for (const char* faulty : {R"j("values": [{"name": "X"}])j", R"j("values": [{"name": "X", "expression": "1"}, {"name": "x", "expression": "2"}])j",
                               R"j("totals": [{"name": "T", "expression": "1"}], "values": [{"name": "t", "expression": "2"}])j",
                               R"j("values": {"name": "X"})j"}) {
        SCOPED_TRACE(faulty);
        EXPECT_THROW(loadTemplate(head + faulty + "}", reportFunctions()), ReportError);
    }
}

// A value reads the row the cursor is on when it is asked: a group footer the
// row before the break, a kept-together group's header its first row after
// the rows ahead were measured; a value that reads a total follows the total.
TEST(Layout, NamedValuesFollowTheCursorAndTheTotals) {
    TemplatePtr t = loadTemplate(R"j({"format": "qnl-report", "version": 1,
        "values": [{"name": "Key", "expression": "Grp + '-' + Line"}, {"name": "Doc", "expression": "Grp"},
                   {"name": "Running", "expression": "tAll"}],
        "totals": [{"name": "tAll", "expression": "Amt"}, {"name": "tOnce", "expression": "Amt", "once": "Doc"}],
        "groups": [{"name": "G", "breakOn": "Grp", "keepTogether": true,
                    "header": {"height": 5, "elements": [{"type": "expression", "w": 60, "h": 4, "expression": "'H ' + Key"}]},
                    "footer": {"height": 5, "elements": [{"type": "expression", "w": 60, "h": 4, "expression": "'F ' + Key + ' ' + Running"}]}}],
        "detail": {"height": 5, "elements": [{"type": "expression", "w": 60, "h": 4, "expression": "Key + ' ' + Running"}]},
        "summary": {"height": 5, "elements": [{"type": "expression", "w": 60, "h": 4, "expression": "'once ' + tOnce + ' ' + Key"}]}})j",
                                 reportFunctions());
    // The total tOnce is keyed on the value Doc, which is the group here, so it takes only the
    // first row of each: 1 for A and 4 for B, giving 5.
    Dataset ds({"Grp", "Line", "Amt"});
    for (auto& r : std::vector<std::vector<std::string>>{{"A", "1", "1"}, {"A", "2", "2"}, {"B", "3", "4"}, {"B", "4", "8"}})
        ds.addRow(r);
    ReportEngine e(t);
    e.setDataset("SQL01", &ds);
    PageList pl = e.layout();
    EXPECT_EQ(pageTexts(pl, 0), (std::vector<std::string>{"H A-1", "A-1 1", "A-2 3", "F A-2 3", "H B-3", "B-3 7", "B-4 15",
                                                          "F B-4 15", "once 5 B-4"}));
}

// A stored text is a number in a dataset exactly when it is one in an
// expression, and reads as the same value in both.
TEST(ReportExpressions, DatasetAndExpressionReadNumbersAlike) {
    const char* texts[] = {"12", " 12 ", "-1.5", "1e3", "1E-2", ".5", "5.", "0x10", "inf", "nan", "1,000", "1e", "+", "12abc"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        Dataset ds(std::vector<std::string>{"V"});
        ds.addRow({t});
        double want = 0;
        // parseNumber decides which of the texts are numbers, and the test only requires the other
        // two to agree with it. Changing what counts as a number therefore needs no change here,
        // so long as both readers follow.
        bool number = parseNumber(t, want);
        Value v = Value::field(t);
        EXPECT_EQ(v.isNumeric(), number);
        // A text that is not a number reads as 0. The check also requires that "nan" is not taken
        // as a number, because NaN does not compare equal to itself.
        EXPECT_DOUBLE_EQ(v.asNumber(), number ? want : 0);
        EXPECT_DOUBLE_EQ(ds.fieldByName("V").asFloat(), number ? want : 0);
    }
}

} // namespace
} // namespace qnl
