// The embedded backend: one SQLite file per database, T-SQL through the adapter.
#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "platform/db/backend.h"
#include "platform/db/sqlite_functions.h"
#include "platform/db/tsql_adapter.h"
#include "platform/text.h"

namespace qnl {

namespace {

// Session numbers as a server hands them out: unique per connection in this process.
std::atomic<int64_t> gNextSpid{51};

// The statements sent to the engine, recorded for the day-end benchmark when
// QNL_SQL_TRACE names a file: it replays them to find the engine's own share
// of a run. Records: a kind byte, the session, then the kind's fields; a
// statement's text is written once and named by its number after that.
class Trace {
public:
    static Trace* get() {
        static Trace* t = [] {
            const char* path = std::getenv("QNL_SQL_TRACE");
            return path && *path ? new Trace(path) : nullptr;
        }();
        return t;
    }
    void open(int64_t spid, const std::string& path) {
        head('O', spid);
        text(path);
    }
    void control(char kind, int64_t spid) { head(kind, spid); }
    void exec(int64_t spid, const std::string& sql) {
        head('E', spid);
        text(sql);
    }
    // A prepared statement's run with its values in binding order.
    template <class Values> void statement(int64_t spid, const std::string& sql, const Values& values) {
        auto [it, added] = ids_.emplace(sql, static_cast<uint32_t>(ids_.size()));
        if (added) {
            head('P', spid);
            num(it->second);
            text(sql);
        }
        head('S', spid);
        num(it->second);
        num(static_cast<uint32_t>(values.size()));
        for (const ParamValue* v : values) value(*v);
    }

private:
    explicit Trace(const char* path) : f_(std::fopen(path, "wb")) {
        if (f_) std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
    }
    void raw(const void* p, size_t n) {
        if (f_) std::fwrite(p, 1, n, f_);
    }
    void head(char kind, int64_t spid) {
        raw(&kind, 1);
        raw(&spid, sizeof spid);
    }
    void num(uint32_t n) { raw(&n, sizeof n); }
    void text(const std::string& s) {
        num(static_cast<uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
    void value(const ParamValue& v) {
        const char type = static_cast<char>(v.index());
        raw(&type, 1);
        if (auto* n = std::get_if<int64_t>(&v)) raw(n, sizeof *n);
        else if (auto* d = std::get_if<double>(&v)) raw(d, sizeof *d);
        else if (auto* t = std::get_if<std::string>(&v)) text(*t);
    }
    std::FILE* f_;
    std::unordered_map<std::string, uint32_t> ids_;
};

// The checkpoints of a database's write-ahead log, on a thread of its own with
// a connection of its own: copying the log's pages into the file and waiting
// for the disk is then not the writer's time. Passive: a checkpoint never
// waits for a reader. Started at the first checkpoint that falls due.
//
// The log starts again from its beginning only once a checkpoint has caught
// up with every commit, which one beside a busy writer may never do: a log
// that passes kBehind frames is caught up by the writer itself, after the
// thread's checkpoint, as the engine would have done at every kDue.
class Checkpointer {
public:
    static constexpr int kDue = 1000;  // the engine's own mark
    static constexpr int kBehind = 4 * kDue;

    explicit Checkpointer(std::string path) : path_(std::move(path)) {}
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    // The engine's hook after each commit in WAL mode.
    static int afterCommit(void* self, sqlite3* db, const char* name, int frames) {
        auto* c = static_cast<Checkpointer*>(self);
        if (frames < kDue) return SQLITE_OK;
        if (frames < kBehind && c->signal()) return SQLITE_OK;
        c->waitIdle();
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }

private:
    // False when the thread cannot do it.
    bool signal() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) return false;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::exception&) {
                failed_ = true;
                return false;
            }
        }
        due_ = true;
        wake_.notify_one();
        return true;
    }

    void waitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        due_ = false;
        idle_.wait(lock, [this] { return !running_; });
    }

    void run() {
        sqlite3* db = nullptr;
        const bool opened =
            sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
        if (opened) qnl_register_sqlite_functions(db);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!opened) failed_ = true;
        while (opened) {
            wake_.wait(lock, [this] { return due_ || stop_; });
            if (stop_) break;
            due_ = false;
            running_ = true;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            running_ = false;
            idle_.notify_all();
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    bool due_ = false, running_ = false, stop_ = false, failed_ = false;
    std::thread thread_;
};

