// SQL Server over ODBC (unixODBC with FreeTDS or the vendor's driver). The
// text goes to the server unchanged; when the driver reports an SQLite engine
// the T-SQL adapter runs in front of it, as for the embedded backend.
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "platform/db/backend.h"
#include "platform/db/tsql_adapter.h"
#include "platform/text.h"

namespace qnl {

namespace {

// A variable that is set but empty counts as not set.
std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// A value as a connection-string value: in braces when ';' or a brace would
// otherwise end or confuse it (some drivers do not take braces off plain values).
std::string braced(const std::string& v) {
    // Braces are also needed for a blank at either end, which would otherwise be lost. A closing
    // brace inside is doubled, so "a;b}" becomes "{a;b}}}".
    if (v.find_first_of(";{}") == std::string::npos && (v.empty() || (v.front() != ' ' && v.back() != ' '))) return v;
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

struct Diag {
    std::string text;
    std::string notes;  // informational records (01xxx), kept apart
    std::string state;  // the first failure record's SQLSTATE
    bool lost = false;
};

// Every diagnostic record of the handle, read at once (before any other call on it).
Diag readDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    Diag d;
    // Records are numbered from 1 and the loop ends at the first number that has none.
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR msg[2048];
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, rec, state, &native, msg, sizeof msg, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        std::string st(reinterpret_cast<char*>(state));
        if (st == "08S01" || st == "08003" || st == "08007" || st == "HYT01") d.lost = d.lost || st != "HYT01";
        // len is the length of the whole message, which may be more than the buffer took, so it is
        // cut to the 2047 bytes that can be there.
        const std::string m(reinterpret_cast<char*>(msg), static_cast<size_t>(std::clamp<SQLSMALLINT>(len, 0, sizeof msg - 1)));
        // informational records (01xxx, e.g. changed database context) are no failure text
        // of their own, but a driver manager that cannot load the driver says why in one
        std::string& into = st.compare(0, 2, "01") == 0 ? d.notes : d.text;
        // The first failure record names the cause; later states are not kept. open() compares
        // this one with HYT00.
        if (&into == &d.text && d.state.empty()) d.state = st;
        if (!into.empty()) into += "\r\n";
        into += m;
    }
    return d;
}

// ":name" parameters become "?" markers, outside strings and names; names in order.
std::string positional(const std::string& sql, std::vector<std::string>& names) {
    // "A = :x AND B = :x" becomes "A = ? AND B = ?" with the names x and x: a name used twice has
    // two markers and is bound twice.
    names.clear();
    auto toks = tsql::tokenize(sql);
    std::string out;
    size_t last = 0;
    for (const auto& t : toks) {
        if (t.type != tsql::Tok::Param) continue;
        // Works because a token's text is a view into sql itself, so the difference of the
        // pointers is its offset. The view starts behind the ':', hence the -1.
        size_t at = static_cast<size_t>(t.text.data() - sql.data()) - 1;  // the ':'
        out.append(sql, last, at - last);
        out += '?';
        last = at + 1 + t.text.size();
        names.emplace_back(t.text);
    }
    out.append(sql, last, std::string::npos);
    return out;
}

// Plays two parts: the Connection sees a DbBackend, and the T-SQL adapter, when there is one,
// calls back through tsql::Runner to run its translated statements. Without an adapter, text goes
// through direct(). The environment, connection and statement handles depend on one another, so
// they are made in that order and freed in reverse.
class OdbcBackend : public DbBackend, public tsql::Runner {
public:
    explicit OdbcBackend(Connection& conn) : DbBackend(conn) {}
    ~OdbcBackend() override {
        // Cached plans own statement handles, which must be freed before the connection they
        // belong to. Left to the member's own destruction, that would happen after the connection
        // handle is gone.
        if (adapter_) adapter_->clearCache();
        if (dbc_) {
            if (connected_) {
                // With manual commit a transaction may still be open, and ODBC refuses to
                // disconnect during one. Work that was not committed is dropped here.
                SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
                SQLDisconnect(dbc_);
            }
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    // May throw at any step and leaves the clean-up to the destructor, which looks at the handles
    // and connected_ to see how far it came.
    void open(const std::string& cs) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) throw DbError("ODBC: no environment");
        // ODBC wants its version declared before a connection handle is made from the environment.
        if (SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS)
            readDiagnostics(SQL_HANDLE_ENV, env_);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) throw DbError("ODBC: no connection handle");
        // "Connect Timeout=0" would wait for ever on a server that takes the
        // connection and never answers: the log-in is bounded all the same.
        long t = std::atol(connectionStringValue(cs, "Connect Timeout").c_str());
        // atol gives 0 for an absent key and for text that is no number, so these get the default
        // as well as an explicit 0. "Connect Timeout=15" stays 15.
        if (t <= 0) t = odbcLoginTimeoutSeconds();
        // a driver without login timeouts keeps its own; its notes are read, not left on the handle
        if (SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(t), 0) != SQL_SUCCESS)
            readDiagnostics(SQL_HANDLE_DBC, dbc_);

