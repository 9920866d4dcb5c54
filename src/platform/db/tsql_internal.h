#pragma once
// Pieces of the T-SQL adapter shared by its units: token helpers, the emitter
// of engine SQL, the expression rewrites, MERGE and the statement plans.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/tsql_adapter.h"
#include "platform/text.h"

namespace qnl::tsql::detail {

inline bool isWord(const Token& t, std::string_view w) { return t.type == Tok::Word && asciiEqualNoCase(t.text, w); }

std::string stringValue(const Token& t);
std::string identName(const Token& t);
std::string quoteIdent(const std::string& name);
std::string quoteLiteral(const std::string& v);
[[noreturn]] void unsupported(std::string_view what, std::string_view stmt);
Token word(std::string_view w);
Token punct(Tok type, std::string_view w);
bool isTempName(const Token& t);
bool isHint(const Token& t);
// Index of the parenthesis that closes the one at open, or n.
size_t matchParen(const std::vector<Token>& v, size_t open, size_t n);
// Splits v[b,e) at commas outside parentheses.
std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Token>& v, size_t b, size_t e);
// Index just past a possibly qualified name ([dbo].[x], x, a.b.c) starting at i.
size_t skipName(const std::vector<Token>& v, size_t i, size_t e);
void append(std::vector<Token>& out, const std::vector<Token>& v, size_t b, size_t e);

// The engine column type of a server type name, or nullptr.
const char* mapType(std::string_view t);
// Engine SQL of v[b,e): casts and '+' rewritten, hints and owners dropped; with
// dml the lifted literals become bound values.
PlanPart emitPart(const std::vector<Token>& src, size_t b, size_t e, bool dml, int64_t spid, std::string_view stmt);

// '+' as the server reads it, and CAST to the engine's types.
void rewritePlus(std::vector<Token>& v);
void rewriteCasts(std::vector<Token>& v);

// MERGE as an UPDATE (or DELETE) and an INSERT over its source.
std::vector<std::vector<Token>> translateMerge(const std::vector<Token>& v, size_t b, size_t e, std::string_view stmt);

bool isDmlStart(const Token& t);

} // namespace qnl::tsql::detail
