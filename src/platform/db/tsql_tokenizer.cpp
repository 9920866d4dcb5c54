// Tokens of T-SQL text and the small helpers that read them.
#include "platform/db/tsql_internal.h"

#include <cctype>
#include <cstdint>
#include "platform/raised_error.h"

namespace qnl::tsql {

namespace detail {

// Turns each doubled q into one: it''s becomes it's. The second of a pair is skipped right after
// the first is copied, so four in a row give two.
std::string unescape(std::string_view s, char q) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == q && i + 1 < s.size() && s[i + 1] == q) ++i;
    }
    return out;
}

// The tokenizer keeps the raw text between the quotes and only notes in escaped that a doubled
// quote occurs, so the plain case needs no unescaping.
std::string stringValue(const Token& t) { return t.escaped ? unescape(t.text, '\'') : std::string(t.text); }

// Only the closing character is doubled inside a name, so the opening one kept in quote decides
// what to undo: [a]]b] gives a]b.
std::string identName(const Token& t) {
    if (!t.escaped) return std::string(t.text);
    return unescape(t.text, t.quote == '[' ? ']' : '"');
}

// Backquotes: an engine that takes "x" for a text when no column x exists
// (the ODBC driver's) still reads `x` as a name only.
std::string quoteIdent(const std::string& name) {
    std::string out = "`";
    for (char ch : name) {
        // A backquote inside the name is doubled, or it would end the name early.
        if (ch == '`') out += '`';
        out += ch;
    }
    out += '`';
    return out;
}

// The reverse of stringValue(): it's becomes 'it''s', with the outer quotes added.
std::string quoteLiteral(const std::string& v) {
    std::string out = "'";
    for (char ch : v) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    out += '\'';
    return out;
}

// Never returns. The message quotes at most the first 120 bytes of the statement, with "..." when
// it was cut.
[[noreturn]] void unsupported(std::string_view what, std::string_view stmt) {
    std::string head(stmt.substr(0, 120));
    if (stmt.size() > 120) head += "...";
    throw DbError("Unsupported T-SQL (" + std::string(what) + ") in statement: " + head);
}

// Builds a token that was not in the source text, for the rewriting code; escaped and quote keep
// their defaults.
Token word(std::string_view w) {
    Token t;
    t.type = Tok::Word;
    t.text = w;
    return t;
}
Token punct(Tok type, std::string_view w) {
    Token t;
    t.type = type;
    t.text = w;
    return t;
}

// Accepts both #t and [#t], since the tokenizer leaves the brackets out of the text.
bool isTempName(const Token& t) {
    return (t.type == Tok::Word || t.type == Tok::Ident) && !t.text.empty() && t.text[0] == '#';
}

const char* const kHints[] = {"NOLOCK", "ROWLOCK", "UPDLOCK", "HOLDLOCK", "READPAST", "READUNCOMMITTED",
                              "READCOMMITTED", "TABLOCK", "TABLOCKX", "XLOCK", "PAGLOCK", "NOWAIT",
                              "SERIALIZABLE", "REPEATABLEREAD"};
// Only a bare word can be a hint; [NOLOCK] in brackets is an Ident and so stays a name.
bool isHint(const Token& t) {
    if (t.type != Tok::Word) return false;
    for (const char* h : kHints)
        if (asciiEqualNoCase(t.text, h)) return true;
    return false;
}

// Index of the parenthesis that closes the one at open, or n.
size_t matchParen(const std::vector<Token>& v, size_t open, size_t n) {
    // v[open] must be the '(' itself, which brings depth to 1. Callers compare the result with the
    // n they passed to learn that the parenthesis is not closed.
    int depth = 0;
    for (size_t i = open; i < n; ++i) {
        if (v[i].type == Tok::LParen) ++depth;
        else if (v[i].type == Tok::RParen && --depth == 0) return i;
    }
    return n;
}

// Splits v[b,e) at commas outside parentheses.
std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Token>& v, size_t b, size_t e) {
    // Pieces are half-open index pairs. For f(a, b), c the comma at index 3 lies at depth 1 and is
    // ignored, so the result is {0, 6} and {7, 8}.
    std::vector<std::pair<size_t, size_t>> out;
    int depth = 0;
    size_t start = b;
    for (size_t i = b; i < e; ++i) {
        if (v[i].type == Tok::LParen) ++depth;
        else if (v[i].type == Tok::RParen) --depth;
        else if (v[i].type == Tok::Comma && depth == 0) {
            out.push_back({start, i});
            start = i + 1;
        }
    }
    // An empty range gives no pieces, and a comma at the very end adds no empty last piece.
    if (start < e) out.push_back({start, e});
    return out;
}

// A column definition in server DDL, rewritten for the engine. identity: whether it became the rowid.

// Index just past a possibly qualified name ([dbo].[x], x, a.b.c) starting at i.
size_t skipName(const std::vector<Token>& v, size_t i, size_t e) {
    // Returns i unchanged when no name starts there. A dot is passed only together with the name
    // after it.
    if (i < e && (v[i].type == Tok::Word || v[i].type == Tok::Ident)) ++i;
    while (i + 1 < e && v[i].type == Tok::Dot && (v[i + 1].type == Tok::Word || v[i + 1].type == Tok::Ident)) i += 2;
    return i;
}

