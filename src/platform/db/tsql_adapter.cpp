#include "platform/db/tsql_adapter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/raised_error.h"

#include "platform/db/tsql_internal.h"
#include "platform/text.h"

namespace qnl::tsql {

using namespace detail;

// ---- Running a batch --------------------------------------------------------------------------

struct Adapter::Ctx {
    std::vector<Token> toks;
    std::string_view text;
    const Params* params = nullptr;
    bool wantRows = false;
    Dataset result;
    bool haveResult = false;
    std::vector<ParamValue> literals;
    // runShaped: each slot's literal, pointing into `literals` (one entry per value
    // of the row, which fills many slots); empty when the literals are the slots.
    std::vector<const ParamValue*> slots;
    const ParamValue& literal(int32_t k) const {
        const size_t i = static_cast<size_t>(k);
        return slots.empty() ? literals.at(i) : *slots.at(i);
    }
    size_t stmtEnd = 0;                 // the token that ends the top-level statement in toks
    std::shared_ptr<Plan> topPlan;      // the plan that ran that whole statement, if one did
    std::string topKey;
};

namespace {

// A number as the engine reads it written in the text: an integer while it fits, else a real.
ParamValue numberValue(std::string_view s) {
    char buf[64];
    const size_t n = std::min(s.size(), sizeof buf - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    bool digits = n > 0;
    for (size_t i = 0; i < n; ++i)
        if (buf[i] < '0' || buf[i] > '9') digits = false;
    if (digits) {
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(buf, &end, 10);
        if (errno == 0 && end == buf + n) return static_cast<int64_t>(v);
    }
    // strtod, not parseNumber: a literal reads as the SQL engine itself reads it.
    return std::strtod(buf, nullptr);
}

bool endsByClause(const Token& t) {
    static const char* const words[] = {"HAVING", "UNION", "EXCEPT", "INTERSECT", "LIMIT", "FOR", "OPTION",
                                        "FROM", "WHERE", "SELECT", "INTO", "OFFSET", "FETCH"};
    for (const char* w : words)
        if (asciiEqualNoCase(t.text, w)) return true;
    return false;
}

} // namespace

void Adapter::shapeKey(std::vector<Token>& v, size_t b, size_t e, std::vector<ParamValue>& literals, bool liftNumbers) {
    key_.clear();
    int32_t lit = 0;
    // The slots of the last statement are reused: most statements of a batch
    // have their texts where the one before had its texts.
    auto setText = [&](const Token& t) {
        const size_t k = static_cast<size_t>(t.lit);
        if (k >= literals.size()) literals.emplace_back(std::in_place_type<std::string>);
        std::string* slot = std::get_if<std::string>(&literals[k]);
        if (!slot) slot = &literals[k].emplace<std::string>();
        if (!t.escaped) {
            slot->assign(t.text.data(), t.text.size());
            return;
        }
        slot->clear();
        for (size_t i = 0; i < t.text.size(); ++i) {
            *slot += t.text[i];
            if (t.text[i] == '\'' && i + 1 < t.text.size() && t.text[i + 1] == '\'') ++i;
        }
    };
    struct Trim {
        std::vector<ParamValue>& l;
        int32_t& n;
        ~Trim() { l.resize(static_cast<size_t>(n)); }
    } trim{literals, lit};
    if (b >= e) return;
    // The key is the statement's own text with each lifted literal cut out (a mark
    // in its place): one copy per literal instead of one per token. It runs from
    // the first token's first character to the last token's last one.
    const char* from = v[b].text.data();
    if (v[b].type == Tok::Ident && v[b].quote) from -= 1;
    auto cut = [&](const Token& t, char mark) {
        key_.append(from, static_cast<size_t>(t.text.data() - from));
        key_ += mark;
        from = t.text.data() + t.text.size();
    };
    // Numbers stay in the shape where the engine needs them written: a TOP count,
    // and ORDER BY / GROUP BY items (a bare number there is a column's place).
    constexpr int kDepths = 32;
    bool byClause[kDepths] = {};
    int depth = 0;
    for (size_t i = b; i < e; ++i) {
        Token& t = v[i];
        switch (t.type) {
        case Tok::String:
            t.lit = lit++;
            if (!(i > b && isWord(v[i - 1], "AS"))) setText(t);
            // a text after AS names a column: it stays part of the shape, unbound
            if (i > b && isWord(v[i - 1], "AS")) {
                t.lit = -1;
                --lit;
                break;
            }
            cut(t, '\x01');
            break;
        case Tok::Number: {
            const bool afterTop = (i > b && isWord(v[i - 1], "TOP")) ||
                                  (i > b + 1 && v[i - 1].type == Tok::LParen && isWord(v[i - 2], "TOP"));
            const bool hex = t.text.size() > 1 && (t.text[1] == 'x' || t.text[1] == 'X');
            if (liftNumbers && depth < kDepths && !byClause[depth] && !afterTop && !hex) {
                t.lit = lit++;
                if (static_cast<size_t>(t.lit) < literals.size()) literals[static_cast<size_t>(t.lit)] = numberValue(t.text);
                else literals.push_back(numberValue(t.text));
                cut(t, '\x02');
            } else {
                t.lit = -1;
            }
            break;
        }
        case Tok::LParen:
            ++depth;
            if (depth < kDepths) byClause[depth] = false;
            break;
        case Tok::RParen:
            if (depth > 0) --depth;
            break;
        case Tok::Word:
            if (depth < kDepths && t.text.size() >= 2) {
                if (asciiEqualNoCase(t.text, "BY") && i > b &&
                    (isWord(v[i - 1], "ORDER") || isWord(v[i - 1], "GROUP") || isWord(v[i - 1], "PARTITION")))
                    byClause[depth] = true;
                else if (byClause[depth] && endsByClause(t))
                    byClause[depth] = false;
            }
            break;
        default:
            break;
        }
    }
    const Token& last = v[e - 1];
    const char* to = last.text.data() + last.text.size();
    if (last.type == Tok::String || (last.type == Tok::Ident && last.quote)) ++to;  // its closing quote
    if (to > from) key_.append(from, static_cast<size_t>(to - from));
}

std::shared_ptr<Plan> Adapter::cachedPlan() {
    auto it = cache_.find(key_);
    if (it == cache_.end()) return nullptr;
    if (it->second.use != lru_.begin()) lru_.splice(lru_.begin(), lru_, it->second.use);
    return it->second.plan;
}

// A plan that runs stays alive through its shared pointer even when a
// stored-procedure stand-in, running T-SQL of its own, pushes it out of the cache.
void Adapter::keepPlan(std::shared_ptr<Plan> plan) {
    while (cache_.size() >= maxPlans_ && !lru_.empty()) {
        cache_.erase(*lru_.back());
        lru_.pop_back();
    }
    auto [it, added] = cache_.emplace(key_, CacheEntry{std::move(plan), {}});
    if (!added) return;
    lru_.push_front(&it->first);
    it->second.use = lru_.begin();
}

Dataset Adapter::runPlan(Ctx& c, Plan& plan, bool wantRows, bool firstRowOnly) {
    auto argValue = [&](const ArgSource& a) -> ParamValue {
        switch (a.kind) {
        case ArgKind::Literal: return c.literal(a.index);
        case ArgKind::Now: return os::serverDateTimeText(os::now());
        case ArgKind::Fixed: return a.text.empty() ? ParamValue{} : ParamValue{a.text};
        case ArgKind::Named:
            if (c.params)
                for (const Param& p : *c.params)
                    if (asciiEqualNoCase(p.name, a.name)) return p.value;
            throw DbError("No value given for the parameter :" + a.name);
        }
        return {};
    };
    if (plan.kind == Plan::NoOp || plan.kind == Plan::NotUpsert) return Dataset();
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
    // literals are bound where they lie; other values are made once per statement
    auto bind = [&](const PlanPart& part) {
        argPtrs_.clear();
        temps_.clear();
        temps_.reserve(part.args.size());
        for (const ArgSource& a : part.args) {
            if (a.kind == ArgKind::Literal) {
                argPtrs_.push_back(&c.literal(a.index));
            } else if (a.kind == ArgKind::Named) {
                const ParamValue* found = nullptr;
                if (c.params)
                    for (const Param& p : *c.params)
                        if (asciiEqualNoCase(p.name, a.name)) { found = &p.value; break; }
                if (!found) throw DbError("No value given for the parameter :" + a.name);
                argPtrs_.push_back(found);
            } else {
                temps_.push_back(argValue(a));
                argPtrs_.push_back(&temps_.back());
            }
        }
    };
    if (plan.kind == Plan::Upsert) {
        auto runPart = [&](size_t k, bool wantRows) {
            bind(plan.parts[k]);
            return runner_.run(plan.parts[k], argPtrs_, plan.cacheable, wantRows, wantRows);
        };
        runUpsertParts(plan, runPart);
        return Dataset();
    }
    Dataset last;
    for (size_t k = 0; k < plan.parts.size(); ++k) {
        PlanPart& part = plan.parts[k];
        bind(part);
        bool lastPart = k + 1 == plan.parts.size();
        Dataset ds = runner_.run(part, argPtrs_, plan.cacheable, wantRows && lastPart, firstRowOnly);
        if (lastPart) last = std::move(ds);
    }
    return last;
}

void Adapter::runSimple(Ctx& c, size_t b, size_t e) {
    if (b >= e) return;
    shapeKey(c.toks, b, e, c.literals, isDmlStart(c.toks[b]));
    std::shared_ptr<Plan> plan = cachedPlan();
    if (!plan) {
        // a quoted last token ends at its closing quote, which its text leaves out
        const Token& last = c.toks[e - 1];
        const size_t closing = last.type == Tok::String || (last.type == Tok::Ident && last.quote) ? 1 : 0;
        std::string_view stmt(c.toks[b].text.data(),
                              static_cast<size_t>(last.text.data() + last.text.size() + closing - c.toks[b].text.data()));
        plan = buildPlan(c.toks, b, e, stmt);
        if (plan->cacheable) keepPlan(plan);
    }
    if (b == 0 && e == c.stmtEnd && plan->cacheable) {
        c.topPlan = plan;
        c.topKey = key_;
    }
    Dataset ds = runPlan(c, *plan, c.wantRows, false);
    if (c.wantRows && ds.fieldCount() > 0) {
        c.result = std::move(ds);
        c.haveResult = true;
    }
}

bool Adapter::evalExists(Ctx& c, size_t b, size_t e) {
    shapeKey(c.toks, b, e, c.literals, isDmlStart(c.toks[b]));
    std::shared_ptr<Plan> plan = cachedPlan();
    if (!plan) {
        plan = buildPlan(c.toks, b, e, std::string_view());
        if (plan->cacheable) keepPlan(plan);
    }
    Dataset ds = runPlan(c, *plan, true, true);
    return ds.recordCount() > 0;
}

namespace {

// The same name, however it is quoted or owned: [dbo].[STKBalance] and STKBalance.
bool sameName(const std::vector<Token>& v, size_t aB, size_t aE, size_t bB, size_t bE) {
    auto skipOwner = [&](size_t i, size_t e) {
        if (i + 1 < e && (v[i].type == Tok::Word || v[i].type == Tok::Ident) && asciiEqualNoCase(v[i].text, "dbo") &&
            v[i + 1].type == Tok::Dot)
            return i + 2;
        return i;
    };
    aB = skipOwner(aB, aE);
    bB = skipOwner(bB, bE);
    if (aE - aB != bE - bB) return false;
    for (size_t k = 0; k < aE - aB; ++k) {
        const Token& x = v[aB + k];
        const Token& y = v[bB + k];
        if (x.type == Tok::Dot && y.type == Tok::Dot) continue;
        if ((x.type != Tok::Word && x.type != Tok::Ident) || (y.type != Tok::Word && y.type != Tok::Ident)) return false;
        if (!asciiEqualNoCase(x.type == Tok::Ident ? identName(x) : std::string(x.text),
                 y.type == Tok::Ident ? identName(y) : std::string(y.text)))
            return false;
    }
    return true;
}

// A word of a search condition's own, never a bare column name.
bool isConditionWord(const Token& t) {
    static const char* const words[] = {"AND", "OR", "NOT", "IS", "NULL", "IN", "LIKE", "BETWEEN", "EXISTS", "ESCAPE",
                                        "COLLATE", "CASE", "WHEN", "THEN", "ELSE", "END", "SELECT", "FROM", "WHERE",
                                        "ANY", "ALL", "SOME", "CAST", "AS"};
    for (const char* w : words)
        if (asciiEqualNoCase(t.text, w)) return true;
    return false;
}

// Just past a table hint (WITH (NOLOCK) or (NOLOCK)) at i, or i.
size_t skipHint(const std::vector<Token>& v, size_t i, size_t e) {
    if (i + 2 < e && isWord(v[i], "WITH") && v[i + 1].type == Tok::LParen && isHint(v[i + 2]))
        return matchParen(v, i + 1, e) + 1;
    if (i + 1 < e && v[i].type == Tok::LParen && isHint(v[i + 1])) return matchParen(v, i, e) + 1;
    return i;
}

// The first word w at the top level of v[b,e), or e.
size_t topLevel(const std::vector<Token>& v, size_t b, size_t e, std::string_view w) {
    int depth = 0;
    for (size_t i = b; i < e; ++i) {
        if (v[i].type == Tok::LParen) ++depth;
        else if (v[i].type == Tok::RParen) --depth;
        else if (depth == 0 && isWord(v[i], w)) return i;
    }
    return e;
}

} // namespace

// IF [NOT] EXISTS ( SELECT .. FROM t WHERE k ) UPDATE t SET .. WHERE k ELSE INSERT ..
// (the INSERT first after NOT EXISTS) is the record writers' upsert. It runs as
// the UPDATE, and the INSERT only when the UPDATE changed no row: the same
// result as the probe, without paying for it, when both WHEREs are one condition.
std::unique_ptr<Plan> Adapter::buildUpsert(Ctx& c, size_t pos, size_t thenB, size_t thenE, size_t elseB, size_t elseE,
                                           bool negated) {
    const std::vector<Token>& v = c.toks;
    auto no = std::make_unique<Plan>();
    no->kind = Plan::NotUpsert;
    no->cacheable = true;
    size_t open = pos + (negated ? 3 : 2);
    size_t close = matchParen(v, open, thenB);
    size_t subB = open + 1;
    if (!isWord(v[subB], "SELECT")) return no;
    size_t from = topLevel(v, subB, close, "FROM");
    if (from >= close) return no;
    size_t tB = from + 1, tE = skipName(v, tB, close);
    if (tE == tB) return no;
    size_t w = skipHint(v, tE, close);
    if (w >= close || !isWord(v[w], "WHERE")) return no;
    for (const char* x : {"GROUP", "ORDER", "UNION", "HAVING", "EXCEPT", "INTERSECT"})
        if (topLevel(v, w, close, x) < close) return no;
    const size_t uB = negated ? elseB : thenB, uE = negated ? elseE : thenE;
    const size_t iB = negated ? thenB : elseB, iE = negated ? thenE : elseE;
    size_t uN = skipName(v, uB + 1, uE);
    if (!sameName(v, tB, tE, uB + 1, uN)) return no;
    size_t set = skipHint(v, uN, uE);
    if (set >= uE || !isWord(v[set], "SET")) return no;
    if (topLevel(v, set, uE, "FROM") < uE) return no;
    size_t uw = topLevel(v, set, uE, "WHERE");
    if (uw >= uE || uE - uw != close - w) return no;
    auto plan = std::make_unique<Plan>();
    plan->kind = Plan::Upsert;
    plan->cacheable = true;
    for (size_t k = 1; k < close - w; ++k) {
        const Token& x = v[w + k];
        const Token& y = v[uw + k];
        // [CO] in the probe and CO in the UPDATE name one column
        if ((x.type == Tok::Ident && y.type == Tok::Word) || (x.type == Tok::Word && y.type == Tok::Ident)) {
            const Token& bare = x.type == Tok::Word ? x : y;
            const Token& quoted = x.type == Tok::Ident ? x : y;
            if (isConditionWord(bare) || !asciiEqualNoCase(identName(quoted), bare.text)) return no;
            continue;
        }
        if (x.type != y.type) return no;
        if (x.lit >= 0 || y.lit >= 0) {
            if (x.lit < 0 || y.lit < 0) return no;
            plan->sameLiterals.push_back({x.lit, y.lit});
            continue;
        }
        switch (x.type) {
        case Tok::Ident:
            if (!asciiEqualNoCase(identName(x), identName(y))) return no;
            break;
        case Tok::Word:
            if (!asciiEqualNoCase(x.text, y.text)) return no;
            break;
        default:
            if (x.text != y.text) return no;
        }
    }
    plan->parts.push_back(emitPart(v, uB, uE, true, spid_, std::string_view()));
    plan->parts.push_back(emitPart(v, iB, iE, true, spid_, std::string_view()));
    // With plain values the probe asks, in one seek, whether the key has a row
    // that differs: SELECT MAX(NOT holds) FROM t WHERE w is NULL for no row (the
    // INSERT runs), 1 where a row differs (the UPDATE runs) and 0 where every
    // row holds the values already, which are then not written again.
    UnchangedTest same;
    if (unchangedTest(v, uB, uE, same)) {
        std::vector<Token> probe{word("SELECT"), word("MAX"), punct(Tok::LParen, "("), word("NOT")};
        probe.insert(probe.end(), same.holds.begin(), same.holds.end());
        probe.push_back(punct(Tok::RParen, ")"));
        probe.push_back(word("FROM"));
        probe.insert(probe.end(), same.table.begin(), same.table.end());
        probe.push_back(word("WHERE"));
        probe.insert(probe.end(), same.where.begin(), same.where.end());
        plan->parts.push_back(emitPart(probe, 0, probe.size(), true, spid_, std::string_view()));
    }
    return plan;
}

// The parts of UPDATE t SET a = x, b = y WHERE w when its SET list is plain
// columns given plain values: the table's name, the condition that a row
// holds the values already ( a IS x COLLATE BINARY AND b IS y COLLATE BINARY )
// and w. IS compares with the column's affinity, as the write would store the
// value, and BINARY keeps 'abc' over 'ABC' a change. False for any other
// UPDATE, and for a table with triggers, which must see every write.
bool Adapter::unchangedTest(const std::vector<Token>& v, size_t b, size_t e, UnchangedTest& out) {
    if (b >= e || !isWord(v[b], "UPDATE")) return false;
    const size_t nameE = skipName(v, b + 1, e);
    if (nameE == b + 1) return false;
    const size_t set = skipHint(v, nameE, e);
    if (set >= e || !isWord(v[set], "SET")) return false;
    for (const char* x : {"FROM", "OUTPUT", "OPTION"})
        if (topLevel(v, set, e, x) < e) return false;
    const size_t where = topLevel(v, set, e, "WHERE");
    if (where >= e || where + 1 >= e) return false;
    const auto items = splitCommas(v, set + 1, where);
    if (items.empty()) return false;
    for (auto [ib, ie] : items) {
        if (ie - ib != 3 || !(v[ib].type == Tok::Ident || v[ib].type == Tok::Word) || isConditionWord(v[ib]) ||
            v[ib + 1].type != Tok::Op || v[ib + 1].text != "=")
            return false;
        const Token& x = v[ib + 2];
        if (!(((x.type == Tok::String || x.type == Tok::Number) && x.lit >= 0) || x.type == Tok::Param)) return false;
    }
    const Token& table = v[nameE - 1];
    if (isTempName(table) || runner_.hasTriggers(table.type == Tok::Ident ? identName(table) : std::string(table.text)))
        return false;
    out.table.assign(v.begin() + static_cast<long>(b + 1), v.begin() + static_cast<long>(nameE));
    out.where.assign(v.begin() + static_cast<long>(where + 1), v.begin() + static_cast<long>(e));
    out.holds.clear();
    out.holds.push_back(punct(Tok::LParen, "("));
    for (size_t k = 0; k < items.size(); ++k) {
        if (k) out.holds.push_back(word("AND"));
        out.holds.push_back(v[items[k].first]);
        out.holds.push_back(word("IS"));
        out.holds.push_back(v[items[k].first + 2]);
        out.holds.push_back(word("COLLATE"));
        out.holds.push_back(word("BINARY"));
    }
    out.holds.push_back(punct(Tok::RParen, ")"));
    return true;
}

bool Adapter::runUpsert(Ctx& c, size_t pos, bool stopAtElse, bool inBlock, size_t& next) {
    const std::vector<Token>& v = c.toks;
    const size_t n = v.size() - 1;  // the End mark
    size_t i = pos + 1;
    const bool negated = isWord(v[i], "NOT");
    if (negated) ++i;
    if (i + 1 >= n || !isWord(v[i], "EXISTS") || v[i + 1].type != Tok::LParen) return false;
    size_t close = matchParen(v, i + 1, n);
    if (close >= n) return false;
    const size_t thenB = close + 1;
    if (!isWord(v[thenB], negated ? "INSERT" : "UPDATE")) return false;
    const size_t thenE = simpleEnd(c, thenB, true, inBlock);
    size_t k = thenE;
    if (v[k].type == Tok::Semi && k + 1 < n && isWord(v[k + 1], "ELSE")) ++k;
    if (!isWord(v[k], "ELSE")) return false;
    const size_t elseB = k + 1;
    if (elseB >= n || !isWord(v[elseB], negated ? "UPDATE" : "INSERT")) return false;
    const size_t elseE = simpleEnd(c, elseB, stopAtElse, inBlock);
    if (isWord(v[elseE], "ELSE")) return false;
    shapeKey(c.toks, pos, elseE, c.literals, true);
    std::shared_ptr<Plan> plan = cachedPlan();
    if (!plan) {
        plan = buildUpsert(c, pos, thenB, thenE, elseB, elseE, negated);
        keepPlan(plan);
    }
    if (plan->kind != Plan::Upsert) return false;
    for (auto [a, b] : plan->sameLiterals)
        if (c.literals.at(static_cast<size_t>(a)) != c.literals.at(static_cast<size_t>(b))) return false;
    if (pos == 0 && elseE == c.stmtEnd) {
        c.topPlan = plan;
        c.topKey = key_;
    }
    runPlan(c, *plan, false, false);
    next = elseE;
    return true;
}

// ---- Statements that fit a template -----------------------------------------------------------

namespace {

constexpr size_t kTemplates = 8;

bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }
bool isDigitChar(char ch) { return ch >= '0' && ch <= '9'; }

// The extent of a number at i as the tokenizer reads it, or i when there is none.
size_t numberEnd(std::string_view s, size_t i) {
    const size_t n = s.size();
    size_t j = i;
    if (j < n && s[j] == '.' && !(j + 1 < n && isDigitChar(s[j + 1]))) return i;
    if (j >= n || !(isDigitChar(s[j]) || s[j] == '.')) return i;
    if (s[j] == '0' && j + 1 < n && (s[j + 1] == 'x' || s[j + 1] == 'X')) return i;  // a binary value: not a slot
    while (j < n && isDigitChar(s[j])) ++j;
    if (j < n && s[j] == '.') {
        ++j;
        while (j < n && isDigitChar(s[j])) ++j;
    }
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < n && isDigitChar(s[k])) {
            j = k;
            while (j < n && isDigitChar(s[j])) ++j;
        }
    }
    return j;
}

} // namespace