        // Driver and extra keys come from the environment (see docs/OPERATING.md).
        std::string driverCs = "Driver=" + braced(envOr("QNL_ODBC_DRIVER", "FreeTDS")) +
                               ";Server=" + braced(connectionStringValue(cs, "Server")) +
                               ";Database=" + braced(connectionStringValue(cs, "Database"));
        // Without a user name neither UID nor PWD is sent, and the log-in is left to the driver's
        // settings.
        std::string user = connectionStringValue(cs, "User ID");
        if (!user.empty()) driverCs += ";UID=" + braced(user) + ";PWD=" + braced(connectionStringValue(cs, "Password"));
        std::string extra = envOr("QNL_ODBC_EXTRA", "");
        // Added without braces because it is itself a list of key=value pairs.
        if (!extra.empty()) driverCs += ";" + extra;
        // FreeTDS's "auto" version falls back to a Sybase log-in whose time-out
        // never ends; the suite's servers all speak 7.4. Which driver it is, the
        // library registered for the name says, not the name a site chose.
        if (odbcDriverIsFreeTDS(envOr("QNL_ODBC_DRIVER", "FreeTDS")) &&
            connectionStringValue(extra, "TDS_Version").empty())
            driverCs += ";TDS_Version=7.4";

        SQLCHAR out[1024];
        SQLSMALLINT outLen = 0;
        SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(driverCs.data()),
                                        static_cast<SQLSMALLINT>(driverCs.size()), out, sizeof out, &outLen,
                                        SQL_DRIVER_NOPROMPT);
        std::memset(out, 0, sizeof out);  // the completed string holds the password
        // The string sent holds the password too. It is all zeros from here on, so nothing below
        // may read it.
        std::fill(driverCs.begin(), driverCs.end(), '\0');
        if (!SQL_SUCCEEDED(rc)) {
            Diag d = readDiagnostics(SQL_HANDLE_DBC, dbc_);
            // Failure records come first, then the notes, then a fixed text, so the error has a
            // reason even if the driver gives none.
            std::string why = !d.text.empty() ? d.text : !d.notes.empty() ? d.notes : "ODBC connection failed";
            if (d.state == "HYT00")
                why += " (no answer within the log-in time-out of " + std::to_string(t) + " s)";
            throw DbError(why);
        }
        if (rc == SQL_SUCCESS_WITH_INFO) readDiagnostics(SQL_HANDLE_DBC, dbc_);
        // Set before the remaining steps, so that a failure in one of them still makes the
        // destructor disconnect.
        connected_ = true;
        // manual commit: every unit of work ends with SQLEndTran
        rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        check(rc, SQL_HANDLE_DBC, dbc_);

        SQLCHAR dbms[256] = {0};
        SQLSMALLINT dl = 0;
        rc = SQLGetInfo(dbc_, SQL_DBMS_NAME, dbms, sizeof dbms, &dl);
        check(rc, SQL_HANDLE_DBC, dbc_);
        dbms_ = reinterpret_cast<char*>(dbms);
        // The engine is judged by what the driver reports, not by the driver's name. SQLite gets
        // the adapter and a session number from this process, as it has no @@SPID to ask for.
        if (lower(dbms_).find("sqlite") != std::string::npos) {
            spid_ = nextSessionNumber();
            adapter_ = std::make_unique<tsql::Adapter>(conn_, *this, spid_);
        }
    }

    std::string kind() const override { return "odbc"; }

    Dataset query(const std::string& sql, const Params& params) override {
        // The last argument asks for rows; execute() passes false and drops the empty result.
        return unit([&] { return adapter_ ? adapter_->run(sql, params, true) : direct(sql, params, true); });
    }
    void execute(const std::string& batch, const Params& params) override {
        unit([&] { return adapter_ ? adapter_->run(batch, params, false) : direct(batch, params, false); });
    }
    Dataset queryNative(const std::string& sql, const Params& params) override {
        // Goes round the adapter even on SQLite, so the text must be in the engine's own SQL.
        return unit([&] { return direct(sql, params, true); });
    }
    void executeNative(const std::string& sql) override {
        unit([&] { return direct(sql, {}, false); });
    }

    // Sends nothing: with autocommit off the driver opens a transaction at the next statement. The
    // flag keeps unit() from ending it after each call.
    void begin() override {
        if (inTxn_) throw DbError("A transaction is already active on this connection.");
        inTxn_ = true;
    }
    void commit() override {
        if (!inTxn_) throw DbError("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
        inTxn_ = false;
        check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_);
    }
    void rollback() override {
        // Unlike commit(), a rollback without a transaction is no error, so clean-up code may call
        // it without asking first.
        if (!inTxn_) return;
        inTxn_ = false;
        check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_);
    }
    bool inTransaction() const override { return inTxn_; }

    int64_t spid() override {
        if (adapter_) return spid_;
        // Asked of the server once and then kept for the life of the backend.
        if (!spid_) spid_ = queryNative("SELECT @@SPID AS SPID", {}).fieldByName("SPID").asInteger();
        return spid_;
    }
    bool lost() const override { return lost_; }

    // tsql::Runner: one engine statement on a statement handle kept with the plan.
    Dataset run(tsql::PlanPart& part, const std::vector<const ParamValue*>& args, bool cache, bool wantRows,
                bool firstRowOnly) override {
        if (part.sql.empty()) return Dataset();
        // A plan part that ran before brings its prepared statement along, and the preparation is
        // skipped.
        SQLHSTMT st = static_cast<SQLHSTMT>(part.native.get());
        std::shared_ptr<void> once;
        if (!st) {
            st = allocStmt();
            // The handle gets its owner before SQLPrepare, so a statement that fails to prepare is
            // freed when check() throws.
            std::shared_ptr<void> h(st, [](void* p) { SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(p)); });
            SQLRETURN rc = SQLPrepare(st, reinterpret_cast<SQLCHAR*>(part.sql.data()), static_cast<SQLINTEGER>(part.sql.size()));
            check(rc, SQL_HANDLE_STMT, st);
            // Stored after the preparation has succeeded, so the plan does not keep a statement
            // that cannot run. Otherwise once holds the handle until this call returns.
            if (cache) part.native = h;
            else once = h;
        }
        // The driver keeps the addresses of these elements and reads them at SQLExecute. The
        // vector has its full size before the first bind and must not grow afterwards, or the
        // addresses would be stale.
        std::vector<Bound> bound(args.size());
        for (size_t i = 0; i < args.size(); ++i) bind(st, static_cast<SQLUSMALLINT>(i + 1), *args[i], bound[i]);
        SQLRETURN rc = SQLExecute(st);
        changes_ = 0;
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            SQLLEN rows = 0;
            // Read before drain(), which moves on to later results. A driver that does not know
            // the count reports a negative number, which leaves 0 here.
            if (SQL_SUCCEEDED(SQLRowCount(st, &rows)) && rows > 0) changes_ = rows;
        }
        Dataset ds;
        try {
            // SQL_NO_DATA is what an UPDATE or DELETE that touches no row may return, so it does
            // not count as a failure.
            if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, st);
            ds = drain(st, wantRows, firstRowOnly);
        } catch (...) {
            // The handle may live on in the plan while bound ends with this call, so the cursor is
            // closed and the parameter addresses are dropped on failure as well as on success.
            SQLFreeStmt(st, SQL_CLOSE);
            SQLFreeStmt(st, SQL_RESET_PARAMS);
            throw;
        }
        SQLFreeStmt(st, SQL_CLOSE);
        SQLFreeStmt(st, SQL_RESET_PARAMS);
        return ds;
    }

    int64_t changes() override { return changes_; }

    bool objectExists(const std::string& name, bool temp) override {
        // Uses direct() and not query(), which would send the text through the adapter and,
        // outside a transaction, commit in the middle of the caller's work. SQLite lists temporary
        // objects in a table of their own.
        Dataset ds = direct(std::string("SELECT 1 FROM ") + (temp ? "sqlite_temp_master" : "sqlite_master") +
                                " WHERE type IN ('table','view') AND name = :n COLLATE NOCASE",
                            Params{{"n", name}}, true);
        return ds.recordCount() > 0;
    }

