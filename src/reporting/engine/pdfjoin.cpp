/*
 * Merges PDF documents held in memory by working on their text, without a PDF library. parsePart
 * reads each part's cross-reference table backwards from its end, cuts the text into objects and
 * checks that the page tree is flat. joinPdfParts then assigns new object numbers, has renumber
 * rewrite the references in each dictionary, and closes with a fresh page tree, table and trailer.
 * The parsed parts are views into the caller's strings, so those strings must stay alive and
 * unchanged until the join ends.
 */
#include "reporting/engine/pdfjoin.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <string_view>

namespace qnl::report {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at `at` (blanks first allowed); false when there is none.
bool readNumber(std::string_view d, size_t& at, long long& value) {
    while (at < d.size() && (d[at] == ' ' || d[at] == '\n' || d[at] == '\r')) ++at;
    if (at >= d.size() || !isDigit(d[at])) return false;
    value = 0;
    for (; at < d.size() && isDigit(d[at]); ++at) {
        // The check comes before the multiplication, so value never passes about ten to the
        // thirteenth and cannot overflow. On this failure `at` stands in the middle of the digits.
        if (value > 1'000'000'000'000LL) return false;
        value = value * 10 + (d[at] - '0');
    }
    return true;
}

// The object number of "/Key n 0 R" in `dict`; -1 when the key is not there.
long long refAfter(std::string_view dict, std::string_view key) {
    // This is a plain text search that takes the first match, so the key must not appear earlier
    // in `dict` as the start of a longer name.
    size_t at = dict.find(key);
    if (at == std::string_view::npos) return -1;
    at += key.size();
    long long n = 0;
    if (!readNumber(dict, at, n)) return -1;
    // Only generation 0 counts as a reference; a key with any other value gives -1 just like a
    // missing key.
    return dict.substr(at, 4) == " 0 R" ? n : -1;
}

struct Object {
    long long number = 0;
    std::string_view body;  // after "n 0 obj", up to the next object or the xref
};

struct Part {
    std::vector<Object> objects;  // in file order
    // Object numbers as this part itself uses them. info is -1 when the trailer names none; a part
    // without a root or pages is refused.
    long long root = 0, info = 0, pages = 0;
    // Page object numbers in page order, taken from the /Kids array.
    std::vector<long long> kids;
    std::string_view head;  // the header before the first object
};

bool parsePart(std::string_view d, Part& p, std::string& why) {
    // The search runs from the end because the closing startxref is the one that counts, and the
    // same word could stand earlier in the data.
    const size_t sx = d.rfind("startxref");
    if (sx == std::string_view::npos) return (why = "no startxref"), false;
    size_t at = sx + 9;
    long long xref = 0;
    // The offset is compared with the size first because substr throws when its start lies beyond
    // the end.
    if (!readNumber(d, at, xref) || static_cast<size_t>(xref) >= d.size() ||
        d.substr(static_cast<size_t>(xref), 5) != "xref\n")
        return (why = "no cross-reference table at startxref"), false;
    at = static_cast<size_t>(xref) + 5;
    long long first = 0, count = 0;
    if (!readNumber(d, at, first) || !readNumber(d, at, count) || first != 0 || count < 1 || count > 10'000'000)
        return (why = "a cross-reference table that is not one section from object 0"), false;
    while (at < d.size() && d[at] != '\n') ++at;
    ++at;
    // Keyed by offset, so iterating gives the objects in file order whatever their numbers, and
    // each object ends where the next begins. With offsets 15 and 90 and the table at 200, the
    // objects span 15 to 90 and 90 to 200.
    std::map<size_t, long long> byOffset;
    for (long long n = 0; n < count; ++n, at += 20) {
        if (at + 20 > d.size()) return (why = "a cross-reference table cut short"), false;
        const std::string_view e = d.substr(at, 20);
        if (e[10] != ' ' || e[16] != ' ' || (e[17] != 'n' && e[17] != 'f'))
            return (why = "a cross-reference entry of another form"), false;
        // Free entries, such as the one for object 0, have no body to copy.
        if (e[17] == 'f') continue;
        size_t o = 0;
        long long off = 0;
        // Requiring o to be 10 means the digits must run right up to the end of the ten-column
        // offset field.
        if (!readNumber(e, o, off) || o != 10 || static_cast<size_t>(off) >= static_cast<size_t>(xref))
            return (why = "a cross-reference entry outside the file"), false;
        if (!byOffset.emplace(static_cast<size_t>(off), n).second)
            return (why = "two objects at one offset"), false;
    }
    const std::string_view trailer = d.substr(at);
    if (trailer.substr(0, 7) != "trailer") return (why = "no trailer after the cross-reference table"), false;
    p.root = refAfter(trailer, "/Root");
    p.info = refAfter(trailer, "/Info");
    if (p.root < 0) return (why = "a trailer without /Root"), false;
    if (byOffset.empty()) return (why = "no objects"), false;
    p.head = d.substr(0, byOffset.begin()->first);
    for (auto it = byOffset.begin(); it != byOffset.end(); ++it) {
        const auto next = std::next(it);
        const size_t end = next == byOffset.end() ? static_cast<size_t>(xref) : next->first;
        const std::string header = std::to_string(it->second) + " 0 obj";
        // Checking for the exact "n 0 obj" proves that the table and the text agree before the
        // body is cut out by offset.
        if (d.substr(it->first, header.size()) != header)
            return (why = "object " + std::to_string(it->second) + " is not where the table says"), false;
        p.objects.push_back({it->second, d.substr(it->first + header.size(), end - it->first - header.size())});
    }
    std::map<long long, const Object*> byNumber;
    // These pointers stay valid because p.objects does not grow after this point.
    for (const auto& o : p.objects) byNumber[o.number] = &o;
    auto find = [&](long long n) -> const Object* {
        const auto it = byNumber.find(n);
        return it == byNumber.end() ? nullptr : it->second;
    };
    const Object* root = find(p.root);
    if (!root) return (why = "no catalog object"), false;
    p.pages = refAfter(root->body, "/Pages");
    const Object* pages = p.pages < 0 ? nullptr : find(p.pages);
    if (!pages) return (why = "no page tree"), false;
    const std::string_view pb = pages->body;
    size_t k = pb.find("/Kids");
    const size_t close = k == std::string_view::npos ? k : pb.find(']', k);
    if (close == std::string_view::npos || pb.find("/Type /Pages") == std::string_view::npos)
        return (why = "a page tree without kids"), false;
    k = pb.find('[', k);
    if (k == std::string_view::npos || k > close) return (why = "a page tree without kids"), false;
    // Reads references until something other than a number follows, normally the closing bracket.
    // A list that stops early is caught below, when /Count is compared with the kids found.
    for (++k;;) {
        long long n = 0;
        if (!readNumber(pb, k, n)) break;
        if (pb.substr(k, 4) != " 0 R") return (why = "a kid that is no reference"), false;
        k += 4;
        const Object* kid = find(n);
        // Nested trees are not what the writer makes.
        if (!kid || kid->body.find("/Type /Page\n") == std::string_view::npos)
            return (why = "a kid that is no page"), false;
        p.kids.push_back(n);
    }
    long long pageCount = -1;
    size_t c = pb.find("/Count");
    // pageCount stays -1 when /Count is missing or has no number after it, so the comparison below
    // then refuses the part.
    if (c != std::string_view::npos) readNumber(pb, c += 6, pageCount);
    if (p.kids.empty() || pageCount != static_cast<long long>(p.kids.size()))
        return (why = "a page count that is not its kids"), false;
    return true;
}

// Copies `text` with every "n 0 R" renumbered through `map`; false when a
// reference names an object the map does not hold.
bool renumber(std::string_view text, const std::map<long long, long long>& map, std::string& out, long long& missing) {
    size_t i = 0;
    while (i < text.size()) {
        // A number starts only where the character before is not a digit, point or minus sign, so
        // the tail of 1.5 or -5 is not taken for an object number.
        if (isDigit(text[i]) && (i == 0 || (!isDigit(text[i - 1]) && text[i - 1] != '.' && text[i - 1] != '-'))) {
            size_t j = i;
            long long n = 0;
            // The result can be ignored: for an overlong number j stops before a further digit,
            // the reference test fails, and the digits are copied unchanged.
            readNumber(text, j, n);
            // The character after R must not be a letter or digit, so "0 0 RG" is left alone. With
            // 5 mapped to 12, "/Parent 5 0 R" becomes "/Parent 12 0 R".
            if (text.substr(j, 4) == " 0 R" && (j + 4 == text.size() || !std::isalnum(static_cast<unsigned char>(text[j + 4])))) {
                const auto it = map.find(n);
                if (it == map.end()) {
                    missing = n;
                    return false;
                }
                out += std::to_string(it->second);
                out += " 0 R";
                i = j + 4;
                continue;
            }
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        out += text[i++];
    }
    return true;
}

} // namespace

bool joinPdfParts(const std::vector<std::string>& parts, std::string& out, std::string& why) {
    if (parts.empty()) return (why = "nothing to join"), false;
    std::vector<Part> ps(parts.size());
    for (size_t j = 0; j < parts.size(); ++j)
        if (!parsePart(parts[j], ps[j], why)) return (why = "part " + std::to_string(j + 1) + ": " + why), false;

    // New numbers in the order the objects are written; the later parts' own
    // catalog, information and page tree go, and their pages hang from the
    // first part's tree.
    std::vector<std::map<long long, long long>> numbers(parts.size());
    long long next = 0;
    // If the first part holds 9 objects they become 1 to 9, and the first object numbered from the
    // second part becomes 10. The later parts' skipped numbers use up none.
    for (size_t j = 0; j < ps.size(); ++j)
        for (const auto& o : ps[j].objects)
            if (j == 0 || (o.number != ps[j].root && o.number != ps[j].info && o.number != ps[j].pages))
                numbers[j][o.number] = ++next;
    // The lookup cannot fail: parsePart found this object in the first part, and all of that
    // part's objects were numbered.
    const long long tree = numbers[0].at(ps[0].pages);
    // With this entry, the /Parent references of later pages resolve to the shared tree when
    // renumber meets them.
    for (size_t j = 1; j < ps.size(); ++j) numbers[j][ps[j].pages] = tree;

    std::string joined(ps[0].head);
    // Indexed by new object number; slot 0 stays unused because the table's entry for object 0 is
    // written by hand.
    std::vector<size_t> offsets(static_cast<size_t>(next) + 1, 0);
    std::string kids;
    long long pageCount = 0;
    for (size_t j = 0; j < ps.size(); ++j) {
        for (long long k : ps[j].kids) {
            kids += std::to_string(numbers[j].at(k)) + " 0 R\n";
            ++pageCount;
        }
        for (const auto& o : ps[j].objects) {
            const auto it = numbers[j].find(o.number);
            if (it == numbers[j].end() || (j == 0 && o.number == ps[0].pages)) continue;
            offsets[static_cast<size_t>(it->second)] = joined.size();
            joined += std::to_string(it->second) + " 0 obj";
            // A stream's bytes are copied as they are: only its dictionary holds references.
            const size_t s = o.body.find("\nstream\n");
            const std::string_view dict = s == std::string_view::npos ? o.body : o.body.substr(0, s);
            long long missing = 0;
            // The later parts' catalog and information objects have no new number, so a reference
            // to one of them ends the join here rather than leaving a dangling reference.
            if (!renumber(dict, numbers[j], joined, missing))
                return (why = "part " + std::to_string(j + 1) + ": object " + std::to_string(o.number) +
                              " refers to object " + std::to_string(missing) + ", which it does not hold"),
                       false;
            if (s != std::string_view::npos) joined.append(o.body.substr(s));
        }
    }
    // The tree comes last because its kids and count are complete only now. Setting its offset
    // here makes the table point to this object.
    offsets[static_cast<size_t>(tree)] = joined.size();
    joined += std::to_string(tree) + " 0 obj\n<<\n/Type /Pages\n/Kids \n[\n" + kids + "]\n/Count " +
              std::to_string(pageCount) + "\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\nendobj\n";

    const size_t xref = joined.size();
    joined += "xref\n0 " + std::to_string(next + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (long long n = 1; n <= next; ++n) {
        // Each entry must be exactly 20 bytes, since readers find entry n by multiplication: 10
        // digits, a space, 5 digits, a space, n, a space and a newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[static_cast<size_t>(n)]);
        joined += entry;
    }
    joined += "trailer\n<<\n/Size " + std::to_string(next + 1) + "\n";
    // The information object is optional, so the trailer leaves the key out when the first part
    // had none.
    if (ps[0].info >= 0 && numbers[0].count(ps[0].info)) joined += "/Info " + std::to_string(numbers[0].at(ps[0].info)) + " 0 R\n";
    joined += "/Root " + std::to_string(numbers[0].at(ps[0].root)) + " 0 R\n>>\nstartxref\n" + std::to_string(xref) +
              "\n%%EOF\n";
    // Assigned only after every check has passed, which is how a refused join leaves `out`
    // untouched.
    out = std::move(joined);
    return true;
}

} // namespace qnl::report
