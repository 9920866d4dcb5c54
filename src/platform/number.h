#pragma once
// The one rule for whether a stored or typed text is a number, so that the
// same text reads alike in a dataset, a report expression and a step.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// The significant digits of a finite number rounded to `sig` of them (1 to 17)
// as printf's "%.*e" rounds them, trailing zeros dropped ("0" for zero):
// the number is [-]d.ddd times ten to the power exp10.
struct DecimalDigits {
    char digits[24];
    int count = 0;
    int exp10 = 0;
    bool negative = false;
};

namespace detail {
// Reads to_chars' scientific text "[-]d[.ddd]e(+|-)xx".
inline void readScientific(const char* p, const char* end, DecimalDigits& out) {
    out.count = 0;
    out.negative = *p == '-';
    if (out.negative) ++p;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') out.digits[out.count++] = *p;
    out.exp10 = 0;
    if (p < end && ++p < end) {
        const bool down = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; p < end; ++p) out.exp10 = out.exp10 * 10 + (*p - '0');
        if (down) out.exp10 = -out.exp10;
    }
    while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
}

// Most stored numbers are decimals of a few places: m / 10^k for a whole m
// below 10^15 and k up to 8. When that quotient, rounded as a division is, is
// the number a itself, the decimal lies within half a unit in the last place
// of a; a grid of at most 15 significant digits is over four such units apart
// (2^52 > 4.5 * 10^15) for a normal double, which a is, so no other decimal of
// `sig` <= 15 digits is as near, and m's digits are a's rounded digits.
inline bool shortDecimal(double a, int sig, DecimalDigits& out) {
    static constexpr double kTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    for (int k = 0; k <= 8; ++k) {
        const double t = a * kTen[k];
        if (t >= 1e15) return false;
        auto w = static_cast<uint64_t>(t + 0.5);
        // When w / 10^k rounds to a, t lies within 2.3e-16 * w of w: a t
        // farther off is not worth the division.
        const double wd = static_cast<double>(w);
        if (w == 0 || std::fabs(t - wd) > wd * 1e-15 || wd / kTen[k] != a) continue;
        int scale = k;
        while (w % 10 == 0) w /= 10, --scale;
        char tmp[20];
        int n = 0;
        for (; w; w /= 10) tmp[n++] = static_cast<char>('0' + w % 10);
        if (n > sig) return false;
        for (int i = 0; i < n; ++i) out.digits[i] = tmp[n - 1 - i];
        out.count = n;
        out.exp10 = n - 1 - scale;
        return true;
    }
    return false;
}
} // namespace detail

// False for an infinity or a NaN. A short decimal is written from its own
// digits; any other number is rounded from its exact value by to_chars, which
// costs a run several times more for every real it reads.
inline bool decimalDigits(double v, int sig, DecimalDigits& out) {
    if (!std::isfinite(v) || sig < 1 || sig > 17) return false;
    const double a = std::fabs(v);
    if (a == 0) {
        out.digits[0] = '0';
        out.count = 1;
        out.exp10 = 0;
        out.negative = std::signbit(v);
        return true;
    }
    if (sig <= 15 && detail::shortDecimal(a, sig, out)) {
        out.negative = std::signbit(v);
        return true;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, sig - 1);
    detail::readScientific(buf, r.ptr, out);
    return true;
}

// When generalText15(v) is written from v's own short decimal digits (or v is
// a zero), that text reads back through parseNumber as v itself: the digits
// are m / 10^k with m and 10^k exact doubles, and the check that their
// quotient, rounded as a division is, equals v is the same rounding a correct
// parse of the decimal makes. Lets a reader skip the text.
inline bool readsBackAsItself15(double v) {
    if (!std::isfinite(v)) return false;
    const double a = std::fabs(v);
    DecimalDigits d;
    return a == 0 || detail::shortDecimal(a, 15, d);
}

// The text of printf's "%.15g" in the C locale ("inf", "-inf" and "nan" aside).
inline std::string generalText15(double v) {
    DecimalDigits d;
    if (!decimalDigits(v, 15, d)) {
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        return std::string(buf, r.ptr);
    }
    std::string out;
    if (d.negative) out += '-';
    const int n = d.count, x = d.exp10;
    if (x < -4 || x >= 15) {
        out += d.digits[0];
        if (n > 1) {
            out += '.';
            out.append(d.digits + 1, static_cast<size_t>(n - 1));
        }
        out += x < 0 ? "e-" : "e+";
        const int e = std::abs(x);
        if (e < 10) out += '0';
        out += std::to_string(e);
    } else if (x < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-x - 1), '0');
        out.append(d.digits, static_cast<size_t>(n));
    } else if (n <= x + 1) {
        out.append(d.digits, static_cast<size_t>(n));
        out.append(static_cast<size_t>(x + 1 - n), '0');
    } else {
        out.append(d.digits, static_cast<size_t>(x + 1));
        out += '.';
        out.append(d.digits + x + 1, static_cast<size_t>(n - x - 1));
    }
    return out;
}

} // namespace qnl
