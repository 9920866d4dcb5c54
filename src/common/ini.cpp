#include "common/ini.h"

#include <cctype>

#include "platform/os/folders.h"

namespace qnl {

namespace {
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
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
    if (!os::readTextFile(path, text)) return false;
    parse(text);
    return true;
}

void IniFile::parse(const std::string& input) {
    entries_.clear();
    sections_.clear();
    problems_.clear();
    std::string text = input;
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    std::string section;
    bool inSection = false;
    size_t pos = 0;
    int lineNo = 0;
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
        size_t first = line.find_first_not_of(" \t");
        char c0 = line[first];
        if (c0 == ';' || c0 == '#') continue;
        bool printable = true;
        for (unsigned char ch : line)
            if (ch < 0x20 && ch != '\t') printable = false;
        if (c0 == '[') {
            size_t close = line.find(']', first);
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
        entries_.push_back({section, key, line.substr(eq + 1)});
        if (end == text.size()) break;
    }
}

bool IniFile::hasSection(const std::string& section) const {
    for (const auto& s : sections_)
        if (sameName(s, section)) return true;
    return false;
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const {
    for (const auto& e : entries_)
        if (sameName(e.section, section) && sameName(e.key, key)) return true;
    return false;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
    for (const auto& e : entries_)
        if (sameName(e.section, section) && sameName(e.key, key)) return e.value;
    return def;
}

} // namespace qnl
