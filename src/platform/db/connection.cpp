#include "platform/db/connection.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/db/backend.h"

namespace qnl {

namespace {

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string& homeFolder() {
    static std::string h;
    return h;
}

std::map<std::string, StoredProcedure>& procedures() {
    static std::map<std::string, StoredProcedure> m;
    static bool builtins = false;
    if (!builtins) {
        builtins = true;
        registerBuiltinProcedures();
    }
    return m;
}

// Replaces every occurrence of the secret in text. Only the open hands the
// password to anything (the driver), so there every length is masked; later
// texts are masked for passwords long enough not to mangle ordinary words.
std::string scrub(std::string text, const std::string& secret, size_t minLength = 4) {
    if (secret.empty() || secret.size() < minLength) return text;
    size_t p = 0;
    while ((p = text.find(secret, p)) != std::string::npos) {
        text.replace(p, secret.size(), "***");
        p += 3;
    }
    return text;
}

} // namespace

std::string connectionStringValue(const std::string& cs, const std::string& key) {
    std::string want = upper(trim(key));
    size_t pos = 0;
    while (pos <= cs.size()) {
        size_t semi = cs.find(';', pos);
        if (semi == std::string::npos) semi = cs.size();
        std::string part = cs.substr(pos, semi - pos);
        size_t eq = part.find('=');
        if (eq != std::string::npos && upper(trim(part.substr(0, eq))) == want) return trim(part.substr(eq + 1));
        pos = semi + 1;
    }
    return "";
}

void registerStoredProcedure(const std::string& name, StoredProcedure proc) { procedures()[upper(name)] = std::move(proc); }

const StoredProcedure* findStoredProcedure(const std::string& name) {
    auto it = procedures().find(upper(name));
    return it == procedures().end() ? nullptr : &it->second;
}

void Connection::setProgramHome(const std::string& folder) { homeFolder() = folder; }
const std::string& Connection::programHome() { return homeFolder(); }

Connection::Connection(std::string name) : name_(std::move(name)) {}
Connection::~Connection() {
    try {
        close();
    } catch (...) {
    }
}

// Runs f on the open backend; a failure leaves its text (password masked) in
// lastError_ and raises DbError with that text.
#define QNL_GUARDED(expr)                                                                    \
    do {                                                                                     \
        if (!backend_) {                                                                     \
            lastError_ = "Connection is not open";                                           \
            if (!name_.empty()) lastError_ += " (" + name_ + ")";                            \
            throw DbError(lastError_);                                                       \
        }                                                                                    \
        try {                                                                                \
            expr;                                                                            \
            lastError_.clear();                                                              \
        } catch (const std::exception& e) {                                                  \
            lastError_ = scrub(e.what(), connectionStringValue(connectionString_, "Password")); \
            throw DbError(lastError_);                                                       \
        }                                                                                    \
    } while (0)

void Connection::open(const std::string& connectionString) {
    close();
    connectionString_ = connectionString;
    std::string password = connectionStringValue(connectionString, "Password");
    try {
        std::string server = connectionStringValue(connectionString, "Server");
        std::string database = connectionStringValue(connectionString, "Database");
        if (server.size() >= 7 && upper(server.substr(0, 7)) == "SQLITE:") {
            std::filesystem::path folder = server.substr(7);
            if (folder.is_relative() && !programHome().empty()) folder = std::filesystem::path(programHome()) / folder;
            if (database.empty()) throw DbError("No database given in the connection string");
            backend_ = openSqliteBackend(*this, (folder / (database + ".db")).string(), database);
        } else {
            backend_ = openOdbcBackend(*this, connectionString);
        }
        lastError_.clear();
    } catch (const std::exception& e) {
        backend_.reset();
        lastError_ = scrub(e.what(), password, 1);
        throw DbError(lastError_);
    }
}

void Connection::close() { backend_.reset(); }

bool Connection::isOpen() const { return backend_ != nullptr; }

Dataset Connection::query(const std::string& sql) { return query(sql, Params{}); }

Dataset Connection::query(const std::string& sql, const Params& params) {
    Dataset ds;
    QNL_GUARDED(ds = backend_->query(sql, params));
    return ds;
}

void Connection::execute(const std::string& batch) { execute(batch, Params{}); }

void Connection::execute(const std::string& batch, const Params& params) {
    QNL_GUARDED({
        if (backend_->inTransaction()) {
            backend_->execute(batch, params);
        } else {
            backend_->begin();
            try {
                backend_->execute(batch, params);
                backend_->commit();
            } catch (...) {
                try {
                    backend_->rollback();
                } catch (...) {
                }
                throw;
            }
        }
    });
}

Dataset Connection::queryNative(const std::string& sql, const Params& params) {
    Dataset ds;
    QNL_GUARDED(ds = backend_->queryNative(sql, params));
    return ds;
}

void Connection::executeNative(const std::string& sql) { QNL_GUARDED(backend_->executeNative(sql)); }

void Connection::startTransaction() { QNL_GUARDED(backend_->begin()); }
void Connection::commit() { QNL_GUARDED(backend_->commit()); }
void Connection::rollback() { QNL_GUARDED(backend_->rollback()); }
bool Connection::inTransaction() const { return backend_ && backend_->inTransaction(); }

int64_t Connection::spid() {
    int64_t n = 0;
    QNL_GUARDED(n = backend_->spid());
    return n;
}

std::string Connection::backendKind() const { return backend_ ? backend_->kind() : ""; }
bool Connection::connectionLost() const { return backend_ && backend_->lost(); }

std::string Connection::maskedConnectionString() const {
    std::string out;
    size_t pos = 0;
    const std::string& cs = connectionString_;
    while (pos < cs.size()) {
        size_t semi = cs.find(';', pos);
        if (semi == std::string::npos) semi = cs.size();
        std::string part = cs.substr(pos, semi - pos);
        size_t eq = part.find('=');
        if (eq != std::string::npos) {
            std::string k = upper(trim(part.substr(0, eq)));
            if (k == "PASSWORD" || k == "PWD") part = part.substr(0, eq + 1) + "***";
        }
        out += part;
        if (semi < cs.size()) out += ';';
        pos = semi + 1;
    }
    return out;
}

} // namespace qnl