void Adapter::remember(Ctx& c) {
    if (!c.topPlan) return;
    std::shared_ptr<Plan> plan = std::move(c.topPlan);
    c.topPlan.reset();
    for (size_t k = 0; k < recent_.size(); ++k)
        if (recent_[k].key == c.topKey) {
            if (k) std::rotate(recent_.begin(), recent_.begin() + static_cast<long>(k), recent_.begin() + static_cast<long>(k) + 1);
            recent_[0].plan = std::move(plan);
            return;
        }
    Template t;
    t.key = c.topKey;
    t.plan = std::move(plan);
    uint32_t at = 0;
    for (uint32_t k = 0; k < t.key.size(); ++k)
        if (t.key[k] == '\x01' || t.key[k] == '\x02') {
            t.parts.push_back({at, k - at, t.key[k]});
            at = k + 1;
        }
    t.parts.push_back({at, static_cast<uint32_t>(t.key.size()) - at, 0});
    if (recent_.size() >= kTemplates) recent_.pop_back();
    recent_.insert(recent_.begin(), std::move(t));
}

// Whether the statement at pos is the template's statement with other literals:
// the same text around them, each slot holding a whole literal of its kind, and
// the statement ending there (a ';' not followed by ELSE, or the end of the batch).
bool Adapter::fits(const Template& t, std::string_view s, size_t& pos, std::vector<ParamValue>& literals) const {
    const size_t n = s.size();
    size_t i = pos;
    size_t lit = 0;
    auto slotText = [&]() -> std::string& {
        if (lit >= literals.size()) literals.emplace_back(std::in_place_type<std::string>);
        std::string* slot = std::get_if<std::string>(&literals[lit]);
        if (!slot) slot = &literals[lit].emplace<std::string>();
        ++lit;
        return *slot;
    };
    for (const Template::Part& p : t.parts) {
        if (p.len) {
            if (n - i < p.len || std::memcmp(s.data() + i, t.key.data() + p.at, p.len) != 0) return false;
            i += p.len;
        }
        if (p.slot == '\x01') {
            size_t j = i;
            bool esc = false;
            for (;;) {
                const void* q = j < n ? std::memchr(s.data() + j, '\'', n - j) : nullptr;
                if (!q) return false;
                j = static_cast<size_t>(static_cast<const char*>(q) - s.data());
                if (j + 1 < n && s[j + 1] == '\'') {
                    esc = true;
                    j += 2;
                    continue;
                }
                break;
            }
            std::string& v = slotText();
            if (!esc) v.assign(s.data() + i, j - i);
            else {
                v.clear();
                for (size_t k = i; k < j; ++k) {
                    v += s[k];
                    if (s[k] == '\'') ++k;
                }
            }
            i = j;
        } else if (p.slot == '\x02') {
            size_t j = numberEnd(s, i);
            if (j == i) return false;
            ParamValue v = numberValue(s.substr(i, j - i));
            if (lit < literals.size()) literals[lit] = std::move(v);
            else literals.push_back(std::move(v));
            ++lit;
            i = j;
        }
    }
    while (i < n && isSpace(s[i])) ++i;
    if (i < n) {
        if (s[i] != ';') return false;
        ++i;
        size_t k = i;
        while (k < n && isSpace(s[k])) ++k;
        if (n - k >= 4 && asciiEqualNoCase(s.substr(k, 4), "ELSE") && (n - k == 4 || !(asciiAlnum(s[k + 4]) ||
                                                                        s[k + 4] == '_' || s[k + 4] == '#' || s[k + 4] == '@' || s[k + 4] == '$' ||
                                                                        static_cast<unsigned char>(s[k + 4]) >= 0x80)))
            return false;
    }
    literals.resize(lit);
    pos = i;
    return true;
}

