#include "platform/net/redact.h"

namespace qnl::net {

std::string redactSecrets(std::string text, const std::vector<std::string>& secrets) {
    std::vector<const std::string*> live;
    for (const auto& s : secrets)
        if (!s.empty()) live.push_back(&s);
    if (live.empty()) return text;
    // One pass, the longest secret first at each place: a mask is never
    // searched again, so secrets such as "*" and "**" end.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t hit = 0;
        for (const auto* s : live)
            if (s->size() > hit && text.compare(i, s->size(), *s) == 0) hit = s->size();
        if (hit) {
            out += "***";
            i += hit;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string cutForMessage(const std::string& text, std::size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return text.substr(0, i) + "...";
        ++chars;
    }
    return text;
}

} // namespace qnl::net
