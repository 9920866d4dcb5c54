#pragma once
// The date check that most members' validations share.
#include <string>

namespace qnl {

// Both dates are given (not blank after trimming) and the from date is not
// after the to date as text ("yyyy/mm/dd" orders correctly). xTrimmed: the
// order is checked on the trimmed values, otherwise on the values as stored.
bool rep_DateRangeValid(const std::string& xFrom, const std::string& xTo, bool xTrimmed = false);

} // namespace qnl
