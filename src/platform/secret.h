#pragma once
// The one rule that takes secrets (passwords, tokens) out of a text that may
// reach a log, a dialog, a stored row or a file. Every client masks with it:
// the database connection (which also masks key=value pairs), mail, HTTPS and
// the platform clients of the steps and reports.
//
// Each secret becomes "***". A secret of 4 or more characters is masked
// wherever it stands. A shorter one is masked wherever it does not sit inside
// a longer word or name: where it begins with a name character (a letter, a
// digit, "_", "@", "#" or "$") the character before it is not one, and where
// it ends with one the character after it is not. So "ab" goes from "'ab'",
// "pw=ab&x", "Bearer ab" and "user ab failed", and a secret such as "*" or
// "-" goes everywhere, while a one-letter password does not turn every word
// or name that holds that letter ("@x", "max") into stars. The letters left
// in a longer word do not tell the secret: any word holds some short run of
// characters.
//
// One pass, left to right, the longest secret that may be masked at each
// place first; a mask is never searched again, so secrets such as "*" and
// "**" end. An empty secret masks nothing.
#include <string>
#include <vector>

namespace qnl {

constexpr std::size_t kSecretMaskedEverywhere = 4;

inline std::string maskSecrets(const std::string& text, const std::vector<std::string>& secrets) {
    // Bytes of UTF-8 sequences count as letters: "é" is part of a word.
    auto wordChar = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80 ||
               u == '_' || u == '@' || u == '#' || u == '$';
    };
    std::vector<const std::string*> live;
    for (const auto& s : secrets)
        if (!s.empty()) live.push_back(&s);
    if (live.empty()) return text;
    auto maskableAt = [&](const std::string& s, size_t i) {
        if (text.compare(i, s.size(), s) != 0) return false;
        if (s.size() >= kSecretMaskedEverywhere) return true;
        if (wordChar(s.front()) && i > 0 && wordChar(text[i - 1])) return false;
        const size_t end = i + s.size();
        if (wordChar(s.back()) && end < text.size() && wordChar(text[end])) return false;
        return true;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t hit = 0;
        for (const auto* s : live)
            if (s->size() > hit && maskableAt(*s, i)) hit = s->size();
        if (hit) {
            out += "***";
            i += hit;
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace qnl
