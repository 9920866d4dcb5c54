#pragma once
// A small INI reader: "[Section]" lines and "Key=Value" lines. Names compare
// without regard to case but are otherwise kept exactly (a key may end in a
// blank); values are kept as stored.
#include <string>
#include <utility>
#include <vector>

namespace qnl {

class IniFile {
public:
    // Reads the file. False when it cannot be read; lines that are not INI text
    // are skipped and listed in problems().
    bool load(const std::string& path);
    void parse(const std::string& text);

    bool hasSection(const std::string& section) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    // The first value of the key in the first section of that name, or def.
    std::string readString(const std::string& section, const std::string& key, const std::string& def = "") const;

    // "line N: text" for each line that is not INI text.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    struct Entry { std::string section, key, value; };
    std::vector<Entry> entries_;
    std::vector<std::string> sections_;
    std::vector<std::string> problems_;
};

} // namespace qnl
