#include "platform/db/tsql_adapter.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/raised_error.h"

namespace qnl::tsql {

namespace {

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isWord(const Token& t, std::string_view w) { return t.type == Tok::Word && ieq(t.text, w); }

bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80; }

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

// ---- Emitting engine SQL from T-SQL tokens --------------------------------------------------

struct Emitter {
    std::string_view stmt;    // original text, for error messages
    bool dml = false;         // string literals become bound values
    int64_t spid = 0;
    std::string sql;
    std::vector<ArgSource> args;

    void put(std::string_view s, bool spaceBefore = true) {
        if (spaceBefore && !sql.empty() && sql.back() != ' ' && sql.back() != '.' && sql.back() != '(') sql += ' ';
        sql.append(s);
    }
    // A quoted value compared with another quoted value compares as the
    // server's texts do ('Y' = 'y'); against a column the column's own rule
    // applies (and its index stays usable).
    void bindLiteral(const Token& t, bool collate) {
        put(collate ? "? COLLATE QNLTEXT" : "?");
        ArgSource a;
        a.kind = ArgKind::Literal;
        a.index = t.lit;
        args.push_back(std::move(a));
    }
    void now() {
        if (dml) {
            put("?");
            ArgSource a;
            a.kind = ArgKind::Now;
            args.push_back(std::move(a));
        } else {
            put(quoteLiteral(os::serverDateTimeText(os::now())));
        }
    }

    void emit(const std::vector<Token>& v) { emit(v, 0, v.size()); }

