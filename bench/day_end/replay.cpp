/*
 * Replays a recorded run of SQL against a copy of its databases and measures the wall and
 * processor time it takes. The whole trace is held in memory and walked once, record by record, on
 * a single thread, so statements of different sessions run in their recorded order. Each record
 * names its session, whose entry keeps the open database and its prepared statements, while SQL
 * texts are shared by all sessions. A session's open record has to come before the others that use
 * its handle, and a text before the first statement that needs it.
 */
#include "replay.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "platform/db/backend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the trace's fields in the order the backend wrote them.
struct Reader {
    const char* p;
    const char* end;
    bool more() const { return p < end; }
    // Fields are packed without padding, so the value is copied out rather than read through a
    // cast pointer that may be misaligned.
    template <class T> T get() {
        T v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
    // The view points into the trace buffer and has no terminating zero.
    std::string_view text() {
        const uint32_t n = get<uint32_t>();
        std::string_view s(p, n);
        p += n;
        return s;
    }
};

// A prepared statement belongs to one connection, so the same id is prepared anew in each session.
struct Session {
    sqlite3* db = nullptr;
    std::unordered_map<uint32_t, sqlite3_stmt*> statements;
};

} // namespace

double processorSeconds(bool children) {
    rusage u{};
    ::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

double replayTrace(const std::string& tracePath, const std::string& dataFolder, long long& statements,
                   double& cpuSeconds) {
    std::ifstream in(tracePath, std::ios::binary);
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    statements = 0;
    std::unordered_map<int64_t, Session> sessions;
    std::unordered_map<uint32_t, std::string> texts;
    Reader r{trace.data(), trace.data() + trace.size()};
    const auto t0 = Clock::now();
    const double c0 = processorSeconds(false);
    while (r.more()) {
        const char kind = r.get<char>();
        const int64_t spid = r.get<int64_t>();
        Session& s = sessions[spid];
        switch (kind) {
        case 'O': {
            // The same file name in the replay's copy of the data folder.
            const std::string path =
                dataFolder + "/" + std::filesystem::path(std::string(r.text())).filename().string();
            sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            sqlite3_busy_timeout(s.db, 10000);
            sqlite3_extended_result_codes(s.db, 0);
            // Statements and indexes that use the program's own collations need them registered on
            // this connection before they can be prepared.
            qnl::registerSqliteExtras(s.db);
            // In WAL mode NORMAL syncs at checkpoints rather than at every commit.
            sqlite3_exec(s.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
            break;
        }
        case 'B': sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); break;
        case 'C': sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr); break;
        case 'R': sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr); break;
        // Copied into a string because sqlite3_exec needs a terminated text.
        case 'E': sqlite3_exec(s.db, std::string(r.text()).c_str(), nullptr, nullptr, nullptr); break;
        case 'P': {
            const uint32_t id = r.get<uint32_t>();
            texts[id] = std::string(r.text());
            break;
        }
        // The values follow the id and the count, each behind a type byte. With one integer and
        // one null the record takes 17 + 9 + 1 = 27 bytes, kind and session included.
        case 'S': {
            const uint32_t id = r.get<uint32_t>();
            const uint32_t n = r.get<uint32_t>();
            sqlite3_stmt*& st = s.statements[id];
            if (!st) {
                const std::string& sql = texts[id];
                sqlite3_prepare_v3(s.db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                   nullptr);
            }
            for (uint32_t i = 1; i <= n; ++i) {
                const char type = r.get<char>();
                // With no statement to bind to, the values must still be passed over, or the next
                // record would be read from the middle of this one.
                if (!st) {
                    if (type == 1 || type == 2) r.p += 8;
                    else if (type == 3) r.text();
                    continue;
                }
                if (type == 0) sqlite3_bind_null(st, static_cast<int>(i));
                else if (type == 1) sqlite3_bind_int64(st, static_cast<int>(i), r.get<int64_t>());
                else if (type == 2) sqlite3_bind_double(st, static_cast<int>(i), r.get<double>());
                else {
                    const std::string_view t = r.text();
                    // SQLITE_STATIC spares a copy: the trace buffer outlives every statement.
                    sqlite3_bind_text(st, static_cast<int>(i), t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
                }
            }
            if (!st) break;
            ++statements;
            // Every row is stepped and every value read, as the program reads them.
            const int cols = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < cols; ++c)
                    if (sqlite3_column_type(st, c) == SQLITE_TEXT || sqlite3_column_type(st, c) == SQLITE_BLOB)
                        sqlite3_column_bytes(st, c);
            // Makes the statement ready for its next run and ends its read, which could otherwise
            // hold a transaction open.
            sqlite3_reset(st);
            break;
        }
        // The length of an unknown record can't be told, so the next one can't be found.
        default:
            std::fprintf(stderr, "replay: a record of unknown kind %d\n", kind);
            return -1;
        }
    }
    // Both times are taken before the clean-up, so closing, with the checkpoint it can bring, is
    // not counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    cpuSeconds = processorSeconds(false) - c0;
    for (auto& [spid, s] : sessions) {
        // Finalizing a null statement, left by a failed prepare, does nothing.
        for (auto& [id, st] : s.statements) sqlite3_finalize(st);
        if (s.db) sqlite3_close_v2(s.db);
    }
    return seconds;
}