class SqliteBackend : public DbBackend, public tsql::Runner {
public:
    SqliteBackend(Connection& conn, sqlite3* db, const std::string& path, bool wal)
        : DbBackend(conn), db_(db), spid_(nextSessionNumber()), adapter_(conn, *this, spid_), trace_(Trace::get()) {
        if (trace_) trace_->open(spid_, path);
        if (wal) {
            checkpoints_ = std::make_unique<Checkpointer>(path);
            sqlite3_wal_hook(db_, &Checkpointer::afterCommit, checkpoints_.get());
        }
    }
    ~SqliteBackend() override {
        adapter_.clearCache();
        native_.clear();
        begin_.reset();
        commit_.reset();
        rollback_.reset();
        if (db_) {
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            // Its connection first: the last one to close checkpoints the rest and removes the log.
            sqlite3_wal_hook(db_, nullptr, nullptr);
            checkpoints_.reset();
            sqlite3_close_v2(db_);
        }
    }

    std::string kind() const override { return "sqlite"; }

    Dataset query(const std::string& sql, const Params& params) override { return adapter_.run(sql, params, true); }
    void execute(const std::string& batch, const Params& params) override { adapter_.run(batch, params, false); }
    void executeShaped(const StatementShape& shape, const std::vector<std::string>& values) override {
        adapter_.runShaped(shape, values);
    }

    Dataset queryNative(const std::string& sql, const Params& params) override {
        // The stand-ins of the server's procedures run the same few statements
        // over and over: each is prepared once per connection.
        auto cached = native_.find(sql);
        if (cached == native_.end()) {
            if (native_.size() >= kNativeStatements) native_.clear();
            cached = native_.emplace(sql, Stmt(prepare(sql, true), sqlite3_finalize)).first;
        }
        sqlite3_stmt* st = cached->second.get();
        struct Unbind {
            sqlite3_stmt* st;
            ~Unbind() { sqlite3_clear_bindings(st); }
        } unbind{st};
        int count = sqlite3_bind_parameter_count(st);
        std::vector<const ParamValue*> bound;
        for (int i = 1; i <= count; ++i) {
            const char* nm = sqlite3_bind_parameter_name(st, i);
            if (!nm) throw DbError("Unnamed parameter in: " + sql.substr(0, 120));
            std::string name(nm + 1);
            const Param* found = nullptr;
            for (const Param& p : params)
                if (asciiEqualNoCase(p.name, name)) found = &p;
            if (!found) throw DbError("No value given for the parameter :" + name);
            bindValue(st, i, found->value);
            bound.push_back(&found->value);
        }
        if (trace_) trace_->statement(spid_, sql, bound);
        return stepAll(st, true, false);
    }

