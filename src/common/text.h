#pragma once
// Text helpers shared by the units of the program.
#include <cctype>
#include <string>
#include <string_view>
#include "platform/text.h"

namespace qnl {

// Blanks and control characters off both ends, as the suite's Trim does.
inline std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Characters, not bytes, of a UTF-8 text.
inline size_t charCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first maxChars characters of a UTF-8 text (the whole text when shorter).
inline std::string cutChars(const std::string& s, size_t maxChars) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == maxChars) return s.substr(0, i);
    return s;
}

// SQL string quoting: the value in single quotes, embedded quotes doubled.
inline void appendSqlQuoted(std::string& out, std::string_view s) {
    out += '\'';
    size_t from = 0;
    for (size_t q = s.find('\''); q != std::string_view::npos; q = s.find('\'', q + 1)) {
        out.append(s.data() + from, q + 1 - from);
        out += '\'';
        from = q + 1;
    }
    out.append(s.data() + from, s.size() - from);
    out += '\'';
}

} // namespace qnl
