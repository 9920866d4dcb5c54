// The catalogue's templates: every file is a valid template and loads into
// the suite's report definitions.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "common/globals.h"
#include "reporting/engine/engine.h"
#include "reporting/repfunctions.h"
#include "reporting/reptemplates.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// Loads the template folder into the common table vcSysReports and lays its templates out through
// ReportEngine without a database behind the rows. The storing tests compare the table with the
// folder, load twice and mix a valid file with an unreadable one. The layout tests first use an
// empty data set, then rows made up in memory whose drawn text is measured on the page. For those
// rows fieldsOf collects the detail band's fields and sampleOf gives each a value. Both layout
// tests register the report functions and set the example context before they load a template.
TEST(CatalogueTemplates, LoadIntoTheSuiteDefinitions) {
    test::TempSuite suite;
    ASSERT_TRUE(rep_LoadTemplates(suite.common(), rep_TemplateFolder(), "QUENLAR")) << gErrorMsg;
    int files = 0;
    // Adds each comparison as 0 or 1, so a file with another extension in the folder does not
    // upset the match with the table rows.
    for (auto& e : fs::directory_iterator(rep_TemplateFolder())) files += e.path().extension() == ".json";
    Dataset ds = suite.common().query("SELECT * FROM vcSysReports WITH (NOLOCK) ORDER BY RepName");
    ASSERT_EQ(ds.recordCount(), files);
    // Without this an empty folder would pass, since zero rows equal zero files.
    ASSERT_GT(files, 0);
    // Loading again replaces the rows.
    ASSERT_TRUE(rep_LoadTemplates(suite.common(), rep_TemplateFolder(), "QUENLAR"));
    ds = suite.common().query("SELECT * FROM vcSysReports WITH (NOLOCK) WHERE RepName = 'RPS004'");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Description").asString(), "Daily Sales Summary");
    EXPECT_EQ(ds.fieldByName("ModCode").asString(), "RPT");
    // The whole text is compared, so a loader that reformatted the JSON on its way into the table
    // would fail here.
    EXPECT_EQ(ds.fieldByName("ReportTemplate").asString(), test::readFile(rep_TemplateFolder() + "/RPS004.json"));
}

TEST(CatalogueTemplates, EachPrintsWithoutRows) {
    rep_RegisterFunctions();
    test::setExampleContext();
    for (auto& e : fs::directory_iterator(rep_TemplateFolder())) {
        if (e.path().extension() != ".json") continue;
        report::ReportEngine eng(report::loadTemplate(test::readFile(e.path().string()), report::reportFunctions()));
        Dataset empty;
        // The engine gets the address of the data set, which therefore has to stay alive until
        // layout() has run.
        eng.setDataset("SQL01", &empty);
        report::PageList pl = eng.layout();
        EXPECT_EQ(pl.pageCount(), 1) << e.path();
    }
}

// Values as the demo prints them; right-aligned fields get a wide amount.
std::string sampleOf(const std::string& xField, bool xAmount) {
    // Keys are in capitals because the look-up raises the field name first; a key with a small
    // letter would never be found. A sample should not begin with another sample used in the same
    // template, or the cut check below takes the shorter one for a cut value.
    static const std::map<std::string, std::string> samples = {
        {"SOURCEBRANCH", "B01"},           {"STOCKCODE", "ITM0018"},          {"LINKCODE", "C12"},
        {"DESCRIPTION1", "Demo Matches 18 x12"}, {"CASHUPDATE", "2026/12/16"}, {"TILLNO", "T01"},
        {"NAME", "Demo Customer 005"},     {"STATUS", "Balances"},            {"PAYDATE", "2026/12/16"},
        {"PAYTIME", "12:30:00"},           {"DOCNO", "POT0120261216"},        {"PAYDESC", "Cleaning materials"},
        {"PAYEE", "Corner Hardware"},      {"REFERENCE", "INVB01000012"},     {"DATE", "2026/12/16"},
        {"RECEIPTNO", "B01000035"},        {"ACCOUNT", "DEB001"},             {"DETAILS", "Payment at the till"},
        {"DET", "1"}, {"TRANDATE", "2026/12/16"}, {"SUPERVISOR", "MGR"}, {"DTOUSER", "DEMO"}};
    // Alignment wins over the name: a right-aligned DOCNO gets this amount, not its sample from
    // the table.
    if (xAmount) return "-4567.89";
    std::string key;
    // toupper is undefined for a negative char, hence the step through unsigned char.
    for (char c : xField) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = samples.find(key);
    return it == samples.end() ? "A1" : it->second;
}

