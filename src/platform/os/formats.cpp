/*
 * Sets the shared date and number formats and converts dates between text, calendar fields and day
 * counts. setDayEndFormats() fills gFormatSettings, whose date fields parseDate() and formatDate()
 * read on each call, so it has to run before them. addDays() goes through a day count and back, so
 * month ends and leap years need no special case there. It does not check its input; parseDate()
 * does, through validDate().
 */
#include "platform/os/formats.h"

#include <cctype>
#include <clocale>
#include "platform/text.h"

namespace qnl::os {

void setDayEndFormats() {
    gFormatSettings.dateSeparator = '/';
    gFormatSettings.shortDateFormat = "yyyy/mm/dd";
    gFormatSettings.thousandSeparator = ' ';
    // Number texts of the program never depend on the C locale.
    std::setlocale(LC_NUMERIC, "C");
}

bool validDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int dm = days[m - 1];
    // Century years are leap years only when 400 divides them: 2000 has a 29 February, 1900 has
    // none.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dm = 29;
    return d <= dm;
}

namespace {
// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    // Division truncates toward zero; taking off 399 first makes negative years round down, which
    // keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking the leap days out of doe first makes the division by 365 exact at the year ends.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
} // namespace

void addDays(int& y, int& m, int& d, int days) {
    // 2024-02-28 plus 2 days gives 2024-03-01; a negative count goes back.
    civilFromDays(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + days, y, m, d);
}

bool parseDate(const std::string& text, int& year, int& month, int& day) {
    // The order of the parts follows the short date format.
    std::string order;
    const std::string& f = gFormatSettings.shortDateFormat;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = asciiLower(f[i]);
        // A run of one letter counts once: "yyyy/mm/dd" gives "ymd" and "dd/mm/yyyy" gives "dmy".
        if ((c == 'y' || c == 'm' || c == 'd') && (order.empty() || order.back() != c)) order += c;
    }
    if (order.size() != 3) order = "ymd";
    size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    int parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (p >= text.size() || text[p] != gFormatSettings.dateSeparator) return false;
            ++p;
        }
        size_t start = p;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])) && p - start < 4) ++p;
        if (p == start) return false;
        // A part has one to four digits, so stoi cannot overflow. A year "24" stays the year 24;
        // no century is added.
        parts[k] = std::stoi(text.substr(start, p - start));
    }
    while (p < text.size() && text[p] == ' ') ++p;
    if (p != text.size()) return false;
    for (int k = 0; k < 3; ++k) {
        if (order[k] == 'y') year = parts[k];
        else if (order[k] == 'm') month = parts[k];
        else day = parts[k];
    }
    // The outputs are already set when this check fails, as for 2023/02/29, so callers should use
    // them only on true.
    return validDate(year, month, day);
}

std::string formatDate(int year, int month, int day) {
    std::string out;
    const std::string& f = gFormatSettings.shortDateFormat;
    auto two = [](int v) { std::string s = std::to_string(v); return s.size() < 2 ? "0" + s : s; };
    for (size_t i = 0; i < f.size();) {
        char c = asciiLower(f[i]);
        size_t n = 1;
        while (i + n < f.size() && asciiLower(f[i + n]) == c) ++n;
        if (c == 'y') {
            std::string y = std::to_string(year);
            while (y.size() < 4) y = "0" + y;
            // Fewer than four letters give the last two digits: "yy" turns 2024 into "24".
            out += n >= 4 ? y : y.substr(y.size() - 2);
        } else if (c == 'm') {
            out += n >= 2 ? two(month) : std::to_string(month);
        } else if (c == 'd') {
            out += n >= 2 ? two(day) : std::to_string(day);
        } else if (c == '/') {
            out += std::string(n, gFormatSettings.dateSeparator);
        } else {
            out += f.substr(i, n);
        }
        i += n;
    }
    return out;
}

} // namespace qnl::os
