#pragma once
// The process's own format settings. Start-up sets them once; every date
// conversion of the run goes through parseDate/formatDate below.
#include <string>

namespace qnl::os {

struct FormatSettings {
    char dateSeparator = '/';
    std::string shortDateFormat = "yyyy/mm/dd"; // tokens: yyyy, mm, dd (any order)
    std::string timeFormat = "hh:nn:ss";
    char decimalSeparator = '.';
    char thousandSeparator = ' ';
};

inline FormatSettings gFormatSettings;

// Sets the process formats to the day-end program's: date separator "/",
// short date "yyyy/mm/dd", thousands separator " ". The decimal separator is kept.
void setDayEndFormats();

// Reads a date written in the short date format (one- or two-digit month and
// day accepted, as a date conversion does). False when it is not a valid date.
bool parseDate(const std::string& text, int& year, int& month, int& day);
// Writes a date in the short date format.
std::string formatDate(int year, int month, int day);
// Calendar helpers.
bool validDate(int year, int month, int day);
// Adds days to a date (proleptic Gregorian).
void addDays(int& year, int& month, int& day, int days);

} // namespace qnl::os