// The fields of a band's elements, and whether each is right-aligned.
void fieldsOf(const nlohmann::json& xBand, std::vector<std::pair<std::string, bool>>& xOut) {
    // A template without a detail band arrives here as null JSON and leaves xOut as it was. The
    // test for "elements" must come before the index below, because a const JSON object may not be
    // indexed with a missing key.
    if (!xBand.is_object() || !xBand.contains("elements")) return;
    for (const auto& e : xBand["elements"])
        if (e.value("type", "") == "field")
            xOut.emplace_back(e.value("field", ""), e.value("align", "") == "right");
}

// These templates print their rows without cutting a value, with a gap
// of at least 1.2 mm between any two texts of one line, and the totals never alone on a page.
TEST(CatalogueTemplates, LaidOutRowsKeepApartAndTheTotalsKeepARow) {
    rep_RegisterFunctions();
    test::setExampleContext();
    // Qt font metrics need a QGuiApplication, so one must exist before any text is measured.
    report::ensureGuiApplication();
    for (const char* name : {"RPS004", "RPS033", "RPS038", "RPS039", "RPS060", "RDR009", "RST037"}) {
        SCOPED_TRACE(name);
        const std::string text = test::readFile(rep_TemplateFolder() + "/" + name + ".json");
        const auto doc = nlohmann::json::parse(text);
        std::vector<std::pair<std::string, bool>> fields;
        fieldsOf(doc.value("detail", nlohmann::json()), fields);
        ASSERT_FALSE(fields.empty());
        std::vector<std::string> cols;
        // cols and fields run in parallel: column c of a made-up row takes its value from
        // fields[c]. Whatever extends one must extend the other.
        for (const auto& f : fields) cols.push_back(f.first);
        // The first text field that is not a date marks each row.
        size_t mark = 0;
        while (mark < fields.size() && (fields[mark].second || sampleOf(fields[mark].first, false) == "2026/12/16")) ++mark;
        // If every field were an amount or a date, no column could carry the row marker and the
        // check of the last page would mean nothing.
        ASSERT_LT(mark, fields.size());
        // Captures by reference, so fields added later by the probing loop appear in the rows
        // built after it. The marker column holds R0, R1 and so on; rows(3) ends with R2.
        auto rows = [&](int n) {
            Dataset ds(cols);
            for (int i = 0; i < n; ++i) {
                std::vector<std::string> v;
                for (size_t c = 0; c < fields.size(); ++c)
                    v.push_back(c == mark ? "R" + std::to_string(i) : sampleOf(fields[c].first, fields[c].second));
                ds.addRow(v);
            }
            return ds;
        };
        auto template_ = report::loadTemplate(text, report::reportFunctions());
        // Fields that only group or hide rows come in as the layout asks for them.
        for (bool complete = false; !complete;) {
            // One row is enough to make the layout ask for its fields. Each failed pass adds the
            // one field named in the error and starts again with a fresh engine.
            Dataset ds = rows(1);
            report::ReportEngine eng(template_);
            eng.setDataset("SQL01", &ds);
            try {
                eng.layout();
                complete = true;
            } catch (const report::ReportError& e) {
                const std::string what = e.what(), unknown = "Unknown field ";
                // Only an error that begins with "Unknown field " may continue the loop; any other
                // text ends the test. "Unknown field Branch" adds the column Branch, treated as
                // not right-aligned.
                ASSERT_EQ(what.rfind(unknown, 0), 0u) << what;
                fields.emplace_back(what.substr(unknown.size()), false);
                cols.push_back(fields.back().first);
            }
        }
        // Stepping the row count one at a time moves the end of the rows down the page, so totals
        // that slip alone onto a new page at just one count are still caught.
        for (int n = 1; n <= 60; ++n) {
            SCOPED_TRACE(n);
            Dataset ds = rows(n);
            report::ReportEngine eng(template_);
            eng.setDataset("SQL01", &ds);
            report::PageList pl = eng.layout();
            const auto& last = pl.pages.back().ops;
            bool marked = false;
            // Looks for the marker of the last row, R59 when n is 60. If only the totals had moved
            // on, that marker would be on the page before.
            for (const auto& op : last)
                if (auto* t = std::get_if<report::TextOp>(&op)) marked |= t->text == QString::fromStdString("R" + std::to_string(n - 1));
            EXPECT_TRUE(marked) << "the last page holds no row";
            // Apart from the marker, each row holds the same values, so widths are measured for
            // one row count only.
            if (n != 3) continue;
            std::set<std::string> values;
            for (const auto& f : fields) values.insert(sampleOf(f.first, f.second));
            // Advances in points, as the pages hold them.
            QImage points(1, 1, QImage::Format_RGB32);
            // 72 dots per inch is 72 / 0.0254 = 2834.6, rounded to 2835 dots per metre. One pixel
            // is then about one point, and the advances share the unit of the text origins.
            points.setDotsPerMeterX(static_cast<int>(std::lround(72 / 0.0254)));
            points.setDotsPerMeterY(static_cast<int>(std::lround(72 / 0.0254)));
            for (const auto& page : pl.pages) {
                std::vector<std::tuple<double, double, double, std::string>> boxes;  // baseline, left, right, text
                for (const auto& op : page.ops) {
                    auto* t = std::get_if<report::TextOp>(&op);
                    if (!t) continue;
                    const std::string s = t->text.toStdString();
                    // A text counts as cut when it is a shorter, non-empty beginning of a sample:
                    // "Demo Mat" fails against "Demo Matches 18 x12", the full value passes.
                    for (const auto& v : values)
                        EXPECT_FALSE(v.size() > s.size() && !s.empty() && v.compare(0, s.size(), s) == 0)
                            << "\"" << v << "\" cut to \"" << s << "\"";
                    const double w = QFontMetricsF(pl.fonts[t->font], &points).horizontalAdvance(t->text);
                    boxes.emplace_back(t->origin.y(), t->origin.x(), t->origin.x() + w, s);
                }
                // Sorts by baseline, then by left edge, so neighbours on a line become neighbours
                // in the list.
                std::sort(boxes.begin(), boxes.end());
                for (size_t i = 1; i < boxes.size(); ++i) {
                    const auto& [y0, l0, r0, s0] = boxes[i - 1];
                    const auto& [y1, l1, r1, s1] = boxes[i];
                    // Baselines more than half a point apart belong to different lines and are not
                    // compared.
                    if (std::abs(y1 - y0) > 0.5) continue;
                    // 1.2 mm in points.
                    EXPECT_GE(l1 - r0, 1.2 * 72 / 25.4) << "\"" << s0 << "\" runs into \"" << s1 << "\" at " << l1 * 25.4 / 72 << " mm";
                }
            }
        }
    }
}

TEST(CatalogueTemplates, AFaultyFileIsNotStored) {
    test::TempSuite suite;
    std::string folder = test::makeTempFolder("qnl-templates");
    std::ofstream(folder + "/GOOD01.json") << "{\"format\": \"qnl-report\", \"version\": 1, \"name\": \"Good\"}";
    std::ofstream(folder + "/BAD001.json") << "TPF0 not ours";
    EXPECT_FALSE(rep_LoadTemplates(suite.common(), folder, "QUENLAR"));
    EXPECT_NE(gErrorMsg.find("BAD001.json"), std::string::npos) << gErrorMsg;
    Dataset ds = suite.common().query("SELECT RepName FROM vcSysReports");
    // The valid file is stored although the load as a whole returned false, so a false result does
    // not mean an untouched table.
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.value(0, 0), "GOOD01");
    // A folder that does not exist is a failure, not a load of zero files.
    EXPECT_FALSE(rep_LoadTemplates(suite.common(), folder + "/none", "QUENLAR"));
    fs::remove_all(folder);
}

} // namespace
} // namespace qnl
