#include "platform/db/connection.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/db/backend.h"
#include "platform/secret.h"
#include "platform/text.h"

namespace qnl {

namespace {

// Strips blanks and tabs, not line ends; a text of nothing else gives "".
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A function-local static exists from its first use, so the home can be set or read during static
// initialisation too.
std::string& homeFolder() {
    static std::string h;
    return h;
}

// The flag goes up before the built-ins are registered: registerStoredProcedure comes back through
// this function, and with the flag still down that would start the registration again without end.
std::map<std::string, StoredProcedure>& procedures() {
    static std::map<std::string, StoredProcedure> m;
    static bool builtins = false;
    if (!builtins) {
        builtins = true;
        registerBuiltinProcedures();
    }
    return m;
}

// Decides where a key name begins and ends: in "MYPWD=x" the letter before PWD is a word
// character, so that key is not masked.
bool wordChar(char c) { return asciiAlnum(c) || c == '_'; }

// The value of every "Password=" / "PWD=" key in connection-string-like text
// becomes "***", whatever the value and its length ("{...}" values whole).
std::string maskKeyValues(std::string text) {
    static const char* const keys[] = {"PASSWORD", "PWD"};
    // Keys are compared in the upper-cased copy while the output is cut from the original, so both
    // must have the same byte positions.
    const std::string up = upper(text);
    std::string out;
    size_t from = 0, i = 0;
    while (i < text.size()) {
        size_t keyEnd = std::string::npos;
        if (i == 0 || !wordChar(text[i - 1]))
            for (const char* k : keys) {
                size_t n = std::strlen(k);
                if (up.compare(i, n, k) == 0 && (i + n == text.size() || !wordChar(text[i + n]))) keyEnd = i + n;
            }
        // No key starts here; the byte stays in the pending stretch that begins at from and is
        // copied later in one piece.
        if (keyEnd == std::string::npos) {
            ++i;
            continue;
        }
        size_t j = keyEnd;
        while (j < text.size() && text[j] == ' ') ++j;
        // The word stands without '=', as it may in an ordinary error message, so it is left as it
        // is and the scan goes on behind it.
        if (j >= text.size() || text[j] != '=') {
            i = keyEnd;
            continue;
        }
        ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        // v marks the first byte of the value. What lies before it, key and '=' included, is kept.
        size_t v = j;
        // A braced value may hold ';', so it ends at its closing brace, with "}}" read as a brace
        // inside it: "PWD={a;b}}c};X=1" becomes "PWD=***;X=1". Without a closing brace, everything
        // up to the end of the text is masked.
        if (j < text.size() && text[j] == '{') {
            ++j;
            while (j < text.size()) {
                if (text[j] == '}') {
                    if (j + 1 < text.size() && text[j + 1] == '}') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        } else {
            while (j < text.size() && text[j] != ';' && text[j] != '\r' && text[j] != '\n') ++j;
        }
        out.append(text, from, v - from);
        out += "***";
        // Both positions move behind the value, so the value is neither copied nor searched for
        // keys.
        from = i = j;
    }
    out.append(text, from, std::string::npos);
    return out;
}

} // namespace

// Takes the password out of a text that may reach a log, a dialog or a file:
// key=value pairs first, then the password by the rule of platform/secret.h.
std::string maskSecret(std::string text, const std::string& secret) {
    // The second step catches the password where it stands without a key, for instance quoted in a
    // server message.
    return maskSecrets(maskKeyValues(std::move(text)), {secret});
}

// The first pair with the key wins. An absent key and an empty value both give "", so a caller
// cannot tell them apart.
std::string connectionStringValue(const std::string& cs, const std::string& key) {
    // Key=Value pairs split at ';'. A value in braces is taken as it stands, up to
    // its closing brace ("}}" is a brace inside it), so it may hold ';' and blanks.
    std::string want = upper(trim(key));
    size_t pos = 0;
    while (pos < cs.size()) {
        size_t eq = cs.find('=', pos);
        size_t semi = cs.find(';', pos);
        // A piece without '=' is skipped: in "A;B=1" the ';' at 1 comes before the '=' at 3, so
        // the search restarts at "B=1".
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            if (semi == std::string::npos) break;
            pos = semi + 1;
            continue;
        }
        const bool match = upper(trim(cs.substr(pos, eq - pos))) == want;
        size_t v = eq + 1;
        while (v < cs.size() && cs[v] == ' ') ++v;
        std::string value;
        if (v < cs.size() && cs[v] == '{') {
            // The closing brace ends the value and "}}" adds one brace, so "{a;b}}c}" gives
            // "a;b}c". If no closing brace follows, the rest of the string is the value.
            size_t i = v + 1;
            for (; i < cs.size(); ++i) {
                if (cs[i] == '}') {
                    if (i + 1 < cs.size() && cs[i + 1] == '}') { value += '}'; ++i; continue; }
                    break;
                }
                value += cs[i];
            }
            // The search for the separator starts at the closing brace, since a ';' inside the
            // braces belongs to the value.
            semi = cs.find(';', i);
        } else {
            semi = cs.find(';', eq);
            value = trim(cs.substr(eq + 1, (semi == std::string::npos ? cs.size() : semi) - eq - 1));
        }
        if (match) return value;
        if (semi == std::string::npos) break;
        pos = semi + 1;
    }
    return "";
}

// Names are stored in upper case, which makes the lookup case-insensitive. Registering a name
// again replaces the earlier procedure.
void registerStoredProcedure(const std::string& name, StoredProcedure proc) { procedures()[upper(name)] = std::move(proc); }

// Returns nullptr for an unknown name. The pointer goes into the map's own entry, which stays in
// place when other procedures are added.
const StoredProcedure* findStoredProcedure(const std::string& name) {
    auto it = procedures().find(upper(name));
    return it == procedures().end() ? nullptr : &it->second;
}

void Connection::setProgramHome(const std::string& folder) { homeFolder() = folder; }
const std::string& Connection::programHome() { return homeFolder(); }

Connection::Connection(std::string name) : name_(std::move(name)) {}
Connection::~Connection() {
    // An exception that left a destructor would end the program, so a failure while closing is
    // dropped.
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
            lastError_ = maskSecret(e.what(), connectionStringValue(connectionString_, "Password")); \
            throw DbError(lastError_);                                                       \
        }                                                                                    \
    } while (0)

void Connection::open(const std::string& connectionString) {
    // The old backend goes first, so after a failed open the connection is closed and not back on
    // its former database.
    close();
    connectionString_ = connectionString;
    // Read before the try block because the handler needs it to mask the failure text.
    std::string password = connectionStringValue(connectionString, "Password");
    try {
        std::string server = connectionStringValue(connectionString, "Server");
        std::string database = connectionStringValue(connectionString, "Database");
        // "sqlite:" has seven characters, and what follows is the folder. With home "/app", Server
        // "sqlite:data" and Database "shop" the file is "/app/data/shop.db". With no home set, a
        // relative folder counts from the working directory.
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
        lastError_ = maskSecret(e.what(), password);
        throw DbError(lastError_);
    }
}

// Keeps the connection string and lastError_, so both can still be read afterwards. A second close
// finds no backend and does nothing.
void Connection::close() { backend_.reset(); }

bool Connection::isOpen() const { return backend_ != nullptr; }

Dataset Connection::query(const std::string& sql) { return query(sql, Params{}); }

// Unlike execute, this adds no transaction here; the backend decides how a query outside one is
// ended.
Dataset Connection::query(const std::string& sql, const Params& params) {
    Dataset ds;
    QNL_GUARDED(ds = backend_->query(sql, params));
    return ds;
}

void Connection::execute(const std::string& batch) { execute(batch, Params{}); }

namespace {

// Outside a caller's transaction the work runs in one transaction of its own.
template <class Work> void runInTransaction(DbBackend& b, Work work) {
    // Inside a caller's transaction nothing is committed or rolled back here: a failure passes
    // through and the caller decides about the earlier work.
    if (b.inTransaction()) {
        work();
        return;
    }
    b.begin();
    try {
        work();
        b.commit();
    } catch (...) {
        // A rollback that fails as well is swallowed, so that the error that stopped the work is
        // the one reported.
        try {
            b.rollback();
        } catch (...) {
        }
        throw;
    }
}

// Counts from 1 and is atomic, so shapes built on several threads get different ids.
std::atomic<uint64_t> gNextShape{1};

} // namespace

void Connection::execute(const std::string& batch, const Params& params) {
    QNL_GUARDED(runInTransaction(*backend_, [&] { backend_->execute(batch, params); }));
}

void Connection::executeShaped(const StatementShape& shape, const std::vector<std::string>& values) {
    QNL_GUARDED(runInTransaction(*backend_, [&] { backend_->executeShaped(shape, values); }));
}

// The last piece is open, with npos for its slot, and text() and value() rely on its being there.
// The id is drawn here alone: it stays the same as pieces are added, and a copy of the shape
// carries it too.
StatementShape::StatementShape() : id_(gNextShape++) { pieces_.push_back({"", std::string::npos}); }

StatementShape& StatementShape::text(std::string_view fixed) {
    pieces_.back().fixed.append(fixed);
    return *this;
}

// Closes the open piece with this slot and starts a new one. For example, text("VALUES
// (").value(0).text(",").value(1).text(")") leaves three pieces with the slots 0, 1 and npos. One
// index may fill several slots.
StatementShape& StatementShape::value(size_t index) {
    pieces_.back().value = index;
    pieces_.push_back({"", std::string::npos});
    return *this;
}

std::string StatementShape::render(const std::vector<std::string>& values) const {
    size_t n = 0;
    // Adds up the length first so that the text is built in one allocation; npos and indexes
    // without a value count as nothing here.
    for (const Piece& p : pieces_) n += p.fixed.size() + (p.value < values.size() ? values[p.value].size() : 0);
    std::string out;
    out.reserve(n);
    for (const Piece& p : pieces_) {
        out += p.fixed;
        // A slot whose value was not given makes at() throw, so an incomplete statement is not
        // returned.
        if (p.value != std::string::npos) out += values.at(p.value);
    }
    return out;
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
// Goes round QNL_GUARDED: a closed connection answers false instead of raising, and lastError_
// stays as it was.
bool Connection::inTransaction() const { return backend_ && backend_->inTransaction(); }

int64_t Connection::spid() {
    int64_t n = 0;
    QNL_GUARDED(n = backend_->spid());
    return n;
}

std::string Connection::backendKind() const { return backend_ ? backend_->kind() : ""; }
bool Connection::connectionLost() const { return backend_ && backend_->lost(); }

std::string Connection::maskedConnectionString() const {
    // Masks by key alone, which is enough here because the password stands behind its key in this
    // text.
    return maskKeyValues(connectionString_);
}

} // namespace qnl
