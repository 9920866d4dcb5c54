/*
 * Builds a request URL by giving a curl URL handle the base and then one query field at a time,
 * and decodes single query values back. The handle holds the growing URL, so the base has to be
 * parsed before a field can be appended, and the finished text is taken out last. A failure on the
 * way leaves `url` empty and the reason in `error`.
 */
#include "platform/net/urlquery.h"

#include <curl/curl.h>
#include <memory>

namespace qnl::net {

bool buildQueryUrl(const std::string& base, const std::vector<QueryItem>& items, std::string& url,
                   std::string& error) {
    url.clear();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h(curl_url(), curl_url_cleanup);
    if (!h) {
        error = "The URL could not be built";
        return false;
    }
    if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, base.c_str(), 0); rc != CURLUE_OK) {
        error = std::string("The address is not a valid URL: ") + curl_url_strerror(rc);
        return false;
    }
    for (const auto& it : items) {
        // With URLENCODE the first "=" stays the separator and the rest is encoded.
        const std::string part = it.hasValue ? it.key + "=" + it.value : it.key;
        // CURLU_APPENDQUERY puts the "&" between fields itself, so `part` carries none. Key "a"
        // with value "x&y" is appended as a=x%26y.
        if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_QUERY, part.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE);
            rc != CURLUE_OK) {
            error = "The query field " + it.key + " could not be added: " + curl_url_strerror(rc);
            return false;
        }
    }
    char* out = nullptr;
    if (CURLUcode rc = curl_url_get(h.get(), CURLUPART_URL, &out, 0); rc != CURLUE_OK || !out) {
        error = std::string("The URL could not be built: ") + curl_url_strerror(rc);
        return false;
    }
    url = out;
    // The text belongs to curl and has to go back through curl_free, after the copy into `url`.
    curl_free(out);
    return true;
}

// One pass from left to right, so decoded text is not decoded again: "%2525" gives "%25". A "%"
// without two hex digits after it is copied as it stands.
std::string decodeQueryValue(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, which is "/".
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qnl::net
