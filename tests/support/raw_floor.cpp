#include "support/raw_floor.h"

#include <sqlite3.h>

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

sqlite3* openRaw(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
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

} // namespace

std::map<std::string, long long> rowCounts(const std::string& path) {
    sqlite3* db = openRaw(path);
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::map<std::string, long long> counts;
    for (const auto& t : tables) {
        sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM \"" + t + "\"").c_str(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) counts[t] = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return counts;
}

// The added rows of each table, written again through prepared statements into
// a copy of the database emptied of them; the seconds of the writes only.
double rawFloor(const std::string& dbPath, const std::map<std::string, long long>& added, long long& rows) {
    const std::string copy = dbPath + ".floor";
    fs::copy_file(dbPath, copy, fs::copy_options::overwrite_existing);
    sqlite3* db = openRaw(copy);
    // The durability the program's own connections use.
    exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    double total = 0;
    rows = 0;
    for (const auto& [table, n] : added) {
        if (n <= 0) continue;
        // The table's last n rows, held as values.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY rowid DESC LIMIT " + std::to_string(n)).c_str(),
                           -1, &st, nullptr);
        const int cols = sqlite3_column_count(st);
        std::vector<std::string> names;
        for (int c = 0; c < cols; ++c) names.emplace_back(sqlite3_column_name(st, c));
        std::vector<std::vector<std::string>> values;
        std::vector<std::vector<int>> types;
        while (sqlite3_step(st) == SQLITE_ROW) {
            values.emplace_back();
            types.emplace_back();
            for (int c = 0; c < cols; ++c) {
                types.back().push_back(sqlite3_column_type(st, c));
                const unsigned char* t = sqlite3_column_text(st, c);
                values.back().emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
        }
        sqlite3_finalize(st);
        exec(db, "DELETE FROM \"" + table + "\"");
        std::string sql = "INSERT INTO \"" + table + "\" (";
        std::string marks;
        for (int c = 0; c < cols; ++c) {
            sql += (c ? ", \"" : "\"") + names[static_cast<size_t>(c)] + "\"";
            marks += c ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        const auto t0 = Clock::now();
        exec(db, "BEGIN");
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        for (size_t r = values.size(); r-- > 0;) {
            for (int c = 0; c < cols; ++c) {
                const auto& v = values[r][static_cast<size_t>(c)];
                switch (types[r][static_cast<size_t>(c)]) {
                case SQLITE_INTEGER: sqlite3_bind_int64(st, c + 1, std::atoll(v.c_str())); break;
                case SQLITE_FLOAT: sqlite3_bind_double(st, c + 1, std::atof(v.c_str())); break;
                case SQLITE_NULL: sqlite3_bind_null(st, c + 1); break;
                default: sqlite3_bind_text(st, c + 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); break;
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE) {
                std::fprintf(stderr, "%s: %s\n", table.c_str(), sqlite3_errmsg(db));
                std::exit(1);
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        total += since(t0);
        rows += static_cast<long long>(values.size());
    }
    sqlite3_close(db);
    fs::remove(copy);
    return total;
}

} // namespace qnl::test
