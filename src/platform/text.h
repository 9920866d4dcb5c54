#pragma once
// Text helpers that every layer shares.
#include <cctype>
#include <string>

namespace qnl {

// ASCII letters in upper case; every other byte (UTF-8 included) as it is.
inline std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Every `from`, left to right, replaced by `to`; what was put in is not
// searched again, and an empty `from` replaces nothing.
inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    if (from.empty()) return s;
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

} // namespace qnl
