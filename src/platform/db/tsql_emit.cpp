// The engine SQL of T-SQL tokens.
#include "platform/db/tsql_internal.h"

#include <cstring>
#include "platform/os/clock.h"

namespace qnl::tsql::detail {

namespace {

// Turns a run of T-SQL tokens into one engine SQL string and the ordered list of arguments its "?"
// marks need. emitPart copies the token range, lets the cast and '+' rewrites change the copy,
// then has an Emitter walk it once from left to right. The walk appends to sql and, for a value
// that is bound, adds to args and argAt in step. A construct with no translation ends the walk
// through unsupported(), which does not return. mapType stands apart: it is the type lookup that
// column definitions use.
struct Emitter {
    std::string_view stmt;    // original text, for error messages
    bool dml = false;         // string literals become bound values
    int64_t spid = 0;
    std::string sql;
    std::vector<ArgSource> args;
    // Offset in sql of each "?"; argAt[k] belongs to args[k], so the two must grow together.
    std::vector<uint32_t> argAt;

    void put(std::string_view s, bool spaceBefore = true) {
        // No space goes after "." or "(", so the tokens a, ".", b come out as a.b when the dot
        // itself is put without one.
        if (spaceBefore && !sql.empty() && sql.back() != ' ' && sql.back() != '.' && sql.back() != '(') sql += ' ';
        sql.append(s);
    }
    // A "?" for the argument about to be added, then `after`.
    void placeholder(std::string_view after = {}) {
        put("?");
        // Recorded before `after` is appended, while "?" is still the last character: "SELECT ?"
        // has size 8, so the offset is 7.
        argAt.push_back(static_cast<uint32_t>(sql.size() - 1));
        if (!after.empty()) put(after);
    }
    // A quoted value compared with another quoted value compares as the
    // server's texts do ('Y' = 'y'); against a column the column's own rule
    // applies (and its index stays usable).
    void bindLiteral(const Token& t, bool collate) {
        placeholder(collate ? "COLLATE QNLTEXT" : "");
        ArgSource a;
        a.kind = ArgKind::Literal;
        a.index = t.lit;
        args.push_back(std::move(a));
    }
    void now() {
        // Plans built with dml are marked cacheable, so the time must be an argument there;
        // written as text, it would stay frozen in the reused SQL.
        if (dml) {
            placeholder();
            ArgSource a;
            a.kind = ArgKind::Now;
            args.push_back(std::move(a));
        } else {
            put(quoteLiteral(os::serverDateTimeText(os::now())));
        }
    }

    void emit(const std::vector<Token>& v) { emit(v, 0, v.size()); }