    void executeNative(const std::string& sql) override {
        if (trace_) trace_->exec(spid_, sql);
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw DbError(msg);
        }
    }

    void begin() override {
        if (inTransaction()) throw DbError("A transaction is already active on this connection.");
        runControl(begin_, "BEGIN IMMEDIATE");
    }
    void commit() override {
        if (!inTransaction()) throw DbError("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
        runControl(commit_, "COMMIT");
    }
    void rollback() override {
        // The engine may have rolled back already (a full disk, a busy database): nothing left to undo.
        if (inTransaction()) runControl(rollback_, "ROLLBACK");
    }
    bool inTransaction() const override { return !sqlite3_get_autocommit(db_); }
    int64_t spid() override { return spid_; }

    // tsql::Runner
    Dataset run(tsql::PlanPart& part, const std::vector<const ParamValue*>& args, bool cache, bool wantRows,
                bool firstRowOnly) override {
        if (part.sql.empty()) return Dataset();
        sqlite3_stmt* st = static_cast<sqlite3_stmt*>(part.native.get());
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> once(nullptr, sqlite3_finalize);
        if (!st) {
            st = prepare(part.sql, cache);
            if (cache) part.native = std::shared_ptr<void>(st, [](void* p) { sqlite3_finalize(static_cast<sqlite3_stmt*>(p)); });
            else once.reset(st);
        }
        for (size_t i = 0; i < args.size(); ++i) bindValue(st, static_cast<int>(i + 1), *args[i]);
        if (trace_) trace_->statement(spid_, part.sql, args);
        return stepAll(st, wantRows, firstRowOnly);
    }

    int64_t changes() override { return sqlite3_changes(db_); }

    bool objectExists(const std::string& name, bool temp) override {
        Params p{{"n", name}};
        Dataset ds = queryNative(std::string("SELECT 1 FROM ") + (temp ? "sqlite_temp_master" : "sqlite_master") +
                                     " WHERE type IN ('table','view') AND name = :n COLLATE NOCASE",
                                 p);
        return ds.recordCount() > 0;
    }
    std::map<std::string, char> columnAffinities(const std::string& table) override {
        std::map<std::string, char> out;
        Params p{{"t", table}};
        Dataset ds = queryNative("SELECT name, type FROM pragma_table_info(:t)", p);
        for (int r = 0; r < ds.recordCount(); ++r) out[upper(ds.value(r, 0))] = affinityOf(upper(ds.value(r, 1)));
        return out;
    }
    bool realValues(const std::vector<const std::string*>& texts, std::vector<double>& out) override {
        const size_t n = texts.size();
        if (n == 0 || n > 32) return false;
        auto cached = casts_.find(n);
        if (cached == casts_.end()) {
            std::string sql = "SELECT ";
            for (size_t i = 1; i <= n; ++i) sql += (i > 1 ? ", CAST(?" : "CAST(?") + std::to_string(i) + " AS REAL)";
            cached = casts_.emplace(n, Stmt(prepare(sql, true), sqlite3_finalize)).first;
        }
        Stmt& st = cached->second;
        for (size_t i = 0; i < n; ++i)
            sqlite3_bind_text(st.get(), static_cast<int>(i + 1), texts[i]->data(), static_cast<int>(texts[i]->size()),
                              SQLITE_STATIC);
        const bool row = sqlite3_step(st.get()) == SQLITE_ROW;
        out.resize(n);
        for (size_t i = 0; row && i < n; ++i) out[i] = sqlite3_column_double(st.get(), static_cast<int>(i));
        sqlite3_reset(st.get());
        sqlite3_clear_bindings(st.get());
        return row;
    }
    bool hasTriggers(const std::string& table) override {
        Params p{{"n", table}};
        Dataset ds = queryNative("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name = :n COLLATE NOCASE "
                                 "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type = 'trigger' AND tbl_name = :n "
                                 "COLLATE NOCASE",
                                 p);
        return ds.recordCount() > 0;
    }

private:
    using Stmt = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

    // The engine's rule for a declared column type.
    static char affinityOf(const std::string& type) {
        if (type.find("INT") != std::string::npos) return 'D';
        if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
            type.find("TEXT") != std::string::npos)
            return 'B';
        if (type.empty() || type.find("BLOB") != std::string::npos) return 'A';
        if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
            type.find("DOUB") != std::string::npos)
            return 'E';
        return 'C';
    }

    // BEGIN, COMMIT and ROLLBACK are prepared once per connection: a run starts and
    // ends thousands of transactions.
    void runControl(Stmt& st, const char* sql) {
        if (trace_) trace_->control(sql[0], spid_);
        if (!st) st.reset(prepare(sql, true));
        int rc = sqlite3_step(st.get());
        sqlite3_reset(st.get());
        if (rc != SQLITE_DONE) throw DbError(sqlite3_errmsg(db_));
    }

    sqlite3_stmt* prepare(const std::string& sql, bool persistent = false) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                    &st, &tail);
        if (rc != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            throw DbError(msg);
        }
        if (!st) throw DbError("Empty statement");
        while (tail && *tail && std::strchr(" \t\r\n;", *tail)) ++tail;
        if (tail && *tail) {
            sqlite3_finalize(st);
            throw DbError("More than one statement in one command: " + sql.substr(0, 120));
        }
        return st;
    }

    static void bindValue(sqlite3_stmt* st, int i, const ParamValue& v) {
        if (std::holds_alternative<std::monostate>(v)) sqlite3_bind_null(st, i);
        else if (auto* n = std::get_if<int64_t>(&v)) sqlite3_bind_int64(st, i, *n);
        else if (auto* d = std::get_if<double>(&v)) sqlite3_bind_double(st, i, *d);
        else {
            const std::string& s = std::get<std::string>(v);
            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        }
    }

    Dataset stepAll(sqlite3_stmt* st, bool wantRows, bool firstRowOnly) {
        Dataset ds;
        int cols = sqlite3_column_count(st);
        if (wantRows && cols > 0) {
            std::vector<std::string> names;
            for (int i = 0; i < cols; ++i) {
                const char* n = sqlite3_column_name(st, i);
                names.emplace_back(n ? n : "");
            }
            ds = Dataset(std::move(names));
        }
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                if (wantRows && cols > 0) {
                    // Numbers are kept as numbers; their text is made only when read.
                    Cell* vals = ds.appendRow();
                    for (int i = 0; i < cols; ++i) {
                        switch (sqlite3_column_type(st, i)) {
                        case SQLITE_NULL: vals[i].setNull(); break;
                        case SQLITE_INTEGER: vals[i].setInteger(sqlite3_column_int64(st, i)); break;
                        case SQLITE_FLOAT: vals[i].setReal(sqlite3_column_double(st, i)); break;
                        default: {
                            const void* p = sqlite3_column_blob(st, i);
                            int n = sqlite3_column_bytes(st, i);
                            if (p && n > 0) vals[i].assignText(static_cast<const char*>(p), static_cast<size_t>(n));
                        }
                        }
                    }
                }
                if (firstRowOnly) break;
                continue;
            }
            if (rc == SQLITE_DONE) break;
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_reset(st);
            throw DbError(msg);
        }
        sqlite3_reset(st);
        return ds;
    }

    static constexpr size_t kNativeStatements = 64;
    std::unordered_map<std::string, Stmt> native_;
    std::unordered_map<size_t, Stmt> casts_;  // SELECT CAST(?1 AS REAL), .. by count
    sqlite3* db_;
    int64_t spid_;
    tsql::Adapter adapter_;
    Trace* trace_;
    Stmt begin_{nullptr, sqlite3_finalize}, commit_{nullptr, sqlite3_finalize}, rollback_{nullptr, sqlite3_finalize};
    std::unique_ptr<Checkpointer> checkpoints_;
};

