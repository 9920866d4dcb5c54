#include <gtest/gtest.h>

#include "platform/db/dataset.h"
#include "platform/raised_error.h"

using qnl::Dataset;

TEST(Dataset, AccessorsReadTextNumbersAndNulls) {
    Dataset ds(std::vector<std::string>{"Code", "Qty", "Flag"});
    ds.addRow({"A1", "12.75", "Y"});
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
    try {
        ds.fieldByName("Nope");
    } catch (const qnl::DbError& e) {
        EXPECT_STREQ(e.what(), "Field 'Nope' not found");
    }
}

TEST(Dataset, BooleanTexts) {
    struct Case { const char* text; bool want; };
    const Case cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {"T", true}, {"t", true}, {"Y", true},
                          {"y", true}, {"0", false}, {"", false}, {"N", false}, {"false", false}, {"2.5", true}};
    for (const auto& c : cases) {
        Dataset ds(std::vector<std::string>{"F"});
        ds.addRow({c.text});
        EXPECT_EQ(ds.fieldByName("F").asBoolean(), c.want) << c.text;
    }
}
