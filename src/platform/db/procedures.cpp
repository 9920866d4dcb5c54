// C++ stand-ins for the stored procedures of the suite's databases, run when
// the engine is the embedded one (a real server has its own).
#include "platform/db/backend.h"

namespace qnl {

namespace {

// Next number of a document series, drawn from SYSNUMBERS (the counter that the
// ledger's trace numbers share). It runs in the caller's transaction when there
// is one and is committed at once when there is none. 0 when the series has no row.
Dataset generateNumber(Connection& conn, const std::vector<std::string>& args) {
    expectProcedureArgs("QUENLAR_GENERATE_NUMBER", "CO, BRANCH, MODCODE, TXTP", 4, args);
    Params p{{"CO", args[0]}, {"MODCODE", args[2]}, {"TXTP", args[3]}};
    const char* const where = " WHERE CO = :CO AND MODCODE = :MODCODE AND TXTP = :TXTP";
    // The increment and the read share one transaction: the caller's, or one of
    // its own committed at once, so two sessions never read the same number.
    bool own = !conn.inTransaction();
    if (own) conn.startTransaction();
    Dataset drawn;
    try {
        conn.queryNative(std::string("UPDATE SYSNUMBERS SET NUMBER = CAST(NUMBER AS INTEGER) + 1") + where, p);
        drawn = conn.queryNative(std::string("SELECT CAST(NUMBER AS INTEGER) AS NUMBER FROM SYSNUMBERS") + where, p);
        if (own) conn.commit();
    } catch (...) {
        if (own) {
            try {
                conn.rollback();
            } catch (...) {
            }
        }
        throw;
    }
    Dataset out(std::vector<std::string>{"NUMBER"});
    out.addRow({drawn.recordCount() > 0 ? drawn.fieldByName("NUMBER").asString() : std::string("0")});
    return out;
}

} // namespace

void expectProcedureArgs(const char* proc, const char* names, size_t n, const std::vector<std::string>& args) {
    if (args.size() != n)
        throw DbError(std::string("Procedure or function '") + proc + "' expects " + std::to_string(n) +
                      " parameters (" + names + "), " + std::to_string(args.size()) + " given.");
}

void registerBuiltinProcedures() {
    registerStoredProcedure("QUENLAR_GENERATE_NUMBER", generateNumber);
    registerSupplierProcedures();
    registerStockProcedures();
}

} // namespace qnl