// Copies the half-open range v[b, e). out and v must be different vectors, since a vector cannot
// insert a range of its own elements.
void append(std::vector<Token>& out, const std::vector<Token>& v, size_t b, size_t e) {
    out.insert(out.end(), v.begin() + static_cast<long>(b), v.begin() + static_cast<long>(e));
}

} // namespace detail

using namespace detail;

namespace {
// Character classes by table: the tokenizer reads every byte of every batch, and
// a token's first character picks its branch in one jump.
enum : uint8_t { kWordStart = 1, kWordChar = 2, kDigit = 4, kSpace = 8 };
// One value for each branch of the switch in Tokenizer::next().
enum Start : uint8_t { sOther, sSpace, sWord, sLetterN, sDigit, sQuote, sBracket, sDQuote, sMinus, sSlash, sAt,
                       sColon, sDot, sLParen, sRParen, sComma, sSemi };
// Two tables indexed by byte, filled at compile time: c holds the class bits, start the branch for
// a token that begins with that byte.
struct CharClasses {
    uint8_t c[256] = {};
    uint8_t start[256] = {};
    constexpr CharClasses() {
        for (int i = 0; i < 256; ++i) {
            const bool alpha = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z');
            const bool digit = i >= '0' && i <= '9';
            // Bytes from 0x80 up count as letters, so a name in UTF-8 is never split inside a
            // character. '#' starts a word too, for temporary table names.
            if (alpha || i == '_' || i == '#' || i >= 0x80) c[i] |= kWordStart;
            // Digits, '$' and '@' may continue a word but do not start one.
            if (alpha || digit || i == '_' || i == '#' || i == '$' || i == '@' || i >= 0x80) c[i] |= kWordChar;
            if (digit) c[i] |= kDigit;
            if (i == ' ' || i == '\t' || i == '\r' || i == '\n' || i == '\f' || i == '\v') c[i] |= kSpace;
            // The order matters: 'N' also has the kWordStart bit, so it must be tested before
            // sWord for N'text' to be seen as a string.
            start[i] = (c[i] & kSpace)       ? sSpace
                       : (i == 'N' || i == 'n') ? sLetterN
                       : (c[i] & kWordStart) ? sWord
                       : digit               ? sDigit
                       : i == '\''           ? sQuote
                       : i == '['            ? sBracket
                       : i == '"'            ? sDQuote
                       : i == '-'            ? sMinus
                       : i == '/'            ? sSlash
                       : i == '@'            ? sAt
                       : i == ':'            ? sColon
                       : i == '.'            ? sDot
                       : i == '('            ? sLParen
                       : i == ')'            ? sRParen
                       : i == ','            ? sComma
                       : i == ';'            ? sSemi
                                             : sOther;
        }
    }
};
constexpr CharClasses kClasses;
inline bool isWordChar(unsigned char c) { return kClasses.c[c] & kWordChar; }
inline bool isDigit(unsigned char c) { return kClasses.c[c] & kDigit; }
// Setting bit 0x20 folds upper case to lower: 'A' is 0x41 and becomes 0x61, 'a'. Bytes of 0x80 and
// up do not pass, unlike in the word classes.
inline bool isAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
} // namespace

