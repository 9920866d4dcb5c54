// The plan of one statement: how it runs on the engine.
#include "platform/db/tsql_internal.h"

#include <cstring>

namespace qnl::tsql {

using namespace detail;

namespace {

// The server's own types that have no engine mapping: left to the engine as written.
bool isUnmappedServerType(std::string_view t) {
    static const char* const types[] = {"SQL_VARIANT", "HIERARCHYID", "GEOGRAPHY", "GEOMETRY", "ROWVERSION", "TIMESTAMP",
                                        "DATETIMEOFFSET", "CURSOR", "TABLE"};
    for (const char* x : types)
        if (asciiEqualNoCase(t, x)) return true;
    return false;
}

// Words that may follow a column name only after its type.
bool isColumnClause(const Token& t) {
    static const char* const words[] = {"NOT",        "NULL",     "DEFAULT", "PRIMARY", "UNIQUE",  "CHECK",
                                        "REFERENCES", "CONSTRAINT", "IDENTITY", "COLLATE", "FOREIGN", "SPARSE"};
    if (t.type != Tok::Word) return false;
    for (const char* w : words)
        if (asciiEqualNoCase(t.text, w)) return true;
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

// v[b,e) without CLUSTERED and NONCLUSTERED, which the engine does not know.
std::vector<Token> withoutClustered(const std::vector<Token>& v, size_t b, size_t e) {
    std::vector<Token> out;
    for (size_t k = b; k < e; ++k)
        if (!isWord(v[k], "CLUSTERED") && !isWord(v[k], "NONCLUSTERED")) out.push_back(v[k]);
    return out;
}

// The procedure argument v[x,y): a value, a bound parameter, a number or NULL.
ArgSource execArg(const std::vector<Token>& v, size_t x, size_t y, std::string_view stmt) {
    ArgSource s;
    if (y - x == 2 && v[x].type == Tok::Op && v[x].text == "-" && v[x + 1].type == Tok::Number) {
        s.kind = ArgKind::Fixed;
        s.text = "-" + std::string(v[x + 1].text);
        return s;
    }
    if (y - x != 1) unsupported("EXEC argument", stmt);
    const Token& a = v[x];
    if (a.type == Tok::String) { s.kind = ArgKind::Literal; s.index = a.lit; }
    else if (a.type == Tok::Param) { s.kind = ArgKind::Named; s.name = std::string(a.text); }
    else if (a.type == Tok::Number) { s.kind = ArgKind::Fixed; s.text = std::string(a.text); }
    else if (isWord(a, "NULL")) { s.kind = ArgKind::Fixed; }
    else unsupported("EXEC argument '" + std::string(a.text) + "'", stmt);
    return s;
}

// EXEC [owner.]name args: run by the procedure registered under the name.
void planExec(Plan& plan, const std::vector<Token>& v, size_t b, size_t e, std::string_view stmt) {
    plan.kind = Plan::Exec;
    plan.cacheable = true;
    size_t i = b + 1;
    size_t nameEnd = skipName(v, i, e);
    if (nameEnd == i) unsupported("EXEC without a procedure name", stmt);
    // the last part of [dbo].[name]
    const Token& last = v[nameEnd - 1];
    plan.procName = last.type == Tok::Ident ? identName(last) : std::string(last.text);
    i = nameEnd;
    if (i < e && v[i].type == Tok::LParen) unsupported("EXEC of an expression", stmt);
    for (auto [x, y] : splitCommas(v, i, e)) plan.procArgs.push_back(execArg(v, x, y, stmt));
}

// SET options the engine has no use for; any other SET is refused.
bool isHarmlessSet(const std::vector<Token>& v, size_t b, size_t e) {
    static const char* const harmless[] = {"NOCOUNT", "ANSI_NULLS", "QUOTED_IDENTIFIER", "ANSI_WARNINGS",
                                           "ARITHABORT", "XACT_ABORT"};
    if (b + 1 < e)
        for (const char* h : harmless)
            if (isWord(v[b + 1], h)) return true;
    return false;
}

// Procedural and transaction statements the adapter does not run, and the
// engine's own statements, which the server would refuse.
void refuseUnrunnable(const Token& t0, std::string_view stmt) {
    static const char* const refused[] = {"DECLARE", "WHILE", "PRINT", "RAISERROR", "THROW", "GOTO", "USE", "GO",
                                          "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "END", "RETURN", "BREAK",
                                          "CONTINUE", "WAITFOR", "ELSE", "FETCH", "OPEN", "CLOSE", "DEALLOCATE",
                                          "PRAGMA", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE"};
    for (const char* r : refused)
        if (isWord(t0, r)) unsupported(r, stmt);
}

// SELECT ... INTO x FROM ...  ->  CREATE [TEMP] TABLE x AS SELECT ... FROM ...
std::vector<Token> selectIntoAsCreate(const std::vector<Token>& v, size_t b, size_t into, size_t e) {
    size_t nE = skipName(v, into + 1, e);
    std::vector<Token> out;
    out.push_back(word("CREATE"));
    if (isTempName(v[nE - 1])) out.push_back(word("TEMP"));
    out.push_back(word("TABLE"));
    append(out, v, into + 1, nE);
    out.push_back(word("AS"));
    append(out, v, b, into);
    append(out, v, nE, e);
    return out;
}

// The column definitions and table constraints of v[b,e), each in the engine's
// terms; identity: whether one of the columns is an identity.
std::vector<std::vector<Token>> tableDefs(const std::vector<Token>& v, size_t b, size_t e, bool& identity) {
    identity = false;
    int ordinal = 0;
    std::vector<std::vector<Token>> parts;
    for (auto [x, y] : splitCommas(v, b, e)) {
        if (x < y && isConstraintStart(v[x])) {
            parts.push_back(withoutClustered(v, x, y));
        } else {
            bool id = false;
            parts.push_back(columnDef(v, x, y, id, ++ordinal));
            identity = identity || id;
        }
    }
    return parts;
}

// An identity column is the row key: a separate primary key becomes a unique key.
void primaryKeyAsUnique(std::vector<Token>& p) {
    for (size_t q = 0; q + 1 < p.size(); ++q)
        if (isWord(p[q], "PRIMARY") && isWord(p[q + 1], "KEY")) {
            p.erase(p.begin() + static_cast<long>(q), p.begin() + static_cast<long>(q) + 2);
            p.insert(p.begin() + static_cast<long>(q), word("UNIQUE"));
            break;
        }
}

// CREATE TABLE name (defs) with its column list at nE, closed at close. The
// storage clauses after it (ON [PRIMARY], TEXTIMAGE_ON, WITH (...)) have no
// meaning here and are dropped.
std::vector<Token> createTable(const std::vector<Token>& v, size_t nB, size_t nE, size_t close) {
    std::vector<Token> out{word("CREATE")};
    if (isTempName(v[nE - 1])) out.push_back(word("TEMP"));
    out.push_back(word("TABLE"));
    append(out, v, nB, nE);
    out.push_back(punct(Tok::LParen, "("));
    bool identity = false;
    auto parts = tableDefs(v, nE + 1, close, identity);
    for (size_t k = 0; k < parts.size(); ++k) {
        auto& p = parts[k];
        if (identity && !p.empty() && isConstraintStart(p[0])) primaryKeyAsUnique(p);
        if (k) out.push_back(punct(Tok::Comma, ","));
        out.insert(out.end(), p.begin(), p.end());
    }
    out.push_back(punct(Tok::RParen, ")"));
    return out;
}

// ALTER TABLE name ADD: the column v[x,y) as a statement of its own, since the
// engine adds one column at a time.
std::vector<Token> addColumn(const std::vector<Token>& v, size_t nB, size_t nE, size_t x, size_t y, int ordinal,
                             std::string_view stmt) {
    std::vector<Token> out{word("ALTER"), word("TABLE")};
    append(out, v, nB, nE);
    out.push_back(word("ADD"));
    out.push_back(word("COLUMN"));
    bool id = false;
    auto def = columnDef(v, x, y, id, ordinal);
    if (id) unsupported("ALTER TABLE ADD of an IDENTITY column", stmt);
    out.insert(out.end(), def.begin(), def.end());
    return out;
}

} // namespace

bool detail::isDmlStart(const Token& t) {
    return isWord(t, "SELECT") || isWord(t, "INSERT") || isWord(t, "UPDATE") || isWord(t, "DELETE") ||
           isWord(t, "WITH") || isWord(t, "MERGE");
}

std::unique_ptr<Plan> Adapter::buildPlan(std::vector<Token>& v, size_t b, size_t e, std::string_view stmt) {
    auto plan = std::make_unique<Plan>();
    const Token& t0 = v[b];
    if (t0.type != Tok::Word) unsupported("statement start '" + std::string(t0.text) + "'", stmt);
    auto add = [&](const std::vector<Token>& toks, bool dml) {
        plan->parts.push_back(emitPart(toks, 0, toks.size(), dml, spid_, stmt));
    };
    auto addAsWritten = [&](bool dml) { plan->parts.push_back(emitPart(v, b, e, dml, spid_, stmt)); };

    if (isWord(t0, "MERGE")) {
        plan->cacheable = true;
        for (auto& part : translateMerge(v, b, e, stmt)) add(part, true);
        return plan;
    }
    if (isWord(t0, "EXEC") || isWord(t0, "EXECUTE")) {
        planExec(*plan, v, b, e, stmt);
        return plan;
    }
    if (isWord(t0, "SET")) {
        if (!isHarmlessSet(v, b, e)) unsupported("SET", stmt);
        plan->kind = Plan::NoOp;
        plan->cacheable = true;
        return plan;
    }
    refuseUnrunnable(t0, stmt);

    if (isDmlStart(t0)) {
        size_t into = selectInto(v, b, e);
        if (into < e) {
            add(selectIntoAsCreate(v, b, into, e), false);
            return plan;
        }
        plan->cacheable = true;
        addAsWritten(true);
        return plan;
    }

    // DDL and the rest: literals stay in the text, nothing is cached.
    if (isWord(t0, "TRUNCATE") && b + 1 < e && isWord(v[b + 1], "TABLE")) {
        std::vector<Token> out{word("DELETE"), word("FROM")};
        append(out, v, b + 2, e);
        add(out, false);
        return plan;
    }
    if (isWord(t0, "CREATE") && b + 1 < e && isWord(v[b + 1], "TABLE")) {
        size_t nB = b + 2;
        size_t nE = skipName(v, nB, e);
        if (nE == nB || nE >= e || v[nE].type != Tok::LParen) addAsWritten(false);
        else add(createTable(v, nB, nE, matchParen(v, nE, e)), false);
        return plan;
    }
    if (isWord(t0, "ALTER") && b + 1 < e && isWord(v[b + 1], "TABLE")) {
        size_t nE = skipName(v, b + 2, e);
        if (nE < e && isWord(v[nE], "ADD")) {
            size_t k = nE + 1;
            if (k < e && isWord(v[k], "COLUMN")) ++k;
            int ordinal = 0;
            for (auto [x, y] : splitCommas(v, k, e)) add(addColumn(v, b + 2, nE, x, y, ++ordinal, stmt), false);
            return plan;
        }
    }
    if (isWord(t0, "CREATE")) add(withoutClustered(v, b, e), false);
    else addAsWritten(false);
    return plan;
}

} // namespace qnl::tsql
