/*
 * Checks that two dates are both given and in order, comparing them as plain text.
 */
#include "reporting/catalogue/daterange.h"

#include "common/text.h"

namespace qnl {

bool rep_DateRangeValid(const std::string& xFrom, const std::string& xTo, bool xTrimmed) {
    const std::string from = trimmed(xFrom), to = trimmed(xTo);
    if (from.empty() || to.empty()) return false;
    return xTrimmed ? from <= to : xFrom <= xTo;
}

} // namespace qnl
