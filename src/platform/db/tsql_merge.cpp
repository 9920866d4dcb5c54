// MERGE, which the engine lacks.
#include <algorithm>
#include <string>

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

// MERGE [INTO] target [WITH (hints)] [[AS] alias]
//   USING {(source) [AS] s [(cols)] | table [WITH (hints)] [[AS] s]} ON cond
struct MergeHead {
    size_t targetB = 0, targetE = 0;
    const Token* alias = nullptr;
    size_t sourceB = 0, sourceE = 0;  // the query between its parentheses, or the table's name
    bool table = false;
    const Token* sourceAlias = nullptr;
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
    if (i < e && v[i].type == Tok::LParen) {
        size_t srcClose = matchParen(v, i, e);
        h.sourceB = i + 1;
        h.sourceE = srcClose;
        i = srcClose + 1;
    } else {
        h.table = true;
        h.sourceB = i;
        h.sourceE = skipName(v, i, e);
        if (h.sourceE == h.sourceB) unsupported("MERGE source", stmt);
        i = h.sourceE;
        if (i < e && isWord(v[i], "WITH") && i + 1 < e && v[i + 1].type == Tok::LParen) i = matchParen(v, i + 1, e) + 1;
    }
    const bool as = i < e && isWord(v[i], "AS");
    if (as) ++i;
    const bool named = i < e && (v[i].type == Tok::Ident ||
                                 (v[i].type == Tok::Word && !isWord(v[i], "ON") && !isWord(v[i], "WHEN")));
    if (named) h.sourceAlias = &v[i++];
    // a table without an alias goes by its name; a query has none but its alias
    else if (as || !h.table) unsupported("MERGE source without an alias", stmt);
    if (!h.table && i < e && v[i].type == Tok::LParen) {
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

bool balanced(const std::vector<Token>& v, size_t b, size_t e) {
    int depth = 0;
    for (size_t k = b; k < e && depth >= 0; ++k) {
        if (v[k].type == Tok::LParen) ++depth;
        else if (v[k].type == Tok::RParen) --depth;
    }
    return depth == 0;
}

std::string upperName(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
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
    // a stray ")" hides every later WHEN from topLevelWord
    if (!balanced(v, w.actionB, w.actionE)) unsupported("MERGE form", stmt);
    return w;
}

// The names of v[b,e) a changed column could be among, upper-cased.
std::vector<std::string> namesIn(const std::vector<Token>& v, size_t b, size_t e) {
    std::vector<std::string> out;
    for (size_t k = b; k < e; ++k)
        if (v[k].type == Tok::Word || v[k].type == Tok::Ident) out.push_back(upperName(identName(v[k])));
    return out;
}

// Writes each clause's action as a statement of its own over the source: a
// query as a common table expression, a table as itself.
class MergeWriter {
public:
    MergeWriter(const std::vector<Token>& v, const MergeHead& h, std::string_view stmt) : v_(v), h_(h), stmt_(stmt) {
        if (h.table) return;
        cte_.push_back(word("WITH"));
        cte_.push_back(*h.sourceAlias);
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
        sourceRef(out);
        out.push_back(word("WHERE"));
        onCond(out, w);
        return out;
    }

    // DELETE FROM target WHERE EXISTS (SELECT 1 FROM s WHERE on)
    std::vector<Token> remove(const WhenClause& w) const {
        if (w.actionE != w.actionB + 1) unsupported("MERGE form", stmt_);
        std::vector<Token> out = cte_;
        out.push_back(word("DELETE"));
        out.push_back(word("FROM"));
        targetRef(out);
        out.push_back(word("WHERE"));
        out.push_back(word("EXISTS"));
        out.push_back(punct(Tok::LParen, "("));
        selectOneFrom(out);
        sourceRef(out);
        out.push_back(word("WHERE"));
        onCond(out, w);
        out.push_back(punct(Tok::RParen, ")"));
        return out;
    }

    // INSERT INTO target (cols) SELECT values FROM s WHERE NOT EXISTS (SELECT 1 FROM target WHERE on) AND cond
    std::vector<Token> insert(const WhenClause& w) const {
        const InsertAction a = readInsert(w);
        std::vector<Token> out = cte_;
        insertHead(out, a);
        notMatchedValues(out, w, a);
        return out;
    }

    // The rows insert() would add, kept in a temporary table before any other clause runs:
    // CREATE TABLE temp.capture AS WITH s ... SELECT values FROM s WHERE NOT EXISTS (...) AND cond
    std::vector<Token> capture(const WhenClause& w) const {
        const InsertAction a = readInsert(w);
        std::vector<Token> out{word("CREATE"), word("TABLE")};
        captureName(out);
        out.push_back(word("AS"));
        out.insert(out.end(), cte_.begin(), cte_.end());
        out.push_back(word("SELECT"));
        notMatchedValues(out, w, a);
        return out;
    }

    // INSERT INTO target (cols) SELECT * FROM capture
    std::vector<Token> insertCaptured(const WhenClause& w) const {
        const InsertAction a = readInsert(w);
        std::vector<Token> out;
        insertHead(out, a);
        out.push_back(punct(Tok::Op, "*"));
        out.push_back(word("FROM"));
        captureName(out);
        return out;
    }

    // DROP TABLE [IF EXISTS] capture
    static std::vector<Token> dropCapture(bool ifExists) {
        std::vector<Token> out{word("DROP"), word("TABLE")};
        if (ifExists) {
            out.push_back(word("IF"));
            out.push_back(word("EXISTS"));
        }
        captureName(out);
        return out;
    }

private:
    // temp., so that no table of the database is taken for it
    static void captureName(std::vector<Token>& out) {
        out.push_back(word("temp"));
        out.push_back(punct(Tok::Dot, "."));
        out.push_back(word("qnl_merge_insert"));
    }

    // INSERT [(cols)] VALUES (values): the column list with its parentheses, and the values
    struct InsertAction {
        size_t colsB = 0, colsE = 0;
        size_t valuesB = 0, valuesE = 0;
    };
    InsertAction readInsert(const WhenClause& w) const {
        const size_t aE = w.actionE;
        InsertAction a;
        size_t k = w.actionB + 1;
        if (k < aE && v_[k].type == Tok::LParen) {
            size_t close = matchParen(v_, k, aE);
            a.colsB = k;
            a.colsE = close + 1;
            k = close + 1;
        }
        if (!(k < aE && isWord(v_[k], "VALUES") && k + 1 < aE && v_[k + 1].type == Tok::LParen))
            unsupported("MERGE INSERT without VALUES", stmt_);
        size_t close = matchParen(v_, k + 1, aE);
        if (close + 1 != aE) unsupported("MERGE form", stmt_);
        a.valuesB = k + 2;
        a.valuesE = close;
        return a;
    }
    // INSERT INTO target (cols) SELECT
    void insertHead(std::vector<Token>& out, const InsertAction& a) const {
        out.push_back(word("INSERT"));
        out.push_back(word("INTO"));
        append(out, v_, h_.targetB, h_.targetE);
        append(out, v_, a.colsB, a.colsE);
        out.push_back(word("SELECT"));
    }
    // values FROM s WHERE NOT EXISTS (SELECT 1 FROM target WHERE on) AND cond
    void notMatchedValues(std::vector<Token>& out, const WhenClause& w, const InsertAction& a) const {
        append(out, v_, a.valuesB, a.valuesE);
        out.push_back(word("FROM"));
        sourceRef(out);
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
    }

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
    void sourceRef(std::vector<Token>& out) const {
        if (!h_.table) {
            out.push_back(*h_.sourceAlias);
            return;
        }
        append(out, v_, h_.sourceB, h_.sourceE);
        if (h_.sourceAlias) {
            out.push_back(word("AS"));
            out.push_back(*h_.sourceAlias);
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

// Whether an UPDATE clause sets a column the ON condition names (a subquery's
// too): then a row it changes may match differently afterwards.
bool setsOnColumn(const std::vector<Token>& v, const MergeHead& h, const WhenClause& w) {
    const std::vector<std::string> on = namesIn(v, h.onB, h.onE);
    for (auto [x, y] : splitCommas(v, w.actionB + 2, w.actionE)) {
        if (y - x >= 3 && v[x + 1].type == Tok::Dot) x += 2;
        if (x < y && (v[x].type == Tok::Word || v[x].type == Tok::Ident) &&
            std::find(on.begin(), on.end(), upperName(identName(v[x]))) != on.end())
            return true;
    }
    return false;
}

} // namespace

// MERGE INTO t [AS a] USING (VALUES ... | SELECT ...) AS s (cols) | table [AS s] ON cond
//   WHEN MATCHED [AND c] THEN UPDATE SET ... | DELETE
//   WHEN NOT MATCHED [BY TARGET] [AND c] THEN INSERT (cols) VALUES (...)
// becomes an UPDATE (or DELETE) and then an INSERT over a common table expression;
// when those may change which rows match, the INSERT's rows are chosen before they run.
std::vector<std::vector<Token>> translateMerge(const std::vector<Token>& v, size_t b, size_t e, std::string_view stmt) {
    const MergeHead head = readMergeHead(v, b, e, stmt);
    const MergeWriter writer(v, head, stmt);
    std::vector<std::vector<Token>> first;
    std::vector<WhenClause> inserts;
    // whether a clause before the INSERT can change which source rows match
    bool rematches = false;
    bool anyClause = false;
    size_t i = head.onE;
    while (i < e && isWord(v[i], "WHEN")) {
        anyClause = true;
        const WhenClause w = readWhen(v, i, e, stmt);
        const bool has = w.actionB < w.actionE;
        if (!w.notMatched && has && isWord(v[w.actionB], "UPDATE")) {
            first.push_back(writer.update(w));
            rematches = rematches || setsOnColumn(v, head, w);
        } else if (!w.notMatched && has && isWord(v[w.actionB], "DELETE")) {
            first.push_back(writer.remove(w));
            rematches = true;
        } else if (w.notMatched && has && isWord(v[w.actionB], "INSERT")) {
            if (!inserts.empty()) unsupported("MERGE with more than one WHEN NOT MATCHED", stmt);
            inserts.push_back(w);
        } else unsupported("MERGE action", stmt);
    }
    if (!anyClause || i < e) unsupported("MERGE form", stmt);
    if (inserts.empty()) return first;
    if (!rematches) {
        // the INSERT runs last, so that a row it adds is not then updated or deleted;
        // what ran before left every row matching as it did
        first.push_back(writer.insert(inserts[0]));
        return first;
    }
    // The server decides once, against the target as it was, which source rows match.
    // Run first, the INSERT would add rows the UPDATE or DELETE then match; run last, it
    // would see rows those removed or re-keyed. So the rows it adds are chosen first.
    std::vector<std::vector<Token>> out;
    out.push_back(MergeWriter::dropCapture(true));  // one left by a run that failed outside a transaction
    out.push_back(writer.capture(inserts[0]));
    for (auto& x : first) out.push_back(std::move(x));
    out.push_back(writer.insertCaptured(inserts[0]));
    out.push_back(MergeWriter::dropCapture(false));
    return out;
}

} // namespace qnl::tsql::detail
