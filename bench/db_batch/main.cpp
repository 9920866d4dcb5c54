// Batch speed of the embedded backend: N single-row UPDATEs
//   (a) as one T-SQL text batch through Connection::execute (bracketed names, quoted values),
//   (b) through one raw SQLite prepared statement with bound values,
//   (c) as one plain text batch through sqlite3_exec.
//   (d) as (a) with its numbers written bare (SET [Onhand] = 1000123), which must keep one plan too.
// After each T-SQL batch every row is checked to hold that batch's own values.
// Prints b/a, c/a and b/d; the last line is "ratio db_batch = b/a".
// --smoke: a tiny run without any expectation on the figures.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "support/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string code(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%07d", i);
    return buf;
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int n = smoke ? 500 : 100000;
    const int rounds = smoke ? 1 : 3;

    std::string folder = qnl::test::makeTempFolder("qnl-bench");
    std::string path = folder + "/bench.db";
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_close(db);
    }
    try {
        qnl::Connection conn("bench");
        conn.open(qnl::test::sqliteConnectionString(folder, "bench"));
        conn.executeNative(
            "CREATE TABLE BenchStk (RecID INTEGER PRIMARY KEY, Code TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,"
            " Descr TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT, Onhand NUMERIC NOT NULL DEFAULT 0);"
            "CREATE UNIQUE INDEX BenchStk_Key ON BenchStk (Code);");
        {
            std::string fill;
            for (int i = 0; i < n; ++i)
                fill += "INSERT INTO [BenchStk] ([Code], [Descr], [Onhand]) VALUES ('" + code(i) + "', 'Item', '0') ;\r\n";
            conn.execute(fill);
        }

        // The raw engine: a handle of its own on the same file, with the same collation.
        sqlite3* raw = nullptr;
        check(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), raw, "open");
        sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // the program's own registration, so both sides compare text the same way
        qnl::registerSqliteExtras(raw);

        double best[4] = {1e30, 1e30, 1e30, 1e30};
        // every row holds the values the batch gave it (checked on the raw handle, outside the timing)
        auto applied = [&](int base, const char* prefix) {
            sqlite3_stmt* q = nullptr;
            check(sqlite3_prepare_v2(raw,
                                     "SELECT COUNT(*) FROM BenchStk WHERE Onhand = ?1 + CAST(substr(Code, 2) AS INTEGER)"
                                     " AND Descr = ?2 || CAST(substr(Code, 2) AS INTEGER)",
                                     -1, &q, nullptr),
                  raw, "prepare check");
            sqlite3_bind_int64(q, 1, base);
            sqlite3_bind_text(q, 2, prefix, -1, SQLITE_STATIC);
            check(sqlite3_step(q), raw, "check");
            const int got = sqlite3_column_int(q, 0);
            sqlite3_finalize(q);
            if (got != n) {
                std::fprintf(stderr, "batch %s applied %d of %d rows\n", prefix, got, n);
                std::exit(1);
            }
        };
        for (int round = 0; round < rounds; ++round) {
            const int base = (round + 1) * 1000000;
            // (a) T-SQL text batch through the program's Connection
            std::string tsql;
            tsql.reserve(static_cast<size_t>(n) * 96);
            for (int i = 0; i < n; ++i)
                tsql += "UPDATE [BenchStk] SET [Onhand] = '" + std::to_string(base + i) + "', [Descr] = 'A" +
                        std::to_string(i) + "' WHERE [Code] = '" + code(i) + "' ;\r\n";
            auto t0 = Clock::now();
            conn.execute(tsql);
            auto t1 = Clock::now();
            best[0] = std::min(best[0], seconds(t0, t1));
            applied(base, "A");

            // (b) one prepared statement, bound values
            std::vector<std::string> onhand(static_cast<size_t>(n)), descr(static_cast<size_t>(n)), codes(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                onhand[i] = std::to_string(base + 100 + i);
                descr[i] = "B" + std::to_string(i);
                codes[i] = code(i);
            }
            t0 = Clock::now();
            check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw, "begin");
            sqlite3_stmt* st = nullptr;
            check(sqlite3_prepare_v2(raw, "UPDATE BenchStk SET Onhand = ?1, Descr = ?2 WHERE Code = ?3", -1, &st, nullptr),
                  raw, "prepare");
            for (int i = 0; i < n; ++i) {
                sqlite3_bind_text(st, 1, onhand[i].data(), static_cast<int>(onhand[i].size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 2, descr[i].data(), static_cast<int>(descr[i].size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 3, codes[i].data(), static_cast<int>(codes[i].size()), SQLITE_STATIC);
                check(sqlite3_step(st), raw, "step");
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
            t1 = Clock::now();
            best[1] = std::min(best[1], seconds(t0, t1));

            // (c) one plain text batch through sqlite3_exec
            std::string plain = "BEGIN IMMEDIATE;\n";
            plain.reserve(static_cast<size_t>(n) * 96);
            for (int i = 0; i < n; ++i)
                plain += "UPDATE BenchStk SET Onhand = '" + std::to_string(base + 200 + i) + "', Descr = 'C" +
                         std::to_string(i) + "' WHERE Code = '" + code(i) + "';\n";
            plain += "COMMIT;";
            t0 = Clock::now();
            check(sqlite3_exec(raw, plain.c_str(), nullptr, nullptr, nullptr), raw, "exec");
            t1 = Clock::now();
            best[2] = std::min(best[2], seconds(t0, t1));

            // (d) the same with bare numbers
            std::string bare;
            bare.reserve(static_cast<size_t>(n) * 96);
            for (int i = 0; i < n; ++i)
                bare += "UPDATE [BenchStk] SET [Onhand] = " + std::to_string(base + 300 + i) + ", [Descr] = 'D" +
                        std::to_string(i) + "' WHERE [Code] = '" + code(i) + "' ;\r\n";
            t0 = Clock::now();
            conn.execute(bare);
            t1 = Clock::now();
            best[3] = std::min(best[3], seconds(t0, t1));
            applied(base + 300, "D");
        }
        sqlite3_close(raw);
        conn.close();

        std::printf("rows: %d, best of %d rounds\n", n, rounds);
        std::printf("a (T-SQL batch via Connection::execute): %.4f s\n", best[0]);
        std::printf("b (raw prepared statement, bound values): %.4f s\n", best[1]);
        std::printf("c (plain text batch via sqlite3_exec): %.4f s\n", best[2]);
        std::printf("d (T-SQL batch, numbers written bare): %.4f s\n", best[3]);
        std::printf("b/a = %.3f\n", best[1] / best[0]);
        std::printf("c/a = %.3f\n", best[2] / best[0]);
        std::printf("b/d = %.3f\n", best[1] / best[3]);
        std::printf("ratio db_batch = %.3f\n", best[1] / best[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
