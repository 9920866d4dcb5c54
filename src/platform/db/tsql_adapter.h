#pragma once
// The T-SQL adapter: runs the SQL text the program builds for SQL Server on an
// SQLite engine. A real tokenizer feeds token-level rewrites; control flow
// (IF [NOT] EXISTS, IF OBJECT_ID(..)) and EXEC of stored procedures are run by
// the adapter itself. Translations are cached by statement shape, with string
// literals lifted out as bound values, so a batch of many statements of one
// shape costs little more than one prepared statement.
#include <cstdint>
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
    std::shared_ptr<void> native;    // the runner's prepared statement, kept with a cached plan
};

struct Plan {
    enum Kind { Sql, Exec, NoOp } kind = Sql;
    bool cacheable = false;
    std::vector<PlanPart> parts;
    std::string procName;            // Exec
    std::vector<ArgSource> procArgs; // Exec
};

// What the engine under the adapter offers.
class Runner {
public:
    virtual ~Runner() = default;
    // Runs one engine statement. With wantRows the rows are returned; firstRowOnly stops after one.
    virtual Dataset run(PlanPart& part, const std::vector<const ParamValue*>& args, bool cache, bool wantRows,
                        bool firstRowOnly) = 0;
    virtual bool objectExists(const std::string& name, bool temp) = 0;
};

class Adapter {
public:
    Adapter(Connection& conn, Runner& runner, int64_t spid) : conn_(conn), runner_(runner), spid_(spid) {}

    // Runs a batch; returns the last result set that has columns.
    Dataset run(const std::string& batch, const Params& params, bool wantRows);

    // The engine SQL of each part of one statement (tests, diagnostics).
    std::vector<std::string> translate(const std::string& statement);

    void clearCache() { cache_.clear(); }
    size_t cacheSize() const { return cache_.size(); }

private:
    struct Ctx;
    size_t execStatement(Ctx& c, size_t pos, bool stopAtElse, bool inBlock, bool skip);
    size_t simpleEnd(Ctx& c, size_t pos, bool stopAtElse, bool inBlock) const;
    void runSimple(Ctx& c, size_t b, size_t e);
    bool evalExists(Ctx& c, size_t b, size_t e);
    std::unique_ptr<Plan> buildPlan(std::vector<Token>& toks, size_t b, size_t e, std::string_view text);
    Dataset runPlan(Ctx& c, Plan& plan, bool wantRows, bool firstRowOnly);
    void shapeKey(std::vector<Token>& toks, size_t b, size_t e, std::vector<ParamValue>& literals);
    void runTokens(Ctx& c);

    Connection& conn_;
    Runner& runner_;
    int64_t spid_;
    std::string key_;
    std::vector<const ParamValue*> argPtrs_;
    std::vector<ParamValue> temps_;
    std::unordered_map<std::string, std::unique_ptr<Plan>> cache_;
};

} // namespace qnl::tsql
