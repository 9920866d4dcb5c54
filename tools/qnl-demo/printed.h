#pragma once
// An amount as the report templates print it, worked out apart from the
// report engine so that the demo's account and its tests check the engine's
// figures against a text of their own.
#include <cmath>
#include <cstdio>
#include <string>

namespace qnl::demo {

// Two decimals, blanks between thousands, "-" only for what rounds below 0.00.
inline std::string printed(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", std::fabs(v));
    const std::string digits = b;
    const size_t dot = digits.find('.');
    std::string out;
    for (size_t i = 0; i < dot; ++i) {
        if (i && (dot - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return (v <= -0.005 ? "-" : "") + out + digits.substr(dot);
}

} // namespace qnl::demo