bool Adapter::runTemplate(Ctx& c, size_t& pos) {
    for (size_t k = 0; k < recent_.size(); ++k) {
        size_t end = pos;
        if (!fits(recent_[k], c.text, end, c.literals)) continue;
        std::shared_ptr<Plan> plan = recent_[k].plan;
        if (plan->kind == Plan::Upsert) {
            bool same = true;
            for (auto [a, b] : plan->sameLiterals)
                if (c.literals.at(static_cast<size_t>(a)) != c.literals.at(static_cast<size_t>(b))) same = false;
            if (!same) return false;
        }
        if (k) std::rotate(recent_.begin(), recent_.begin() + static_cast<long>(k), recent_.begin() + static_cast<long>(k) + 1);
        Dataset ds = runPlan(c, *plan, c.wantRows && plan->kind != Plan::Upsert, false);
        if (c.wantRows && ds.fieldCount() > 0) {
            c.result = std::move(ds);
            c.haveResult = true;
        }
        pos = end;
        return true;
    }
    return false;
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
            if (asciiEqualNoCase(t.text, "CASE")) ++caseDepth;
            else if (asciiEqualNoCase(t.text, "END")) {
                if (caseDepth > 0) --caseDepth;
                else if (depth == 0 && inBlock) break;
            } else if (depth == 0 && caseDepth == 0 && stopAtElse && asciiEqualNoCase(t.text, "ELSE")) break;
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
        size_t next = 0;
        if (!skip && runUpsert(c, pos, stopAtElse, inBlock, next)) return next;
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
                if (name.size() > 8 && asciiEqualNoCase(std::string_view(name).substr(0, 8), "tempdb..")) {
                    name = name.substr(8);
                    temp = true;
                }
                auto strip = [](std::string s) {
                    if (s.size() > 4 && asciiEqualNoCase(std::string_view(s).substr(0, 4), "dbo.")) s = s.substr(4);
                    if (s.size() > 6 && asciiEqualNoCase(std::string_view(s).substr(0, 6), "[dbo].")) s = s.substr(6);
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
    c.toks.reserve(256);
    c.text = batch;
    c.params = &params;
    c.wantRows = wantRows;
    // One top-level statement at a time: a statement that fits a recent template
    // runs at once; any other is tokenized (an IF with its ELSE, a BEGIN block
    // whole), run, and becomes a template when one plan ran all of it.
    Tokenizer tz(batch);
    const size_t n = batch.size();
    size_t pos = 0;
    int depth = 0, caseDepth = 0, beginDepth = 0;
    // the depths after the token just appended to c.toks
    auto track = [&]() {
        const Token& k = c.toks.back();
        if (k.type == Tok::LParen) ++depth;
        else if (k.type == Tok::RParen) --depth;
        else if (k.type == Tok::Word && k.text.size() >= 3) {
            if (asciiEqualNoCase(k.text, "CASE")) ++caseDepth;
            else if (asciiEqualNoCase(k.text, "BEGIN")) ++beginDepth;
            else if ((asciiEqualNoCase(k.text, "TRAN") || asciiEqualNoCase(k.text, "TRANSACTION") ||
                      asciiEqualNoCase(k.text, "TRY") || asciiEqualNoCase(k.text, "DISTRIBUTED")) &&
                     c.toks.size() >= 2 && isWord(c.toks[c.toks.size() - 2], "BEGIN"))
                --beginDepth;
            else if (asciiEqualNoCase(k.text, "END")) {
                if (caseDepth > 0) --caseDepth;
                else if (beginDepth > 0) --beginDepth;
            }
        }
    };
    for (;;) {
        while (pos < n && (isSpace(batch[pos]) || batch[pos] == ';')) ++pos;
        if (pos >= n) break;
        if (!recent_.empty() && runTemplate(c, pos)) continue;
        c.toks.clear();
        depth = caseDepth = beginDepth = 0;
        tz.seek(pos);
        bool more = true;
        while (more) {
            // read straight into the statement's token list
            if (!tz.next(c.toks.emplace_back())) {
                c.toks.pop_back();
                more = false;
                break;
            }
            track();
            if (c.toks.back().type == Tok::Semi && depth == 0 && caseDepth == 0 && beginDepth == 0) {
                const size_t before = tz.position();
                Token nx;
                if (!tz.next(nx)) {
                    more = false;
                    break;
                }
                if (isWord(nx, "ELSE")) {
                    c.toks.push_back(nx);
                    track();
                    continue;
                }
                tz.seek(before);
                break;
            }
        }
        pos = more ? tz.position() : n;
        // the statement's own end: its last ';' or the end of the text
        c.stmtEnd = c.toks.size();
        while (c.stmtEnd > 0 && c.toks[c.stmtEnd - 1].type == Tok::Semi) --c.stmtEnd;
        Token end;
        end.type = Tok::End;
        c.toks.push_back(end);
        c.topPlan.reset();
        runTokens(c);
        remember(c);
    }
    return c.haveResult ? std::move(c.result) : Dataset();
}

namespace {

// The cache key of a shape whose every slot holds a text literal.
std::string shapeKeyOf(const StatementShape& shape) {
    std::string key;
    for (const auto& p : shape.pieces()) {
        key += p.fixed;
        if (p.value != std::string::npos) key += "'\x01'";
    }
    const size_t b = key.find_first_not_of(" \t\r\n");
    size_t e = key.find_last_not_of(" \t\r\n;");
    return b == std::string::npos ? std::string() : key.substr(b, e + 1 - b);
}

// A quoted literal's text, its doubled quotes made single; false for anything else.
bool literalText(const std::string& quoted, std::string& out) {
    const size_t n = quoted.size();
    if (n < 2 || quoted[0] != '\'' || quoted[n - 1] != '\'') return false;
    out.clear();
    // the runs between quotes are copied whole; each inner quote must be doubled
    size_t i = 1;
    for (;;) {
        const size_t q = quoted.find('\'', i);
        out.append(quoted, i, q - i);
        if (q == n - 1) return true;
        if (q + 2 >= n || quoted[q + 1] != '\'') return false;
        out += '\'';
        i = q + 2;
    }
}

} // namespace

void Adapter::runShaped(const StatementShape& shape, const std::vector<std::string>& values) {
    auto known = shaped_.find(shape.id());
    if (known == shaped_.end()) {
        run(shape.render(values), {}, false);
        // The plan that ran the whole text became the first template; it takes
        // the values in slot order when its key is the shape's.
        Shaped s;
        if (!recent_.empty() && recent_[0].key == shapeKeyOf(shape) &&
            (recent_[0].plan->kind == Plan::Upsert || recent_[0].plan->kind == Plan::Sql))
            s.plan = recent_[0].plan;
        if (s.plan) {
            const auto& pieces = shape.pieces();
            std::vector<char> used;
            for (size_t k = 0; k + 1 < pieces.size(); ++k) {
                const auto v = static_cast<uint32_t>(pieces[k].value);
                s.slotValues.push_back(v);
                if (used.size() <= v) used.resize(v + 1, 0);
                if (!used[v]) s.usedValues.push_back(v);
                used[v] = 1;
            }
            std::vector<PlanPart> parts = s.plan->parts;
            const std::string text = shape.render(values);
            std::vector<Token> toks = tokenize(text);
            size_t e = toks.size() - 1;
            while (e > 0 && toks[e - 1].type == Tok::Semi) --e;
            std::vector<ParamValue> lits;
            if (e > 0) shapeKey(toks, 0, e, lits, true);
            // A lone UPDATE of a shape is what a step sends row after row, often
            // with the values the row holds already: those rows are left alone.
            // Nothing reads its count of changed rows (a batch that asks for
            // it is text, not a shape).
            const bool startsUpdate = e > 0 && isWord(toks[0], "UPDATE");
            UnchangedTest same;
            if (s.plan->kind == Plan::Sql && parts.size() == 1 && startsUpdate && unchangedTest(toks, 0, e, same)) {
                // UPDATE t SET .. WHERE ( w ) AND NOT holds
                const size_t where = topLevel(toks, 0, e, "WHERE");
                std::vector<Token> guarded(toks.begin(), toks.begin() + static_cast<long>(where + 1));
                guarded.push_back(punct(Tok::LParen, "("));
                guarded.insert(guarded.end(), same.where.begin(), same.where.end());
                guarded.push_back(punct(Tok::RParen, ")"));
                guarded.push_back(word("AND"));
                guarded.push_back(word("NOT"));
                guarded.insert(guarded.end(), same.holds.begin(), same.holds.end());
                parts[0] = emitPart(guarded, 0, guarded.size(), true, spid_, std::string_view());
            }
            bool direct = true;
            for (const PlanPart& part : parts) {
                std::vector<uint32_t> args;
                PlanPart numbered;
                numbered.sql.reserve(part.sql.size() + part.args.size() * 3);
                std::vector<uint32_t> number;  // by value: its parameter's number, 0 for none yet
                size_t from = 0;
                if (part.argAt.size() != part.args.size()) direct = false;
                for (size_t k = 0; direct && k < part.args.size(); ++k) {
                    const ArgSource& a = part.args[k];
                    if (a.kind != ArgKind::Literal || a.index < 0 || static_cast<size_t>(a.index) >= s.slotValues.size()) {
                        direct = false;
                        break;
                    }
                    const uint32_t v = s.slotValues[static_cast<size_t>(a.index)];
                    if (number.size() <= v) number.resize(v + 1, 0);
                    if (!number[v]) {
                        args.push_back(v);
                        number[v] = static_cast<uint32_t>(args.size());
                    }
                    numbered.sql.append(part.sql, from, part.argAt[k] - from);
                    numbered.sql += "?" + std::to_string(number[v]);
                    from = part.argAt[k] + 1;
                }
                numbered.sql.append(part.sql, from, std::string::npos);
                s.parts.push_back(std::move(numbered));
                s.argValues.push_back(std::move(args));
            }
            if (!direct) {
                s.argValues.clear();
                s.parts.clear();
            } else if (s.plan->kind == Plan::Upsert || startsUpdate) {
                findNumericValues(s, toks, e);
            }
        }
        if (shaped_.size() >= kTemplates * 8) shaped_.clear();
        shaped_.emplace(shape.id(), std::move(s));
        return;
    }
    if (!known->second.plan) {
        run(shape.render(values), {}, false);
        return;
    }
    if (!known->second.argValues.empty()) {
        if (!runShapedValues(known->second, values)) run(shape.render(values), {}, false);
        return;
    }
    std::shared_ptr<Plan> plan = known->second.plan;
    Ctx c;
    const auto& pieces = shape.pieces();
    // A value is read once however many slots it fills (a row of daily costs has
    // a dozen values in some four hundred slots); each slot points at its value.
    c.literals.resize(values.size());
    std::vector<char> read(values.size(), 0);
    c.slots.resize(pieces.size() - 1);
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        const size_t v = pieces[k].value;
        if (!read.at(v)) {
            if (!literalText(values[v], c.literals[v].emplace<std::string>())) {
                run(shape.render(values), {}, false);
                return;
            }
            read[v] = 1;
        }
        c.slots[k] = &c.literals[v];
    }
    if (plan->kind == Plan::Upsert)
        for (auto [a, b] : plan->sameLiterals)
            if (c.literal(a) != c.literal(b)) {
                run(shape.render(values), {}, false);
                return;
            }
    runPlan(c, *plan, false, false);
}

