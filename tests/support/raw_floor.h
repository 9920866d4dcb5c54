#pragma once
// The raw SQLite floor of what a run wrote: the rows it added to a database,
// written again through one prepared statement per table with bound values.
#include <map>
#include <string>

namespace qnl::test {

// Rows per table of a SQLite database file.
std::map<std::string, long long> rowCounts(const std::string& path);
// The last `added` rows of each table written again into a copy of the
// database emptied of them, one transaction per table; the seconds of the
// writes only. `rows` is the number of rows written.
double rawFloor(const std::string& dbPath, const std::map<std::string, long long>& added, long long& rows);

} // namespace qnl::test