    void emit(const std::vector<Token>& v, size_t b, size_t e) {
        struct Limit { int depth; std::string count; };
        std::vector<Limit> limits;
        std::vector<size_t> collateAfter;
        int depth = 0;
        auto flushLimits = [&](int atDepth) {
            while (!limits.empty() && limits.back().depth >= atDepth) {
                put("LIMIT");
                put(limits.back().count);
                limits.pop_back();
            }
        };
        for (size_t i = b; i < e; ++i) {
            const Token& t = v[i];
            const Token* nx = i + 1 < e ? &v[i + 1] : nullptr;
            switch (t.type) {
            case Tok::Word: {
                // [dbo]. / dbo. owner prefixes
                if (ieq(t.text, "dbo") && nx && nx->type == Tok::Dot) { ++i; break; }
                // table hints: WITH (NOLOCK) and the older bare (NOLOCK)
                if (ieq(t.text, "WITH") && nx && nx->type == Tok::LParen && i + 2 < e && isHint(v[i + 2])) {
                    i = matchParen(v, i + 1, e);
                    break;
                }
                if (isTempName(t)) { put(quoteIdent(std::string(t.text))); break; }
                if (ieq(t.text, "TOP")) {
                    std::string count;
                    if (nx && nx->type == Tok::LParen && i + 3 < e && v[i + 2].type == Tok::Number &&
                        v[i + 3].type == Tok::RParen) {
                        count = std::string(v[i + 2].text);
                        i += 3;
                    } else if (nx && nx->type == Tok::Number) {
                        count = std::string(nx->text);
                        i += 1;
                    } else {
                        unsupported("TOP without a number", stmt);
                    }
                    if (i + 1 < e && (isWord(v[i + 1], "PERCENT") || isWord(v[i + 1], "WITH")))
                        unsupported("TOP " + std::string(v[i + 1].text), stmt);
                    limits.push_back({depth, count});
                    break;
                }
                if ((ieq(t.text, "UNION") || ieq(t.text, "EXCEPT") || ieq(t.text, "INTERSECT")) && !limits.empty() &&
                    limits.back().depth == depth)
                    unsupported("TOP in a member of " + std::string(t.text), stmt);
                if (nx && nx->type == Tok::LParen) {
                    static const char* const noFunction[] = {"CONVERT", "DATEADD", "DATEDIFF", "DATEPART", "DATENAME",
                                                             "FORMAT", "STUFF", "ISNUMERIC", "TRY_CONVERT", "EOMONTH",
                                                             "DATEFROMPARTS", "STR", "PATINDEX", "OBJECT_ID", "NEWID"};
                    for (const char* f : noFunction)
                        if (ieq(t.text, f)) unsupported("function " + std::string(f), stmt);
                    if (ieq(t.text, "ISNULL")) {
                        // the result keeps the server's text comparison
                        put("IFNULL");
                        collateAfter.push_back(matchParen(v, i + 1, e));
                        break;
                    }
                    if (ieq(t.text, "GETDATE") || ieq(t.text, "SYSDATETIME")) {
                        if (i + 2 < e && v[i + 2].type == Tok::RParen) { now(); i += 2; break; }
                    }
                    if (ieq(t.text, "SCOPE_IDENTITY") && i + 2 < e && v[i + 2].type == Tok::RParen) {
                        put("last_insert_rowid()");
                        i += 2;
                        break;
                    }
                    if (ieq(t.text, "LEFT")) { put("QNL_LEFT"); break; }
                    if (ieq(t.text, "RIGHT")) { put("QNL_RIGHT"); break; }
                }
                if (ieq(t.text, "CURRENT_TIMESTAMP")) { now(); break; }
                if (ieq(t.text, "APPLY") || ieq(t.text, "PIVOT") || ieq(t.text, "UNPIVOT"))
                    unsupported(t.text, stmt);
                put(t.text);
                break;
            }
            case Tok::Ident:
                if (ieq(t.text, "dbo") && nx && nx->type == Tok::Dot) { ++i; break; }
                put(quoteIdent(identName(t)));
                break;
            case Tok::String: {
                bool afterAs = i > b && isWord(v[i - 1], "AS");
                if (afterAs) put(quoteIdent(stringValue(t)));
                else if (dml && t.lit >= 0) {
                    auto cmp = [&](size_t k) {
                        return k >= b && k < e && v[k].type == Tok::Op &&
                               (v[k].text == "=" || v[k].text == "<>" || v[k].text == "!=" || v[k].text == "<" ||
                                v[k].text == ">" || v[k].text == "<=" || v[k].text == ">=");
                    };
                    bool pair = (i >= b + 2 && cmp(i - 1) && v[i - 2].type == Tok::String) ||
                                (i + 2 < e && cmp(i + 1) && v[i + 2].type == Tok::String);
                    bindLiteral(t, pair);
                } else {
                    std::string q = quoteLiteral(stringValue(t));
                    put(q);
                }
                break;
            }
            case Tok::Number:
                put(t.text);
                break;
            case Tok::Param: {
                put("?");
                ArgSource a;
                a.kind = ArgKind::Named;
                a.name = std::string(t.text);
                args.push_back(std::move(a));
                break;
            }
            case Tok::Var:
                if (ieq(t.text, "@@SPID")) put(std::to_string(spid));
                else if (ieq(t.text, "@@IDENTITY")) put("last_insert_rowid()");
                else if (ieq(t.text, "@@ROWCOUNT")) put("changes()");
                else unsupported("variable " + std::string(t.text), stmt);
                break;
            case Tok::Op:
                put(t.text);
                break;
            case Tok::LParen:
                // bare (NOLOCK) after a table name
                if (nx && isHint(*nx) && i + 2 < e && v[i + 2].type == Tok::RParen && i > b &&
                    (v[i - 1].type == Tok::Ident || v[i - 1].type == Tok::Word)) {
                    i += 2;
                    break;
                }
                put("(");
                ++depth;
                break;
            case Tok::RParen:
                flushLimits(depth);
                --depth;
                put(")", false);
                if (!collateAfter.empty() && collateAfter.back() == i) {
                    collateAfter.pop_back();
                    put("COLLATE QNLTEXT");
                }
                break;
            case Tok::Comma:
                put(",", false);
                break;
            case Tok::Dot:
                put(".", false);
                break;
            case Tok::Semi:
            case Tok::End:
                break;
            }
        }
        flushLimits(0);
    }
};

// The engine column type of a server type name.
const char* mapType(std::string_view t) {
    static const char* const textTypes[] = {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "TEXT", "NTEXT", "SYSNAME",
                                            "UNIQUEIDENTIFIER", "DATETIME", "DATETIME2", "SMALLDATETIME", "DATE",
                                            "TIME", "XML"};
    static const char* const intTypes[] = {"INT", "INTEGER", "BIGINT", "SMALLINT", "TINYINT", "BIT"};
    static const char* const numTypes[] = {"MONEY", "SMALLMONEY", "DECIMAL", "NUMERIC"};
    static const char* const realTypes[] = {"FLOAT", "REAL", "DOUBLE"};
    static const char* const blobTypes[] = {"IMAGE", "VARBINARY", "BINARY"};
    for (const char* x : textTypes) if (ieq(t, x)) return "TEXT";
    for (const char* x : intTypes) if (ieq(t, x)) return "INTEGER";
    for (const char* x : numTypes) if (ieq(t, x)) return "NUMERIC";
    for (const char* x : realTypes) if (ieq(t, x)) return "REAL";
    for (const char* x : blobTypes) if (ieq(t, x)) return "BLOB";
    return nullptr;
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
// The server's own types that have no engine mapping: left to the engine as written.
bool isUnmappedServerType(std::string_view t) {
    static const char* const types[] = {"SQL_VARIANT", "HIERARCHYID", "GEOGRAPHY", "GEOMETRY", "ROWVERSION", "TIMESTAMP",
                                        "DATETIMEOFFSET", "CURSOR", "TABLE"};
    for (const char* x : types)
        if (ieq(t, x)) return true;
    return false;
}

// Words that may follow a column name only after its type.
bool isColumnClause(const Token& t) {
    static const char* const words[] = {"NOT",        "NULL",     "DEFAULT", "PRIMARY", "UNIQUE",  "CHECK",
                                        "REFERENCES", "CONSTRAINT", "IDENTITY", "COLLATE", "FOREIGN", "SPARSE"};
    if (t.type != Tok::Word) return false;
    for (const char* w : words)
        if (ieq(t.text, w)) return true;
    return false;
}

// ordinal: the column's place in its statement, for the server's message.
std::vector<Token> columnDef(const std::vector<Token>& v, size_t b, size_t e, bool& identity, int ordinal) {
    std::vector<Token> out;
    identity = false;
    if (b >= e) return out;
    out.push_back(v[b]);
    size_t i = b + 1;
    const char* mapped = nullptr;
    // The server refuses a column without a type, or with a type it does not know;
    // the engine would take either, so they are refused here as the server does.
    const bool computed = i < e && isWord(v[i], "AS");
    if (!computed && (i >= e || isColumnClause(v[i]) || (v[i].type != Tok::Word && v[i].type != Tok::Ident)))
        throw DbError("The definition for column '" + std::string(v[b].text) + "' must include a data type.");
    if (!computed) {
        mapped = mapType(v[i].text);
        if (mapped) {
            ++i;
            if (i < e && v[i].type == Tok::LParen) i = matchParen(v, i, e) + 1;  // (n), (max), (p, s)
        } else if (!isUnmappedServerType(v[i].text)) {
            throw DbError("Column, parameter, or variable #" + std::to_string(ordinal) + ": Cannot find data type " +
                          std::string(v[i].text) + ".");
        }
    }
    bool hasIdentity = false;
    for (size_t k = i; k < e; ++k)
        if (isWord(v[k], "IDENTITY")) hasIdentity = true;
    if (hasIdentity) {
        identity = true;
        out.push_back(word("INTEGER"));
        out.push_back(word("PRIMARY"));
        out.push_back(word("KEY"));
        out.push_back(word("AUTOINCREMENT"));
    } else if (mapped) {
        out.push_back(word(mapped));
        if (std::strcmp(mapped, "TEXT") == 0) {
            out.push_back(word("COLLATE"));
            out.push_back(word("QNLTEXT"));
        }
    }
    for (; i < e; ++i) {
        const Token& t = v[i];
        if (isWord(t, "IDENTITY")) {
            if (i + 1 < e && v[i + 1].type == Tok::LParen) i = matchParen(v, i + 1, e);
            continue;
        }
        if (isWord(t, "CLUSTERED") || isWord(t, "NONCLUSTERED")) continue;
        if (identity && isWord(t, "PRIMARY") && i + 1 < e && isWord(v[i + 1], "KEY")) { ++i; continue; }
        if (isWord(t, "COLLATE") && i + 1 < e) {
            out.push_back(t);
            out.push_back(word("QNLTEXT"));
            ++i;
            continue;
        }
        out.push_back(t);
    }
    return out;
}

bool isConstraintStart(const Token& t) {
    return isWord(t, "CONSTRAINT") || isWord(t, "PRIMARY") || isWord(t, "UNIQUE") || isWord(t, "CHECK") ||
           isWord(t, "FOREIGN") || isWord(t, "INDEX");
}

// Index just past a possibly qualified name ([dbo].[x], x, a.b.c) starting at i.
size_t skipName(const std::vector<Token>& v, size_t i, size_t e) {
    if (i < e && (v[i].type == Tok::Word || v[i].type == Tok::Ident)) ++i;
    while (i + 1 < e && v[i].type == Tok::Dot && (v[i + 1].type == Tok::Word || v[i + 1].type == Tok::Ident)) i += 2;
    return i;
}

void append(std::vector<Token>& out, const std::vector<Token>& v, size_t b, size_t e) {
    out.insert(out.end(), v.begin() + static_cast<long>(b), v.begin() + static_cast<long>(e));
}

} // namespace

// ---- Tokenizer --------------------------------------------------------------------------------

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

// ---- Plans ------------------------------------------------------------------------------------

namespace {

bool isDmlStart(const Token& t) {
    return isWord(t, "SELECT") || isWord(t, "INSERT") || isWord(t, "UPDATE") || isWord(t, "DELETE") ||
           isWord(t, "WITH") || isWord(t, "MERGE");
}

// SELECT ... INTO x FROM ...: the position of INTO at the top level, or e.
size_t selectInto(const std::vector<Token>& v, size_t b, size_t e) {
    if (!isWord(v[b], "SELECT")) return e;
    int depth = 0;
    for (size_t i = b; i < e; ++i) {
        if (v[i].type == Tok::LParen) ++depth;
        else if (v[i].type == Tok::RParen) --depth;
        else if (depth == 0 && isWord(v[i], "INTO")) return i;
        else if (depth == 0 && isWord(v[i], "FROM")) return e;
    }
    return e;
}

// ---- '+' as the server reads it ---------------------------------------------------------------
// The server adds numbers and joins texts with the same '+', by the types of its
// operands, which only the engine knows when the row is read. So every binary
// '+' becomes QNL_ADD(left, right), left-associative, '*' '/' '%' binding tighter.

bool isKeyword(const Token& t) {
    static const char* const kw[] = {"SELECT", "WHERE", "AND", "OR", "NOT", "ON", "SET", "THEN", "ELSE", "WHEN",
                                     "AS", "BY", "IN", "IS", "LIKE", "BETWEEN", "FROM", "RETURN", "VALUES",
                                     "EXISTS", "CASE", "DISTINCT", "TOP", "HAVING", "UNION", "ALL", "INTO", "JOIN",
                                     "ORDER", "GROUP", "WITH", "ESCAPE", "COLLATE", "UPDATE", "INSERT", "DELETE"};
    if (t.type != Tok::Word) return false;
    for (const char* k : kw)
        if (ieq(t.text, k)) return true;
    return false;
}

bool operandEnd(const Token& t) {
    switch (t.type) {
    case Tok::Number: case Tok::String: case Tok::Param: case Tok::Var: case Tok::RParen: case Tok::Ident: return true;
    case Tok::Word: return !isKeyword(t) || ieq(t.text, "END");
    default: return false;
    }
}

bool mulOp(const Token& t) { return t.type == Tok::Op && (t.text == "*" || t.text == "/" || t.text == "%"); }

// Start of the term that ends at i, or npos.
size_t backTerm(const std::vector<Token>& v, size_t i) {
    const size_t npos = static_cast<size_t>(-1);
    if (i == npos || !operandEnd(v[i])) return npos;
    size_t j = i;
    if (v[i].type == Tok::RParen) {
        int depth = 0;
        for (;; --j) {
            if (v[j].type == Tok::RParen) ++depth;
            else if (v[j].type == Tok::LParen && --depth == 0) break;
            if (j == 0) return npos;
        }
        if (j > 0 && (v[j - 1].type == Tok::Ident || (v[j - 1].type == Tok::Word && !isKeyword(v[j - 1])))) --j;
    } else if (isWord(v[i], "END")) {
        int depth = 0;
        for (;; --j) {
            if (isWord(v[j], "END")) ++depth;
            else if (isWord(v[j], "CASE") && --depth == 0) break;
            if (j == 0) return npos;
        }
    }
    while (j >= 2 && v[j - 1].type == Tok::Dot && (v[j - 2].type == Tok::Word || v[j - 2].type == Tok::Ident)) j -= 2;
    if (j >= 1 && v[j - 1].type == Tok::Op && (v[j - 1].text == "-" || v[j - 1].text == "+") && (j < 2 || !operandEnd(v[j - 2])))
        --j;  // unary sign
    if (j >= 2 && mulOp(v[j - 1])) return backTerm(v, j - 2);
    return j;
}

// Just past the term that starts at i, or npos.
size_t fwdTerm(const std::vector<Token>& v, size_t i, size_t e) {
    const size_t npos = static_cast<size_t>(-1);
    if (i >= e) return npos;
    if (v[i].type == Tok::Op && (v[i].text == "-" || v[i].text == "+")) ++i;
    if (i >= e) return npos;
    size_t j;
    const Token& t = v[i];
    if (t.type == Tok::Number || t.type == Tok::String || t.type == Tok::Param || t.type == Tok::Var) {
        j = i + 1;
    } else if (t.type == Tok::LParen) {
        j = matchParen(v, i, e);
        if (j >= e) return npos;
        ++j;
    } else if (isWord(t, "CASE")) {
        int depth = 0;
        for (j = i; j < e; ++j) {
            if (isWord(v[j], "CASE")) ++depth;
            else if (isWord(v[j], "END") && --depth == 0) break;
        }
        if (j >= e) return npos;
        ++j;
    } else if (t.type == Tok::Ident || (t.type == Tok::Word && (!isKeyword(t) || isWord(t, "NULL")))) {
        j = i + 1;
        while (j + 1 < e && v[j].type == Tok::Dot && (v[j + 1].type == Tok::Word || v[j + 1].type == Tok::Ident)) j += 2;
        if (j < e && v[j].type == Tok::LParen) {
            j = matchParen(v, j, e);
            if (j >= e) return npos;
            ++j;
        }
    } else {
        return npos;
    }
    if (j + 1 < e && mulOp(v[j])) return fwdTerm(v, j + 1, e);
    return j;
}

void rewritePlus(std::vector<Token>& v) {
    const size_t npos = static_cast<size_t>(-1);
    for (size_t guard = 0; guard < 10000; ++guard) {
        size_t p = npos;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].type == Tok::Op && v[i].text == "+") { p = i; break; }
        if (p == npos) return;
        size_t L = p == 0 ? npos : backTerm(v, p - 1);
        while (L != npos && L >= 2 && v[L - 1].type == Tok::Op && v[L - 1].text == "-" && operandEnd(v[L - 2])) {
            size_t k = backTerm(v, L - 2);
            if (k == npos) break;
            L = k;
        }
        size_t R = fwdTerm(v, p + 1, v.size());
        if (L == npos || R == npos) {  // a sign, not an addition
            v.erase(v.begin() + static_cast<long>(p));
            continue;
        }
        std::vector<Token> out;
        out.reserve(v.size() + 3);
        out.insert(out.end(), v.begin(), v.begin() + static_cast<long>(L));
        out.push_back(word("QNL_ADD"));
        out.push_back(punct(Tok::LParen, "("));
        out.insert(out.end(), v.begin() + static_cast<long>(L), v.begin() + static_cast<long>(p));
        out.push_back(punct(Tok::Comma, ","));
        out.insert(out.end(), v.begin() + static_cast<long>(p) + 1, v.begin() + static_cast<long>(R));
        out.push_back(punct(Tok::RParen, ")"));
        out.insert(out.end(), v.begin() + static_cast<long>(R), v.end());
        v = std::move(out);
    }
}

