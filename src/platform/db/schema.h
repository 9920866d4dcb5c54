#pragma once
#include <string>

#include "platform/db/connection.h"

namespace qnl {

// Creates the tables of a database kind ("common", "company", "till", "control"):
// the files schemaDir/<kind>/*.sql in name order, statement by statement, in the
// engine's own SQL. An "ALTER TABLE t ADD COLUMN c ..." whose column exists is
// skipped, so a file may add columns to a table another file created.
// Raises DbError naming the file on a failing statement.
void applySchema(Connection& conn, const std::string& schemaDir, const std::string& kind);

} // namespace qnl
