/*
 * Supplies the date, text, rounding and cursor helpers and clears the shared secondary result
 * slots. Dates start from the database server: sfg_GetServerDate asks for the timestamp, sfg_Date
 * shifts it and prints it as yyyy/mm/dd, and the compact date and the temporary file name build on
 * that. Times come from the machine's clock, so a composed date-time mixes both sources. Date
 * texts are cut by fixed byte positions, while stripping and padding work on whole UTF-8
 * characters. sfg_Date, sfg_IsFirstOfMonth and sfg_RoundTo raise RaisedError on input they cannot
 * use.
 */
#include "common/routines.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "platform/os/clock.h"
#include "platform/os/formats.h"
#include "platform/number.h"
#include "platform/raised_error.h"
#include "platform/ui/window.h"
#include "common/text.h"
#include "platform/text.h"

namespace qnl {

namespace {

// Characters of a UTF-8 text, each as its byte sequence.
std::vector<std::string> chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes, and 0xE2
        // >> 4 is 14, so three. A stray continuation byte counts as one character, so the loop
        // still moves on.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > s.size()) n = s.size() - i;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Copy(s, start, count) with 1-based start, tolerant of short texts.
std::string copy(const std::string& s, size_t start, size_t count) {
    // std::string::substr throws when the position lies past the end, and start 0 would wrap
    // around in start - 1; both give an empty text here.
    if (start < 1 || start > s.size()) return "";
    return s.substr(start - 1, count);
}
std::string lastTwo(const std::string& s) { return s.size() <= 2 ? s : s.substr(s.size() - 2); }

// Trim of blanks and control characters, as the platform's Trim does.
std::string trimCtl(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

bool isBlankOrControl(const std::string& ch) { return ch.size() == 1 && static_cast<unsigned char>(ch[0]) <= ' '; }

std::string two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string machineTime(const std::tm& t) { return two(t.tm_hour) + ":" + two(t.tm_min) + ":" + two(t.tm_sec); }

// Reads "yyyy?mm?dd..." (any one-character separators) at the start of a date-time text.
bool leadingDate(const std::string& s, int& y, int& m, int& d) {
    if (s.size() < 10) return false;
    // Positions 4 and 7 are left out, so "2024-03-05 14:20" and "2024/03/05" both pass; whatever
    // follows the tenth character is ignored.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    y = std::atoi(s.substr(0, 4).c_str());
    m = std::atoi(s.substr(5, 2).c_str());
    d = std::atoi(s.substr(8, 2).c_str());
    return os::validDate(y, m, d);
}

int toInt(const std::string& s) {
    if (s.empty()) throw RaisedError("'' is not a valid integer value");
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) throw RaisedError("'" + s + "' is not a valid integer value");
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) throw RaisedError("'" + s + "' is not a valid integer value");
    return std::atoi(s.c_str());
}

} // namespace

std::string sfg_GetServerDate() {
    Dataset q;
    try {
        q = cData.query("SELECT current_timestamp as SDate");
    } catch (const DbError& e) {
        sqlErrorDlg("999999", "XXXXX", e.what(), "DataUCMN", "");
        throw;
    }
    if (q.isEmpty()) return "Not Found";
    q.first();
    const std::string v = q.fieldByName("SDate").asString();
    int y = 0, m = 0, d = 0;
    // A readable date takes the form of os::formatDate; another text is cut at its first blank, or
    // kept whole when it has none.
    if (leadingDate(v, y, m, d)) return os::formatDate(y, m, d);
    return v.substr(0, v.find(' '));
}

std::string sfg_Date(int xAddDays) {
    const std::string s = sfg_GetServerDate();
    int y = 0, m = 0, d = 0;
    if (!os::parseDate(s, y, m, d)) throw RaisedError("'" + s + "' is not a valid date");
    // Moves y, m and d in place. Printing them again fixes the layout to yyyy/mm/dd, which the
    // callers that cut by position need.
    os::addDays(y, m, d, xAddDays);
    char b[32];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", y, m, d);
    return b;
}

std::string sfg_Time() { return machineTime(os::localNow()); }

