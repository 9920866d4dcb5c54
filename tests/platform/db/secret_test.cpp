#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/secret.h"

namespace qnl {
namespace {

TEST(Secret, OneMaskingRuleForEveryClient) {
    struct Case {
        std::string text;
        std::vector<std::string> secrets;
        std::string masked;
        bool connection = false;  // through the connection's mask: key=value pairs too
    };
    const Case cases[] = {
        // 4 characters or more: wherever it stands.
        {"DECLARE @p = 'xPa55word!x'", {"Pa55word!"}, "DECLARE @p = 'x***x'"},
        {"xabcdx", {"abcd"}, "x***x"},
        // Shorter: as a word of its own, never inside a longer one.
        {"xabcx abc", {"abc"}, "xabcx ***"},
        {"pw and pwpw", {"pw", ""}, "*** and pwpw"},
        {"'ab' \"ab\" pw=ab&x=1 Bearer ab", {"ab"}, "'***' \"***\" pw=***&x=1 Bearer ***"},
        {"ab", {"ab"}, "***"},
        {"Cannot open database \"Nope\"", {"o"}, "Cannot open database \"Nope\""},
        {"user o failed: o.", {"o"}, "user *** failed: ***."},
        {"ab1 1ab _ab @ab #ab ab$ (ab)", {"ab"}, "ab1 1ab _ab @ab #ab ab$ (***)"},
        {"Unsupported T-SQL (variable @x): SELECT @x, x", {"x"}, "Unsupported T-SQL (variable @x): SELECT @x, ***"},
        {"\xC3\xA9" "ab", {"ab"}, "\xC3\xA9" "ab"},
        // A short secret's edge that is no letter or digit binds to nothing.
        {"a*b", {"*"}, "a***b"},
        {"x-ab-y", {"-ab"}, "x***-y"},
        {"x-aby", {"-ab"}, "x-aby"},
        // The longest first, and a mask is never searched again.
        {"token tok", {"tok", "token"}, "*** ***"},
        {"secret1", {"secret", "secret1"}, "***"},
        {"** x **", {"**"}, "*** x ***"},
        {"***", {"***"}, "***"},
        {"*", {"*", "**", "***"}, "***"},
        {"nothing to hide", {}, "nothing to hide"},
        {"nothing to hide", {""}, "nothing to hide"},
        // The connection masks key=value pairs of any length first.
        {"Password=ab;Server=y", {"ab"}, "Password=***;Server=y", true},
        {"x pwd = {a;}}b} y", {"zz"}, "x pwd = *** y", true},
        {"login 'sa' as sa at sas", {"sa"}, "login '***' as *** at sas", true},
        {"no such table: xPa55word!", {"Pa55word!"}, "no such table: x***", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.connection ? maskSecret(c.text, c.secrets.at(0)) : maskSecrets(c.text, c.secrets), c.masked);
    }
}

} // namespace
} // namespace qnl
