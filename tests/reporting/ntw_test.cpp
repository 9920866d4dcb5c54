// Amounts in words.
#include <gtest/gtest.h>

#include "platform/raised_error.h"
#include "reporting/ntw.h"

namespace qnl {
namespace {

// The expected texts fix the spacing too: words end in a space, and 10, 12 and 15 also begin with
// one, so 115 reads ONE HUNDRED, two spaces, FIFTEEN. A negative number gives an empty string.
TEST(AmountsInWords, WholeNumbers) {
    // The lowest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal.
    struct Case { int32_t n; const char* words; } cases[] = {
        {0, "ZERO "},
        {5, "FIVE "},
        {21, "TWENTY ONE "},
        {99, "NINETY NINE "},
        {100, "ONE HUNDRED "},
        {101, "ONE HUNDRED ONE "},
        {120, "ONE HUNDRED TWENTY "},
        {10, " TEN "},
        {115, "ONE HUNDRED  FIFTEEN "},
        {1010, "ONE THOUSAND  TEN "},
        {20000, "TWENTY THOUSAND "},
        {100000, "ONE HUNDRED THOUSAND "},
        {1000000, "ONE MILLION "},
        {1000001, "ONE MILLION ONE "},
        {1010000, "ONE MILLION  TEN THOUSAND "},
        {2147483647, "TWO BILLION ONE HUNDRED FORTY SEVEN MILLION FOUR HUNDRED EIGHTY THREE THOUSAND SIX HUNDRED FORTY SEVEN "},
        {-5, ""},
        {-2147483647 - 1, ""},
    };
    for (auto& c : cases) EXPECT_EQ(ntw_GetWords(c.n), c.words) << c.n;
}

// Cents are read as a two-digit number, so 0.05 gives FIVE and 0.50 gives FIFTY. For -12.50 the
// whole part has no words, which leaves the text starting at RANDS.
TEST(AmountsInWords, Amounts) {
    struct Case { double v; const char* words; } cases[] = {
        {1234.56, "ONE THOUSAND TWO HUNDRED THIRTY FOUR RANDS AND FIFTY SIX  CENTS "},
        {5, "FIVE RANDS ONLY "},
        {0.50, "ZERO RANDS AND FIFTY  CENTS "},
        {0.05, "ZERO RANDS AND FIVE  CENTS "},
        {12.34, " TWELVE RANDS AND THIRTY FOUR  CENTS "},
        {-12.50, "RANDS AND FIFTY  CENTS "},
        {0, "ZERO RANDS ONLY "},
        {2147483647.99, "TWO BILLION ONE HUNDRED FORTY SEVEN MILLION FOUR HUNDRED EIGHTY THREE THOUSAND SIX HUNDRED FORTY SEVEN RANDS AND NINETY NINE  CENTS "},
    };
    for (auto& c : cases) EXPECT_EQ(ntw_NumToWords(c.v), c.words) << c.v;
}

// 2147483648 is one past the largest int32_t, and -3e12 lies far below the lowest.
TEST(AmountsInWords, WhatCannotBeWrittenRaises) {
    EXPECT_THROW(ntw_NumToWords(2147483648.0), RaisedError);
    EXPECT_THROW(ntw_NumToWords(-3e12), RaisedError);
    EXPECT_THROW(ntw_NumToWords(12.345), RaisedError);  // cents text ".5"
}

} // namespace
} // namespace qnl
