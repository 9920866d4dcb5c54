#pragma once
// A text's key under the QNLTEXT collation: two texts compare equal there
// exactly when their keys are equal, so rows read from the engine can be
// matched in memory as the engine itself would match them.
#include <string>
#include <string_view>

#include "platform/db/qnltext_collation.h"

namespace qnl {

inline std::string qnltextKey(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    int n = static_cast<int>(text.size());
    while (n > 0 && s[n - 1] == ' ') --n;
    std::string key;
    key.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n;) {
        const unsigned c = qnltext_fold(qnltext_next(s, n, &i));
        // ASCII as one byte; any other code point as a marker and three bytes.
        if (c < 0x80) {
            key += static_cast<char>(c);
        } else {
            key += '\x80';
            key += static_cast<char>((c >> 16) & 0xFF);
            key += static_cast<char>((c >> 8) & 0xFF);
            key += static_cast<char>(c & 0xFF);
        }
    }
    return key;
}

} // namespace qnl