// CAST(x AS server type): the engine's type of the same meaning; CAST(x AS DATE)
// keeps the date part of a date-time text.
void rewriteCasts(std::vector<Token>& v) {
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        if (!(isWord(v[i], "CAST") && v[i + 1].type == Tok::LParen)) continue;
        size_t close = matchParen(v, i + 1, v.size());
        if (close >= v.size()) return;
        int depth = 0;
        size_t as = close;
        for (size_t k = i + 2; k < close; ++k) {
            if (v[k].type == Tok::LParen) ++depth;
            else if (v[k].type == Tok::RParen) --depth;
            else if (depth == 0 && isWord(v[k], "AS")) as = k;
        }
        if (as + 1 >= close || (v[as + 1].type != Tok::Word && v[as + 1].type != Tok::Ident)) continue;
        bool date = ieq(v[as + 1].text, "DATE");
        const char* mapped = mapType(v[as + 1].text);
        if (!mapped) continue;
        std::vector<Token> out(v.begin(), v.begin() + static_cast<long>(i));
        if (date) {
            out.push_back(word("substr"));
            out.push_back(punct(Tok::LParen, "("));
        }
        out.insert(out.end(), v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(as) + 1);
        out.push_back(word(mapped));
        out.push_back(punct(Tok::RParen, ")"));
        if (date) {
            out.push_back(punct(Tok::Comma, ","));
            out.push_back(punct(Tok::Number, "1"));
            out.push_back(punct(Tok::Comma, ","));
            out.push_back(punct(Tok::Number, "10"));
            out.push_back(punct(Tok::RParen, ")"));
        }
        out.insert(out.end(), v.begin() + static_cast<long>(close) + 1, v.end());
        v = std::move(out);
    }
}