namespace {

// A number as a program writes one: digits, with a sign and a decimal part or
// not, fifteen digits at most (so that an integer's text and its real agree).
bool plainNumber(const std::string& t) {
    size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0, digits = 0;
    const size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i == start) return false;
    if (i < t.size() && t[i] == '.') {
        const size_t frac = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
        if (i == frac) return false;
    }
    return i == t.size() && digits <= 15;
}

} // namespace

// A value that goes only into columns of numeric affinity (SET col = value,
// an INSERT's VALUES) is converted by the engine at every slot it fills: a
// row of daily costs has six values in almost two hundred such slots. Those
// values are found here; each row's number texts among them are then read
// once, by the engine's own conversion, and bound as numbers, which the
// columns store as they would store the texts.
void Adapter::findNumericValues(Shaped& s, const std::vector<Token>& v, size_t e) {
    std::vector<std::string> slotColumn(s.slotValues.size());
    std::string table;
    auto nameOf = [](const Token& t) { return t.type == Tok::Ident ? identName(t) : std::string(t.text); };
    auto slotOf = [&](const Token& t) {
        return (t.type == Tok::String || t.type == Tok::Number) && t.lit >= 0 &&
                       static_cast<size_t>(t.lit) < slotColumn.size()
                   ? t.lit
                   : -1;
    };
    // the table a statement writes, the same for all of its statements
    auto sameTable = [&](const Token& name) {
        const std::string t = nameOf(name);
        if (!table.empty() && !asciiEqualNoCase(t, table)) return false;
        table = t;
        return true;
    };
    for (size_t i = 0; i < e; ++i) {
        if (isWord(v[i], "UPDATE")) {
            const size_t nameE = skipName(v, i + 1, e);
            if (nameE == i + 1 || !sameTable(v[nameE - 1])) return;
            const size_t set = skipHint(v, nameE, e);
            if (set >= e || !isWord(v[set], "SET")) return;
            size_t end = set + 1;
            for (int depth = 0; end < e; ++end) {
                if (v[end].type == Tok::LParen) ++depth;
                else if (v[end].type == Tok::RParen) --depth;
                else if (depth == 0 && (isWord(v[end], "WHERE") || isWord(v[end], "ELSE") || isWord(v[end], "FROM")))
                    break;
            }
            for (auto [ib, ie] : splitCommas(v, set + 1, end))
                if (ie - ib == 3 && v[ib + 1].type == Tok::Op && v[ib + 1].text == "=" && slotOf(v[ib + 2]) >= 0)
                    slotColumn[static_cast<size_t>(v[ib + 2].lit)] = upper(nameOf(v[ib]));
            i = end - 1;
        } else if (isWord(v[i], "INSERT")) {
            size_t j = i + 1;
            if (j < e && isWord(v[j], "INTO")) ++j;
            const size_t nameE = skipName(v, j, e);
            if (nameE == j || !sameTable(v[nameE - 1]) || nameE >= e || v[nameE].type != Tok::LParen) return;
            const size_t colsE = matchParen(v, nameE, e);
            if (colsE + 2 >= e || !isWord(v[colsE + 1], "VALUES") || v[colsE + 2].type != Tok::LParen) return;
            const size_t valsE = matchParen(v, colsE + 2, e);
            const auto cols = splitCommas(v, nameE + 1, colsE), vals = splitCommas(v, colsE + 3, valsE);
            if (cols.size() != vals.size()) return;
            for (size_t k = 0; k < cols.size(); ++k)
                if (cols[k].second - cols[k].first == 1 && vals[k].second - vals[k].first == 1 &&
                    slotOf(v[vals[k].first]) >= 0)
                    slotColumn[static_cast<size_t>(v[vals[k].first].lit)] = upper(nameOf(v[cols[k].first]));
            i = valsE;
        }
    }
    if (table.empty()) return;
    const std::map<std::string, char> affinity = runner_.columnAffinities(table);
    if (affinity.empty()) return;
    std::vector<int> uses;
    for (size_t k = 0; k < slotColumn.size(); ++k) {
        const uint32_t val = s.slotValues[k];
        if (uses.size() <= val) uses.resize(val + 1, 0);
        if (uses[val] < 0) continue;
        const auto a = slotColumn[k].empty() ? affinity.end() : affinity.find(slotColumn[k]);
        // anywhere else (a key, a condition) the value stays the text it is
        if (a == affinity.end() || (a->second != 'C' && a->second != 'D' && a->second != 'E')) uses[val] = -1;
        else ++uses[val];
    }
    size_t slots = 0;
    for (size_t val = 0; val < uses.size(); ++val)
        if (uses[val] > 0) {
            s.numericValues.push_back(static_cast<uint32_t>(val));
            slots += static_cast<size_t>(uses[val]);
        }
    // Reading the numbers is a statement of its own: it pays where values fill many slots.
    if (slots <= 4 * s.numericValues.size()) s.numericValues.clear();
}

