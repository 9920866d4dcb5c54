// Stand-ins of the supplier procedures that the budget step calls:
//   SupplierSalesStats      CO, BRANCH, ACCOUNT, PERIOD
//   LocalSupplierSalesStats CO, BRANCH, ACCOUNT, PERIOD
//     One row per item of the supplier (an STKMaster row of the company whose
//     Supplier is ACCOUNT) that the branch sold in the period, from its daily
//     statistics: SalesExcl = SUM(SaleExcl), CostExcl = SUM(SaleCostEx),
//     RebateExcl = SUM(RebateExcl). The local form works the same here: the
//     embedded suite keeps every branch's statistics in the company database.
//     While a SupplierSalesScope lives, a branch's period and a supplier's
//     items are read once and later calls are answered from them.
//   SupplierIncome          CO, ACCOUNT, FROMAP, TOAP, D|C
//     One row, AMOUNT: the total of the supplier's transactions (CRDTxans) of
//     the periods FROMAP to TOAP on the debit ("D") or credit ("C") side that
//     carry a claim reason (claims, rebates and settlements the supplier owes).
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/db/backend.h"
#include "platform/db/qnltext_key.h"
#include "platform/db/supplier_sales.h"

namespace qnl {

namespace {

// What a SupplierSalesScope keeps: per connection, company, branch and period
// the statistics summed per item, as the procedure's read sums them; per
// connection, company and supplier the supplier's items (by collation key).
struct BranchSales {
    Dataset rows;                      // StockCode, SalesExcl, CostExcl, RebateExcl in stock-code order
    std::vector<std::string> itemKeys; // the key of each row's item
};
struct SalesCache {
    int scopes = 0;
    std::unordered_map<std::string, BranchSales> branches;
    std::unordered_map<std::string, std::unordered_set<std::string>> suppliers;
};
SalesCache gSalesCache;

std::string cacheKey(const Connection& conn, std::initializer_list<std::string> parts) {
    std::string k = std::to_string(reinterpret_cast<uintptr_t>(&conn));
    for (const auto& p : parts) k += '\0' + p;
    return k;
}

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

// The branch's statistics of the period summed per item, of every supplier:
// the procedure's own read without its supplier condition, so each item's
// rows are summed in the same order.
const BranchSales& branchSales(Connection& conn, const std::string& co, const std::string& branch, int64_t period) {
    const std::string key = cacheKey(conn, {co, branch, std::to_string(period)});
    auto it = gSalesCache.branches.find(key);
    if (it != gSalesCache.branches.end()) return it->second;
    const Params p{{"CO", co}, {"BRANCH", branch}, {"PERIOD", period}};
    BranchSales b;
    b.rows = conn.queryNative(
        "SELECT d.StockCode AS StockCode, SUM(d.SaleExcl) AS SalesExcl, SUM(d.SaleCostEx) AS CostExcl, "
        "SUM(d.RebateExcl) AS RebateExcl FROM STKDailyStats d "
        "WHERE d.CO = :CO AND d.Branch = :BRANCH AND d.Period = :PERIOD "
        "GROUP BY d.StockCode ORDER BY d.StockCode",
        p);
    const int code = b.rows.columnIndex("StockCode");
    b.itemKeys.reserve(static_cast<size_t>(b.rows.recordCount()));
    for (int r = 0; r < b.rows.recordCount(); ++r) b.itemKeys.push_back(qnltextKey(b.rows.value(r, code)));
    return gSalesCache.branches.emplace(key, std::move(b)).first->second;
}

// The items that any branch's stock master of the company gives the supplier.
const std::unordered_set<std::string>& supplierItems(Connection& conn, const std::string& co,
                                                     const std::string& account) {
    const std::string key = cacheKey(conn, {co, account});
    auto it = gSalesCache.suppliers.find(key);
    if (it != gSalesCache.suppliers.end()) return it->second;
    const Dataset items = conn.queryNative(
        "SELECT DISTINCT m.StockCode AS StockCode FROM STKMaster m WHERE m.CO = :CO AND m.Supplier = :ACCOUNT",
        Params{{"CO", co}, {"ACCOUNT", account}});
    std::unordered_set<std::string> keys;
    for (int r = 0; r < items.recordCount(); ++r) keys.insert(qnltextKey(items.value(r, 0)));
    return gSalesCache.suppliers.emplace(key, std::move(keys)).first->second;
}

// The rows the procedure's read gives, from what the scope keeps.
Dataset cachedSupplierSales(Connection& conn, const std::vector<std::string>& args, int64_t period) {
    const BranchSales& b = branchSales(conn, args[0], args[1], period);
    const std::unordered_set<std::string>& items = supplierItems(conn, args[0], args[2]);
    Dataset out(b.rows.columns());
    const int cols = b.rows.fieldCount();
    for (int r = 0; r < b.rows.recordCount(); ++r) {
        if (!items.count(b.itemKeys[static_cast<size_t>(r)])) continue;
        Cell* cells = out.appendRow();
        for (int c = 0; c < cols; ++c) cells[c] = b.rows.cell(r, c);
    }
    return out;
}

Dataset supplierSalesStats(const char* proc, Connection& conn, const std::vector<std::string>& args) {
    expectProcedureArgs(proc, "CO, BRANCH, ACCOUNT, PERIOD", 4, args);
    const int64_t period = periodArg(args[3]);
    if (gSalesCache.scopes > 0) return cachedSupplierSales(conn, args, period);
    const Params p{{"CO", args[0]}, {"BRANCH", args[1]}, {"ACCOUNT", args[2]}, {"PERIOD", period}};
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

SupplierSalesScope::SupplierSalesScope() { ++gSalesCache.scopes; }

SupplierSalesScope::~SupplierSalesScope() {
    if (--gSalesCache.scopes == 0) {
        gSalesCache.branches.clear();
        gSalesCache.suppliers.clear();
    }
}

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
