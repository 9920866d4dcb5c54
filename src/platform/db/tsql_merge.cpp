// MERGE, which the engine lacks.
#include "platform/db/tsql_internal.h"


namespace qnl::tsql::detail {

namespace {

// Index of the first `stop` word outside parentheses in v[i,e), or e.
size_t topLevelWord(const std::vector<Token>& v, size_t i, size_t e, std::string_view stop) {
    int depth = 0;
    while (i < e && !(depth == 0 && isWord(v[i], stop))) {
        if (v[i].type == Tok::LParen) ++depth;
        else if (v[i].type == Tok::RParen) --depth;
        ++i;
    }
    return i;
}

// MERGE [INTO] target [WITH (hints)] [[AS] alias] USING (source) [AS] s [(cols)] ON cond
struct MergeHead {
    size_t targetB = 0, targetE = 0;
    const Token* alias = nullptr;
    size_t sourceB = 0, sourceE = 0;
    Token sourceAlias;
    size_t colsB = 0, colsE = 0;
    size_t onB = 0, onE = 0;  // onE: where the WHEN clauses start
};

MergeHead readMergeHead(const std::vector<Token>& v, size_t b, size_t e, std::string_view stmt) {
    MergeHead h;
    size_t i = b + 1;
    if (i < e && isWord(v[i], "INTO")) ++i;
    h.targetB = i;
    h.targetE = skipName(v, i, e);
    if (h.targetE == h.targetB) unsupported("MERGE target", stmt);
    i = h.targetE;
    if (i < e && isWord(v[i], "WITH") && i + 1 < e && v[i + 1].type == Tok::LParen) i = matchParen(v, i + 1, e) + 1;
    if (i < e && isWord(v[i], "AS")) ++i;
    if (i < e && (v[i].type == Tok::Ident || (v[i].type == Tok::Word && !isWord(v[i], "USING")))) h.alias = &v[i++];
    if (!(i < e && isWord(v[i], "USING"))) unsupported("MERGE without USING", stmt);
    ++i;
    if (!(i < e && v[i].type == Tok::LParen)) unsupported("MERGE source", stmt);
    size_t srcClose = matchParen(v, i, e);
    h.sourceB = i + 1;
    h.sourceE = srcClose;
    i = srcClose + 1;
    if (i < e && isWord(v[i], "AS")) ++i;
    if (!(i < e && (v[i].type == Tok::Word || v[i].type == Tok::Ident))) unsupported("MERGE source alias", stmt);
    h.sourceAlias = v[i++];
    if (i < e && v[i].type == Tok::LParen) {
        size_t close = matchParen(v, i, e);
        h.colsB = i + 1;
        h.colsE = close;
        i = close + 1;
    }
    if (!(i < e && isWord(v[i], "ON"))) unsupported("MERGE without ON", stmt);
    h.onB = i + 1;
    h.onE = topLevelWord(v, h.onB, e, "WHEN");
    return h;
}

// WHEN [NOT] MATCHED [BY TARGET] [AND cond] THEN action
struct WhenClause {
    bool notMatched = false;
    size_t condB = 0, condE = 0;
    size_t actionB = 0, actionE = 0;
};

// The clause whose WHEN is at i; i moves past it.
WhenClause readWhen(const std::vector<Token>& v, size_t& i, size_t e, std::string_view stmt) {
    WhenClause w;
    ++i;
    if (i < e && isWord(v[i], "NOT")) { w.notMatched = true; ++i; }
    if (!(i < e && isWord(v[i], "MATCHED"))) unsupported("MERGE WHEN clause", stmt);
    ++i;
    if (i < e && isWord(v[i], "BY")) {
        if (i + 1 < e && isWord(v[i + 1], "TARGET")) i += 2;
        else unsupported("MERGE WHEN NOT MATCHED BY SOURCE", stmt);
    }
    if (i < e && isWord(v[i], "AND")) {
        w.condB = ++i;
        i = topLevelWord(v, i, e, "THEN");
        w.condE = i;
    }
    if (!(i < e && isWord(v[i], "THEN"))) unsupported("MERGE WHEN without THEN", stmt);
    w.actionB = ++i;
    i = topLevelWord(v, i, e, "WHEN");
    w.actionE = i;
    return w;
}

// Writes each clause's action as a statement of its own over the source as a
// common table expression.
class MergeWriter {
public:
    MergeWriter(const std::vector<Token>& v, const MergeHead& h, std::string_view stmt) : v_(v), h_(h), stmt_(stmt) {
        cte_.push_back(word("WITH"));
        cte_.push_back(h.sourceAlias);
        if (h.colsE > h.colsB) parenthesized(cte_, h.colsB, h.colsE);
        cte_.push_back(word("AS"));
        parenthesized(cte_, h.sourceB, h.sourceE);
    }

    // UPDATE target SET ... FROM s WHERE on
    std::vector<Token> update(const WhenClause& w) const {
        const size_t aB = w.actionB, aE = w.actionE;
        if (!(aB + 1 < aE && isWord(v_[aB + 1], "SET"))) unsupported("MERGE UPDATE without SET", stmt_);
        std::vector<Token> out = cte_;
        out.push_back(word("UPDATE"));
        targetRef(out);
        out.push_back(word("SET"));
        bool firstAssign = true;
        for (auto [x, y] : splitCommas(v_, aB + 2, aE)) {
            if (!firstAssign) out.push_back(punct(Tok::Comma, ","));
            firstAssign = false;
            // the engine takes no qualifier on the assigned column
            if (y - x >= 3 && v_[x + 1].type == Tok::Dot) x += 2;
            append(out, v_, x, y);
        }
        out.push_back(word("FROM"));
        out.push_back(h_.sourceAlias);
        out.push_back(word("WHERE"));
        onCond(out, w);
        return out;
    }

