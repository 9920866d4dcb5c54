/*
 * Measures how long bare SQLite takes to repeat the row changes between two database files, and
 * counts those changes. rawFloor works on a copy of the earlier file: it attaches the later file,
 * gathers the differences of each table in memory, detaches it and only then writes under the
 * clock, so reading and comparing cost no measured time. A value travels as a type and a text in
 * Row, filled by readRows and turned back into a bound value by bindOne. rowCounts and
 * snapshotDatabase open their files through the same openRaw, which ends the process with code 1
 * when an open fails.
 */
#include "support/raw_floor.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/db/qnltext_collation.h"

namespace qnl::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// The default flags leave out SQLITE_OPEN_CREATE, so a missing file is an error here and not a new
// empty database. Only the target of snapshotDatabase asks for creation.
sqlite3* openRaw(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    // Collations belong to a connection, not to the file. Without this one, SQLite refuses
    // statements that must compare or index a column declared with QNLTEXT.
    sqlite3_create_collation(db, "QNLTEXT", SQLITE_UTF8, nullptr, qnltext_compare);
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), err ? err : "?");
        std::exit(1);
    }
}

// The schema is "main" or the name of an attached database. Names that start with sqlite_ are
// SQLite's own tables and are left out.
std::vector<std::string> tablesOf(sqlite3* db, const char* schema) {
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       ("SELECT name FROM " + std::string(schema) +
                        ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")
                           .c_str(),
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return tables;
}

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<std::string> cols;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return cols;
}

// Rows as read: the rowid, then each column's type and text.
struct Row {
    long long rowid = 0;
    std::vector<int> types;
    std::vector<std::string> values;
};

// Expects the rowid, or a placeholder for it, as result column 0 and then `cols` value columns.
// With cols = 0 only the rowid is kept, which is all a delete needs.
std::vector<Row> readRows(sqlite3* db, const std::string& sql, int cols) {
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
        std::exit(1);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r;
        r.rowid = sqlite3_column_int64(st, 0);
        for (int c = 1; c <= cols; ++c) {
            // The type has to be read before the text: sqlite3_column_text may convert the value,
            // and the type reported afterwards is undefined.
            r.types.push_back(sqlite3_column_type(st, c));
            const unsigned char* t = sqlite3_column_text(st, c);
            // NULL and an empty string both become "" here; the stored type keeps them apart when
            // bindOne writes the value back.
            r.values.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
}

void bindOne(sqlite3_stmt* st, int at, int type, const std::string& v) {
    switch (type) {
    case SQLITE_INTEGER: sqlite3_bind_int64(st, at, std::atoll(v.c_str())); break;
    case SQLITE_FLOAT: sqlite3_bind_double(st, at, std::atof(v.c_str())); break;
    case SQLITE_NULL: sqlite3_bind_null(st, at); break;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not depend
    // on how long `v` lives.
    default: sqlite3_bind_text(st, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); break;
    }
}

void bindRow(sqlite3_stmt* st, const Row& r, int first) {
    for (size_t c = 0; c < r.values.size(); ++c) bindOne(st, first + static_cast<int>(c), r.types[c], r.values[c]);
}

// `cols` holds indexes into the row while parameters count from 1: with cols = {0, 3}, value 0
// goes to parameter 1 and value 3 to parameter 2.
void bindColumns(sqlite3_stmt* st, const Row& r, const std::vector<size_t>& cols) {
    for (size_t i = 0; i < cols.size(); ++i) bindOne(st, static_cast<int>(i) + 1, r.types[cols[i]], r.values[cols[i]]);
}

void stepDone(sqlite3* db, sqlite3_stmt* st, const std::string& table) {
    if (sqlite3_step(st) != SQLITE_DONE) {
        std::fprintf(stderr, "%s: %s\n", table.c_str(), sqlite3_errmsg(db));
        std::exit(1);
    }
    // A reset makes the statement ready for the next row but keeps its bindings, so the callers
    // bind every parameter again before each step.
    sqlite3_reset(st);
}

} // namespace

