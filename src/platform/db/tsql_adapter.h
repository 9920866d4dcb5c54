#pragma once
// The T-SQL adapter: runs the SQL text the program builds for SQL Server on an
// SQLite engine. A real tokenizer feeds token-level rewrites; control flow
// (IF [NOT] EXISTS, IF OBJECT_ID(..)) and EXEC of stored procedures are run by
// the adapter itself. Translations are cached by statement shape, with string
// literals lifted out as bound values, so a batch of many statements of one
// shape costs little more than one prepared statement.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/connection.h"

namespace qnl::tsql {

enum class Tok : uint8_t { Word, Ident, String, Number, Param, Var, Op, LParen, RParen, Comma, Semi, Dot, End };

struct Token {
    Tok type = Tok::End;
    std::string_view text;  // Ident: the name between its quotes; String: between its quotes; Param: the name
    char quote = 0;         // Ident: '[' or '"'
    bool escaped = false;   // String/Ident holds doubled quote characters
    int32_t lit = -1;       // String: its number among the statement's strings
};

// Raises DbError for an unclosed string, bracket or comment.
std::vector<Token> tokenize(std::string_view sql);

// The same, one token at a time (a batch of many statements is read in pieces).
class Tokenizer {
public:
    explicit Tokenizer(std::string_view sql) : s_(sql) {}
    // The next token; false (with an End token) when the text is used up.
    bool next(Token& tok);
    size_t position() const { return i_; }
    void seek(size_t pos) { i_ = pos; }

private:
    std::string_view s_;
    size_t i_ = 0;
};

enum class ArgKind : uint8_t { Literal, Named, Now, Fixed };
struct ArgSource {
    ArgKind kind = ArgKind::Fixed;
    int index = -1;        // Literal
    std::string name;      // Named
    std::string text;      // Fixed
};

struct PlanPart {
    std::string sql;                 // the engine's SQL, "?" for every bound value
    std::vector<ArgSource> args;
    std::vector<uint32_t> argAt;     // where each argument's "?" stands in sql
    std::shared_ptr<void> native;    // the runner's prepared statement, kept with a cached plan
};

struct Plan {
    // Upsert: parts[0] is an UPDATE, parts[1] the INSERT that runs when it changed no
    // row; NotUpsert marks an IF statement of that look that must run as written.
    // With plain values an upsert has parts[2], a probe that tells whether the
    // key has no row (the INSERT runs), a row that differs (the UPDATE runs) or
    // only rows that hold the values already (nothing runs).
    enum Kind { Sql, Exec, NoOp, Upsert, NotUpsert } kind = Sql;
    bool cacheable = false;
    std::vector<PlanPart> parts;
    std::string procName;            // Exec
    std::vector<ArgSource> procArgs; // Exec
    std::vector<std::pair<int32_t, int32_t>> sameLiterals;  // Upsert: literals of the two WHEREs that must agree
};

// What the engine under the adapter offers.
class Runner {
public:
    virtual ~Runner() = default;
    // Runs one engine statement. With wantRows the rows are returned; firstRowOnly stops after one.
    virtual Dataset run(PlanPart& part, const std::vector<const ParamValue*>& args, bool cache, bool wantRows,
                        bool firstRowOnly) = 0;
    virtual bool objectExists(const std::string& name, bool temp) = 0;
    // Whether writes to the table fire triggers: an UPDATE that would leave a
    // row as it is may then be passed over only when none does.
    virtual bool hasTriggers(const std::string& /*table*/) { return true; }
    // The affinity of each column of a table as the engine gives it ('A' blob,
    // 'B' text, 'C' numeric, 'D' integer, 'E' real), by upper-case name; empty
    // when the engine has no such notion.
    virtual std::map<std::string, char> columnAffinities(const std::string& /*table*/) { return {}; }
    // Each text read as the engine reads a number in a text (its own
    // conversion, last digit and all); false when it cannot.
    virtual bool realValues(const std::vector<const std::string*>& /*texts*/, std::vector<double>& /*out*/) {
        return false;
    }
    // Rows changed by the last INSERT, UPDATE or DELETE that run() ran.
    virtual int64_t changes() = 0;
};

class Adapter {
public:
    Adapter(Connection& conn, Runner& runner, int64_t spid) : conn_(conn), runner_(runner), spid_(spid) {}

    // Runs a batch; returns the last result set that has columns.
    Dataset run(const std::string& batch, const Params& params, bool wantRows);

    // One statement given as its shape and values. The first run of a shape
    // runs its text and keeps the plan that ran it; later runs bind the values
    // to that plan without making or reading text. A shape whose text no one
    // plan runs, or values that plan cannot take, run as text.
    void runShaped(const StatementShape& shape, const std::vector<std::string>& values);