PlanPart emitPart(const std::vector<Token>& src, size_t b, size_t e, bool dml, int64_t spid, std::string_view stmt) {
    std::vector<Token> v(src.begin() + static_cast<long>(b), src.begin() + static_cast<long>(e));
    rewriteCasts(v);
    rewritePlus(v);
    Emitter em;
    em.stmt = stmt;
    em.dml = dml;
    em.spid = spid;
    em.emit(v, 0, v.size());
    PlanPart p;
    p.sql = std::move(em.sql);
    p.args = std::move(em.args);
    return p;
}

// MERGE INTO t [AS a] USING (VALUES ... | SELECT ...) AS s (cols) ON cond
//   WHEN MATCHED [AND c] THEN UPDATE SET ... | DELETE
//   WHEN NOT MATCHED [BY TARGET] [AND c] THEN INSERT (cols) VALUES (...)
// becomes an UPDATE (or DELETE) and then an INSERT over a common table expression.
std::vector<std::vector<Token>> translateMerge(const std::vector<Token>& v, size_t b, size_t e, std::string_view stmt) {
    size_t i = b + 1;
    if (i < e && isWord(v[i], "INTO")) ++i;
    size_t tB = i;
    size_t tE = skipName(v, i, e);
    if (tE == tB) unsupported("MERGE target", stmt);
    i = tE;
    if (i < e && isWord(v[i], "WITH") && i + 1 < e && v[i + 1].type == Tok::LParen) i = matchParen(v, i + 1, e) + 1;
    std::vector<Token> alias;
    if (i < e && isWord(v[i], "AS")) ++i;
    if (i < e && (v[i].type == Tok::Ident || (v[i].type == Tok::Word && !isWord(v[i], "USING")))) alias.push_back(v[i++]);
    if (!(i < e && isWord(v[i], "USING"))) unsupported("MERGE without USING", stmt);
    ++i;
    if (!(i < e && v[i].type == Tok::LParen)) unsupported("MERGE source", stmt);
    size_t srcClose = matchParen(v, i, e);
    size_t sB = i + 1, sE = srcClose;
    i = srcClose + 1;
    if (i < e && isWord(v[i], "AS")) ++i;
    if (!(i < e && (v[i].type == Tok::Word || v[i].type == Tok::Ident))) unsupported("MERGE source alias", stmt);
    Token srcAlias = v[i++];
    size_t cB = 0, cE = 0;
    if (i < e && v[i].type == Tok::LParen) {
        size_t close = matchParen(v, i, e);
        cB = i + 1;
        cE = close;
        i = close + 1;
    }
    if (!(i < e && isWord(v[i], "ON"))) unsupported("MERGE without ON", stmt);
    ++i;
    size_t onB = i;
    int depth = 0;
    while (i < e && !(depth == 0 && isWord(v[i], "WHEN"))) {
        if (v[i].type == Tok::LParen) ++depth;
        else if (v[i].type == Tok::RParen) --depth;
        ++i;
    }
    size_t onE = i;

    std::vector<Token> cte;
    cte.push_back(word("WITH"));
    cte.push_back(srcAlias);
    if (cE > cB) {
        cte.push_back(punct(Tok::LParen, "("));
        append(cte, v, cB, cE);
        cte.push_back(punct(Tok::RParen, ")"));
    }
    cte.push_back(word("AS"));
    cte.push_back(punct(Tok::LParen, "("));
    append(cte, v, sB, sE);
    cte.push_back(punct(Tok::RParen, ")"));

    auto targetRef = [&](std::vector<Token>& out) {
        append(out, v, tB, tE);
        if (!alias.empty()) {
            out.push_back(word("AS"));
            out.push_back(alias[0]);
        }
    };
    auto onCond = [&](std::vector<Token>& out, size_t xB, size_t xE) {
        out.push_back(punct(Tok::LParen, "("));
        append(out, v, onB, onE);
        out.push_back(punct(Tok::RParen, ")"));
        if (xE > xB) {
            out.push_back(word("AND"));
            out.push_back(punct(Tok::LParen, "("));
            append(out, v, xB, xE);
            out.push_back(punct(Tok::RParen, ")"));
        }
    };

    std::vector<std::vector<Token>> first, inserts;
    bool anyClause = false;
    while (i < e && isWord(v[i], "WHEN")) {
        anyClause = true;
        ++i;
        bool notMatched = false;
        if (i < e && isWord(v[i], "NOT")) { notMatched = true; ++i; }
        if (!(i < e && isWord(v[i], "MATCHED"))) unsupported("MERGE WHEN clause", stmt);
        ++i;
        if (i < e && isWord(v[i], "BY")) {
            if (i + 1 < e && isWord(v[i + 1], "TARGET")) i += 2;
            else unsupported("MERGE WHEN NOT MATCHED BY SOURCE", stmt);
        }
        size_t xB = 0, xE = 0;
        if (i < e && isWord(v[i], "AND")) {
            xB = ++i;
            depth = 0;
            while (i < e && !(depth == 0 && isWord(v[i], "THEN"))) {
                if (v[i].type == Tok::LParen) ++depth;
                else if (v[i].type == Tok::RParen) --depth;
                ++i;
            }
            xE = i;
        }
        if (!(i < e && isWord(v[i], "THEN"))) unsupported("MERGE WHEN without THEN", stmt);
        ++i;
        size_t aB = i;
        depth = 0;
        while (i < e && !(depth == 0 && isWord(v[i], "WHEN"))) {
            if (v[i].type == Tok::LParen) ++depth;
            else if (v[i].type == Tok::RParen) --depth;
            ++i;
        }
        size_t aE = i;
        std::vector<Token> out = cte;
        if (!notMatched && aB < aE && isWord(v[aB], "UPDATE")) {
            if (!(aB + 1 < aE && isWord(v[aB + 1], "SET"))) unsupported("MERGE UPDATE without SET", stmt);
            out.push_back(word("UPDATE"));
            targetRef(out);
            out.push_back(word("SET"));
            bool firstAssign = true;
            for (auto [x, y] : splitCommas(v, aB + 2, aE)) {
                if (!firstAssign) out.push_back(punct(Tok::Comma, ","));
                firstAssign = false;
                // the engine takes no qualifier on the assigned column
                if (y - x >= 3 && v[x + 1].type == Tok::Dot) x += 2;
                append(out, v, x, y);
            }
            out.push_back(word("FROM"));
            out.push_back(srcAlias);
            out.push_back(word("WHERE"));
            onCond(out, xB, xE);
            first.push_back(std::move(out));
        } else if (!notMatched && aB < aE && isWord(v[aB], "DELETE")) {
            out.push_back(word("DELETE"));
            out.push_back(word("FROM"));
            targetRef(out);
            out.push_back(word("WHERE"));
            out.push_back(word("EXISTS"));
            out.push_back(punct(Tok::LParen, "("));
            out.push_back(word("SELECT"));
            out.push_back(punct(Tok::Number, "1"));
            out.push_back(word("FROM"));
            out.push_back(srcAlias);
            out.push_back(word("WHERE"));
            onCond(out, xB, xE);
            out.push_back(punct(Tok::RParen, ")"));
            first.push_back(std::move(out));
        } else if (notMatched && aB < aE && isWord(v[aB], "INSERT")) {
            size_t k = aB + 1;
            std::vector<Token> cols;
            if (k < aE && v[k].type == Tok::LParen) {
                size_t close = matchParen(v, k, aE);
                append(cols, v, k, close + 1);
                k = close + 1;
            }
            if (!(k < aE && isWord(v[k], "VALUES") && k + 1 < aE && v[k + 1].type == Tok::LParen))
                unsupported("MERGE INSERT without VALUES", stmt);
            size_t close = matchParen(v, k + 1, aE);
            out.push_back(word("INSERT"));
            out.push_back(word("INTO"));
            append(out, v, tB, tE);
            out.insert(out.end(), cols.begin(), cols.end());
            out.push_back(word("SELECT"));
            append(out, v, k + 2, close);
            out.push_back(word("FROM"));
            out.push_back(srcAlias);
            out.push_back(word("WHERE"));
            out.push_back(word("NOT"));
            out.push_back(word("EXISTS"));
            out.push_back(punct(Tok::LParen, "("));
            out.push_back(word("SELECT"));
            out.push_back(punct(Tok::Number, "1"));
            out.push_back(word("FROM"));
            targetRef(out);
            out.push_back(word("WHERE"));
            onCond(out, 0, 0);
            out.push_back(punct(Tok::RParen, ")"));
            if (xE > xB) {
                out.push_back(word("AND"));
                out.push_back(punct(Tok::LParen, "("));
                append(out, v, xB, xE);
                out.push_back(punct(Tok::RParen, ")"));
            }
            inserts.push_back(std::move(out));
        } else {
            unsupported("MERGE action", stmt);
        }
    }
    if (!anyClause || i < e) unsupported("MERGE form", stmt);
    for (auto& x : inserts) first.push_back(std::move(x));
    return first;
}

} // namespace

