// The one place of this library that parses JSON (slow to compile).
#include <nlohmann/json.hpp>

#include <set>

#include "common/routines.h"

namespace qnl {

namespace {

using Json = nlohmann::ordered_json;

// Finds the first top-level member of that name and keeps its value as written:
// a number keeps its own spelling ("1.50" stays "1.50"), and a later member of
// the same name does not replace the first.
class FirstMember : public Json::json_sax_t {
public:
    enum class Kind { None, Scalar, Container };
    explicit FirstMember(const std::string& tag) : tag_(tag) {}
    Kind kind = Kind::None;
    bool topObject = false;
    std::string text;

    bool null() override { return scalar(""); }
    bool boolean(bool v) override { return scalar(v ? "True" : "False"); }
    bool number_integer(number_integer_t v) override { return scalar(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(std::to_string(v)); }
    bool number_float(number_float_t, const string_t& written) override { return scalar(written); }
    bool string(string_t& v) override { return scalar(v); }
    bool binary(binary_t&) override { return scalar(""); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) topObject = true;
        container();
        ++depth_;
        return true;
    }
    bool end_object() override { --depth_; return true; }
    bool start_array(std::size_t) override {
        container();
        ++depth_;
        return true;
    }
    bool end_array() override { --depth_; return true; }
    bool key(string_t& k) override {
        pending_ = depth_ == 1 && kind == Kind::None && k == tag_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool scalar(const std::string& v) {
        if (pending_) {
            kind = Kind::Scalar;
            text = v;
            pending_ = false;
        }
        return true;
    }
    void container() {
        if (pending_) {
            kind = Kind::Container;
            pending_ = false;
        }
    }
    const std::string& tag_;
    int depth_ = 0;
    bool pending_ = false;
};

} // namespace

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
    try {
        FirstMember reader(xTag);
        if (!Json::sax_parse(ascii, &reader) || !reader.topObject) return "";
        if (reader.kind == FirstMember::Kind::Scalar) return reader.text;
        if (reader.kind == FirstMember::Kind::None) return "";
        // An object or array member: its JSON text, the first member of each name kept.
        std::set<std::string> seen;
        Json j = Json::parse(ascii, [&](int depth, Json::parse_event_t ev, Json& parsed) {
            if (ev == Json::parse_event_t::key && depth == 1) return seen.insert(parsed.get<std::string>()).second;
            return true;
        });
        return j[xTag].dump();
    } catch (...) {
        return "";
    }
}

} // namespace qnl