    void emit(const std::vector<Token>& v, size_t b, size_t e) {
        // A TOP waiting to be written as LIMIT, with the parenthesis depth of its SELECT. The
        // server puts the count before the columns, the engine at the end of the query.
        struct Limit { int depth; std::string count; };
        std::vector<Limit> limits;
        // Positions of the ")" that close open ISNULL calls; the innermost is last, so back() is
        // the next one to be met.
        std::vector<size_t> collateAfter;
        int depth = 0;
        // Writes the limits of the query that ends here. "SELECT TOP 5 a FROM t" stores {0, "5"}
        // at TOP and comes out as "SELECT a FROM t LIMIT 5".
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
                if (asciiEqualNoCase(t.text, "dbo") && nx && nx->type == Tok::Dot) { ++i; break; }
                // table hints: WITH (NOLOCK) and the older bare (NOLOCK)
                if (asciiEqualNoCase(t.text, "WITH") && nx && nx->type == Tok::LParen && i + 2 < e && isHint(v[i + 2])) {
                    // Leaves i on the closing parenthesis; the loop's ++i then steps past the
                    // whole hint list.
                    i = matchParen(v, i + 1, e);
                    break;
                }
                if (isTempName(t)) { put(quoteIdent(std::string(t.text))); break; }
                if (asciiEqualNoCase(t.text, "TOP")) {
                    std::string count;
                    // Takes TOP (5) and TOP 5, and leaves i on the last token used. A variable or
                    // an expression as the count is refused.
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
                    // PERCENT and WITH TIES make the row count depend on the data, which a plain
                    // LIMIT count cannot express.
                    if (i + 1 < e && (isWord(v[i + 1], "PERCENT") || isWord(v[i + 1], "WITH")))
                        unsupported("TOP " + std::string(v[i + 1].text), stmt);
                    limits.push_back({depth, count});
                    break;
                }
                // A TOP still pending at this depth belongs to the member before the operator. Its
                // LIMIT would land after the whole compound and cut the combined rows instead of
                // that member's.
                if ((asciiEqualNoCase(t.text, "UNION") || asciiEqualNoCase(t.text, "EXCEPT") ||
                     asciiEqualNoCase(t.text, "INTERSECT")) &&
                    !limits.empty() && limits.back().depth == depth)
                    unsupported("TOP in a member of " + std::string(t.text), stmt);
                // These names count as functions only before "(", so LEFT JOIN or a column called
                // FORMAT passes through as written.
                if (nx && nx->type == Tok::LParen) {
                    static const char* const noFunction[] = {"CONVERT", "DATEADD", "DATEDIFF", "DATEPART", "DATENAME",
                                                             "FORMAT", "STUFF", "ISNUMERIC", "TRY_CONVERT", "EOMONTH",
                                                             "DATEFROMPARTS", "STR", "PATINDEX", "OBJECT_ID", "NEWID"};
                    for (const char* f : noFunction)
                        if (asciiEqualNoCase(t.text, f)) unsupported("function " + std::string(f), stmt);
                    if (asciiEqualNoCase(t.text, "ISNULL")) {
                        // the result keeps the server's text comparison
                        put("IFNULL");
                        collateAfter.push_back(matchParen(v, i + 1, e));
                        break;
                    }
                    if (asciiEqualNoCase(t.text, "GETDATE") || asciiEqualNoCase(t.text, "SYSDATETIME")) {
                        // Both parentheses are skipped together with the name, so depth stays
                        // balanced.
                        if (i + 2 < e && v[i + 2].type == Tok::RParen) { now(); i += 2; break; }
                    }
                    if (asciiEqualNoCase(t.text, "SCOPE_IDENTITY") && i + 2 < e && v[i + 2].type == Tok::RParen) {
                        // Fits because columnDef makes an identity column INTEGER PRIMARY KEY
                        // AUTOINCREMENT, which in SQLite is the rowid itself.
                        put("last_insert_rowid()");
                        i += 2;
                        break;
                    }
                    if (asciiEqualNoCase(t.text, "LEFT")) { put("QNL_LEFT"); break; }
                    if (asciiEqualNoCase(t.text, "RIGHT")) { put("QNL_RIGHT"); break; }
                }
                if (asciiEqualNoCase(t.text, "CURRENT_TIMESTAMP")) { now(); break; }
                if (asciiEqualNoCase(t.text, "APPLY") || asciiEqualNoCase(t.text, "PIVOT") ||
                    asciiEqualNoCase(t.text, "UNPIVOT"))
                    unsupported(t.text, stmt);
                put(t.text);
                break;
            }
            case Tok::Ident:
                if (asciiEqualNoCase(t.text, "dbo") && nx && nx->type == Tok::Dot) { ++i; break; }
                put(quoteIdent(identName(t)));
                break;
            case Tok::String: {
                // In "a AS 'Total'" the string names a column, so it must become a quoted
                // identifier and not a bound value.
                bool afterAs = i > b && isWord(v[i - 1], "AS");
                if (afterAs) put(quoteIdent(stringValue(t)));
                else if (dml && t.lit >= 0) {
                    auto cmp = [&](size_t k) {
                        return k >= b && k < e && v[k].type == Tok::Op &&
                               (v[k].text == "=" || v[k].text == "<>" || v[k].text == "!=" || v[k].text == "<" ||
                                v[k].text == ">" || v[k].text == "<=" || v[k].text == ">=");
                    };
                    // Looks at both sides, so in 'Y' = 'y' each literal gets the collation. The
                    // bounds are tested first because i is unsigned and i - 2 could wrap.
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
                if (dml && t.lit >= 0) bindLiteral(t, false);
                else put(t.text);
                break;
            case Tok::Param: {
                // A parameter used twice gets two "?" and two entries in args, since the marks are
                // matched by position.
                placeholder();
                ArgSource a;
                a.kind = ArgKind::Named;
                a.name = std::string(t.text);
                args.push_back(std::move(a));
                break;
            }
            case Tok::Var:
                if (asciiEqualNoCase(t.text, "@@SPID")) put(std::to_string(spid));
                else if (asciiEqualNoCase(t.text, "@@IDENTITY")) put("last_insert_rowid()");
                else if (asciiEqualNoCase(t.text, "@@ROWCOUNT")) put("changes()");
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
                // Must come before --depth and the ")": the LIMIT belongs inside the parentheses,
                // as in "(SELECT x FROM t LIMIT 1)".
                flushLimits(depth);
                --depth;
                put(")", false);
                // Added after the ")" so that it covers the call's result: ISNULL(a, b) becomes
                // "IFNULL (a, b) COLLATE QNLTEXT".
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
        // The outermost query has no ")" to trigger its LIMIT, so it is written here, after any
        // ORDER BY.
        flushLimits(0);
    }
};


} // namespace

// The engine column type of a server type name.
const char* mapType(std::string_view t) {
    // Dates, times and unique identifiers are kept as text, so columnDef gives them the QNLTEXT
    // collation as well.
    static const char* const textTypes[] = {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "TEXT", "NTEXT", "SYSNAME",
                                            "UNIQUEIDENTIFIER", "DATETIME", "DATETIME2", "SMALLDATETIME", "DATE",
                                            "TIME", "XML"};
    static const char* const intTypes[] = {"INT", "INTEGER", "BIGINT", "SMALLINT", "TINYINT", "BIT"};
    static const char* const numTypes[] = {"MONEY", "SMALLMONEY", "DECIMAL", "NUMERIC"};
    static const char* const realTypes[] = {"FLOAT", "REAL", "DOUBLE"};
    static const char* const blobTypes[] = {"IMAGE", "VARBINARY", "BINARY"};
    // The whole name is compared without regard to case, so t must come without its length:
    // "nvarchar" matches, "nvarchar(50)" does not.
    for (const char* x : textTypes) if (asciiEqualNoCase(t, x)) return "TEXT";
    for (const char* x : intTypes) if (asciiEqualNoCase(t, x)) return "INTEGER";
    for (const char* x : numTypes) if (asciiEqualNoCase(t, x)) return "NUMERIC";
    for (const char* x : realTypes) if (asciiEqualNoCase(t, x)) return "REAL";
    for (const char* x : blobTypes) if (asciiEqualNoCase(t, x)) return "BLOB";
    // columnDef then either leaves the type as written, if it is a known server type, or refuses
    // the column.
    return nullptr;
}


PlanPart emitPart(const std::vector<Token>& src, size_t b, size_t e, bool dml, int64_t spid, std::string_view stmt) {
    // The rewrites work in place and may change the number of tokens, so they get a copy; from
    // here on b and e no longer apply, and the walk runs over 0 to v.size().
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
    // The offsets are valid only for this exact sql text; a later edit of p.sql would have to
    // shift them.
    p.argAt = std::move(em.argAt);
    return p;
}

} // namespace qnl::tsql::detail