std::unique_ptr<Plan> Adapter::buildPlan(std::vector<Token>& v, size_t b, size_t e, std::string_view stmt) {
    auto plan = std::make_unique<Plan>();
    const Token& t0 = v[b];
    if (t0.type != Tok::Word) unsupported("statement start '" + std::string(t0.text) + "'", stmt);

    if (isWord(t0, "MERGE")) {
        plan->cacheable = true;
        for (auto& part : translateMerge(v, b, e, stmt)) plan->parts.push_back(emitPart(part, 0, part.size(), true, spid_, stmt));
        return plan;
    }
    if (isWord(t0, "EXEC") || isWord(t0, "EXECUTE")) {
        plan->kind = Plan::Exec;
        plan->cacheable = true;
        size_t i = b + 1;
        size_t nameEnd = skipName(v, i, e);
        if (nameEnd == i) unsupported("EXEC without a procedure name", stmt);
        // the last part of [dbo].[name]
        const Token& last = v[nameEnd - 1];
        plan->procName = last.type == Tok::Ident ? identName(last) : std::string(last.text);
        i = nameEnd;
        if (i < e && v[i].type == Tok::LParen) unsupported("EXEC of an expression", stmt);
        for (auto [x, y] : splitCommas(v, i, e)) {
            if (y - x == 2 && v[x].type == Tok::Op && v[x].text == "-" && v[x + 1].type == Tok::Number) {
                ArgSource a;
                a.kind = ArgKind::Fixed;
                a.text = "-" + std::string(v[x + 1].text);
                plan->procArgs.push_back(std::move(a));
                continue;
            }
            if (y - x != 1) unsupported("EXEC argument", stmt);
            const Token& a = v[x];
            ArgSource s;
            if (a.type == Tok::String) { s.kind = ArgKind::Literal; s.index = a.lit; }
            else if (a.type == Tok::Param) { s.kind = ArgKind::Named; s.name = std::string(a.text); }
            else if (a.type == Tok::Number) { s.kind = ArgKind::Fixed; s.text = std::string(a.text); }
            else if (isWord(a, "NULL")) { s.kind = ArgKind::Fixed; }
            else unsupported("EXEC argument '" + std::string(a.text) + "'", stmt);
            plan->procArgs.push_back(std::move(s));
        }
        return plan;
    }
    if (isWord(t0, "SET")) {
        static const char* const harmless[] = {"NOCOUNT", "ANSI_NULLS", "QUOTED_IDENTIFIER", "ANSI_WARNINGS",
                                               "ARITHABORT", "XACT_ABORT"};
        if (b + 1 < e)
            for (const char* h : harmless)
                if (isWord(v[b + 1], h)) {
                    plan->kind = Plan::NoOp;
                    plan->cacheable = true;
                    return plan;
                }
        unsupported("SET", stmt);
    }
    static const char* const refused[] = {"DECLARE", "WHILE", "PRINT", "RAISERROR", "THROW", "GOTO", "USE", "GO",
                                          "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "END", "RETURN", "BREAK",
                                          "CONTINUE", "WAITFOR", "ELSE", "FETCH", "OPEN", "CLOSE", "DEALLOCATE",
                                          "PRAGMA", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE"};
    for (const char* r : refused)
        if (isWord(t0, r)) unsupported(r, stmt);

    if (isDmlStart(t0)) {
        size_t into = selectInto(v, b, e);
        if (into < e) {
            // SELECT ... INTO x FROM ...  ->  CREATE [TEMP] TABLE x AS SELECT ... FROM ...
            size_t nE = skipName(v, into + 1, e);
            std::vector<Token> out;
            out.push_back(word("CREATE"));
            if (isTempName(v[nE - 1])) out.push_back(word("TEMP"));
            out.push_back(word("TABLE"));
            append(out, v, into + 1, nE);
            out.push_back(word("AS"));
            append(out, v, b, into);
            append(out, v, nE, e);
            plan->parts.push_back(emitPart(out, 0, out.size(), false, spid_, stmt));
            return plan;
        }
        plan->cacheable = true;
        plan->parts.push_back(emitPart(v, b, e, true, spid_, stmt));
        return plan;
    }

    // DDL and the rest: literals stay in the text, nothing is cached.
    if (isWord(t0, "TRUNCATE") && b + 1 < e && isWord(v[b + 1], "TABLE")) {
        std::vector<Token> out{word("DELETE"), word("FROM")};
        append(out, v, b + 2, e);
        plan->parts.push_back(emitPart(out, 0, out.size(), false, spid_, stmt));
        return plan;
    }
    if (isWord(t0, "CREATE") && b + 1 < e && isWord(v[b + 1], "TABLE")) {
        size_t nB = b + 2;
        size_t nE = skipName(v, nB, e);
        if (nE == nB || nE >= e || v[nE].type != Tok::LParen) {
            plan->parts.push_back(emitPart(v, b, e, false, spid_, stmt));
            return plan;
        }
        size_t close = matchParen(v, nE, e);
        std::vector<Token> out{word("CREATE")};
        if (isTempName(v[nE - 1])) out.push_back(word("TEMP"));
        out.push_back(word("TABLE"));
        append(out, v, nB, nE);
        out.push_back(punct(Tok::LParen, "("));
        auto defs = splitCommas(v, nE + 1, close);
        bool identity = false;
        int ordinal = 0;
        std::vector<std::vector<Token>> parts;
        for (auto [x, y] : defs) {
            if (x < y && isConstraintStart(v[x])) {
                std::vector<Token> c;
                for (size_t k = x; k < y; ++k)
                    if (!isWord(v[k], "CLUSTERED") && !isWord(v[k], "NONCLUSTERED")) c.push_back(v[k]);
                parts.push_back(std::move(c));
            } else {
                bool id = false;
                parts.push_back(columnDef(v, x, y, id, ++ordinal));
                identity = identity || id;
            }
        }
        for (size_t k = 0; k < parts.size(); ++k) {
            auto& p = parts[k];
            // an identity column is the row key; a separate primary key becomes a unique key
            if (identity && !p.empty() && isConstraintStart(p[0])) {
                for (size_t q = 0; q + 1 < p.size(); ++q)
                    if (isWord(p[q], "PRIMARY") && isWord(p[q + 1], "KEY")) {
                        p.erase(p.begin() + static_cast<long>(q), p.begin() + static_cast<long>(q) + 2);
                        p.insert(p.begin() + static_cast<long>(q), word("UNIQUE"));
                        break;
                    }
            }
            if (k) out.push_back(punct(Tok::Comma, ","));
            out.insert(out.end(), p.begin(), p.end());
        }
        out.push_back(punct(Tok::RParen, ")"));
        // ON [PRIMARY] / TEXTIMAGE_ON [PRIMARY] / WITH (...) storage clauses have no meaning here
        plan->parts.push_back(emitPart(out, 0, out.size(), false, spid_, stmt));
        return plan;
    }
    if (isWord(t0, "ALTER") && b + 1 < e && isWord(v[b + 1], "TABLE")) {
        size_t nE = skipName(v, b + 2, e);
        if (nE < e && isWord(v[nE], "ADD")) {
            size_t k = nE + 1;
            if (k < e && isWord(v[k], "COLUMN")) ++k;
            int ordinal = 0;
            for (auto [x, y] : splitCommas(v, k, e)) {
                std::vector<Token> out{word("ALTER"), word("TABLE")};
                append(out, v, b + 2, nE);
                out.push_back(word("ADD"));
                out.push_back(word("COLUMN"));
                bool id = false;
                auto def = columnDef(v, x, y, id, ++ordinal);
                if (id) unsupported("ALTER TABLE ADD of an IDENTITY column", stmt);
                out.insert(out.end(), def.begin(), def.end());
                plan->parts.push_back(emitPart(out, 0, out.size(), false, spid_, stmt));
            }
            return plan;
        }
    }
    if (isWord(t0, "CREATE")) {
        std::vector<Token> out;
        for (size_t k = b; k < e; ++k)
            if (!isWord(v[k], "CLUSTERED") && !isWord(v[k], "NONCLUSTERED")) out.push_back(v[k]);
        plan->parts.push_back(emitPart(out, 0, out.size(), false, spid_, stmt));
        return plan;
    }
    plan->parts.push_back(emitPart(v, b, e, false, spid_, stmt));
    return plan;
}

// ---- Running a batch --------------------------------------------------------------------------

constexpr size_t kMaxPlans = 4000;

struct Adapter::Ctx {
    std::vector<Token> toks;
    std::string_view text;
    const Params* params = nullptr;
    bool wantRows = false;
    Dataset result;
    bool haveResult = false;
    std::vector<ParamValue> literals;
};

void Adapter::shapeKey(std::vector<Token>& v, size_t b, size_t e, std::vector<ParamValue>& literals) {
    key_.clear();
    literals.clear();
    int32_t lit = 0;
    for (size_t i = b; i < e; ++i) {
        Token& t = v[i];
        key_ += static_cast<char>('A' + static_cast<int>(t.type));
        if (t.type == Tok::String) {
            t.lit = lit++;
            literals.push_back(stringValue(t));
            if (i > b && isWord(v[i - 1], "AS")) key_.append(t.text);
        } else {
            key_.append(t.text);
        }
        key_ += '\x1f';
    }
}

Dataset Adapter::runPlan(Ctx& c, Plan& plan, bool wantRows, bool firstRowOnly) {
    auto argValue = [&](const ArgSource& a) -> ParamValue {
        switch (a.kind) {
        case ArgKind::Literal: return c.literals.at(static_cast<size_t>(a.index));
        case ArgKind::Now: return os::serverDateTimeText(os::now());
        case ArgKind::Fixed: return a.text.empty() ? ParamValue{} : ParamValue{a.text};
        case ArgKind::Named:
            if (c.params)
                for (const Param& p : *c.params)
                    if (ieq(p.name, a.name)) return p.value;
            throw DbError("No value given for the parameter :" + a.name);
        }
        return {};
    };
    if (plan.kind == Plan::NoOp) return Dataset();
    if (plan.kind == Plan::Exec) {
        const StoredProcedure* proc = findStoredProcedure(plan.procName);
        if (!proc) throw DbError("Could not find stored procedure '" + plan.procName + "'.");
        std::vector<std::string> args;
        for (const ArgSource& a : plan.procArgs) {
            ParamValue v = argValue(a);
            if (auto* s = std::get_if<std::string>(&v)) args.push_back(*s);
            else if (auto* i = std::get_if<int64_t>(&v)) args.push_back(std::to_string(*i));
            else if (auto* d = std::get_if<double>(&v)) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.15g", *d);
                args.push_back(buf);
            } else args.emplace_back();
        }
        return (*proc)(conn_, args);
    }
    Dataset last;
    for (size_t k = 0; k < plan.parts.size(); ++k) {
        PlanPart& part = plan.parts[k];
        // literals are bound where they lie; other values are made once per statement
        argPtrs_.clear();
        temps_.clear();
        temps_.reserve(part.args.size());
        for (const ArgSource& a : part.args) {
            if (a.kind == ArgKind::Literal) {
                argPtrs_.push_back(&c.literals.at(static_cast<size_t>(a.index)));
            } else if (a.kind == ArgKind::Named) {
                const ParamValue* found = nullptr;
                if (c.params)
                    for (const Param& p : *c.params)
                        if (ieq(p.name, a.name)) { found = &p.value; break; }
                if (!found) throw DbError("No value given for the parameter :" + a.name);
                argPtrs_.push_back(found);
            } else {
                temps_.push_back(argValue(a));
                argPtrs_.push_back(&temps_.back());
            }
        }
        bool lastPart = k + 1 == plan.parts.size();
        Dataset ds = runner_.run(part, argPtrs_, plan.cacheable, wantRows && lastPart, firstRowOnly);
        if (lastPart) last = std::move(ds);
    }
    return last;
}