// Reads one token from position i_ and moves i_ past it. Returns true with the token, or false
// with an End token once the text is used up; further calls then give End again.
bool Tokenizer::next(Token& tok) {
    const std::string_view s = s_;
    size_t& i = i_;
    const size_t n = s.size();
    // The fresh Token clears quote and escaped, which would otherwise carry over when the caller
    // passes the same object each time.
    auto add = [&](Tok type, size_t b, size_t e) {
        tok = Token();
        tok.type = type;
        tok.text = s.substr(b, e - b);
        return true;
    };
    // start is just past the opening quote. The token's text leaves out both outer quotes but
    // keeps inner pairs doubled: 'it''s' gives it''s with escaped set.
    auto quoted = [&](size_t start) {
        size_t j = start;
        bool esc = false;
        for (;;) {
            if (j >= n) {
                std::string head(s.substr(start, 40));
                throw DbError("Unclosed quotation mark after the character string '" + head + "'.");
            }
            if (s[j] == '\'') {
                // A pair is stepped over as a whole, so its second quote is not taken for the
                // closing one.
                if (j + 1 < n && s[j + 1] == '\'') { esc = true; j += 2; continue; }
                break;
            }
            ++j;
        }
        add(Tok::String, start, j);
        tok.escaped = esc;
        i = j + 1;
        return true;
    };
    // The token's text begins at b, while scanning begins at from. As '@' can continue a word,
    // @@ROWCOUNT is a single Var, and its text keeps the '@'.
    auto wordFrom = [&](Tok type, size_t b, size_t from) {
        size_t j = from;
        while (j < n && isWordChar(static_cast<unsigned char>(s[j]))) ++j;
        add(type, b, j);
        i = j;
        return true;
    };
    auto op = [&]() {
        // Two-character operators are tried first, or <= would come out as '<' and '='.
        if (i + 1 < n) {
            std::string_view two = s.substr(i, 2);
            if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "||" || two == "!<" || two == "!>") {
                add(Tok::Op, i, i + 2);
                i += 2;
                return true;
            }
        }
        add(Tok::Op, i, i + 1);
        ++i;
        return true;
    };
    // Accepts forms such as 12, 1.5, .5, 1.5e-3 and 0x1F. A sign in front is not part of the
    // number but an operator token of its own.
    auto number = [&]() {
        size_t j = i;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '0' && j + 1 < n && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
            j += 2;
            while (j < n && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
        } else {
            while (j < n && isDigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j < n && s[j] == '.') {
                ++j;
                while (j < n && isDigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                // The exponent is taken only when a digit follows it: 1e5 is one number, but 1e
                // gives the number 1 and then the word e.
                if (k < n && isDigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < n && isDigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
        }
        add(Tok::Number, i, j);
        i = j;
        return true;
    };
    // Only spaces and comments go round again; the other branches return a token or throw.
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (static_cast<Start>(kClasses.start[c])) {
        case sSpace:
            ++i;
            continue;
        case sWord:
            return wordFrom(Tok::Word, i, i + 1);
        case sLetterN:
            // The N prefix is dropped, so N'x' and 'x' give the same String token.
            if (i + 1 < n && s[i + 1] == '\'') return quoted(i + 2);
            return wordFrom(Tok::Word, i, i + 1);
        case sDigit:
            return number();
        case sQuote:
            return quoted(i + 1);
        case sBracket:
        case sDQuote: {
            const char close = c == '[' ? ']' : '"';
            size_t j = i + 1;
            bool esc = false;
            for (;;) {
                if (j >= n) throw DbError(std::string("Unclosed quotation mark or bracket after the name '") +
                                          std::string(s.substr(i + 1, 40)) + "'.");
                if (s[j] == close) {
                    // Only the closing character is an escape when doubled; a '[' inside brackets
                    // is plain text.
                    if (j + 1 < n && s[j + 1] == close) { esc = true; j += 2; continue; }
                    break;
                }
                ++j;
            }
            add(Tok::Ident, i + 1, j);
            // identName() needs the opening character to know which doubled character to undo.
            tok.quote = static_cast<char>(c);
            tok.escaped = esc;
            i = j + 1;
            return true;
        }
        case sMinus:
            // The newline itself is left for the next round, which skips it as a space.
            if (i + 1 < n && s[i + 1] == '-') {
                while (i < n && s[i] != '\n') ++i;
                continue;
            }
            return op();
        case sSlash:
            if (i + 1 < n && s[i + 1] == '*') {
                int depth = 0;
                size_t j = i;
                while (j < n) {
                    if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') { ++depth; j += 2; continue; }
                    if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') {
                        j += 2;
                        if (--depth == 0) break;
                        continue;
                    }
                    ++j;
                }
                if (depth != 0) throw DbError("Missing end comment mark '*/'.");
                i = j;
                continue;
            }
            return op();
        case sAt:
            return wordFrom(Tok::Var, i, i + 1);
        case sColon:
            // A named parameter, whose text leaves out the colon. The name must start with an
            // ASCII letter or '_'; a colon before anything else is an operator.
            if (i + 1 < n && (isAlpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '_')) {
                size_t j = i + 1;
                while (j < n && (isAlpha(static_cast<unsigned char>(s[j])) || isDigit(static_cast<unsigned char>(s[j])) ||
                                 s[j] == '_'))
                    ++j;
                add(Tok::Param, i + 1, j);
                i = j;
                return true;
            }
            return op();
        case sDot:
            // A dot followed by a digit starts a number such as .5; otherwise it is the separator
            // that skipName() looks for in qualified names.
            if (i + 1 < n && isDigit(static_cast<unsigned char>(s[i + 1]))) return number();
            add(Tok::Dot, i, i + 1);
            ++i;
            return true;
        case sLParen: add(Tok::LParen, i, i + 1); ++i; return true;
        case sRParen: add(Tok::RParen, i, i + 1); ++i; return true;
        case sComma: add(Tok::Comma, i, i + 1); ++i; return true;
        case sSemi: add(Tok::Semi, i, i + 1); ++i; return true;
        // Everything without a branch of its own, among them '+', '*', '=' and '<', is an
        // operator.
        case sOther:
            return op();
        }
    }
    tok = Token();
    tok.type = Tok::End;
    return false;
}

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> out;
    // A guess of one token for every four bytes, to save regrowth; it does not limit the list.
    out.reserve(sql.size() / 4 + 4);
    Tokenizer tz(sql);
    Token t;
    while (tz.next(t)) out.push_back(t);
    // The failed next() has left End in t. Adding it means the list is never empty and has a
    // closing token, even for empty text.
    out.push_back(t);
    return out;
}
} // namespace qnl::tsql