private:
    // Memory for one bound value, which must stay in place until the statement has been executed.
    // ind holds the length of a text or SQL_NULL_DATA.
    struct Bound {
        std::string text;
        int64_t i = 0;
        double d = 0;
        SQLLEN ind = 0;
    };

    SQLHSTMT allocStmt() {
        SQLHSTMT st = nullptr;
        // There is no statement yet to hold an error, so the diagnostics are read from the
        // connection. The caller must free the handle.
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st), SQL_HANDLE_DBC, dbc_);
        return st;
    }

    // Must follow the ODBC call at once and be given the handle that call used, since the next
    // call on it replaces the records. Any code but the two successes raises, SQL_NO_DATA
    // included, so callers for whom that is normal test for it first.
    void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h) {
        if (rc == SQL_SUCCESS) return;
        Diag d = readDiagnostics(type, h);
        // Stays true once set. It is updated before the test for SQL_SUCCESS_WITH_INFO, so a lost
        // connection reported along with a success is noticed too.
        lost_ = lost_ || d.lost;
        if (rc == SQL_SUCCESS_WITH_INFO) return;
        if (d.text.empty()) d.text = d.notes.empty() ? "ODBC call failed (" + std::to_string(rc) + ")" : d.notes;
        throw DbError(d.text);
    }

    void bind(SQLHSTMT st, SQLUSMALLINT n, const ParamValue& v, Bound& b) {
        SQLRETURN rc;
        if (std::holds_alternative<std::monostate>(v)) {
            // A NULL has no type of its own, so it is sent as a one-character VARCHAR whose
            // indicator says that there is no value.
            b.ind = SQL_NULL_DATA;
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.ind);
        } else if (auto* i = std::get_if<int64_t>(&v)) {
            b.i = *i;
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.i, 0, nullptr);
        } else if (auto* d = std::get_if<double>(&v)) {
            b.d = *d;
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0, nullptr);
        } else {
            // Copied into b because the driver is given an address that it reads later.
            b.text = std::get<std::string>(v);
            b.ind = static_cast<SQLLEN>(b.text.size());
            // A width of 0 is not accepted everywhere, so an empty text is declared one character
            // wide while ind still gives its length as 0.
            SQLULEN size = b.text.empty() ? 1 : b.text.size();
            // Up to 4000 bytes go as VARCHAR; from 4001 on the long type is declared.
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_CHAR, size > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR, size, 0,
                                  b.text.data(), b.ind, &b.ind);
        }
        check(rc, SQL_HANDLE_STMT, st);
    }

    // Reads every result of the statement (SQLMoreResults until there are no more);
    // returns the last one that has columns.
    Dataset drain(SQLHSTMT st, bool wantRows, bool firstRowOnly) {
        Dataset last;
        // Goes through all results even when no rows are wanted: in a batch, the error of a later
        // statement comes up when SQLMoreResults reaches it, and stopping early would hide it.
        for (;;) {
            SQLSMALLINT cols = 0;
            check(SQLNumResultCols(st, &cols), SQL_HANDLE_STMT, st);
            // A statement such as an INSERT gives a result without columns, which is passed over
            // and does not replace an earlier one.
            if (cols > 0) {
                std::vector<std::string> names;
                for (SQLSMALLINT c = 1; c <= cols; ++c) {
                    SQLCHAR name[256] = {0};
                    SQLSMALLINT nl = 0, type = 0, dec = 0, nullable = 0;
                    SQLULEN size = 0;
                    check(SQLDescribeCol(st, c, name, sizeof name, &nl, &type, &size, &dec, &nullable), SQL_HANDLE_STMT, st);
                    names.emplace_back(reinterpret_cast<char*>(name));
                }
                Dataset ds(names);
                bool stop = false;
                for (;;) {
                    // After the first row of a firstRowOnly call the loop ends as if the rows had
                    // run out, and SQLMoreResults discards the rest.
                    SQLRETURN rc = stop ? SQL_NO_DATA : SQLFetch(st);
                    if (rc == SQL_NO_DATA) break;
                    check(rc, SQL_HANDLE_STMT, st);
                    std::vector<std::string> vals(static_cast<size_t>(cols));
                    std::vector<bool> nulls(static_cast<size_t>(cols), false);
                    // Columns are read from left to right, as many drivers allow SQLGetData in
                    // that order alone.
                    for (SQLSMALLINT c = 1; c <= cols; ++c) readCell(st, c, vals[c - 1], nulls[c - 1]);
                    if (wantRows) ds.addRow(std::move(vals), std::move(nulls));
                    if (firstRowOnly) stop = true;
                }
                // A result with columns but no rows counts too, so the caller still gets its
                // column names.
                if (wantRows) last = std::move(ds);
            }
            SQLRETURN rc = SQLMoreResults(st);
            if (rc == SQL_NO_DATA) break;
            check(rc, SQL_HANDLE_STMT, st);
        }
        return last;
    }

    // Fetches a value of any length as text, in pieces of at most 4095 bytes. ind gives what was
    // left before the piece: a text of 10000 bytes shows 10000, 5905 and 1810, and the last of
    // these fits and ends the loop. isNull is a vector<bool> proxy because such an element has no
    // address for a bool&.
    void readCell(SQLHSTMT st, SQLUSMALLINT c, std::string& out, std::vector<bool>::reference isNull) {
        char buf[4096];
        SQLLEN ind = 0;
        out.clear();
        for (;;) {
            SQLRETURN rc = SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (rc == SQL_SUCCESS_WITH_INFO) {
                // more to come: the buffer is full but for its terminating zero
                Diag d = readDiagnostics(SQL_HANDLE_STMT, st);
                (void)d;
                // SQL_SUCCESS_WITH_INFO can also come with some other note on a complete value;
                // then ind is below the buffer size and the value is taken below as the last
                // piece.
                if (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)) {
                    out.append(buf, sizeof buf - 1);
                    continue;
                }
            } else {
                check(rc, SQL_HANDLE_STMT, st);
            }
            if (ind == SQL_NULL_DATA) {
                // out was cleared at the start, so a NULL leaves an empty text behind its flag.
                isNull = true;
                return;
            }
            out.append(buf, static_cast<size_t>(std::min<SQLLEN>(ind, sizeof buf - 1)));
            break;
        }
    }

    // Text straight to the driver with its named parameters bound; all results drained.
    Dataset direct(const std::string& sql, const Params& params, bool wantRows) {
        std::vector<std::string> names;
        std::string text = positional(sql, names);
        SQLHSTMT st = allocStmt();
        // Frees the statement on every way out, including a missing parameter and a failed
        // execution.
        std::unique_ptr<void, void (*)(void*)> guard(st, [](void* p) { SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(p)); });
        std::vector<Bound> bound(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            // Names are matched without regard to case, and of two parameters with the same name
            // the later one counts. Parameters that the text does not use are ignored.
            const ParamValue* v = nullptr;
            for (const Param& p : params)
                if (asciiEqualNoCase(p.name, names[i])) v = &p.value;
            // Raised before anything is sent, so a forgotten value cannot leave a batch half done.
            if (!v) throw DbError("No value given for the parameter :" + names[i]);
            bind(st, static_cast<SQLUSMALLINT>(i + 1), *v, bound[i]);
        }
        SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
        if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, st);
        return drain(st, wantRows, false);
    }

    // Outside a caller's transaction each call is its own unit of work: committed
    // when it succeeds, rolled back when it fails.
    template <class F>
    Dataset unit(F f) {
        // Connection::execute has called begin() by the time it gets here, so its batches take
        // this way and are committed there.
        if (inTxn_) return f();
        Dataset ds;
        try {
            ds = f();
        } catch (...) {
            // The results of the rollback are read off the handle but not raised, so the caller
            // sees the error that caused it.
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            readDiagnostics(SQL_HANDLE_DBC, dbc_);
            throw;
        }
        // Queries are committed as well: with manual commit even a SELECT opens a transaction,
        // which would otherwise stay open and could hold locks.
        check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_);
        return ds;
    }

    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool connected_ = false;
    bool inTxn_ = false;
    bool lost_ = false;
    int64_t spid_ = 0;
    std::string dbms_;
    std::unique_ptr<tsql::Adapter> adapter_;
    int64_t changes_ = 0;
};

} // namespace

