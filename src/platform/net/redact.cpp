/*
 * Shortens text by counting UTF-8 characters, not bytes, so a cut falls between characters and
 * never inside one.
 */
#include "platform/net/redact.h"

namespace qnl::net {

std::string cutForMessage(const std::string& text, std::size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (binary 10xxxxxx) belong to the character before them and are not
        // counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return text.substr(0, i) + "...";
        ++chars;
    }
    return text;
}

} // namespace qnl::net
