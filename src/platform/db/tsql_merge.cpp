// MERGE, which the engine lacks.
#include "platform/db/tsql_internal.h"


namespace qnl::tsql::detail {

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

} // namespace qnl::tsql::detail