std::string odbcDriverLibrary(const std::string& driver) {
    if (driver.find('/') != std::string::npos) return driver;
    char lib[4096] = {0};
    // The driver name is the section and "Driver" the key; a name that is not registered gives the
    // empty default.
    const int n = SQLGetPrivateProfileString(driver.c_str(), "Driver", "", lib, sizeof lib, "ODBCINST.INI");
    return n > 0 ? std::string(lib, static_cast<size_t>(std::min<int>(n, sizeof lib - 1))) : std::string();
}

bool odbcDriverIsFreeTDS(const std::string& driver) {
    const std::string lib = odbcDriverLibrary(driver);
    // Takes the part behind the last '/', so "/usr/lib/libtdsodbc.so.0" is tested as
    // "libtdsodbc.so.0". Comparing the beginning alone lets any version ending pass.
    const std::string file = lower(lib.substr(lib.find_last_of('/') == std::string::npos ? 0 : lib.find_last_of('/') + 1));
    return file.rfind("libtdsodbc", 0) == 0;
}

long odbcLoginTimeoutSeconds() {
    const std::string v = envOr("QNL_ODBC_LOGIN_TIMEOUT", "");
    if (v.empty()) return kOdbcLoginTimeoutSeconds;
    long n = 0;
    for (char c : v) {
        // Stopping once n is above 3600 keeps a long row of digits from overflowing. "99999"
        // reaches 9999 after four digits and is refused at the fifth; "9999" ends the loop and
        // fails the range test below. Signs, blanks and units such as "30s" are refused too.
        if (!asciiDigit(c) || n > 3600) {
            n = -1;
            break;
        }
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 3600)
        throw DbError("QNL_ODBC_LOGIN_TIMEOUT=" + v.substr(0, 40) + " is not a number of seconds from 1 to 3600");
    return n;
}

std::unique_ptr<DbBackend> openOdbcBackend(Connection& conn, const std::string& connectionString) {
    // Owned before it is opened, so a failed log-in frees the handles through the destructor.
    auto b = std::make_unique<OdbcBackend>(conn);
    b->open(connectionString);
    return b;
}

} // namespace qnl
