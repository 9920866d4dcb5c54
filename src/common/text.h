#pragma once
// Text helpers shared by the units of the program.
#include <string>

namespace qnl {

// Blanks and control characters off both ends, as the suite's Trim does.
inline std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

} // namespace qnl
