// The collation's order, byte by byte and across ASCII and accented letters: an
// ASCII shortcut must order exactly as the code points compare after folding.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/qnltext_key.h"

namespace {

int cmp(const std::string& a, const std::string& b) {
    const int r = qnltext_compare(nullptr, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
    return (r > 0) - (r < 0);
}

TEST(Collation, OrdersAsFoldedCodePoints) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"ABC", "abc", 0},       {"abc  ", "ABC", 0},     {"abc", "abd", -1},     {"ABD", "abc", 1},
        {"Z", "_", 1},           {"z", "[", 1},           {"a", "", 1},           {"", "   ", 0},
        {"ab", "abc", -1},       {"\xc3\x81" "bc", "\xc3\xa1" "BC", 0},  // Á and á
        {"abc", "\xc3\xa1" "bc", -1},                                    // 'a' before 'á'
        {"\xc3\xa1", "b", 1},    {"A\xc3\x89", "a\xc3\xa9", 0},          // É and é after an ASCII letter
        {"\xff", "a", 1},        {"a\xff", "A\xff", 0},                  // a stray byte reads as itself
        {"\xc3", "\xc3\x83", 0},                                        // ... and then as the letter it names
        {"\xe0\x81\x81", "a", 0},                                       // an overlong 'A'
        {"ab ", "ab\t", -1},    {"a b", "ab", -1},                       // only trailing blanks are ignored
        // the same bytes up to inside a letter, or into the trailing blanks
        {"x\xc3\x81", "x\xc3\xa1", 0}, {"DEMO  ", "DEMO", 0},          {"DEMO ", "DEMO a", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cmp(c.a, c.b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(cmp(c.b, c.a), -c.order) << c.b << " / " << c.a;
        // Rows matched in memory by key match as the collation matches them.
        EXPECT_EQ(qnl::qnltextKey(c.a) == qnl::qnltextKey(c.b), c.order == 0) << c.a << " / " << c.b;
    }
}

} // namespace