void Adapter::runSimple(Ctx& c, size_t b, size_t e) {
    if (b >= e) return;
    shapeKey(c.toks, b, e, c.literals);
    Plan* plan = nullptr;
    std::unique_ptr<Plan> once;
    auto it = cache_.find(key_);
    if (it != cache_.end()) {
        plan = it->second.get();
    } else {
        // a quoted last token ends at its closing quote, which its text leaves out
        const Token& last = c.toks[e - 1];
        const size_t closing = last.type == Tok::String || (last.type == Tok::Ident && last.quote) ? 1 : 0;
        std::string_view stmt(c.toks[b].text.data(),
                              static_cast<size_t>(last.text.data() + last.text.size() + closing - c.toks[b].text.data()));
        once = buildPlan(c.toks, b, e, stmt);
        plan = once.get();
        // Plans are never dropped while a batch runs (a stored-procedure stand-in may
        // run T-SQL of its own in the middle); past the limit new shapes run uncached.
        if (once->cacheable && cache_.size() < kMaxPlans) cache_.emplace(key_, std::move(once));
    }
    Dataset ds = runPlan(c, *plan, c.wantRows, false);
    if (c.wantRows && ds.fieldCount() > 0) {
        c.result = std::move(ds);
        c.haveResult = true;
    }
}

