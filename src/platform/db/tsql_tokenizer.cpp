// Tokens of T-SQL text and the small helpers that read them.
#include "platform/db/tsql_internal.h"

#include <cctype>
#include "platform/raised_error.h"

namespace qnl::tsql {

namespace detail {

std::string unescape(std::string_view s, char q) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == q && i + 1 < s.size() && s[i + 1] == q) ++i;
    }
    return out;
}

std::string stringValue(const Token& t) { return t.escaped ? unescape(t.text, '\'') : std::string(t.text); }

std::string identName(const Token& t) {
    if (!t.escaped) return std::string(t.text);
    return unescape(t.text, t.quote == '[' ? ']' : '"');
}

// Backquotes: an engine that takes "x" for a text when no column x exists
// (the ODBC driver's) still reads `x` as a name only.
std::string quoteIdent(const std::string& name) {
    std::string out = "`";
    for (char ch : name) {
        if (ch == '`') out += '`';
        out += ch;
    }
    out += '`';
    return out;
}

std::string quoteLiteral(const std::string& v) {
    std::string out = "'";
    for (char ch : v) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    out += '\'';
    return out;
}

[[noreturn]] void unsupported(std::string_view what, std::string_view stmt) {
    std::string head(stmt.substr(0, 120));
    if (stmt.size() > 120) head += "...";
    throw DbError("Unsupported T-SQL (" + std::string(what) + ") in statement: " + head);
}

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

bool isTempName(const Token& t) {
    return (t.type == Tok::Word || t.type == Tok::Ident) && !t.text.empty() && t.text[0] == '#';
}

const char* const kHints[] = {"NOLOCK", "ROWLOCK", "UPDLOCK", "HOLDLOCK", "READPAST", "READUNCOMMITTED",
                              "READCOMMITTED", "TABLOCK", "TABLOCKX", "XLOCK", "PAGLOCK", "NOWAIT",
                              "SERIALIZABLE", "REPEATABLEREAD"};
bool isHint(const Token& t) {
    if (t.type != Tok::Word) return false;
    for (const char* h : kHints)
        if (ieq(t.text, h)) return true;
    return false;
}

// Index of the parenthesis that closes the one at open, or n.
size_t matchParen(const std::vector<Token>& v, size_t open, size_t n) {
    int depth = 0;
    for (size_t i = open; i < n; ++i) {
        if (v[i].type == Tok::LParen) ++depth;
        else if (v[i].type == Tok::RParen && --depth == 0) return i;
    }
    return n;
}

// Splits v[b,e) at commas outside parentheses.
std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Token>& v, size_t b, size_t e) {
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
    if (start < e) out.push_back({start, e});
    return out;
}

// A column definition in server DDL, rewritten for the engine. identity: whether it became the rowid.

// Index just past a possibly qualified name ([dbo].[x], x, a.b.c) starting at i.
size_t skipName(const std::vector<Token>& v, size_t i, size_t e) {
    if (i < e && (v[i].type == Tok::Word || v[i].type == Tok::Ident)) ++i;
    while (i + 1 < e && v[i].type == Tok::Dot && (v[i + 1].type == Tok::Word || v[i + 1].type == Tok::Ident)) i += 2;
    return i;
}

void append(std::vector<Token>& out, const std::vector<Token>& v, size_t b, size_t e) {
    out.insert(out.end(), v.begin() + static_cast<long>(b), v.begin() + static_cast<long>(e));
}

} // namespace detail

using namespace detail;

namespace {
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80; }
} // namespace

bool Tokenizer::next(Token& tok) {
    const std::string_view s = s_;
    size_t& i = i_;
    const size_t n = s.size();
    bool got = false;
    auto add = [&](Tok type, size_t b, size_t e) {
        tok = Token();
        tok.type = type;
        tok.text = s.substr(b, e - b);
        got = true;
    };
    for (;;) {
        if (got) return true;
        if (i >= n) break;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') { ++i; continue; }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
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
        if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'')) {
            size_t start = (c == '\'') ? i + 1 : i + 2;
            size_t j = start;
            bool esc = false;
            for (;;) {
                if (j >= n) {
                    std::string head(s.substr(start, 40));
                    throw DbError("Unclosed quotation mark after the character string '" + head + "'.");
                }
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') { esc = true; j += 2; continue; }
                    break;
                }
                ++j;
            }
            add(Tok::String, start, j);
            tok.escaped = esc;
            i = j + 1;
            continue;
        }
        if (c == '[' || c == '"') {
            char close = c == '[' ? ']' : '"';
            size_t j = i + 1;
            bool esc = false;
            for (;;) {
                if (j >= n) throw DbError(std::string("Unclosed quotation mark or bracket after the name '") +
                                          std::string(s.substr(i + 1, 40)) + "'.");
                if (s[j] == close) {
                    if (j + 1 < n && s[j + 1] == close) { esc = true; j += 2; continue; }
                    break;
                }
                ++j;
            }
            add(Tok::Ident, i + 1, j);
            tok.quote = static_cast<char>(c);
            tok.escaped = esc;
            i = j + 1;
            continue;
        }
        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            if (c == '0' && j + 1 < n && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
                j += 2;
                while (j < n && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
            } else {
                while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                if (j < n && s[j] == '.') {
                    ++j;
                    while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                }
                if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                    size_t k = j + 1;
                    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                    if (k < n && std::isdigit(static_cast<unsigned char>(s[k]))) {
                        j = k;
                        while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                    }
                }
            }
            add(Tok::Number, i, j);
            i = j;
            continue;
        }
        if (isWordStart(c)) {
            size_t j = i + 1;
            while (j < n && isWordChar(static_cast<unsigned char>(s[j]))) ++j;
            add(Tok::Word, i, j);
            i = j;
            continue;
        }
        if (c == '@') {
            size_t j = i + 1;
            while (j < n && isWordChar(static_cast<unsigned char>(s[j]))) ++j;
            add(Tok::Var, i, j);
            i = j;
            continue;
        }
        if (c == ':' && i + 1 < n && (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '_')) {
            size_t j = i + 1;
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            add(Tok::Param, i + 1, j);
            i = j;
            continue;
        }
        switch (c) {
        case '(': add(Tok::LParen, i, i + 1); ++i; continue;
        case ')': add(Tok::RParen, i, i + 1); ++i; continue;
        case ',': add(Tok::Comma, i, i + 1); ++i; continue;
        case ';': add(Tok::Semi, i, i + 1); ++i; continue;
        case '.': add(Tok::Dot, i, i + 1); ++i; continue;
        default: break;
        }
        if (i + 1 < n) {
            std::string_view two = s.substr(i, 2);
            if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "||" || two == "!<" || two == "!>") {
                add(Tok::Op, i, i + 2);
                i += 2;
                continue;
            }
        }
        add(Tok::Op, i, i + 1);
        ++i;
    }
    tok = Token();
    tok.type = Tok::End;
    return false;
}

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> out;
    out.reserve(sql.size() / 4 + 4);
    Tokenizer tz(sql);
    Token t;
    while (tz.next(t)) out.push_back(t);
    out.push_back(t);
    return out;
}
} // namespace qnl::tsql
