#pragma once
// The raw SQLite floor of what a run wrote to a database: the rows it inserted,
// changed and deleted (found by comparing the database before and after the
// run) written again into a copy of it as it was before, through one prepared
// statement per table and kind with bound values, one transaction per table.
#include <map>
#include <string>

namespace qnl::test {

// Rows per table of a SQLite database file.
std::map<std::string, long long> rowCounts(const std::string& path);

// A page-for-page copy of a database as its connections see it (its
// write-ahead log included), to be compared with it later.
void snapshotDatabase(const std::string& path, const std::string& copyPath);

struct Written {
    long long inserted = 0, changed = 0, deleted = 0;
    long long rows() const { return inserted + changed + deleted; }
};

// What differs between `beforePath` and `afterPath` (rows matched by rowid),
// written again into a copy of `beforePath`; the seconds of the writes only.
double rawFloor(const std::string& beforePath, const std::string& afterPath, Written& written);

} // namespace qnl::test