bool Adapter::evalExists(Ctx& c, size_t b, size_t e) {
    shapeKey(c.toks, b, e, c.literals);
    auto it = cache_.find(key_);
    Plan* plan;
    std::unique_ptr<Plan> once;
    if (it != cache_.end()) plan = it->second.get();
    else {
        once = buildPlan(c.toks, b, e, std::string_view());
        plan = once.get();
        if (once->cacheable && cache_.size() < kMaxPlans) cache_.emplace(key_, std::move(once));
    }
    Dataset ds = runPlan(c, *plan, true, true);
    return ds.recordCount() > 0;
}

size_t Adapter::simpleEnd(Ctx& c, size_t pos, bool stopAtElse, bool inBlock) const {
    int depth = 0, caseDepth = 0;
    size_t i = pos;
    for (; c.toks[i].type != Tok::End; ++i) {
        const Token& t = c.toks[i];
        if (t.type == Tok::LParen) ++depth;
        else if (t.type == Tok::RParen) --depth;
        else if (depth == 0 && t.type == Tok::Semi) break;
        else if (t.type == Tok::Word) {
            if (ieq(t.text, "CASE")) ++caseDepth;
            else if (ieq(t.text, "END")) {
                if (caseDepth > 0) --caseDepth;
                else if (depth == 0 && inBlock) break;
            } else if (depth == 0 && caseDepth == 0 && stopAtElse && ieq(t.text, "ELSE")) break;
        }
    }
    return i;
}

