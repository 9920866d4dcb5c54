#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/raised_error.h"

namespace qnl {

// A bound value for a named parameter (":CO"-style names in the SQL text).
using ParamValue = std::variant<std::monostate, int64_t, double, std::string>;
struct Param {
    std::string name;   // without the leading ':'
    ParamValue value;
};
using Params = std::vector<Param>;

class DbBackend;

// A statement run many times with other values: fixed text and numbered value
// slots in turn. Each value is a quoted text literal as the statement's text
// holds it. A server is sent that text; the embedded engine reads the
// statement once and binds each run's values.
class StatementShape {
public:
    StatementShape();
    StatementShape& text(std::string_view fixed);
    StatementShape& value(size_t index);
    uint64_t id() const { return id_; }
    // The statement as a server receives it.
    std::string render(const std::vector<std::string>& values) const;
    struct Piece {
        std::string fixed;    // the text before the slot
        size_t value = 0;     // the slot's value number; npos after the last piece
    };
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    uint64_t id_;
    std::vector<Piece> pieces_;
};

// A connection to one of the suite's databases. The backend is chosen when it
// opens, from the Server value of the connection string:
//   "sqlite:FOLDER"  -> FOLDER/DATABASE.db (FOLDER relative to the program home)
//   anything else    -> SQL Server over ODBC (driver and extra keys from the environment)
// Every failing call raises DbError with the server's text; the text never
// carries the password.
class Connection {
public:
    explicit Connection(std::string name = "");
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return name_; }

    void open(const std::string& connectionString);
    void close();
    bool isOpen() const;

    Dataset query(const std::string& sql);
    Dataset query(const std::string& sql, const Params& params);
    // Runs a batch of statements in order. Outside a caller's transaction the
    // batch runs in one transaction of its own; inside one, the first failure
    // stops the batch and raises (the caller rolls back).
    void execute(const std::string& batch);
    void execute(const std::string& batch, const Params& params);
    // The engine's own SQL, untouched by the T-SQL adapter: schema files and the
    // stored-procedure stand-ins. Runs in the caller's transaction, if any.
    // One statement of a shape with these values, as execute() would run its text.
    void executeShaped(const StatementShape& shape, const std::vector<std::string>& values);
    Dataset queryNative(const std::string& sql, const Params& params = {});
    void executeNative(const std::string& sql);

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Last server error text (empty after a success).
    const std::string& lastError() const { return lastError_; }
    // Server session number (@@SPID).
    int64_t spid();
    // "sqlite", "odbc" or "" when closed.
    std::string backendKind() const;
    // True when the connection was lost (the backend can tell).
    bool connectionLost() const;
    // The connection string last given to open, with the password masked.
    std::string maskedConnectionString() const;

    // Program home: base of relative "sqlite:FOLDER" values.
    static void setProgramHome(const std::string& folder);
    static const std::string& programHome();

private:
    std::string name_;
    std::string connectionString_;
    std::unique_ptr<DbBackend> backend_;
    std::string lastError_;
    friend class DbBackend;
};

// Parses "Key=Value;Key=Value;" (keys case-insensitive). Returns "" for an absent key.
std::string connectionStringValue(const std::string& connectionString, const std::string& key);

// A stored-procedure stand-in: receives the connection it runs on and the
// argument values in order, returns its result set.
using StoredProcedure = std::function<Dataset(Connection&, const std::vector<std::string>& args)>;
void registerStoredProcedure(const std::string& name, StoredProcedure proc);
const StoredProcedure* findStoredProcedure(const std::string& name);

// Takes the password out of a text that may reach a log, a dialog or a file:
// key values masked as "***" for any length, and the password itself by the
// rule of platform/secret.h.
std::string maskSecret(std::string text, const std::string& secret);

} // namespace qnl