    // The engine SQL of each part of one statement (tests, diagnostics).
    std::vector<std::string> translate(const std::string& statement);

    void clearCache() {
        shaped_.clear();
        cache_.clear();
        lru_.clear();
        recent_.clear();
    }
    size_t cacheSize() const { return cache_.size(); }
    // At most this many plans are kept; the least recently used goes first.
    void setCacheLimit(size_t plans) { maxPlans_ = plans < 1 ? 1 : plans; }
    static constexpr size_t kDefaultCacheLimit = 4096;

private:
    struct Ctx;
    size_t execStatement(Ctx& c, size_t pos, bool stopAtElse, bool inBlock, bool skip);
    size_t simpleEnd(Ctx& c, size_t pos, bool stopAtElse, bool inBlock) const;
    void runSimple(Ctx& c, size_t b, size_t e);
    bool evalExists(Ctx& c, size_t b, size_t e);
    std::unique_ptr<Plan> buildPlan(std::vector<Token>& toks, size_t b, size_t e, std::string_view text);
    std::unique_ptr<Plan> buildUpsert(Ctx& c, size_t pos, size_t thenB, size_t thenE, size_t elseB, size_t elseE,
                                      bool negated);
    bool runUpsert(Ctx& c, size_t pos, bool stopAtElse, bool inBlock, size_t& next);
    struct UnchangedTest {
        std::vector<Token> table, where, holds;  // UPDATE table SET .. WHERE where; holds: the row has the values
    };
    bool unchangedTest(const std::vector<Token>& toks, size_t b, size_t e, UnchangedTest& out);
    template <class RunPart> void runUpsertParts(const Plan& plan, RunPart& runPart);
    Dataset runPlan(Ctx& c, Plan& plan, bool wantRows, bool firstRowOnly);
    // The cache key of toks[b,e) in key_; every literal is lifted into `literals`
    // (numbers too, where the engine takes a bound value for them).
    void shapeKey(std::vector<Token>& toks, size_t b, size_t e, std::vector<ParamValue>& literals, bool liftNumbers);
    std::shared_ptr<Plan> cachedPlan();
    void keepPlan(std::shared_ptr<Plan> plan);
    // The statements a batch ran last, as templates: their text with a slot per
    // literal. A statement that fits one runs its plan without being tokenized.
    struct Template {
        std::string key;
        struct Part { uint32_t at, len; char slot; };  // a fixed run of key, then a slot ('\1' text, '\2' number, 0 none)
        std::vector<Part> parts;
        std::shared_ptr<Plan> plan;
    };
    void remember(Ctx& c);
    bool runTemplate(Ctx& c, size_t& pos);
    bool fits(const Template& t, std::string_view text, size_t& pos, std::vector<ParamValue>& literals) const;
    void runTokens(Ctx& c);

    Connection& conn_;
    Runner& runner_;
    int64_t spid_;
    std::string key_;
    std::vector<const ParamValue*> argPtrs_;
    std::vector<ParamValue> temps_;
    struct CacheEntry {
        std::shared_ptr<Plan> plan;
        std::list<const std::string*>::iterator use;
    };
    std::unordered_map<std::string, CacheEntry> cache_;
    std::list<const std::string*> lru_;  // most recently used first; points at cache_'s keys
    std::vector<Template> recent_;       // most recently used first
    // A shape's plan (null: run as text) and, when every argument of its parts
    // is one of the shape's slots, the value each argument takes: a row binds
    // its values without a slot list of its own.
    struct Shaped {
        std::shared_ptr<Plan> plan;
        // The plan's parts with a numbered parameter per value (?1, ?2, ...):
        // a value that fills many slots is bound once. argValues: per part, the
        // value of each parameter; empty: the row runs through runPlan.
        std::vector<PlanPart> parts;
        std::vector<std::vector<uint32_t>> argValues;
        std::vector<uint32_t> slotValues;              // per slot
        std::vector<uint32_t> usedValues;              // the values some slot takes, each once
        // Values that go only into columns of numeric affinity, each in many
        // slots: a number text among them is read once and bound as a number,
        // sparing the engine the same conversion slot by slot.
        std::vector<uint32_t> numericValues;
    };
    bool runShapedValues(Shaped& s, const std::vector<std::string>& values);
    void findNumericValues(Shaped& s, const std::vector<Token>& toks, size_t e);
    std::unordered_map<uint64_t, Shaped> shaped_;  // by shape id
    std::vector<ParamValue> shapedLiterals_;
    std::vector<const std::string*> numberTexts_;
    std::vector<uint32_t> numberValues_;
    std::vector<double> reals_;
    size_t maxPlans_ = kDefaultCacheLimit;
};

} // namespace qnl::tsql
