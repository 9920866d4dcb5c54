#pragma once
// A URL with a query string built by curl's URL API: every value is
// percent-encoded, so "&", "#", "+" or "=" in a value cannot start another
// field or cut the URL short.
#include <string>
#include <vector>

namespace qnl::net {

struct QueryItem {
    std::string key;
    std::string value;
    bool hasValue = true;   // false: the key alone ("&deviceid"), without "="
};

// base (scheme, host, path; no query of its own) + "?" + the items joined
// by "&". False with the reason in `error` when the base is not a URL.
bool buildQueryUrl(const std::string& base, const std::vector<QueryItem>& items, std::string& url,
                   std::string& error);

// Decodes one percent-encoded query value ("+" is a blank); for tests and
// for reading such values back.
std::string decodeQueryValue(const std::string& text);

} // namespace qnl::net
