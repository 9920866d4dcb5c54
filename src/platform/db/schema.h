#pragma once
#include <string>

#include "platform/db/connection.h"

namespace qnl {

// Creates the tables of a database kind ("common", "company", "till", "control"):
// the files schemaDir/<kind>/*.sql in name order, statement by statement, in the
// engine's own SQL, as the sqlite3 shell would apply them (each table has one
// CREATE TABLE; nothing is skipped). Raises DbError naming the file on a
// failing statement.
void applySchema(Connection& conn, const std::string& schemaDir, const std::string& kind);

} // namespace qnl