// What runPlan does for a plan of the shape's slots, each argument bound to
// its value straight away. False (nothing run) when the row must run as text.
// Its parts are engine statements only: nothing runs T-SQL of its own meanwhile.
bool Adapter::runShapedValues(Shaped& s, const std::vector<std::string>& values) {
    std::vector<ParamValue>& lits = shapedLiterals_;
    if (lits.size() < values.size()) lits.resize(values.size());
    for (uint32_t v : s.usedValues) {
        const std::string& quoted = values.at(v);  // too few values raise as the slot list did
        std::string* text = std::get_if<std::string>(&lits[v]);
        if (!text) text = &lits[v].emplace<std::string>();
        if (!literalText(quoted, *text)) return false;
    }
    const Plan& plan = *s.plan;
    if (plan.kind == Plan::Upsert)
        for (auto [a, b] : plan.sameLiterals)
            if (lits[s.slotValues.at(static_cast<size_t>(a))] != lits[s.slotValues.at(static_cast<size_t>(b))])
                return false;
    if (!s.numericValues.empty()) {
        numberTexts_.clear();
        numberValues_.clear();
        for (uint32_t v : s.numericValues)
            if (const std::string* t = std::get_if<std::string>(&lits[v]); t && plainNumber(*t)) {
                numberTexts_.push_back(t);
                numberValues_.push_back(v);
            }
        if (!numberTexts_.empty() && runner_.realValues(numberTexts_, reals_))
            for (size_t k = 0; k < numberValues_.size(); ++k) lits[numberValues_[k]] = reals_[k];
    }
    auto runPart = [&](size_t k, bool wantRows) {
        argPtrs_.clear();
        for (uint32_t v : s.argValues[k]) argPtrs_.push_back(&lits[v]);
        return runner_.run(s.parts[k], argPtrs_, plan.cacheable, wantRows, wantRows);
    };
    if (plan.kind != Plan::Upsert) {
        for (size_t k = 0; k < plan.parts.size(); ++k) runPart(k, false);
        return true;
    }
    runUpsertParts(plan, runPart);
    return true;
}

// The INSERT of an upsert runs only where no row has the key; the UPDATE,
// without the probe, runs first and tells that by the rows it changed.
template <class RunPart> void Adapter::runUpsertParts(const Plan& plan, RunPart& runPart) {
    if (plan.parts.size() > 2) {
        const Dataset differs = runPart(2, true);
        if (differs.recordCount() == 0 || differs.isNull(0, 0)) runPart(1, false);
        else if (differs.value(0, 0) != "0") runPart(0, false);
        return;
    }
    runPart(0, false);
    if (runner_.changes() == 0) runPart(1, false);
}

std::vector<std::string> Adapter::translate(const std::string& statement) {
    auto toks = tokenize(statement);
    size_t e = toks.size() - 1;
    while (e > 0 && toks[e - 1].type == Tok::Semi) --e;
    std::vector<ParamValue> lits;
    shapeKey(toks, 0, e, lits, e > 0 && isDmlStart(toks[0]));
    auto plan = buildPlan(toks, 0, e, statement);
    std::vector<std::string> out;
    if (plan->kind == Plan::Exec) out.push_back("EXEC " + plan->procName);
    for (auto& p : plan->parts) out.push_back(p.sql);
    return out;
}

} // namespace qnl::tsql
