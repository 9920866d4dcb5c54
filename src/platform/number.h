#pragma once
// The one rule for whether a stored or typed text is a number, so that the
// same text reads alike in a dataset, a report expression and a step.
#include <charconv>
#include <string_view>
#include <system_error>

namespace qnl {

// Blanks around, an optional sign, decimal digits with an optional "." fraction
// (a digit on at least one side), an optional exponent (e or E, optional sign,
// digits). No hex, inf, nan or thousands separators; "." whatever the locale.
// A value beyond the range of a double is not a number. Leaves `out` alone
// when the text is not a number.
inline bool parseNumber(std::string_view text, double& out) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    // from_chars takes no "+", so it is stepped over here.
    size_t start = b;
    if (b < e && text[b] == '+') start = ++b;
    else if (b < e && text[b] == '-') ++b;
    size_t digits = 0;
    while (b < e && digit(text[b])) ++b, ++digits;
    if (b < e && text[b] == '.') {
        ++b;
        while (b < e && digit(text[b])) ++b, ++digits;
    }
    if (digits == 0) return false;
    if (b < e && (text[b] == 'e' || text[b] == 'E')) {
        ++b;
        if (b < e && (text[b] == '+' || text[b] == '-')) ++b;
        size_t expDigits = 0;
        while (b < e && digit(text[b])) ++b, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (b != e) return false;
    double v = 0;
    auto r = std::from_chars(text.data() + start, text.data() + e, v);
    if (r.ec != std::errc() || r.ptr != text.data() + e) return false;
    out = v;
    return true;
}

} // namespace qnl
