// The demo's creditors and what the global costs, supplier budgets and month
// end work on: suppliers (trade and not) at every branch with their ageing in
// the period that the run ends, debtors in several ageing buckets, the budget
// year with budget figures and the suppliers' claims, the cover settings of
// the minimum and maximum levels, global items for the stocked items (parents
// with their case rows, and kits), and earlier months' sales for the level window.
// Every figure is fixed: two suites of the same options are alike.
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "demo.h"
#include "platform/os/formats.h"

namespace qnl::demo {

namespace {



std::string amount(long long cents) {
    char b[40];
    std::snprintf(b, sizeof b, "%s%lld.%02lld", cents < 0 ? "-" : "", (cents < 0 ? -cents : cents) / 100,
                  (cents < 0 ? -cents : cents) % 100);
    return b;
}

int periodOf(int y, int m) { return y * 100 + m; }
int periodBefore(int ap, int n) {
    int y = ap / 100, m = ap % 100 - n;
    while (m < 1) { m += 12; --y; }
    return periodOf(y, m);
}

struct Supplier {
    const char* account;
    const char* name;
    const char* trade;
};
const Supplier kSuppliers[] = {
    {"SUP001", "Fresh Farms Co-op", "Y"},
    {"SUP002", "Dry Goods Wholesale", "Y"},
    {"SUP003", "Shopfitting Services", "N"},
};

// Creditor ageing of a supplier in cents: current, 30, 60, 90, 120, 150, 180, over.
const long long kCreditorAgeing[][8] = {
    {1250050, 840000, 210000, 0, 0, 0, 0, 0},
    {330000, 120075, 95000, 40000, 22000, 0, 9000, 3500},
    {45000, 0, 0, 0, 0, 12000, 0, 0},
};

// Debtors of every branch: account and ageing in cents.
struct Debtor {
    const char* account;
    long long buckets[8];
    long long pdc;
};
const Debtor kDebtors[] = {
    {"AGE001", {150000, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"AGE002", {82050, 61000, 0, 0, 0, 0, 0, 0}, 25000},
    {"AGE003", {12000, 9000, 7500, 4000, 0, 0, 0, 0}, 0},
    {"AGE004", {0, 0, 0, 0, 18000, 9500, 6000, 31000}, 0},
};

const char* kBuckets = "[DCurr], [D030], [D060], [D090], [D120], [D150], [D180], [DOver]";

std::string buckets(const long long (&b)[8], long long scale) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += (i ? ", " : "") + q(amount(b[i] * scale / 100));
    return s;
}

} // namespace

void seedCosts(Context& x) {
    Connection& c = *x.company;
    const std::string co = kCompany;
    int ty, tm, td;
    os::parseDate(x.today, ty, tm, td);
    // The run ends the period before today's: its balances are the ones rolled.
    const int ending = periodBefore(periodOf(ty, tm), 1);
    const std::string year = std::to_string(ty);
    const std::string stamp = x.lastClosed;

    // Creditor parameters of the levels: 45 days' cover, 3 months, 50 % and 150 %.
    std::string common;
    const char* crd[][3] = {{"20", "Stock cover days", "45"}, {"25", "Sales months for levels", "3"},
                            {"26", "Minimum level factor", "50"}, {"27", "Maximum level factor", "150"}};
    for (auto& p : crd)
        common += "INSERT INTO vcSysParmControl ( [Suite], [ParmType], [ModCode], [ParmNo], [ParmName], [DefaultValue] ) "
                  "VALUES ( " + values({"QUENLAR", "M", "CRD", p[0], p[1], p[2]}) + ") ;\r\n";
    x.common->execute(common);

    std::string b;
    // Budget periods of the creditor budgets, last year and this year.
    for (int y = ty - 1; y <= ty; ++y)
        b += "INSERT INTO SysBudgetPeriods ( [CO], [ModCode], [BudYear], [FromAP], [ToAP], [PYFromAP], [PYToAP] ) VALUES ( " +
             values({co, "CRD", std::to_string(y), std::to_string(periodOf(y, 1)), std::to_string(periodOf(y, 12)),
                   std::to_string(periodOf(y - 1, 1)), std::to_string(periodOf(y - 1, 12))}) + ") ;\r\n";

    const auto branches = branchCodes(x.options.branches);
    for (size_t bi = 0; bi < branches.size(); ++bi) {
        const std::string& br = branches[bi];
        const long long scale = 100 + 25 * static_cast<long long>(bi);   // each branch a little bigger
        for (size_t si = 0; si < 3; ++si) {
            const Supplier& s = kSuppliers[si];
            b += "INSERT INTO CRDMaster ( [CO], [Branch], [Account], [Name], [Trade], [DTODate], [DTOUser] ) VALUES ( " +
                 values({co, br, s.account, s.name, s.trade, stamp, "DEMO"}) + ") ;\r\n";
            b += "INSERT INTO CRDBalances ( [CO], [Branch], [Account], [AP], " + std::string(kBuckets) +
                 ", [PDC], [DeliveryBalance], [DTODate], [DTOUser] ) VALUES ( " + values({co, br, s.account}) + ", " +
                 q(std::to_string(ending)) + ", " + buckets(kCreditorAgeing[si], scale) + ", '0', " +
                 q(amount(15000 * static_cast<long long>(si))) + ", " + q(stamp) + ", 'DEMO') ;\r\n";
        }
        for (const auto& d : kDebtors)
            b += "IF NOT EXISTS ( SELECT [RecID] FROM DEBBalance WHERE [CO] = " + q(co) + " AND [Branch] = " + q(br) +
                 " AND [Account] = " + q(d.account) + " AND [AP] = " + q(std::to_string(ending)) +
                 " ) INSERT INTO DEBBalance ( [CO], [Branch], [DebtorType], [Account], [AP], " + kBuckets +
                 ", [PDC], [DTODate], [DTOUser] ) VALUES ( " + values({co, br, "A", d.account, std::to_string(ending)}) +
                 ", " + buckets(d.buckets, scale) + ", " + q(amount(d.pdc)) + ", " + q(stamp) + ", 'DEMO') ;\r\n";
    }
    // The income-only creditor lives at the head office.
    b += "INSERT INTO CRDMaster ( [CO], [Branch], [Account], [Name], [Trade], [DTODate], [DTOUser] ) VALUES ( " +
         values({co, kHeadOffice, "E0111", "Mall Marketing Levies", "N", stamp, "DEMO"}) + ") ;\r\n";

    // This year's budgets: a header per creditor and monthly budget figures of
    // the two trade suppliers at every trading branch.
    for (const char* acc : {"E0111", "SUP001", "SUP002", "SUP003"})
        b += "INSERT INTO CRDBudgetHdr ( [CO], [BudYear], [Account] ) VALUES ( " + values({co, year, acc}) + ") ;\r\n";
    for (size_t bi = 1; bi < branches.size(); ++bi)
        for (int si = 0; si < 2; ++si)
            for (int m = 1; m <= 12; ++m) {
                const long long sales = (400000 + 25000 * m) * (si + 1) * (100 + 10 * static_cast<long long>(bi)) / 100;
                const long long cost = sales * 72 / 100;
                b += "INSERT INTO CRDBudgetDetl ( [CO], [Branch], [Account], [BudYear], [Period], [BdSales], [BdCost], "
                     "[BdProfit], [Bdgp], [BdIncome] ) VALUES ( " +
                     values({co, branches[bi], kSuppliers[si].account, year, std::to_string(periodOf(ty, m)), amount(sales),
                           amount(cost), amount(sales - cost), "28", amount(sales / 50)}) + ") ;\r\n";
            }

    // The suppliers' claims of the year (income) beside ordinary journals.
    struct Claim { const char* account; int month; const char* drCr; long long cents; const char* reason; };
    const Claim claims[] = {
        {"SUP001", 2, "D", 150000, "REB"}, {"SUP001", 6, "D", 60000, "MKT"}, {"SUP001", 9, "C", 30000, "REB"},
        {"SUP002", 4, "D", 240000, "REB"}, {"SUP002", 10, "D", 45000, "LST"}, {"E0111", 3, "D", 80000, "LEVY"},
        {"E0111", 8, "C", 10000, "LEVY"},  {"SUP003", 5, "C", 125000, ""},
    };
    int n = 0;
    for (const auto& cl : claims) {
        if (periodOf(ty, cl.month) > ending) continue;
        char no[16];
        std::snprintf(no, sizeof no, "CLM%04d", ++n);
        char date[16];
        std::snprintf(date, sizeof date, "%04d/%02d/15", ty, cl.month);
        b += "INSERT INTO CRDTxans ( [CO], [Branch], [Account], [TxTp], [TranDate], [AP], [DocNo], [Details], [Amount], "
             "[DrCr], [ClaimRsn], [DTODate], [DTOUser] ) VALUES ( " +
             values({co, kHeadOffice, cl.account, cl.drCr[0] == 'D' ? "CRDJDR" : "CRDJCR", date,
                   std::to_string(periodOf(ty, cl.month)), no, *cl.reason ? "Supplier claim" : "Journal",
                   amount(cl.cents), cl.drCr, cl.reason, stamp, "DEMO"}) + ") ;\r\n";
    }

    // One branch keeps two months' sales for one supplier's levels, with a lower minimum.
    if (branches.size() > 1)
        b += "INSERT INTO CRDBranchInfo ( [CO], [Branch], [Account], [AvgStkBulk], [SalesMonths], [MinimumFactor], "
             "[MaximumFactor] ) VALUES ( " + values({co, branches[1], "SUP002", "30", "2", "40", "0"}) + ") ;\r\n";
    c.execute(b);

    // The stocked items: their suppliers (by item number), a global item each
    // (a parent with case rows where the item is also sold in packs), and the
    // sales of the two months before the ending one (the run's days bring the rest).
    c.executeNative("UPDATE STKMaster SET Supplier = CASE CAST(SUBSTR(StockCode, 4) AS INTEGER) % 3 WHEN 1 THEN 'SUP001' "
                    "WHEN 2 THEN 'SUP002' ELSE 'SUP003' END WHERE CO = " + q(co) + " AND Supplier = ''");
    std::string items;
    items += "INSERT INTO GSMMaster ( [StockCode], [LinkCode], [StockType], [Description1], [VATCode], [Units], [Status] ) "
             "SELECT m.[StockCode], m.[LinkCode], CASE WHEN m.[LinkCode] <> '' THEN 'C' WHEN EXISTS ( SELECT 1 FROM STKMaster p "
             "WHERE p.[CO] = m.[CO] AND p.[Branch] = m.[Branch] AND p.[StockCode] = m.[StockCode] AND p.[LinkCode] <> '' ) "
             "THEN 'P' ELSE 'S' END, m.[Description1], 'S', m.[Units], m.[Status] FROM STKMaster m WHERE m.[CO] = " + q(co) +
             " AND m.[Branch] = " + q(kHeadOffice) + " ;\r\n";
    for (int back = 1; back <= 2; ++back) {
        const std::string ap = q(std::to_string(periodBefore(ending, back)));
        items += "INSERT INTO STKDailyStats ( [CO], [Branch], [StockCode], [LinkCode], [Period], [Dayno], [SaleQty], "
                 "[LinkQty], [SaleExcl], [SaleCostEx] ) SELECT m.[CO], m.[Branch], m.[StockCode], m.[LinkCode], " + ap +
                 ", '15', 10 + m.[RecID] % 7 * 4, 10 + m.[RecID] % 7 * 4, (10 + m.[RecID] % 7 * 4) * m.[LastCostExcl] * 1.35, "
                 "(10 + m.[RecID] % 7 * 4) * m.[LastCostExcl] FROM STKMaster m WHERE m.[CO] = " + q(co) +
                 " AND m.[LinkCode] = '' AND NOT EXISTS ( SELECT 1 FROM STKDailyStats d WHERE d.[CO] = m.[CO] AND "
                 "d.[Branch] = m.[Branch] AND d.[StockCode] = m.[StockCode] AND d.[LinkCode] = '' AND d.[Period] = " + ap +
                 " AND d.[Dayno] = 15 ) ;\r\n";
    }
    c.execute(items);
    // Two kits of the first three global items that are neither cases, kits nor parents.
    Dataset first = c.query("SELECT TOP(3) [StockCode], [LinkCode] FROM GSMMaster WHERE [StockType] NOT IN ('C', 'K', 'P') "
                            "ORDER BY [StockCode]");
    if (first.isEmpty()) return;
    std::string kits = "INSERT INTO GSMMaster ( [StockCode], [LinkCode], [StockType], [Description1], [VATCode], [KitCost1], "
                       "[KitWastePerc], [KitCostFactor], [KitFunction] ) VALUES "
                       "( 'GKIT01', '', 'K', 'Gift hamper', 'S', '12.5', '5', '0', '' ), "
                       "( 'GKIT02', '', 'K', 'Party pack (per unit)', 'S', '0', '0', '110', '3' ) ;\r\n";
    int line = 0;
    for (first.first(); !first.eof(); first.next(), ++line) {
        const std::string code = first.fieldByName("StockCode").asString();
        const std::string link = first.fieldByName("LinkCode").asString();
        kits += "INSERT INTO GSMKitMaster ( [StockCode], [KitStockCode], [KitLinkCode], [KitQty], [KitProdItem] ) VALUES ( " +
                values({"GKIT01", code, link, std::to_string(line + 1), "N"}) + ") ;\r\n";
        kits += "INSERT INTO GSMKitMaster ( [StockCode], [KitStockCode], [KitLinkCode], [KitQty], [KitProdItem] ) VALUES ( " +
                values({"GKIT02", code, link, std::to_string(2 * line + 2), line == 1 ? "Y" : "N"}) + ") ;\r\n";
    }
    c.execute(kits);
}

} // namespace qnl::demo