// True when the file took WAL mode (a read-only or in-memory one may not).
bool journalIsWal(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        wal = mode && strcasecmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(st);
    return wal;
}

} // namespace

void registerSqliteExtras(void* handle) { qnl_register_sqlite_functions(static_cast<sqlite3*>(handle)); }

int64_t nextSessionNumber() { return gNextSpid++; }

std::unique_ptr<DbBackend> openSqliteBackend(Connection& conn, const std::string& path, const std::string& database) {
    // Before the engine's first use: no memory statistics (nobody reads them),
    // which spares every allocation of a statement a mutex.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    // The file named in quotes, so that a blank at the end of a folder shows.
    const std::string file = "\"" + path + "\"";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw DbError("Cannot open database \"" + database + "\" requested by the login. The login failed. (" +
                      (std::filesystem::exists(path, ec) ? "the database file " + file + " is not a file"
                                                         : "no database file " + file) +
                      ")");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw DbError("Cannot open database \"" + database + "\": " + msg + " (database file " + file + ")");
    }
    sqlite3_busy_timeout(db, 10000);
    // The engine opens any file; a damaged one is told here, not at its first read.
    rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        throw DbError("Cannot open database \"" + database + "\": " + msg + " (database file " + file + ")");
    }
    // A quoted name that matches no column must be an error, not a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_extended_result_codes(db, 0);
    registerSqliteExtras(db);
    // WAL lets readers and one writer work side by side, as the server's sessions do.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    return std::make_unique<SqliteBackend>(conn, db, path, journalIsWal(db));
}

} // namespace qnl
