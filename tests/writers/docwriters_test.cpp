/*
 * Checks that a document header or line, filled field by field, is either refused with a numbered
 * message or turned into an INSERT that the company database accepts. The tests reset the record
 * with Prepare(), fill its keys through header() or line(), call GenerateSQL() and use ReturnSQL()
 * once the result is "0". The statement is then run, and stored rows are read back to check the
 * effect of the cuts. A header is given a connection for its duplicate lookup, while a line is
 * built without one.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"
#include "writers/docwriters.h"

namespace qnl {
namespace {

class DocWritersTest : public ::testing::Test {
protected:
    // Prepare() comes first because it puts the defaults back, such as CheckDuplicate = "Y", so
    // edits from an earlier case don't carry over into the next one.
    void header(TDocHeader& h, const char* table = "DOC") {
        h.Prepare();
        h.DocTable = table;
        h.CO = "01"; h.Branch = "B1"; h.TxTp = "DEBINV"; h.DocNo = "INV1"; h.Account = "A1";
    }
    void line(TDocDetails& d, const char* table = "DOC") {
        d.Prepare();
        d.DocTable = table;
        d.CO = "01"; d.Branch = "B1"; d.TxTp = "DEBINV"; d.DocNo = "INV1"; d.Account = "A1"; d.LineNo = 1;
    }
    test::TempSuite suite;
};

TEST_F(DocWritersTest, HeaderValidationAndFamilies) {
    TDocHeader h(&suite.company());
    struct Case { const char* name; const char* table; void (*edit)(TDocHeader&); const char* result; };
    // The edit runs after header() has filled valid keys. The first case blanks company and branch
    // together to pin the order of the checks, and its single space shows that spaces count as
    // blank.
    const Case cases[] = {
        {"company first", "DOC", [](TDocHeader& h) { h.CO = " "; h.Branch = ""; }, "1 - Company Code is Blank"},
        {"branch", "DOC", [](TDocHeader& h) { h.Branch = ""; }, "2 - Branch Code is Blank"},
        {"table blank", "", [](TDocHeader&) {}, "3 - Document Table Code is Blank"},
        {"PLB refused", "PLB", [](TDocHeader&) {}, "4 - Document Table Code is Invalid"},
        {"lower case", "doc", [](TDocHeader&) {}, "4 - Document Table Code is Invalid"},
        {"ORD", "ORD", [](TDocHeader&) {}, "0"},
        {"TMP", "TMP", [](TDocHeader&) {}, "0"},
        {"PRK", "PRK", [](TDocHeader&) {}, "0"},
        {"type and number unchecked", "DOC", [](TDocHeader& h) { h.TxTp = ""; h.DocNo = ""; }, "0"},
    };
    for (const auto& c : cases) {
        header(h, c.table);
        c.edit(h);
        EXPECT_EQ(h.GenerateSQL(), c.result) << c.name;
    }
    const std::pair<const char*, const char*> tables[] = {
        {"DOC", "DOCHeader"}, {"ORD", "ORDHeader"}, {"TMP", "TempHeader"}, {"PRK", "POSParkHeader"}};
    // DOC is generated while DOCHeader is still empty, so the duplicate check passes; the other
    // families reuse the same key and go to tables of their own.
    for (const auto& [code, table] : tables) {
        header(h, code);
        ASSERT_EQ(h.GenerateSQL(), "0");
        EXPECT_EQ(h.ReturnSQL().rfind(std::string("INSERT INTO ") + table + " ( [CO], [Branch], [TxTp], [TillNo]", 0), 0u);
        suite.company().execute(h.ReturnSQL());
    }
    EXPECT_EQ(TDocHeader::columns().size(), 134u);
}

TEST_F(DocWritersTest, HeaderDuplicateCheck) {
    TDocHeader h(&suite.company());
    header(h);
    ASSERT_EQ(h.GenerateSQL(), "0");
    suite.company().execute(h.ReturnSQL());
    struct Case { const char* table; const char* check; const char* result; };
    const Case cases[] = {
        {"DOC", "Y", "98 - Duplicate Document Found. Doc.No : INV1  [DEBINV]"},
        {"DOC", "y", "0"},   // exactly "Y" only
        {"DOC", "N", "0"},
        {"ORD", "Y", "0"},   // other families are never checked
    };
    for (const auto& c : cases) {
        header(h, c.table);
        h.CheckDuplicate = c.check;
        EXPECT_EQ(h.GenerateSQL(), c.result) << c.table << c.check;
    }
    // With the table gone the lookup itself fails, and that must come back as a 99 result, not as
    // an exception. header() has to run again because the last case left the table code at ORD,
    // which skips the lookup.
    suite.company().execute("DROP TABLE DOCHeader");
    header(h);
    const std::string res = h.GenerateSQL();
    EXPECT_EQ(res.rfind("99 - SQL Error Reading DOCHEADER. - ", 0), 0u) << res;
}

TEST_F(DocWritersTest, HeaderValuesCutsAndDefaults) {
    TDocHeader h(&suite.company());
    header(h);
    EXPECT_EQ(h.CheckDuplicate, "Y");
    EXPECT_EQ(h.Version, "0.0.0.0");
    EXPECT_EQ(h.ExportDoc, "N");
    // Text longer than its column is cut: 60 letters become 50, 120 become 100 and "YES" becomes
    // "Y". Searching for exactly 50 letters between quotes shows that the cut is made in the SQL
    // and not by the database.
    h.Name = std::string(60, 'N');
    h.CCYSale = "YES";
    h.TotalExcl = 12.5;
    h.TotalIncl = 100;
    h.Notes = "O'Brien's note";
    h.EMail = std::string(120, 'e');
    h.AP = 202612;
    ASSERT_EQ(h.GenerateSQL(), "0");
    EXPECT_NE(h.ReturnSQL().find("'" + std::string(50, 'N') + "'"), std::string::npos);
    suite.company().execute(h.ReturnSQL());
    auto ds = suite.company().query("SELECT * FROM DOCHeader");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Name").asString(), std::string(50, 'N'));
    EXPECT_EQ(ds.fieldByName("CCYSale").asString(), "Y");
    EXPECT_EQ(ds.fieldByName("ExportDoc").asString(), "N");
    EXPECT_EQ(ds.fieldByName("TotalExcl").asString(), "12.5");
    EXPECT_EQ(ds.fieldByName("Notes").asString(), "O'Brien's note");
    EXPECT_EQ(ds.fieldByName("EMail").asString().size(), 100u);
    EXPECT_EQ(ds.fieldByName("AP").asInteger(), 202612);
    // Numbers are written as quoted text without trailing zeros, and the two totals stand side by
    // side in column order.
    EXPECT_NE(h.ReturnSQL().find(",'12.5','100',"), std::string::npos);
}

TEST_F(DocWritersTest, LineValidationFamiliesAndCuts) {
    TDocDetails d;
    struct Case { const char* name; const char* table; void (*edit)(TDocDetails&); const char* result; };
    // The number alone doesn't identify a refusal: 3 stands for a blank table code or a blank
    // TxTp, and 4 for a blank document number or an unknown family. A blank table code is reported
    // ahead of a blank company.
    const Case cases[] = {
        {"table first", "", [](TDocDetails& d) { d.CO = ""; }, "3 - [vtDocDetails]-Document Table Code is Blank"},
        {"company", "DOC", [](TDocDetails& d) { d.CO = ""; d.TxTp = ""; }, "1 - [vtDocDetails]-Company Code is Blank"},
        {"branch", "DOC", [](TDocDetails& d) { d.Branch = " "; }, "2 - [vtDocDetails]-Branch Code is Blank"},
        {"type", "DOC", [](TDocDetails& d) { d.TxTp = ""; }, "3 - [vtDocDetails]-TxTp is Blank"},
        {"number", "DOC", [](TDocDetails& d) { d.DocNo = ""; }, "4 - [vtDocDetails]-Document Number is Blank"},
        {"account", "DOC", [](TDocDetails& d) { d.Account = ""; }, "5 - [vtDocDetails]-Account is Blank"},
        {"unknown family", "XYZ", [](TDocDetails&) {}, "4 - [vtDocDetails]-Document Table Code is Invalid"},
    };
    for (const auto& c : cases) {
        line(d, c.table);
        c.edit(d);
        EXPECT_EQ(d.GenerateSQL(), c.result) << c.name;
    }
    // PLB is valid for lines although a header refuses it.
    const std::pair<const char*, const char*> tables[] = {{"DOC", "DOCDetails"}, {"ORD", "ORDDetails"},
        {"TMP", "TempDetails"}, {"PRK", "POSParkDetails"}, {"PLB", "POSLBDetail"}};
    for (const auto& [code, table] : tables) {
        line(d, code);
        EXPECT_EQ(d.DispatchItem, "N");
        d.StockCode = std::string(30, 'S');
        d.Quantity = 2;
        d.Price = 0.00005;
        d.VATCode = "15X";
        ASSERT_EQ(d.GenerateSQL(), "0") << code;
        EXPECT_EQ(d.ReturnSQL().rfind(std::string("INSERT INTO ") + table + " ( [CO], [Branch], [TxTp]", 0), 0u);
        suite.company().execute(d.ReturnSQL());
        auto ds = suite.company().query(std::string("SELECT * FROM ") + table);
        ASSERT_EQ(ds.recordCount(), 1) << table;
        EXPECT_EQ(ds.fieldByName("StockCode").asString(), std::string(25, 'S'));
        EXPECT_EQ(ds.fieldByName("VATCode").asString(), "15");
        EXPECT_EQ(ds.fieldByName("DispatchItem").asString(), "N");
        EXPECT_DOUBLE_EQ(ds.fieldByName("Quantity").asFloat(), 2);
    }
    // d still holds the PLB line from the last pass; 0.00005 is written in exponent form.
    EXPECT_NE(d.ReturnSQL().find("'5E-5'"), std::string::npos);
    EXPECT_EQ(TDocDetails::columns().size(), 135u);
}

} // namespace
} // namespace qnl
