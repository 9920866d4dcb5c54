// C++ stand-ins for the stored procedures of the suite's databases, run when
// the engine is the embedded one (a real server has its own).
#include "platform/db/backend.h"

namespace qnl {

namespace {

// Next number of a document series, drawn from SYSNUMBERS (the counter that the
// ledger's trace numbers share). One statement, so the draw is atomic; it runs
// in the caller's transaction when there is one and is committed at once when
// there is none. 0 when the series has no row.
Dataset generateNumber(Connection& conn, const std::vector<std::string>& args) {
    if (args.size() != 4)
        throw DbError("Procedure or function 'QUENLAR_GENERATE_NUMBER' expects 4 parameters (CO, BRANCH, MODCODE, TXTP), " +
                      std::to_string(args.size()) + " given.");
    Params p{{"CO", args[0]}, {"MODCODE", args[2]}, {"TXTP", args[3]}};
    Dataset drawn = conn.queryNative(
        "UPDATE SYSNUMBERS SET NUMBER = CAST(NUMBER AS INTEGER) + 1 "
        "WHERE CO = :CO AND MODCODE = :MODCODE AND TXTP = :TXTP RETURNING CAST(NUMBER AS INTEGER) AS NUMBER",
        p);
    Dataset out(std::vector<std::string>{"NUMBER"});
    out.addRow({drawn.recordCount() > 0 ? drawn.fieldByName("NUMBER").asString() : std::string("0")});
    return out;
}

} // namespace

void registerBuiltinProcedures() { registerStoredProcedure("QUENLAR_GENERATE_NUMBER", generateNumber); }

} // namespace qnl
