/*
 * These tests pin the exact text that the writer's helpers give for numbers, quoted values, cut
 * strings and blank or trimmed input. Fixed cases go through each helper and the result is
 * compared character by character. One test switches the process-wide numeric locale and has to
 * put it back for the tests that run after it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "writers/writer.h"

namespace qnl {
namespace {

TEST(WriterRendering, Numbers) {
    struct Case { double v; const char* text; };
    // The cases sit on the edges of the format: 0.0001 stays plain while 0.00005 turns to an
    // exponent, and fifteen digits stay plain while 1E15 does not. Digits past the fifteenth are
    // rounded away, so 0.1 + 0.2 gives 0.3.
    const Case cases[] = {
        {0, "0"}, {-0.0, "0"}, {3, "3"}, {12.5, "12.5"}, {-0.25, "-0.25"}, {0.1, "0.1"},
        {0.0001, "0.0001"}, {0.00005, "5E-5"}, {-0.000012, "-1.2E-5"}, {1e-300, "1E-300"},
        {0.1 + 0.2, "0.3"}, {1.0 / 3.0, "0.333333333333333"}, {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.0, "123456789012345"}, {999999999999999.0, "999999999999999"},
        {1e15, "1E15"}, {1234567890123456789.0, "1.23456789012346E18"}, {1.5e20, "1.5E20"},
        {100, "100"}, {1234.5678, "1234.5678"}, {-1e6, "-1000000"}, {0.00012345, "0.00012345"},
        {9.9999999999999999, "10"}, {99.95, "99.95"}, {1.005, "1.005"},
    };
    for (const auto& c : cases) EXPECT_EQ(wr_FloatToStr(c.v), c.text) << c.v;
    EXPECT_EQ(wr_FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(wr_FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
    EXPECT_EQ(wr_IntToStr(0), "0");
    EXPECT_EQ(wr_IntToStr(-42), "-42");
    EXPECT_EQ(wr_IntToStr(202612), "202612");
}

TEST(WriterRendering, NumbersIgnoreTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    std::string saved = old ? old : "C";
    // Both locales write a decimal comma. On a machine that has neither installed, the checks are
    // skipped and the test passes.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(wr_FloatToStr(12.5), "12.5");
        EXPECT_EQ(wr_FloatToStr(0.00005), "5E-5");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(WriterRendering, QuotesAndCuts) {
    struct Case { const char* in; const char* quoted; };
    const Case cases[] = {
        {"", "''"}, {"   ", "'   '"}, {"O'Brien", "'O''Brien'"}, {"''", "''''''"},
        {"a;b -- c", "'a;b -- c'"}, {"x'); DROP TABLE t; --", "'x''); DROP TABLE t; --'"},
    };
    for (const auto& c : cases) EXPECT_EQ(wr_Quote(c.in), c.quoted) << c.in;
    EXPECT_EQ(wr_Quote(12.5), "'12.5'");
    EXPECT_EQ(wr_Quote(0), "'0'");
    EXPECT_EQ(wr_Cut("ABCDEFGH", 3), "ABC");
    EXPECT_EQ(wr_Cut("AB", 3), "AB");
    // A width of 0 means no limit, not an empty result.
    EXPECT_EQ(wr_Cut("ABC", 0), "ABC");
    // Width counts characters, not bytes.
    EXPECT_EQ(wr_Cut("\xC3\xA9t\xC3\xA9s", 3), "\xC3\xA9t\xC3\xA9");   // "étés" -> "été"
    EXPECT_EQ(wr_Cut("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2), "\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_TRUE(wr_Blank("  \t"));
    EXPECT_FALSE(wr_Blank(" x "));
    EXPECT_EQ(wr_Trim("  x y "), "x y");
}

} // namespace
} // namespace qnl