    // DELETE FROM target WHERE EXISTS (SELECT 1 FROM s WHERE on)
    std::vector<Token> remove(const WhenClause& w) const {
        std::vector<Token> out = cte_;
        out.push_back(word("DELETE"));
        out.push_back(word("FROM"));
        targetRef(out);
        out.push_back(word("WHERE"));
        out.push_back(word("EXISTS"));
        out.push_back(punct(Tok::LParen, "("));
        selectOneFrom(out);
        out.push_back(h_.sourceAlias);
        out.push_back(word("WHERE"));
        onCond(out, w);
        out.push_back(punct(Tok::RParen, ")"));
        return out;
    }

    // INSERT INTO target (cols) SELECT values FROM s WHERE NOT EXISTS (SELECT 1 FROM target WHERE on) AND cond
    std::vector<Token> insert(const WhenClause& w) const {
        const size_t aE = w.actionE;
        size_t k = w.actionB + 1;
        std::vector<Token> cols;
        if (k < aE && v_[k].type == Tok::LParen) {
            size_t close = matchParen(v_, k, aE);
            append(cols, v_, k, close + 1);
            k = close + 1;
        }
        if (!(k < aE && isWord(v_[k], "VALUES") && k + 1 < aE && v_[k + 1].type == Tok::LParen))
            unsupported("MERGE INSERT without VALUES", stmt_);
        size_t close = matchParen(v_, k + 1, aE);
        std::vector<Token> out = cte_;
        out.push_back(word("INSERT"));
        out.push_back(word("INTO"));
        append(out, v_, h_.targetB, h_.targetE);
        out.insert(out.end(), cols.begin(), cols.end());
        out.push_back(word("SELECT"));
        append(out, v_, k + 2, close);
        out.push_back(word("FROM"));
        out.push_back(h_.sourceAlias);
        out.push_back(word("WHERE"));
        out.push_back(word("NOT"));
        out.push_back(word("EXISTS"));
        out.push_back(punct(Tok::LParen, "("));
        selectOneFrom(out);
        targetRef(out);
        out.push_back(word("WHERE"));
        parenthesized(out, h_.onB, h_.onE);
        out.push_back(punct(Tok::RParen, ")"));
        andCond(out, w);
        return out;
    }

private:
    void parenthesized(std::vector<Token>& out, size_t b, size_t e) const {
        out.push_back(punct(Tok::LParen, "("));
        append(out, v_, b, e);
        out.push_back(punct(Tok::RParen, ")"));
    }
    void targetRef(std::vector<Token>& out) const {
        append(out, v_, h_.targetB, h_.targetE);
        if (h_.alias) {
            out.push_back(word("AS"));
            out.push_back(*h_.alias);
        }
    }
    void selectOneFrom(std::vector<Token>& out) const {
        out.push_back(word("SELECT"));
        out.push_back(punct(Tok::Number, "1"));
        out.push_back(word("FROM"));
    }
    // (on) AND (the clause's condition)
    void onCond(std::vector<Token>& out, const WhenClause& w) const {
        parenthesized(out, h_.onB, h_.onE);
        andCond(out, w);
    }
    void andCond(std::vector<Token>& out, const WhenClause& w) const {
        if (w.condE > w.condB) {
            out.push_back(word("AND"));
            parenthesized(out, w.condB, w.condE);
        }
    }

    const std::vector<Token>& v_;
    const MergeHead& h_;
    std::string_view stmt_;
    std::vector<Token> cte_;
};

} // namespace

// MERGE INTO t [AS a] USING (VALUES ... | SELECT ...) AS s (cols) ON cond
//   WHEN MATCHED [AND c] THEN UPDATE SET ... | DELETE
//   WHEN NOT MATCHED [BY TARGET] [AND c] THEN INSERT (cols) VALUES (...)
// becomes an UPDATE (or DELETE) and then an INSERT over a common table expression.
std::vector<std::vector<Token>> translateMerge(const std::vector<Token>& v, size_t b, size_t e, std::string_view stmt) {
    const MergeHead head = readMergeHead(v, b, e, stmt);
    const MergeWriter writer(v, head, stmt);
    // the inserts run last, so that a row they add is not then updated or deleted
    std::vector<std::vector<Token>> first, inserts;
    bool anyClause = false;
    size_t i = head.onE;
    while (i < e && isWord(v[i], "WHEN")) {
        anyClause = true;
        const WhenClause w = readWhen(v, i, e, stmt);
        const bool has = w.actionB < w.actionE;
        if (!w.notMatched && has && isWord(v[w.actionB], "UPDATE")) first.push_back(writer.update(w));
        else if (!w.notMatched && has && isWord(v[w.actionB], "DELETE")) first.push_back(writer.remove(w));
        else if (w.notMatched && has && isWord(v[w.actionB], "INSERT")) inserts.push_back(writer.insert(w));
        else unsupported("MERGE action", stmt);
    }
    if (!anyClause || i < e) unsupported("MERGE form", stmt);
    for (auto& x : inserts) first.push_back(std::move(x));
    return first;
}

} // namespace qnl::tsql::detail
