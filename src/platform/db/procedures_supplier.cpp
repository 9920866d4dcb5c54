// Stand-ins of the supplier procedures that the budget step calls:
//   SupplierSalesStats      CO, BRANCH, ACCOUNT, PERIOD
//   LocalSupplierSalesStats CO, BRANCH, ACCOUNT, PERIOD
//     One row per item of the supplier (an STKMaster row of the company whose
//     Supplier is ACCOUNT) that the branch sold in the period, from its daily
//     statistics: SalesExcl = SUM(SaleExcl), CostExcl = SUM(SaleCostEx),
//     RebateExcl = SUM(RebateExcl). The local form works the same here: the
//     embedded suite keeps every branch's statistics in the company database.
//   SupplierIncome          CO, ACCOUNT, FROMAP, TOAP, D|C
//     One row, AMOUNT: the total of the supplier's transactions (CRDTxans) of
//     the periods FROMAP to TOAP on the debit ("D") or credit ("C") side that
//     carry a claim reason (claims, rebates and settlements the supplier owes).
#include <charconv>

#include "platform/db/backend.h"

namespace qnl {

namespace {

// A period argument as the server would convert it to int.
int64_t periodArg(const std::string& v) {
    size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
    int64_t out = 0;
    if (b != std::string::npos) {
        auto r = std::from_chars(v.data() + b, v.data() + e + 1, out);
        if (r.ec == std::errc() && r.ptr == v.data() + e + 1) return out;
    }
    throw DbError("Conversion failed when converting the varchar value '" + v + "' to data type int.");
}

Dataset supplierSalesStats(const char* proc, Connection& conn, const std::vector<std::string>& args) {
    expectProcedureArgs(proc, "CO, BRANCH, ACCOUNT, PERIOD", 4, args);
    const Params p{{"CO", args[0]}, {"BRANCH", args[1]}, {"ACCOUNT", args[2]}, {"PERIOD", periodArg(args[3])}};
    return conn.queryNative(
        "SELECT d.StockCode AS StockCode, SUM(d.SaleExcl) AS SalesExcl, SUM(d.SaleCostEx) AS CostExcl, "
        "SUM(d.RebateExcl) AS RebateExcl FROM STKDailyStats d "
        "WHERE d.CO = :CO AND d.Branch = :BRANCH AND d.Period = :PERIOD "
        // Each statistics row looks up its own item: a list of the supplier's
        // items would be built from the whole company's items at every call.
        "AND EXISTS (SELECT 1 FROM STKMaster m WHERE m.CO = d.CO AND m.StockCode = d.StockCode "
        "AND m.Supplier = :ACCOUNT) "
        "GROUP BY d.StockCode ORDER BY d.StockCode",
        p);
}

Dataset supplierIncome(Connection& conn, const std::vector<std::string>& args) {
    expectProcedureArgs("SupplierIncome", "CO, ACCOUNT, FROMAP, TOAP, DRCR", 5, args);
    const std::string& drCr = args[4];
    if (drCr != "D" && drCr != "C")
        throw DbError("Procedure 'SupplierIncome': the side must be 'D' or 'C', not '" + drCr + "'.");
    const Params p{{"CO", args[0]}, {"ACCOUNT", args[1]}, {"FROMAP", periodArg(args[2])},
                   {"TOAP", periodArg(args[3])}, {"DRCR", drCr}};
    return conn.queryNative("SELECT COALESCE(SUM(Amount), 0) AS AMOUNT FROM CRDTxans "
                            "WHERE CO = :CO AND Account = :ACCOUNT AND AP >= :FROMAP AND AP <= :TOAP "
                            "AND DrCr = :DRCR AND ClaimRsn <> ''",
                            p);
}

} // namespace

void registerSupplierProcedures() {
    registerStoredProcedure("SupplierSalesStats", [](Connection& c, const std::vector<std::string>& a) {
        return supplierSalesStats("SupplierSalesStats", c, a);
    });
    registerStoredProcedure("LocalSupplierSalesStats", [](Connection& c, const std::vector<std::string>& a) {
        return supplierSalesStats("LocalSupplierSalesStats", c, a);
    });
    registerStoredProcedure("SupplierIncome", supplierIncome);
}

} // namespace qnl
