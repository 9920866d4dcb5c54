#pragma once
// Number and date formats of report fields.
#include <string>

namespace qnl::report {

// Fixed decimals, rounded half away from zero on the value's 15-digit decimal
// form (so 1.005 prints as 1.01); thousands grouped by `separator` when not empty.
std::string formatNumber(double v, int decimals, const std::string& separator, const std::string& point = ".");

// Reformats a date (and time) text "yyyy/mm/dd", "yyyy-mm-dd" or "yyyymmdd",
// optionally followed by " hh:nn[:ss]", with the tokens yyyy yy mm dd hh nn ss.
// A text that is not a date comes back unchanged.
std::string formatDate(const std::string& text, const std::string& pattern);

} // namespace qnl::report