std::string sfg_DateTime() {
    // The machine clock is read once, so both texts carry the same time.
    const std::tm t = os::localNow();
    const std::string server = sfg_GetServerDate();
    int y = 0, m = 0, d = 0;
    std::string serverDate;
    if (os::parseDate(server, y, m, d)) {
        char b[32];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
        serverDate = b;
    } else {
        // Text that is no date, such as "Not Found", is carried along as it stands, which also
        // makes the comparison below differ.
        serverDate = server;
    }
    const std::string composed = serverDate + "T" + machineTime(t) + "Z";
    char mb[32];
    std::snprintf(mb, sizeof mb, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    const std::string machine = std::string(mb) + "T" + machineTime(t) + "Z";
    // Both texts share one machine time, so only a difference in the date part brings up the
    // warning.
    if (machine != composed)
        ui::window().messageBox("Machine DateTime Differs from Database DateTime\r\nMachine DateTime  : " + machine +
                                    "\r\n" + "Database DateTime : " + composed,
                                "Warning", ui::MessageIcon::Warning);
    return composed;
}

std::string sfg_DTOS(const std::string& xDate) {
    std::string d = xDate;
    if (trimCtl(d).empty()) d = sfg_Date(0);
    // Takes bytes 1-4, 6-7 and the last two: "2024/03/05" becomes "20240305". The separators are
    // skipped unchecked.
    return copy(d, 1, 4) + copy(d, 6, 2) + lastTwo(d);
}

// Turns "20240305" into "2024/03/05" without checking it; an empty text gives "//".
std::string sfg_STOD(const std::string& xDate) { return copy(xDate, 1, 4) + "/" + copy(xDate, 5, 2) + "/" + lastTwo(xDate); }

std::string sfg_TempFileName() {
    const std::string date = sfg_DTOS(sfg_Date(0));
    const std::tm t = os::localNow();
    return date + "-" + two(t.tm_hour) + two(t.tm_min) + two(t.tm_sec);
}

bool sfg_IsFirstOfMonth(const std::string& xDate) {
    // A blank or short text makes toInt raise; an impossible day such as 2024/02/30 raises below
    // rather than answering false.
    int y = toInt(copy(xDate, 1, 4)), m = toInt(copy(xDate, 6, 2)), d = toInt(copy(xDate, 9, 2));
    if (!os::validDate(y, m, d)) throw RaisedError("Invalid argument to date encode");
    return d == 1;
}

std::string sfg_StripCode(const std::string& xString, const std::string& xCheckChar, const std::string& xKeepSpace) {
    const auto check = chars(xCheckChar);
    // Only the first character of xCheckChar stops the copy; with an empty one the whole text is
    // read.
    const std::string stop = check.empty() ? std::string() : check.front();
    std::string out;
    for (const auto& ch : chars(xString)) {
        if (!stop.empty() && ch == stop) break;
        // Just the exact value "N" removes inner blanks: "AB 12-X" with "-" gives "AB12", with
        // another value "AB 12". The ends are trimmed either way.
        if (xKeepSpace == "N" && isBlankOrControl(ch)) continue;
        out += ch;
    }
    return trimCtl(out);
}

std::string sfg_StripCodeSpace(const std::string& xString) {
    std::string out;
    for (const auto& ch : chars(xString)) {
        // The first blank ends the code, so "AB 12" gives "AB" and a text with a leading blank
        // gives nothing.
        if (ch == " ") break;
        if (isBlankOrControl(ch)) continue;
        out += ch;
    }
    return out;
}

std::string sfg_PADR(const std::string& xString, char xChar, int xLength) {
    std::string out = xString;
    // Length is counted in characters, not bytes. The signed comparison makes a negative xLength
    // add nothing, and a longer text is returned uncut.
    for (size_t n = charCount(out); static_cast<long long>(n) < xLength; ++n) out += xChar;
    return out;
}

std::string sfg_PADL(const std::string& xString, char xChar, int xLength) {
    std::string pad;
    for (size_t n = charCount(xString); static_cast<long long>(n) < xLength; ++n) pad += xChar;
    return pad + xString;
}

double sfg_IsNumeric(const std::string& xString) {
    // Stricter than parseNumber: digits, "." and "-" only, so no blanks, "+"
    // or exponent; what is left is read by the one number rule.
    for (unsigned char c : xString)
        if (!asciiDigit(c) && c != '.' && c != '-') return 0;
    double v = 0;
    // The character check lets "1-2" through, and parseNumber turns it down. A result of 0 does
    // not tell a real zero from unreadable text.
    return parseNumber(xString, v) ? v : 0;
}

void sfg_ResetParamFields(const std::string& xType) {
    // A blank type clears all four groups; otherwise only the exact capital letter matches, and
    // other values change nothing.
    const bool all = trimCtl(xType).empty();
    if (all || xType == "S") {
        for (auto* s : {&gSParam1, &gSParam2, &gSParam3, &gSParam4, &gSParam5, &gSParam6, &gSParam7, &gSParam8,
                        &gSParam9, &gSParam10, &gSParam11, &gSParam12, &gSParam13, &gSParam14, &gSParam15})
            s->clear();
    }
    if (all || xType == "I") {
        for (auto* i : {&gIParam1, &gIParam2, &gIParam3, &gIParam4, &gIParam5, &gIParam6, &gIParam7, &gIParam8,
                        &gIParam9, &gIParam10, &gIParam11, &gIParam12})
            *i = 0;
    }
    if (all || xType == "D") {
        for (auto* d : {&gDParam1, &gDParam2, &gDParam3, &gDParam4, &gDParam5, &gDParam6, &gDParam7, &gDParam8,
                        &gDParam9, &gDParam10, &gDParam11, &gDParam12})
            *d = 0;
    }
    if (all || xType == "B") {
        for (auto* b : {&gBParam1, &gBParam2, &gBParam3, &gBParam4, &gBParam5, &gBParam6}) *b = false;
    }
}

std::string QuotedStrArray(const std::vector<std::string>& xValues) {
    std::string out;
    for (size_t i = 0; i < xValues.size(); ++i) {
        if (i) out += ", ";
        out += sqlQuoted(xValues[i]);
    }
    return out;
}

std::string sfg_MonthShortNames(int xMonth) {
    static const char* names[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                                  "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
    return xMonth >= 1 && xMonth <= 12 ? names[xMonth - 1] : "";
}

void sfg_SetCursor(const std::string& xType) {
    const std::string t = upper(xType);
    if (t == "RESET") ui::window().setCursor(ui::Cursor::Default);
    else if (t == "BUSY") ui::window().setCursor(ui::Cursor::Busy);
    else if (t == "HAND") ui::window().setCursor(ui::Cursor::Hand);
    else if (t == "SQL") ui::window().setCursor(ui::Cursor::Sql);
    ui::window().processEvents();
}

void sfg_ClearGrid(WorkTable& xGrid, bool xTotalsRow, bool /*xFooter: only which columns of the totals row*/) {
    // Every data row (the totals row too) ends up empty; the titles stay.
    std::vector<std::string> titles;
    for (int c = 0; c < xGrid.colCount(); ++c) titles.push_back(xGrid.cell(c, 0));
    xGrid.reset(titles, xTotalsRow ? 3 : 2);
}

double sfg_RoundTo(double xValue, int xDecimal) {
    // The position is made zero or negative, so the factor is 1 or a fraction: 2 gives 0.01.
    int digit = xDecimal > 0 ? -xDecimal : xDecimal;
    if (digit < -20 || digit > 20) throw RaisedError("RoundTo: digit position " + std::to_string(xDecimal) + " out of range");
    // 10 to the power as an integer power in extended precision (a negative
    // power is the reciprocal of the positive one).
    long double p = 1.0L;
    for (int i = 0; i < (digit < 0 ? -digit : digit); ++i) p *= 10.0L;
    const long double factor = digit < 0 ? 1.0L / p : p;
    // The mode is nearly always to-nearest already; setting it costs more than the rounding.
    const int oldMode = std::fegetround();
    if (oldMode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    // nearbyintl follows the current mode, hence the switch above: with 0 decimals 2.5 gives 2 and
    // 3.5 gives 4, and with 2 decimals 1.234 becomes 123.4, then 123, then 1.23.
    long double r = std::nearbyintl(static_cast<long double>(xValue) / factor) * factor;
    if (oldMode != FE_TONEAREST) std::fesetround(oldMode);
    return static_cast<double>(r);
}

} // namespace qnl
