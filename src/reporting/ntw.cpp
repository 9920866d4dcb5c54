/*
 * Spells whole numbers digit by digit and builds amounts from two such spellings. ntw_NumToWords
 * takes the rands from the truncated number, but the cents from the last two characters of the
 * hundredfold amount's text, so its result depends on how general() prints that value. An amount
 * it cannot carry ends in a RaisedError, which the caller has to be ready for.
 */
#include "reporting/ntw.h"

#include <cmath>
#include <cstdio>

#include "platform/raised_error.h"

namespace qnl {

namespace {
const char* const kUnits[10] = {"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
const char* const kTeens[10] = {"TEN", "ELEVEN", "TWELVE", "THIRTEEN", "FOURTEEN",
                                "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
const char* const kTens[10] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
const char* const kScale[5] = {"", "THOUSAND", "MILLION", "BILLION", "TRILLION"};

// The general number form: 15 significant digits, "." as the point.
std::string general(double v) {
    // Negative zero also equals 0, so it does not come out as "-0".
    if (v == 0) return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Strict whole-number reading: optional sign and digits only.
bool readInt(const std::string& s, long long& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    if (i >= s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Stops long before v could overflow, however many digits come in; the caller checks the
        // 32-bit range itself.
        if (v > 9999999999LL) return false;
    }
    out = neg ? -v : v;
    return true;
}
} // namespace

std::string ntw_GetWords(int32_t xNumber) {
    const std::string s = std::to_string(xNumber);
    const int L = static_cast<int>(s.size());
    std::string r;
    for (int i = L; i >= 1; --i) {
        char ch = s[i - 1];
        if (ch < '0' || ch > '9') return "";  // the sign of a negative number
        int d = ch - '0';
        int p = L - i + 1;
        if (p % 3 == 1) {
            std::string t;
            bool empty = false;
            if (i == 1) {
                t = std::string(kUnits[d]) + " ";
            } else if (s[i - 2] == '1') {
                t = std::string(kTeens[d]) + " ";
            } else if (d > 0) {
                t = std::string(kUnits[d]) + " ";
            } else {
                // A zero unit still needs its scale word unless its whole group of three is zero:
                // 20000 gives TWENTY THOUSAND, while 1000000 gets no THOUSAND.
                bool left0 = s[i - 2] == '0';
                bool left2_0 = i < 3 || s[i - 3] == '0';
                empty = left0 && left2_0;
            }
            if (!empty && p > 1) {
                // p is 4, 7 or 10 here, which picks THOUSAND, MILLION or BILLION.
                int sc = p / 3;
                t += std::string(sc < 5 ? kScale[sc] : "") + " ";
            }
            r = t + r;
        } else if (p % 3 == 2) {
            if (d > 0) r = std::string(kTens[d]) + " " + r;
        } else {
            if (d > 0) r = std::string(kUnits[d]) + " HUNDRED " + r;
        }
    }
    return r;
}

std::string ntw_NumToWords(double xNumber) {
    std::string cents = general(xNumber * 100);
    // 12.34 becomes 1234 and leaves 34; 5 becomes 500 and leaves 00, spelled ZERO; 1.005 becomes
    // 100.5 and leaves ".5", which readInt refuses.
    if (cents.size() > 2) cents = cents.substr(cents.size() - 2);
    double whole = std::trunc(xNumber);
    if (!std::isfinite(whole) || whole > 2147483647.0 || whole < -2147483648.0)
        throw RaisedError("Range check error");
    std::string rands = ntw_GetWords(static_cast<int32_t>(whole));
    long long c = 0;
    if (!readInt(cents, c) || c > 2147483647LL || c < -2147483648LL)
        throw RaisedError("'" + cents + "' is not a valid integer value");
    std::string centWords = ntw_GetWords(static_cast<int32_t>(c));
    // Trimmed for the comparison only; the words returned keep their blanks.
    std::string trimmed = centWords;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
    if (trimmed == "ZERO") return rands + "RANDS ONLY ";
    return rands + "RANDS AND " + centWords + " CENTS ";
}

} // namespace qnl
