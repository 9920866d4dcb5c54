// The one place of this library that parses JSON (slow to compile).
#include <nlohmann/json.hpp>

#include "common/routines.h"

namespace qnl {

std::string sj_Parse_Tag(const std::string& xJSONString, const std::string& xTag) {
    std::string ascii;
    for (size_t i = 0; i < xJSONString.size();) {
        unsigned char c = static_cast<unsigned char>(xJSONString[i]);
        if (c < 0x80) { ascii += static_cast<char>(c); ++i; continue; }
        // One "?" per non-ASCII character.
        size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        ascii += '?';
        i += n;
    }
    nlohmann::ordered_json j;
    try {
        j = nlohmann::ordered_json::parse(ascii);
    } catch (...) {
        return "";
    }
    if (!j.is_object()) return "";
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != xTag) continue;
        const auto& v = it.value();
        if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
        if (v.is_string()) return v.get<std::string>();
        if (v.is_null()) return "";
        return v.dump();
    }
    return "";
}

} // namespace qnl
