/*
 * Hands out throwaway SQLite databases by copying prebuilt files. The first suite in a process
 * triggers templateFolder(), which applies the schema to an empty file per kind; later suites
 * reuse that folder. build() copies the files into a folder of the suite's own and records the
 * chosen names, from which paths and connection strings are then derived. Connections open on
 * first request and must be gone before the folder is deleted.
 */
#include "support/fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "platform/db/schema.h"

namespace qnl::test {

namespace fs = std::filesystem;

namespace {

const char* const kKinds[] = {"common", "company", "till", "control"};

void createEmpty(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so the failure path has to close
        // it too.
        sqlite3_close_v2(db);
        throw std::runtime_error("cannot create " + path);
    }
    sqlite3_close_v2(db);
}

// The schema is applied once per test program into a template folder; every
// suite copies the template files, which keeps fixtures fast as schema/ grows.
const std::string& templateFolder() {
    static std::string folder;
    static std::once_flag once;
    // If the setup throws, the flag stays unset and the next caller tries again with a new folder.
    std::call_once(once, [] {
        folder = makeTempFolder("qnl-schema");
        for (const char* kind : kKinds) {
            std::string path = folder + "/" + kind + ".db";
            createEmpty(path);
            Connection c(kind);
            c.open(sqliteConnectionString(folder, kind));
            applySchema(c, QNL_SCHEMA_DIR, kind);
            // build() copies only the .db file, so pages still in a write-ahead log must be moved
            // into it first.
            c.executeNative("PRAGMA wal_checkpoint(TRUNCATE)");
            c.close();
        }
        // Registered after the static string was constructed, so at exit it runs before that
        // string is destroyed.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
    });
    return folder;
}

} // namespace

std::string makeTempFolder(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place, hence the writable string.
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temp folder");
    return tmpl;
}

std::string sqliteConnectionString(const std::string& folder, const std::string& database) {
    return "Provider Name=SQL Server;Server=sqlite:" + folder + ";Database=" + database +
           ";User ID=sa;Password=x;Login Prompt=False;Connect Timeout=0;";
}

TempSuite::TempSuite() { build({}); }
TempSuite::TempSuite(const std::map<std::string, std::string>& names) { build(names); }

void TempSuite::build(const std::map<std::string, std::string>& names) {
    const std::string& tmpl = templateFolder();
    folder_ = makeTempFolder();
    for (const char* kind : kKinds) {
        auto it = names.find(kind);
        // With {"company", "Quenlar01"}, company.db is copied to Quenlar01.db; keys outside kKinds
        // are ignored.
        std::string name = it == names.end() ? kind : it->second;
        names_[kind] = name;
        fs::copy_file(tmpl + "/" + kind + ".db", folder_ + "/" + name + ".db");
    }
}

TempSuite::~TempSuite() {
    // Members would otherwise be destroyed only after this body, with the files already removed
    // under open connections.
    conns_.clear();
    if (!std::getenv("QNL_KEEP_TEST_DB")) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

const std::string& TempSuite::databaseName(const std::string& kind) const {
    auto it = names_.find(kind);
    if (it == names_.end()) throw std::invalid_argument("no database kind " + kind);
    return it->second;
}

std::string TempSuite::dbPath(const std::string& kind) const { return folder_ + "/" + databaseName(kind) + ".db"; }

std::string TempSuite::connectionString(const std::string& kind) const {
    return sqliteConnectionString(folder_, databaseName(kind));
}

Connection& TempSuite::connection(const std::string& kind) {
    auto& c = conns_[kind];
    if (!c) {
        c = std::make_unique<Connection>(kind);
        c->open(connectionString(kind));
    }
    return *c;
}

} // namespace qnl::test
