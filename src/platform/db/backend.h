#pragma once
// Internal: what a Connection asks of its backend.
#include <memory>
#include <string>

#include "platform/db/connection.h"

namespace qnl {

class DbBackend {
public:
    explicit DbBackend(Connection& conn) : conn_(conn) {}
    virtual ~DbBackend() = default;

    virtual std::string kind() const = 0;
    // T-SQL as the server receives it (translated when the engine is SQLite).
    virtual Dataset query(const std::string& sql, const Params& params) = 0;
    virtual void execute(const std::string& batch, const Params& params) = 0;
    virtual void executeShaped(const StatementShape& shape, const std::vector<std::string>& values) {
        execute(shape.render(values), {});
    }
    // The engine's own SQL, passed through untouched (schema files, stored-procedure stand-ins).
    virtual Dataset queryNative(const std::string& sql, const Params& params) = 0;
    virtual void executeNative(const std::string& sql) = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual int64_t spid() = 0;
    virtual bool lost() const { return false; }

protected:
    Connection& conn_;
};

std::unique_ptr<DbBackend> openSqliteBackend(Connection& conn, const std::string& path, const std::string& database);
std::unique_ptr<DbBackend> openOdbcBackend(Connection& conn, const std::string& connectionString);

// The log-in time-out of an ODBC connection whose string says "Connect Timeout=0":
// QNL_ODBC_LOGIN_TIMEOUT (1 to 3600 s) when set, else the default. A value that
// is not such a number fails the connection with a reason that says so.
constexpr long kOdbcLoginTimeoutSeconds = 30;
long odbcLoginTimeoutSeconds();

// The library that odbcinst.ini registers for an ODBC driver name (its "Driver"
// line; a name that is a path stands for itself), "" when none is registered.
std::string odbcDriverLibrary(const std::string& driver);
// True when that library is FreeTDS's (libtdsodbc), whatever the name.
bool odbcDriverIsFreeTDS(const std::string& driver);

// Registers the QNLTEXT collation and the server functions the adapter maps to
// on a native SQLite handle (the type is opaque here to keep sqlite3.h out).
void registerSqliteExtras(void* sqliteHandle);

// Session numbers of engines that have none of their own (unique in this process).
int64_t nextSessionNumber();

// Registers the stand-ins of procedures.cpp (called once, on first use of the registry).
void registerBuiltinProcedures();
// The supplier procedures of procedures_supplier.cpp.
void registerSupplierProcedures();
// The daily sales procedures of procedures_stock.cpp.
void registerStockProcedures();
// A stand-in's refusal of a call with other than n arguments, as the server words it.
void expectProcedureArgs(const char* proc, const char* names, size_t n, const std::vector<std::string>& args);

} // namespace qnl