size_t Adapter::execStatement(Ctx& c, size_t pos, bool stopAtElse, bool inBlock, bool skip) {
    std::vector<Token>& v = c.toks;
    // past the end every look reads the End mark
    auto at = [&v](size_t k) -> const Token& { return k < v.size() ? v[k] : v.back(); };
    const Token& t = at(pos);
    if (isWord(t, "IF")) {
        size_t i = pos + 1;
        bool cond = false;
        std::string_view head(at(pos).text.data(), std::min<size_t>(120, c.text.size() - static_cast<size_t>(at(pos).text.data() - c.text.data())));
        if (isWord(at(i), "NOT") && isWord(at(i + 1), "EXISTS")) {
            if (at(i + 2).type != Tok::LParen) unsupported("IF NOT EXISTS without a query", head);
            size_t close = matchParen(v, i + 2, v.size() - 1);
            if (close >= v.size() - 1) unsupported("IF NOT EXISTS without ')'", head);
            if (!skip) cond = !evalExists(c, i + 3, close);
            i = close + 1;
        } else if (isWord(at(i), "EXISTS")) {
            if (at(i + 1).type != Tok::LParen) unsupported("IF EXISTS without a query", head);
            size_t close = matchParen(v, i + 1, v.size() - 1);
            if (close >= v.size() - 1) unsupported("IF EXISTS without ')'", head);
            if (!skip) cond = evalExists(c, i + 2, close);
            i = close + 1;
        } else if (isWord(at(i), "OBJECT_ID") && at(i + 1).type == Tok::LParen && at(i + 2).type == Tok::String) {
            size_t close = matchParen(v, i + 1, v.size() - 1);
            if (close >= v.size() - 1) unsupported("OBJECT_ID without ')'", head);
            std::string name = stringValue(at(i + 2));
            size_t j = close + 1;
            bool notNull;
            if (isWord(at(j), "IS") && isWord(at(j + 1), "NOT") && isWord(at(j + 2), "NULL")) { notNull = true; j += 3; }
            else if (isWord(at(j), "IS") && isWord(at(j + 1), "NULL")) { notNull = false; j += 2; }
            else unsupported("IF OBJECT_ID condition", head);
            if (!skip) {
                bool temp = false;
                if (name.size() > 8 && ieq(std::string_view(name).substr(0, 8), "tempdb..")) {
                    name = name.substr(8);
                    temp = true;
                }
                auto strip = [](std::string s) {
                    if (s.size() > 4 && ieq(std::string_view(s).substr(0, 4), "dbo.")) s = s.substr(4);
                    if (s.size() > 6 && ieq(std::string_view(s).substr(0, 6), "[dbo].")) s = s.substr(6);
                    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
                    return s;
                };
                name = strip(name);
                if (!name.empty() && name[0] == '#') temp = true;
                bool exists = runner_.objectExists(name, temp);
                cond = notNull ? exists : !exists;
            }
            i = j;
        } else {
            unsupported("IF condition", head);
        }
        if (at(i).type == Tok::End || at(i).type == Tok::Semi) unsupported("IF without a statement", head);
        i = execStatement(c, i, true, inBlock, skip || !cond);
        size_t afterThen = i;
        if (at(i).type == Tok::Semi && isWord(at(i + 1), "ELSE")) ++i;
        if (isWord(at(i), "ELSE")) {
            ++i;
            if (at(i).type == Tok::End || at(i).type == Tok::Semi) unsupported("ELSE without a statement", head);
            return execStatement(c, i, stopAtElse, inBlock, skip || cond);
        }
        return afterThen;
    }
    if (isWord(t, "BEGIN") && !(isWord(at(pos + 1), "TRAN") || isWord(at(pos + 1), "TRANSACTION") ||
                                 isWord(at(pos + 1), "TRY") || isWord(at(pos + 1), "DISTRIBUTED"))) {
        size_t i = pos + 1;
        for (;;) {
            while (at(i).type == Tok::Semi) ++i;
            if (at(i).type == Tok::End) throw DbError("Incorrect syntax: BEGIN without END.");
            if (isWord(at(i), "END")) return i + 1;
            i = execStatement(c, i, false, true, skip);
        }
    }
    size_t end = simpleEnd(c, pos, stopAtElse, inBlock);
    if (!skip) runSimple(c, pos, end);
    return end;
}

void Adapter::runTokens(Ctx& c) {
    size_t i = 0;
    for (;;) {
        while (c.toks[i].type == Tok::Semi) ++i;
        if (c.toks[i].type == Tok::End) break;
        if (isWord(c.toks[i], "ELSE")) throw DbError("Incorrect syntax near the keyword 'ELSE'.");
        i = execStatement(c, i, false, false, false);
        if (c.toks[i].type != Tok::End && c.toks[i].type != Tok::Semi) {
            if (isWord(c.toks[i], "END")) throw DbError("Incorrect syntax near the keyword 'END'.");
            // a statement that ended at ELSE without an IF of its own
            throw DbError("Incorrect syntax near '" + std::string(c.toks[i].text) + "'.");
        }
    }
}

Dataset Adapter::run(const std::string& batch, const Params& params, bool wantRows) {
    Ctx c;
    c.text = batch;
    c.params = &params;
    c.wantRows = wantRows;
    // The batch is read in pieces that end between top-level statements, so a
    // batch of any size needs little memory.
    Tokenizer tz(batch);
    Token t, pending;
    bool more = true, havePending = false;
    int depth = 0, caseDepth = 0, beginDepth = 0;
    auto track = [&](const Token& k) {
        if (k.type == Tok::LParen) ++depth;
        else if (k.type == Tok::RParen) --depth;
        else if (k.type == Tok::Word) {
            if (ieq(k.text, "CASE")) ++caseDepth;
            else if (ieq(k.text, "BEGIN")) ++beginDepth;
            else if ((ieq(k.text, "TRAN") || ieq(k.text, "TRANSACTION") || ieq(k.text, "TRY") ||
                      ieq(k.text, "DISTRIBUTED")) && !c.toks.empty() && isWord(c.toks.back(), "BEGIN"))
                --beginDepth;
            else if (ieq(k.text, "END")) {
                if (caseDepth > 0) --caseDepth;
                else if (beginDepth > 0) --beginDepth;
            }
        }
        c.toks.push_back(k);
    };
    while (more || havePending) {
        c.toks.clear();
        depth = caseDepth = beginDepth = 0;
        if (havePending) {
            track(pending);
            havePending = false;
        }
        while (more) {
            if (!tz.next(t)) {
                more = false;
                break;
            }
            track(t);
            if (t.type == Tok::Semi && depth == 0 && caseDepth == 0 && beginDepth == 0 && c.toks.size() >= 2048) {
                Token nx;
                if (!tz.next(nx)) {
                    more = false;
                    break;
                }
                if (isWord(nx, "ELSE")) {
                    track(nx);
                    continue;
                }
                pending = nx;
                havePending = true;
                break;
            }
        }
        Token end;
        end.type = Tok::End;
        c.toks.push_back(end);
        runTokens(c);
    }
    return c.haveResult ? std::move(c.result) : Dataset();
}

std::vector<std::string> Adapter::translate(const std::string& statement) {
    auto toks = tokenize(statement);
    size_t e = toks.size() - 1;
    while (e > 0 && toks[e - 1].type == Tok::Semi) --e;
    std::vector<ParamValue> lits;
    shapeKey(toks, 0, e, lits);
    auto plan = buildPlan(toks, 0, e, statement);
    std::vector<std::string> out;
    if (plan->kind == Plan::Exec) out.push_back("EXEC " + plan->procName);
    for (auto& p : plan->parts) out.push_back(p.sql);
    return out;
}

} // namespace qnl::tsql
