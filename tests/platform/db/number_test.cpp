/*
 * Checks the conversions between numbers and text in both directions. parseNumber is run over a
 * table of texts it must take or refuse. decimalDigits and generalText15 are compared to snprintf
 * over a large list of doubles, part chosen by hand and part generated, with infinities and NaN
 * tried apart at the end.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/number.h"

namespace qnl {
namespace {

// Blanks around a number are allowed, as is a missing digit on one side of the point, but not on
// both. Hex, "inf" and "nan", which strtod would take, are refused, and so is 1e400, which no
// double can hold.
TEST(Number, OneRuleForEveryText) {
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"12", true, 12},        {" 12 ", true, 12},      {"\t-1.5\r\n", true, -1.5}, {"+7", true, 7},
        {"1e3", true, 1000},     {"1E-2", true, 0.01},    {"2.5e+1", true, 25},       {".5", true, 0.5},
        {"5.", true, 5},         {"-0", true, 0},         {"007", true, 7},
        {"0x10", false, 0},      {"inf", false, 0},       {"-infinity", false, 0},    {"nan", false, 0},
        {"", false, 0},          {"   ", false, 0},       {"1,000", false, 0},        {"1,5", false, 0},
        {"1e", false, 0},        {"1e+", false, 0},       {"e3", false, 0},           {"+", false, 0},
        {"-", false, 0},         {".", false, 0},         {"12abc", false, 0},        {"1 2", false, 0},
        {"1.2.3", false, 0},     {"+-1", false, 0},       {"--1", false, 0},          {"1e400", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // No case has the value -99, so a refused text that still wrote to v would show.
        double v = -99;
        EXPECT_EQ(parseNumber(c.text, v), c.number);
        if (c.number) EXPECT_DOUBLE_EQ(v, c.value);
        else EXPECT_EQ(v, -99);  // left alone
    }
    double v = 0;
    // The length is given because a string made from the bare literal would end at the NUL and
    // hold just "1", a valid number.
    EXPECT_FALSE(parseNumber(std::string("1\0", 2), v));  // a NUL inside is not a blank
}

// The digits and texts made from the shortest digits against printf's own
// rounding of the exact value, over values of every kind: stored decimals,
// sums and products of them (whose shortest digits run to 16 or 17), any bit
// pattern, the edges of the normal range and numbers just below a power of ten.
TEST(Number, RoundedDigitsAsPrintfRoundsThem) {
    // Rounding the shortest digits again can go wrong where they look like a tie. To one digit
    // 0.25 is a true tie and printf gives 2, but 0.35 is stored slightly below its text and must
    // give 3, although its digits 35 look halfway.
    std::vector<double> values{0.0, -0.0, 1, -1, 0.1, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1e15, 1e16, 1e21, 1e22, 1e23,
                               9.9999999999999999e22, 999999999999999.0, 9999999999999999.0, 0.0001, 0.00001,
                               123456789012345.0, 1234567890123456.0, 0.15, 0.25, 0.35, 2.5, 99.995, 1.005,
                               DBL_MIN, -DBL_MIN, DBL_MIN * 0.5, DBL_TRUE_MIN, DBL_MAX, -DBL_MAX,
                               std::nextafter(DBL_MIN, 0.0), std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0)};
    // The range starts among the subnormals and ends at the last power of ten a double holds. The
    // neighbour below a power tests the carry: the double just under 1000 rounds at 15 digits to
    // the single digit 1 with exponent 3, not 2.
    for (int e = -310; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        values.push_back(p);
        values.push_back(std::nextafter(p, 0.0));
        values.push_back(std::nextafter(p, HUGE_VAL));
    }
    // A fixed seed gives the same values on each run, so a failure can be repeated. It must not be
    // zero, since these shifts and xors would then yield zero forever.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 20000; ++i) {
        double d;
        const uint64_t bits = next();
        std::memcpy(&d, &bits, sizeof d);
        // Random bits can form an infinity or NaN, for which decimalDigits returns false, while
        // the loop below demands true.
        if (std::isfinite(d)) values.push_back(d);
        // Gives -10000000.00 to 9999999.99. The cast to int64_t comes before the subtraction,
        // which would wrap around in unsigned arithmetic.
        const double cents = static_cast<double>(static_cast<int64_t>(next() % 2000000000) - 1000000000) / 100;
        const double qty = static_cast<double>(next() % 100000) / 1000;
        values.push_back(cents);
        values.push_back(cents * qty);
        values.push_back(cents + qty);
        values.push_back(cents / (qty + 1));
        values.push_back(static_cast<double>(next() % 1000000000000000ull) * std::pow(10.0, static_cast<int>(next() % 40) - 20));
    }
    for (double v : values) {
        char want[64];
        std::snprintf(want, sizeof want, "%.15g", v);
        ASSERT_EQ(generalText15(v), want) << std::hexfloat << v;
        for (int sig = 1; sig <= 17; ++sig) {
            // %e prints one digit before the point, hence sig - 1 after it for sig digits in all.
            std::snprintf(want, sizeof want, "%.*e", sig - 1, v);
            std::string digits;
            const char* p = want;
            const bool negative = *p == '-';
            // Collects the digits and leaves p on the 'e', where the exponent is read later.
            // Trailing zeros are then dropped to match decimalDigits: 100 at three digits prints
            // as 1.00e+02 and becomes "1" with exponent 2. Zero keeps its one "0".
            for (; *p && *p != 'e'; ++p)
                if (*p >= '0' && *p <= '9') digits += *p;
            while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
            DecimalDigits d;
            ASSERT_TRUE(decimalDigits(v, sig, d));
            ASSERT_EQ(std::string(d.digits, static_cast<size_t>(d.count)), digits) << std::hexfloat << v << " " << sig;
            ASSERT_EQ(d.exp10, std::atoi(p + 1)) << std::hexfloat << v << " " << sig;
            ASSERT_EQ(d.negative, negative) << std::hexfloat << v;
        }
    }
    // Without digits to give, decimalDigits reports failure, yet generalText15 still has a text
    // for the infinities.
    DecimalDigits d;
    EXPECT_FALSE(decimalDigits(std::numeric_limits<double>::infinity(), 15, d));
    EXPECT_FALSE(decimalDigits(std::numeric_limits<double>::quiet_NaN(), 15, d));
    EXPECT_EQ(generalText15(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(generalText15(-std::numeric_limits<double>::infinity()), "-inf");
}

} // namespace
} // namespace qnl
