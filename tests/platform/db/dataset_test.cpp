/*
 * Checks what a Dataset cell gives when read as string, float, integer or boolean, whatever form
 * its value arrived in. The first tests fill sets by hand with addRow and walk them with first and
 * next. The last one sends values through a SQLite table and compares each fetched cell, by every
 * accessor, to a one-row set holding the same value as text. It also follows the text a cell makes
 * on demand, which must keep its address through repeated reads and a move of the set.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/number.h"
#include "platform/raised_error.h"
#include "support/fixture.h"

using qnl::Dataset;

TEST(Dataset, AccessorsReadTextNumbersAndNulls) {
    Dataset ds(std::vector<std::string>{"Code", "Qty", "Flag"});
    ds.addRow({"A1", "12.75", "Y"});
    // The second argument marks NULL column by column. The last row also has an empty Code, but
    // without a mark.
    ds.addRow({"", "", ""}, {true, true, true});
    ds.addRow({"x", "abc", "0"});
    ds.addRow({"", " 42 ", "-3"});
    EXPECT_EQ(ds.recordCount(), 4);
    ds.first();
    EXPECT_EQ(ds.fieldByName("code").asString(), "A1");  // names case-insensitive
    EXPECT_DOUBLE_EQ(ds.fieldByName("QTY").asFloat(), 12.75);
    EXPECT_EQ(ds.fieldByName("Qty").asInteger(), 12);     // truncated
    EXPECT_TRUE(ds.fieldByName("Flag").asBoolean());
    ds.next();
    EXPECT_TRUE(ds.fieldByName("Qty").isNull());
    EXPECT_EQ(ds.fieldByName("Code").asString(), "");
    EXPECT_EQ(ds.fieldByName("Qty").asFloat(), 0.0);
    EXPECT_EQ(ds.fieldByName("Qty").asInteger(), 0);
    EXPECT_FALSE(ds.fieldByName("Flag").asBoolean());
    ds.next();
    EXPECT_EQ(ds.fieldByName("Qty").asFloat(), 0.0);  // not a number
    EXPECT_EQ(ds.fieldByName("Qty").asInteger(), 0);
    EXPECT_FALSE(ds.fieldByName("Flag").asBoolean());
    ds.next();
    EXPECT_EQ(ds.fieldByName("Qty").asInteger(), 42);
    EXPECT_TRUE(ds.fieldByName("Flag").asBoolean());  // nonzero number
    ds.next();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.fieldByName("Code").asString(), "");  // past the end reads as NULL
    EXPECT_THROW(ds.fieldByName("Nope"), qnl::DbError);
    // EXPECT_THROW proves only the type, so the call is made again to read the message, which must
    // give the name as the caller spelled it.
    try {
        ds.fieldByName("Nope");
    } catch (const qnl::DbError& e) {
        EXPECT_STREQ(e.what(), "Field 'Nope' not found");
    }
}

TEST(Dataset, BooleanTexts) {
    struct Case { const char* text; bool want; };
    // The empty text here is not marked NULL and must still read false; "2.5" is true because it
    // is a nonzero number.
    const Case cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {"T", true}, {"t", true}, {"Y", true},
                          {"y", true}, {"0", false}, {"", false}, {"N", false}, {"false", false}, {"2.5", true}};
    for (const auto& c : cases) {
        Dataset ds(std::vector<std::string>{"F"});
        ds.addRow({c.text});
        EXPECT_EQ(ds.fieldByName("F").asBoolean(), c.want) << c.text;
    }
}

// Cells fetched as the engine's numbers must read exactly as the text the
// number would have been fetched as: to_string of an integer, generalText15 of
// a real. Each value is read twice, numbers first (text not yet made) and text
// first, against a text cell holding that text.
TEST(Dataset, FetchedNumbersReadAsTheirText) {
    using V = qnl::ParamValue;
    // From 2^53 on a double cannot hold each integer: big + 1 has none of its own, so a detour
    // through double on one side alone would show.
    const int64_t big = int64_t{1} << 53;
    // Several values sit on an edge. 0.1 + 0.2 has the text "0.3", so the fetched cell must read
    // as 0.3 and not as the sum's own bits. 999999999999999.5 rounds at 15 digits to 1e+15. 9.2e18
    // still fits an int64_t, 9.3e18 does not.
    const V values[] = {
        0.0, -0.0, 12.75, -3.5, 2.7, -2.7, 0.1, 0.1 + 0.2, 1.0 / 3, 1e-7, 1e-8, 0.00012345, 1e15, 1e21,
        123456789012345.0, 999999999999999.5, 9.2e18, -9.2e18, 9.3e18, 1e300, DBL_MAX, -DBL_MAX, DBL_MIN,
        DBL_TRUE_MIN, static_cast<double>(big), static_cast<double>(big) + 2, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        int64_t{0}, int64_t{1}, int64_t{-42}, big, big + 1, -big - 1, std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::min(),
        V{}, std::string("12.75"), std::string(" 42 "), std::string("Y"), std::string("abc"), std::string(""),
    };
    qnl::test::TempSuite suite;
    qnl::Connection& c = suite.company();
    // V has no declared type, so SQLite keeps each value in the type it was bound with; a numeric
    // column would turn the text "12.75" into a number. Seq fills itself in rising order, which
    // makes row r of the SELECT values[r].
    c.executeNative("CREATE TEMP TABLE Cells (Seq INTEGER PRIMARY KEY, V)");
    for (const V& v : values) c.queryNative("INSERT INTO Cells (V) VALUES (:v)", {{"v", v}});

    // Comparing bits tells -0.0 from 0.0, which == would call equal.
    auto bits = [](double d) {
        uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        return b;
    };
    // Each pass fetches afresh, because the cells of the first pass already hold their texts and
    // could no longer be read numbers first.
    for (bool textFirst : {false, true}) {
        Dataset ds = c.queryNative("SELECT V FROM Cells ORDER BY Seq");
        ASSERT_EQ(ds.recordCount(), static_cast<int>(std::size(values)));
        for (int r = 0; r < ds.recordCount(); ++r) {
            const V& v = values[r];
            Dataset want(std::vector<std::string>{"V"});
            if (auto* d = std::get_if<double>(&v)) want.addRow({qnl::generalText15(*d)});
            else if (auto* i = std::get_if<int64_t>(&v)) want.addRow({std::to_string(*i)});
            else if (auto* t = std::get_if<std::string>(&v)) want.addRow({*t});
            else want.addRow({""}, {true});
            want.first();
            const qnl::Field w = want.field(0);
            SCOPED_TRACE("row " + std::to_string(r) + " \"" + w.asString() + "\"" + (textFirst ? " text first" : ""));
            ds.setRecNo(r);
            const qnl::Field f = ds.fieldByName("v");
            if (textFirst) {
                EXPECT_EQ(f.asString(), w.asString());
            }
            EXPECT_EQ(bits(f.asFloat()), bits(w.asFloat()));
            EXPECT_EQ(f.asInteger(), w.asInteger());
            EXPECT_EQ(f.asBoolean(), w.asBoolean());
            EXPECT_EQ(f.isNull(), w.isNull());
            EXPECT_EQ(f.asString(), w.asString());
            EXPECT_EQ(ds.value(r, 0), w.asString());
            EXPECT_EQ(&ds.value(r, 0), &f.asString()); // made once, kept in the cell
        }
        // The texts made stay where they were made when the dataset moves.
        const std::string* made = &ds.value(2, 0);
        Dataset moved = std::move(ds);
        EXPECT_EQ(&moved.value(2, 0), made);
        Dataset copy = moved;
        EXPECT_EQ(copy.value(2, 0), "12.75");
    }
}
