#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/number.h"

namespace qnl {
namespace {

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
        double v = -99;
        EXPECT_EQ(parseNumber(c.text, v), c.number);
        if (c.number) EXPECT_DOUBLE_EQ(v, c.value);
        else EXPECT_EQ(v, -99);  // left alone
    }
    double v = 0;
    EXPECT_FALSE(parseNumber(std::string("1\0", 2), v));  // a NUL inside is not a blank
}

} // namespace
} // namespace qnl
