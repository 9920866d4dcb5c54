// Stand-ins of the daily sales procedures that the item movement report calls:
//   DailySalesStats             CO, BRANCH, FROMDATE, TODATE
//   STK_SupplierDailySalesStats CO, BRANCH, FROMDATE, TODATE, ACCOUNT
//     One row per item and day of the point-of-sale lines (DOCDetails) that the
//     branch sold from FROMDATE to TODATE ("yyyy/mm/dd", both included):
//     StockCode, LinkCode, Description1, TranDate, Quantity = SUM(Quantity),
//     LineTotalExcl = SUM(LineTotalExcl), sales (POSCSH, POSASL) counting as
//     they are and returns (POSCSR, POSART) negated. BRANCH "*ALL*" means every
//     branch. The supplier form keeps the items whose STKMaster row in the
//     selling branch has Supplier = ACCOUNT.
#include "platform/db/backend.h"

namespace qnl {

namespace {

// A date argument as the server would convert it: "yyyy/mm/dd".
void expectDate(const char* proc, const std::string& v) {
    bool ok = v.size() == 10 && v[4] == '/' && v[7] == '/';
    for (size_t i = 0; ok && i < v.size(); ++i)
        if (i != 4 && i != 7 && (v[i] < '0' || v[i] > '9')) ok = false;
    if (!ok)
        throw DbError(std::string("Procedure '") + proc + "': conversion failed when converting the value '" + v +
                      "' to a date.");
}

std::string trimmedArg(const std::string& v) {
    size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
}

Dataset dailySales(const char* proc, Connection& conn, const std::vector<std::string>& args, bool bySupplier) {
    if (bySupplier) expectProcedureArgs(proc, "CO, BRANCH, FROMDATE, TODATE, ACCOUNT", 5, args);
    else expectProcedureArgs(proc, "CO, BRANCH, FROMDATE, TODATE", 4, args);
    const std::string from = trimmedArg(args[2]), to = trimmedArg(args[3]);
    expectDate(proc, from);
    expectDate(proc, to);
    const std::string branch = trimmedArg(args[1]);
    const bool all = branch == "*ALL*";
    Params p{{"CO", args[0]}, {"FROMDATE", from}, {"TODATE", to}};
    std::string sql =
        "SELECT d.StockCode AS StockCode, d.LinkCode AS LinkCode, d.Description1 AS Description1, "
        "d.TranDate AS TranDate, "
        "SUM(CASE WHEN d.TxTp IN ('POSCSR', 'POSART') THEN -d.Quantity ELSE d.Quantity END) AS Quantity, "
        "SUM(CASE WHEN d.TxTp IN ('POSCSR', 'POSART') THEN -d.LineTotalExcl ELSE d.LineTotalExcl END) "
        "AS LineTotalExcl "
        "FROM DOCDetails d WHERE d.CO = :CO AND d.TxTp IN ('POSCSH', 'POSASL', 'POSCSR', 'POSART') "
        "AND d.TranDate >= :FROMDATE AND d.TranDate <= :TODATE";
    if (!all) {
        sql += " AND d.SourceBranch = :BRANCH";
        p.push_back({"BRANCH", branch});
    }
    if (bySupplier) {
        sql += " AND EXISTS (SELECT 1 FROM STKMaster m WHERE m.CO = d.CO AND m.Branch = d.SourceBranch "
               "AND m.StockCode = d.StockCode AND m.LinkCode = d.LinkCode AND m.Supplier = :ACCOUNT)";
        p.push_back({"ACCOUNT", trimmedArg(args[4])});
    }
    sql += " GROUP BY d.StockCode, d.LinkCode, d.Description1, d.TranDate"
           " ORDER BY d.StockCode, d.LinkCode, d.TranDate";
    return conn.queryNative(sql, p);
}

} // namespace

void registerStockProcedures() {
    registerStoredProcedure("DailySalesStats", [](Connection& c, const std::vector<std::string>& a) {
        return dailySales("DailySalesStats", c, a, false);
    });
    registerStoredProcedure("STK_SupplierDailySalesStats", [](Connection& c, const std::vector<std::string>& a) {
        return dailySales("STK_SupplierDailySalesStats", c, a, true);
    });
}

} // namespace qnl
