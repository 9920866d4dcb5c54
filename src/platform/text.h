#pragma once
// Text helpers that every layer shares.
#include <string>
#include <string_view>

namespace qnl {

// Case and classes of ASCII letters, whatever the process's locale: keywords,
// names and prefixes must not fold as Turkish (or any other) text does.
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool asciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool asciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool asciiAlnum(char c) { return asciiAlpha(c) || asciiDigit(c); }
constexpr bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ASCII letters in upper case; every other byte (UTF-8 included) as it is.
inline std::string upper(std::string s) {
    for (auto& c : s) c = asciiUpper(c);
    return s;
}

// ASCII letters in lower case; every other byte as it is.
inline std::string lower(std::string s) {
    for (auto& c : s) c = asciiLower(c);
    return s;
}

// Equal but for the case of ASCII letters.
inline bool asciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// Every `from`, left to right, replaced by `to`; what was put in is not
// searched again, and an empty `from` replaces nothing.
inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    if (from.empty()) return s;
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

} // namespace qnl
