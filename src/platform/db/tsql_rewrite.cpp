// Expressions the server and the engine read differently.
#include "platform/db/tsql_internal.h"


namespace qnl::tsql::detail {

namespace {

// ---- '+' as the server reads it ---------------------------------------------------------------
// The server adds numbers and joins texts with the same '+', by the types of its
// operands, which only the engine knows when the row is read. So every binary
// '+' becomes QNL_ADD(left, right), left-associative, '*' '/' '%' binding tighter.

bool isKeyword(const Token& t) {
    // Words that can stand right before a sign or a parenthesis without being a value or a
    // function name. END and NULL are left out of the table, so operandEnd() takes both as the end
    // of an operand.
    static const char* const kw[] = {"SELECT", "WHERE", "AND", "OR", "NOT", "ON", "SET", "THEN", "ELSE", "WHEN",
                                     "AS", "BY", "IN", "IS", "LIKE", "BETWEEN", "FROM", "RETURN", "VALUES",
                                     "EXISTS", "CASE", "DISTINCT", "TOP", "HAVING", "UNION", "ALL", "INTO", "JOIN",
                                     "ORDER", "GROUP", "WITH", "ESCAPE", "COLLATE", "UPDATE", "INSERT", "DELETE"};
    if (t.type != Tok::Word) return false;
    for (const char* k : kw)
        if (asciiEqualNoCase(t.text, k)) return true;
    return false;
}

// Tells a binary sign from a unary one: after a token that can end an operand, '+' or '-' joins
// two values; after a comma, an operator, '(' or a keyword it is only a sign.
bool operandEnd(const Token& t) {
    switch (t.type) {
    case Tok::Number: case Tok::String: case Tok::Param: case Tok::Var: case Tok::RParen: case Tok::Ident: return true;
    case Tok::Word: return !isKeyword(t) || asciiEqualNoCase(t.text, "END");
    default: return false;
    }
}

bool mulOp(const Token& t) { return t.type == Tok::Op && (t.text == "*" || t.text == "/" || t.text == "%"); }

// Start of the term that ends at i, or npos.
size_t backTerm(const std::vector<Token>& v, size_t i) {
    // Walks left from the last token of the term. In a * b + c it is called on b, sees '*' before
    // it and calls itself on a, so the whole product becomes the left operand.
    const size_t npos = static_cast<size_t>(-1);
    if (i == npos || !operandEnd(v[i])) return npos;
    size_t j = i;
    if (v[i].type == Tok::RParen) {
        int depth = 0;
        for (;; --j) {
            if (v[j].type == Tok::RParen) ++depth;
            else if (v[j].type == Tok::LParen && --depth == 0) break;
            // j is unsigned, so the walk must stop at 0 before --j would wrap round.
            if (j == 0) return npos;
        }
        // A name before the parenthesis makes it a call, so f(x) moves as one piece. A keyword
        // there, as in IN (x), stays outside the term.
        if (j > 0 && (v[j - 1].type == Tok::Ident || (v[j - 1].type == Tok::Word && !isKeyword(v[j - 1])))) --j;
    } else if (isWord(v[i], "END")) {
        // Nested CASE expressions are counted, so the walk stops at the CASE that belongs to this
        // END.
        int depth = 0;
        for (;; --j) {
            if (isWord(v[j], "END")) ++depth;
            else if (isWord(v[j], "CASE") && --depth == 0) break;
            if (j == 0) return npos;
        }
    }
    while (j >= 2 && v[j - 1].type == Tok::Dot && (v[j - 2].type == Tok::Word || v[j - 2].type == Tok::Ident)) j -= 2;
    // The sign belongs to the term only if no operand stands before it: in a * -b it is taken
    // along, in a - b it is left for rewritePlus() to handle.
    if (j >= 1 && v[j - 1].type == Tok::Op && (v[j - 1].text == "-" || v[j - 1].text == "+") && (j < 2 || !operandEnd(v[j - 2])))
        --j;  // unary sign
    if (j >= 2 && mulOp(v[j - 1])) return backTerm(v, j - 2);
    return j;
}

// Just past the term that starts at i, or npos.
size_t fwdTerm(const std::vector<Token>& v, size_t i, size_t e) {
    // The mirror of backTerm(): it returns the index after the term, and e is the end of the
    // readable range. A token that cannot start a value gives npos.
    const size_t npos = static_cast<size_t>(-1);
    if (i >= e) return npos;
    if (v[i].type == Tok::Op && (v[i].text == "-" || v[i].text == "+")) ++i;
    if (i >= e) return npos;
    size_t j;
    const Token& t = v[i];
    if (t.type == Tok::Number || t.type == Tok::String || t.type == Tok::Param || t.type == Tok::Var) {
        j = i + 1;
    } else if (t.type == Tok::LParen) {
        // matchParen() returns e when the parenthesis is never closed.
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
        // A parenthesis right after the name holds call arguments, so dbo.f(a, b) is taken whole,
        // dots included.
        if (j < e && v[j].type == Tok::LParen) {
            j = matchParen(v, j, e);
            if (j >= e) return npos;
            ++j;
        }
    } else {
        return npos;
    }
    // '*', '/' and '%' bind tighter than '+', so the factors that follow belong to this term: for
    // a + b * c the right operand is b * c.
    if (j + 1 < e && mulOp(v[j])) return fwdTerm(v, j + 1, e);
    return j;
}

} // namespace

// Rewrites the leftmost '+' on each pass until none is left, which gives left association: a + b +
// c becomes QNL_ADD(a, b) + c and then QNL_ADD(QNL_ADD(a, b), c). Each pass takes one '+' out of
// v, either replaced by the call or erased. A '+' inside parentheses is reached on a later pass.
void rewritePlus(std::vector<Token>& v) {
    const size_t npos = static_cast<size_t>(-1);
    for (size_t guard = 0; guard < 10000; ++guard) {
        size_t p = npos;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].type == Tok::Op && v[i].text == "+") { p = i; break; }
        if (p == npos) return;
        size_t L = p == 0 ? npos : backTerm(v, p - 1);
        // '-' has the same rank as '+', so what stands before it belongs to the left operand. In a
        // - b + c the term is first b at index 2; the '-' moves L to 0, and the result is
        // QNL_ADD(a - b, c). Without this step it would read a - QNL_ADD(b, c), another value.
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
        // The call adds four tokens and drops the '+', so the list grows by three.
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
    // A nested CAST is handled later in the same loop, because i moves on by one token and the
    // inner tokens are copied unchanged.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        if (!(isWord(v[i], "CAST") && v[i + 1].type == Tok::LParen)) continue;
        size_t close = matchParen(v, i + 1, v.size());
        if (close >= v.size()) return;
        int depth = 0;
        // close doubles as "no AS found". AS counts only at depth 0, so in CAST(CAST(a AS INT) AS
        // DATE) the inner one is passed over.
        size_t as = close;
        for (size_t k = i + 2; k < close; ++k) {
            if (v[k].type == Tok::LParen) ++depth;
            else if (v[k].type == Tok::RParen) --depth;
            else if (depth == 0 && isWord(v[k], "AS")) as = k;
        }
        if (as + 1 >= close || (v[as + 1].type != Tok::Word && v[as + 1].type != Tok::Ident)) continue;
        bool date = asciiEqualNoCase(v[as + 1].text, "DATE");
        const char* mapped = mapType(v[as + 1].text);
        // A type that mapType() does not know leaves the CAST as it was written.
        if (!mapped) continue;
        std::vector<Token> out(v.begin(), v.begin() + static_cast<long>(i));
        if (date) {
            // The CAST moves two tokens right, so the loop meets it again with the mapped name as
            // its type. That name must not be DATE, or it would be wrapped again without end.
            out.push_back(word("substr"));
            out.push_back(punct(Tok::LParen, "("));
        }
        // Copies up to and including AS. The server type and anything after it, such as the length
        // in NVARCHAR(20), is dropped in favour of the mapped name.
        out.insert(out.end(), v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(as) + 1);
        out.push_back(word(mapped));
        out.push_back(punct(Tok::RParen, ")"));
        // Ten characters hold the date: '2024-01-31 08:15:00' becomes '2024-01-31'.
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
} // namespace qnl::tsql::detail
