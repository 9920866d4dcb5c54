/*
 * Turns numbers and date texts into the strings that report fields show. formatNumber works on a
 * string of decimal digits instead of the double itself, so rounding, padding and grouping are
 * plain character steps. formatDate first cuts the text into year, month, day and time parts, then
 * puts them in place of the pattern's tokens. Neither keeps state between calls; a number that is
 * not finite and a text that is no date leave through early returns.
 */
#include "reporting/engine/format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include "platform/text.h"

namespace qnl::report {

std::string formatNumber(double v, int decimals, const std::string& separator, const std::string& point) {
    if (!std::isfinite(v)) return "0";
    if (decimals < 0) decimals = 0;
    bool neg = v < 0;
    double a = std::fabs(v);
    std::string intPart, frac;
    if (a == 0) {
        intPart = "0";
        frac.assign(decimals, '0');
    } else {
        // 15 significant digits: "d.dddddddddddddde+XX".
        // to_chars rounds exactly as printf's "%.14e" does, at a fraction of its cost.
        char buf[64];
        const auto done = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
        std::string s(buf, done.ptr);
        auto epos = s.find('e');
        int exp10 = std::atoi(s.c_str() + epos + 1);
        std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);   // 15 digits
        int intDigits = exp10 + 1;            // digits before the point
        // 1.005 with 2 decimals has the digits 100500000000000 and keep 3: the digit at index 3 is
        // a 5, so 100 becomes 101 and the result is 1.01. From keep 15 on there is nothing to
        // round, and zeros fill the places later.
        int keep = intDigits + decimals;      // digits kept after rounding
        if (keep < 0) {
            digits = "0";
            intDigits = 1;
        } else if (keep < static_cast<int>(digits.size())) {
            bool up = digits[keep] >= '5';
            digits.resize(keep);
            if (up) {
                // The carry runs left through the nines. 9.995 with 2 decimals goes from 999 to
                // 000, gets a leading 1 and one more integer digit, and prints as 10.00; 0.05 with
                // 1 decimal keeps no digit and carries into 0.1.
                int i = keep - 1;
                while (i >= 0 && digits[i] == '9') digits[i--] = '0';
                if (i >= 0) ++digits[i];
                else { digits.insert(digits.begin(), '1'); ++intDigits; }
            }
            if (digits.empty()) { digits = "0"; intDigits = 1; }
        }
        // Place the point.
        if (intDigits <= 0) {
            intPart = "0";
            std::string f(static_cast<size_t>(-intDigits), '0');
            f += digits;
            frac = f;
        } else {
            while (static_cast<int>(digits.size()) < intDigits) digits += '0';
            intPart = digits.substr(0, intDigits);
            frac = digits.substr(intDigits);
        }
        if (static_cast<int>(frac.size()) < decimals) frac.append(decimals - frac.size(), '0');
        frac.resize(decimals);
        size_t nz = intPart.find_first_not_of('0');
        intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    }
    if (!separator.empty() && intPart.size() > 3) {
        std::string g;
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) g += separator;
            g += intPart[i];
        }
        intPart = g;
    }
    // A negative value that rounds to zero loses its sign: -0.004 with 2 decimals prints as 0.00.
    bool allZero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
    std::string r = (neg && !allZero ? "-" : "") + intPart;
    if (decimals > 0) r += point + frac;
    return r;
}

namespace {
bool digitsAt(const std::string& s, size_t pos, size_t n) {
    if (pos + n > s.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[pos + i]))) return false;
    return true;
}
} // namespace

std::string formatDate(const std::string& text, const std::string& pattern) {
    // Trailing blanks are dropped for the parse only; the early returns below give back the text
    // as it came in.
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    std::string y, m, d, hh = "00", nn = "00", ss = "00";
    size_t rest;
    if (digitsAt(t, 0, 4) && t.size() >= 10 && (t[4] == '/' || t[4] == '-') && t[7] == t[4] && digitsAt(t, 5, 2) &&
        digitsAt(t, 8, 2)) {
        y = t.substr(0, 4); m = t.substr(5, 2); d = t.substr(8, 2); rest = 10;
    } else if (digitsAt(t, 0, 8) && (t.size() == 8 || t[8] == ' ')) {
        y = t.substr(0, 4); m = t.substr(4, 2); d = t.substr(6, 2); rest = 8;
    } else {
        return text;
    }
    if (rest < t.size()) {
        if ((t[rest] == ' ' || t[rest] == 'T') && digitsAt(t, rest + 1, 2) && rest + 3 < t.size() && t[rest + 3] == ':' &&
            digitsAt(t, rest + 4, 2)) {
            hh = t.substr(rest + 1, 2);
            nn = t.substr(rest + 4, 2);
            if (rest + 6 < t.size() && t[rest + 6] == ':' && digitsAt(t, rest + 7, 2)) ss = t.substr(rest + 7, 2);
        } else {
            return text;
        }
    }
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        auto is = [&](const char* tok) {
            size_t n = std::char_traits<char>::length(tok);
            if (i + n > pattern.size()) return false;
            for (size_t k = 0; k < n; ++k)
                if (asciiLower(pattern[i + k]) != tok[k]) return false;
            return true;
        };
        // yyyy must be tested before yy, or a four-letter year would come out as two two-digit
        // ones. mm is the month wherever it stands; minutes are nn only.
        if (is("yyyy")) { out += y; i += 4; }
        else if (is("yy")) { out += y.substr(2); i += 2; }
        else if (is("mm")) { out += m; i += 2; }
        else if (is("dd")) { out += d; i += 2; }
        else if (is("hh")) { out += hh; i += 2; }
        else if (is("nn")) { out += nn; i += 2; }
        else if (is("ss")) { out += ss; i += 2; }
        else out += pattern[i++];
    }
    return out;
}

} // namespace qnl::report
