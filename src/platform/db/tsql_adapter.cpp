#include "platform/db/tsql_adapter.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/raised_error.h"

#include "platform/db/tsql_internal.h"

namespace qnl::tsql {

using namespace detail;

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