// Both files need the same tables with the same columns, and each table needs a rowid, because the
// queries below name them on both sides; a query that cannot be prepared ends the process.
double rawFloor(const std::string& beforePath, const std::string& afterPath, Written& w) {
    const std::string copy = afterPath + ".floor";
    // A log left by an earlier copy would be read into this one.
    std::error_code ec;
    for (const char* s : {"-wal", "-shm"}) fs::remove(copy + s, ec);
    fs::copy_file(beforePath, copy, fs::copy_options::overwrite_existing);
    // on disk before the clock starts, as the program's own database is
    ::sync();
    sqlite3* db = openRaw(copy);
    // The durability the program's own connections use.
    exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    exec(db, "ATTACH DATABASE '" + afterPath + "' AS a");
    struct Work {
        std::string table;
        std::vector<std::string> cols;
        std::vector<Row> inserts, updates, deletes;
        std::vector<size_t> changedCols;  // the columns some update changed
    };
    std::vector<Work> work;
    w = {};
    for (const auto& t : tablesOf(db, "a")) {
        Work k;
        k.table = t;
        k.cols = columnsOf(db, t);
        const int n = static_cast<int>(k.cols.size());
        std::string list, differs;
        for (const auto& c : k.cols) {
            list += ", x.\"" + c + "\"";
            // IS NOT treats NULL as a plain value: NULL against NULL is no change, NULL against 5
            // is one. COLLATE BINARY overrides the column's own collation, so texts which that
            // collation calls equal but whose bytes differ still count as changed.
            differs += std::string(differs.empty() ? "" : " OR ") + "x.\"" + c + "\" IS NOT o.\"" + c + "\" COLLATE BINARY";
        }
        const std::string q = "\"" + t + "\"";
        k.inserts = readRows(db, "SELECT x.rowid" + list + " FROM a." + q + " x WHERE x.rowid NOT IN (SELECT rowid FROM main." + q +
                                     ") ORDER BY x.rowid",
                             n);
        // Without columns the WHERE clause would end in nothing and the statement would not parse.
        if (!differs.empty())
            k.updates = readRows(db, "SELECT x.rowid" + list + " FROM a." + q + " x JOIN main." + q +
                                         " o ON o.rowid = x.rowid WHERE " + differs,
                                 n);
        if (!k.updates.empty()) {
            // Only what changed is set again: an index over columns no update touched
            // costs the program nothing, and must cost the floor nothing either.
            std::string any;
            for (const auto& c : k.cols)
                any += std::string(any.empty() ? "" : ", ") + "MAX(x.\"" + c + "\" IS NOT o.\"" + c + "\" COLLATE BINARY)";
            // MAX over all joined rows gives 1 for a column that differs in at least one of them.
            // For columns Name and Total where only Total changed, the values are "0" and "1", so
            // changedCols becomes {1}. The leading 0 fills the place where readRows expects a
            // rowid.
            const std::vector<Row> flags =
                readRows(db, "SELECT 0, " + any + " FROM a." + q + " x JOIN main." + q + " o ON o.rowid = x.rowid", n);
            for (size_t c = 0; c < k.cols.size(); ++c)
                if (!flags.empty() && flags[0].values[c] == "1") k.changedCols.push_back(c);
        }
        k.deletes = readRows(db, "SELECT rowid FROM main." + q + " WHERE rowid NOT IN (SELECT rowid FROM a." + q + ")", 0);
        w.inserted += static_cast<long long>(k.inserts.size());
        w.changed += static_cast<long long>(k.updates.size());
        w.deleted += static_cast<long long>(k.deletes.size());
        // The counts are added before this test, since the move empties `k`.
        if (!k.inserts.empty() || !k.updates.empty() || !k.deletes.empty()) work.push_back(std::move(k));
    }
    // From here on the rows come from memory, and the timed transactions involve only the copy.
    exec(db, "DETACH DATABASE a");

    double total = 0;
    for (const auto& k : work) {
        const std::string q = "\"" + k.table + "\"";
        std::string cols, marks, sets;
        for (size_t c = 0; c < k.cols.size(); ++c) {
            cols += (c ? ", \"" : "\"") + k.cols[c] + "\"";
            marks += c ? ", ?" : "?";
        }
        for (size_t c : k.changedCols) sets += (sets.empty() ? "\"" : ", \"") + k.cols[c] + "\" = ?";
        // With no updates there is no column to set, but the statement is still prepared and needs
        // a valid SET list. It is never stepped in that case.
        if (sets.empty()) sets = "rowid = rowid";
        sqlite3_stmt *ins = nullptr, *upd = nullptr, *del = nullptr;
        sqlite3_prepare_v2(db, ("INSERT INTO " + q + " (" + cols + ") VALUES (" + marks + ")").c_str(), -1, &ins, nullptr);
        sqlite3_prepare_v2(db, ("UPDATE " + q + " SET " + sets + " WHERE rowid = ?").c_str(), -1, &upd, nullptr);
        sqlite3_prepare_v2(db, ("DELETE FROM " + q + " WHERE rowid = ?").c_str(), -1, &del, nullptr);
        // The rowid follows the SET parameters: with two changed columns they are 1 and 2, and the
        // rowid is 3.
        const int last = static_cast<int>(k.changedCols.size()) + 1;
        // The statements are already prepared at this point, so the time covers BEGIN, the bound
        // writes and COMMIT.
        const auto t0 = Clock::now();
        exec(db, "BEGIN");
        // Deletes run first, so that a unique value held by a removed row is free again when an
        // update or insert takes it.
        for (const auto& r : k.deletes) {
            sqlite3_bind_int64(del, 1, r.rowid);
            stepDone(db, del, k.table);
        }
        for (const auto& r : k.updates) {
            bindColumns(upd, r, k.changedCols);
            sqlite3_bind_int64(upd, last, r.rowid);
            stepDone(db, upd, k.table);
        }
        // The rowid is not bound as such; the rows go in by ascending rowid, the order in which
        // they were read.
        for (const auto& r : k.inserts) {
            bindRow(ins, r, 1);
            stepDone(db, ins, k.table);
        }
        exec(db, "COMMIT");
        total += since(t0);
        sqlite3_finalize(ins);
        sqlite3_finalize(upd);
        sqlite3_finalize(del);
    }
    sqlite3_close(db);
    fs::remove(copy);
    // Closing the last connection normally removes the log files already; fs::remove just returns
    // false for a file that is not there.
    fs::remove(copy + "-wal");
    fs::remove(copy + "-shm");
    return total;
}

// A table whose count cannot be read gets no entry, rather than a zero.
std::map<std::string, long long> rowCounts(const std::string& path) {
    sqlite3* db = openRaw(path);
    std::map<std::string, long long> counts;
    for (const auto& t : tablesOf(db, "main")) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM \"" + t + "\"").c_str(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) counts[t] = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return counts;
}

void snapshotDatabase(const std::string& path, const std::string& copyPath) {
    std::error_code ec;
    // Old log files beside the copy must go along with it, or SQLite could take them for the log
    // of the new file.
    for (const char* s : {"", "-wal", "-shm"}) fs::remove(copyPath + s, ec);
    sqlite3* from = openRaw(path, SQLITE_OPEN_READONLY);
    sqlite3* to = openRaw(copyPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    // -1 copies all pages in a single step, so anything but SQLITE_DONE, a busy source included,
    // means that the copy is not complete.
    const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    if (b) sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "cannot copy %s: %s\n", path.c_str(), sqlite3_errmsg(to));
        std::exit(1);
    }
    sqlite3_close(to);
    sqlite3_close(from);
}

} // namespace qnl::test
