/*
 * Reads INI text into a flat list of section, key and value entries and answers lookups from it.
 * Parsing first brings the text to UTF-8 without a byte-order mark, then goes line by line,
 * carrying the current section along. Lines that are not INI text are collected as numbered
 * problems instead of stopping the parse, so a successful load can still have problems to report.
 * Lookups scan the entries in file order.
 */
#include "common/ini.h"

#include <cctype>

#include "platform/os/folders.h"
#include "common/text.h"

namespace qnl {

namespace {
// A file saved as "Unicode" by a Windows editor: UTF-16 with its byte-order mark, read as UTF-8.
bool fromUtf16(const std::string& in, std::string& out) {
    // Without a UTF-16 mark the result is false and out is untouched, so parse keeps the input as
    // it came.
    if (in.size() < 2) return false;
    const unsigned char b0 = static_cast<unsigned char>(in[0]), b1 = static_cast<unsigned char>(in[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
    if (!little && !big) return false;
    auto unit = [&](size_t i) {
        const unsigned a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        return little ? (b << 8) | a : (a << 8) | b;
    };
    out.clear();
    // Starts after the mark; an odd last byte is dropped, as it makes no full unit.
    for (size_t i = 2; i + 1 < in.size(); i += 2) {
        unsigned cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < in.size()) {
            const unsigned lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
                // written below as F0 9F 98 80. The extra step of 2 skips the low half.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        // Surrogates have no valid UTF-8 form, so a half without its partner becomes a question
        // mark.
        if (cp >= 0xD800 && cp < 0xE000) cp = '?'; // a lone surrogate
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}
bool blankLine(const std::string& s) {
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}
} // namespace

bool IniFile::load(const std::string& path) {
    std::string text;
    entries_.clear();
    sections_.clear();
    problems_.clear();
    // An unreadable file leaves the object empty, with nothing kept from an earlier load.
    if (!os::readTextFile(path, text)) return false;
    parse(text);
    return true;
}

void IniFile::parse(const std::string& input) {
    entries_.clear();
    sections_.clear();
    problems_.clear();
    std::string text = input;
    if (std::string utf8; fromUtf16(input, utf8)) text = std::move(utf8);
    // Left in place, a UTF-8 mark would stand before the first "[" and that line would not be seen
    // as a section.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    std::string section;
    bool inSection = false;
    size_t pos = 0;
    int lineNo = 0;
    // Text ending in a line break gets one more pass with an empty line, which the blank test
    // ends.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (blankLine(line)) {
            if (end == text.size()) break;
            continue;
        }
        // Finds a character each time, since blank lines were passed over above.
        size_t first = line.find_first_not_of(" \t");
        char c0 = line[first];
        if (c0 == ';' || c0 == '#') continue;
        bool printable = true;
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters where
        // char is signed.
        for (unsigned char ch : line)
            if (ch < 0x20 && ch != '\t') printable = false;
        if (c0 == '[') {
            size_t close = line.find(']', first);
            // A rejected heading does not change the current section, so the keys after it are
            // still filed under the previous one.
            if (close == std::string::npos || !printable) {
                problems_.push_back("line " + std::to_string(lineNo) + ": " + line);
                continue;
            }
            section = line.substr(first + 1, close - first - 1);
            inSection = true;
            sections_.push_back(section);
            continue;
        }
        size_t eq = line.find('=');
        // A line without a key ("=v", "  =v") is not INI text either.
        if (eq == std::string::npos || eq == first || !inSection || !printable) {
            problems_.push_back("line " + std::to_string(lineNo) + ": " + line);
            continue;
        }
        // The key keeps its blanks (a key may end in one); only a leading indent goes.
        std::string key = line.substr(first, eq - first);
        // The first "=" splits the line and the value is not trimmed: "  Host =a=b" gives key
        // "Host " and value "a=b".
        entries_.push_back({section, key, line.substr(eq + 1)});
        if (end == text.size()) break;
    }
}

bool IniFile::hasSection(const std::string& section) const {
    for (const auto& s : sections_)
        if (asciiEqualNoCase(s, section)) return true;
    return false;
}

// Tells a key with an empty value from a missing one, which readString with an empty default
// cannot.
bool IniFile::hasKey(const std::string& section, const std::string& key) const {
    for (const auto& e : entries_)
        if (asciiEqualNoCase(e.section, section) && asciiEqualNoCase(e.key, key)) return true;
    return false;
}

// For a repeated key the first entry in the file wins, also when its section heading appears more
// than once.
std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
    for (const auto& e : entries_)
        if (asciiEqualNoCase(e.section, section) && asciiEqualNoCase(e.key, key)) return e.value;
    return def;
}

} // namespace qnl
