#pragma once
// A hidden text buffer: ordered lines; its text is the lines, each followed by CR LF.
#include <string>
#include <vector>

namespace qnl {

class Memo {
public:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    void clear() { lines_.clear(); }
    bool empty() const { return lines_.empty(); }
    int count() const { return static_cast<int>(lines_.size()); }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& line(int i) const { return lines_.at(static_cast<size_t>(i)); }
    std::string text() const {
        size_t n = 0;
        for (const auto& l : lines_) n += l.size() + 2;
        std::string t;
        t.reserve(n); // batches run to megabytes: one allocation, no regrowth copies
        for (const auto& l : lines_) { t += l; t += "\r\n"; }
        return t;
    }
    // Replaces the lines with those of a text (split at CR LF, LF or CR).
    void setText(const std::string& text) {
        lines_.clear();
        std::string cur;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r' || c == '\n') {
                lines_.push_back(cur);
                cur.clear();
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) lines_.push_back(cur);
    }

private:
    std::vector<std::string> lines_;
};

} // namespace qnl
