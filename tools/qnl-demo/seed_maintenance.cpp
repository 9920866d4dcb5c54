// What the item-maintenance steps work on in the demo: price changes falling
// due on the demo's days (and two after them), items marked for deletion (one
// never traded, one traded but empty, one still in stock), old finished orders,
// quotations and parked sales beside open ones, processed triggers, open
// purchase orders with part of them received, and branch and global promotions
// that end, run, start and lie ahead of the run. Every figure is fixed.
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "demo.h"
#include "platform/os/formats.h"

namespace qnl::demo {

namespace {


std::string row(const std::vector<std::string>& vs) { return "(" + values(vs) + ")"; }

std::string shifted(const std::string& date, int days) {
    int y = 0, m = 0, d = 0;
    os::parseDate(date, y, m, d);
    os::addDays(y, m, d, days);
    return os::formatDate(y, m, d);
}

std::string money(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// The buying cost of an item pack as the trade left it.
double buyCost(Context& x, const std::string& branch, const std::string& code, const std::string& link) {
    Dataset d = x.company->query("SELECT BuyCostExcl FROM STKMaster WHERE CO = " + q(kCompany) + " AND Branch = " +
                                 q(branch) + " AND StockCode = " + q(code) + " AND LinkCode = " + q(link));
    if (d.isEmpty()) return 0;
    d.first();
    return d.field(0).asFloat();
}

// The cost changes fall due on the run's last day: that day's run log is the
// same whether or not an interrupted run had applied them already (the selling
// part logs nothing of its own).
void priceChanges(Context& x, const std::string& br, const std::string& first, std::string& b) {
    const std::string mid = shifted(first, 3);
    const std::string after = shifted(x.today, 5);
    b += "INSERT INTO STKPrChgHdr (CO, Branch, PrChgNo, Description, DateCostUpd, CostStatus, DateSellUpd, SellStatus) "
         "VALUES " +
         row({kCompany, br, br + "-PC1", "Supplier increase on tea and cases", x.today, "O", after, "O"}) + ", " +
         row({kCompany, br, br + "-PC2", "New shelf prices", shifted(x.today, 30), "O", mid, "O"}) + ", " +
         row({kCompany, br, br + "-PC3", "Month-start costs and prices", x.today, "O", x.today, "O"}) + ", " +
         row({kCompany, br, br + "-PC4", "Next week's specials", after, "O", after, "O"}) + " ;\r\n";
    struct Line {
        const char* no;
        const char* code;
        const char* link;
        int units;
        double costFactor;    // new cost against today's
        double sellMarkup;    // 0: no default price
        double dealMarkup;
    };
    const Line lines[] = {
        {"-PC1", "ITM0009", "C12", 12, 1.06, 0, 0},   // the case re-costs the single unit
        {"-PC1", "ITM0003", "", 1, 1.04, 0, 0},
        {"-PC2", "ITM0001", "", 1, 1.0, 1.40, 1.25},
        {"-PC2", "ITM0002", "", 1, 1.0, 1.35, 0},
        {"-PC3", "ITM0004", "P6", 6, 0.97, 1.30, 0},  // the six-pack re-costs the unit
        {"-PC4", "ITM0005", "", 1, 1.10, 1.50, 0},
    };
    b += "INSERT INTO STKPrChgDet (CO, Branch, PrChgNo, StockCode, LinkCode, Units, Description1, PurchaseItem, "
         "NewCostExcl, NewCostIncl, PRCode, NewSellExcl, NewSellIncl, OldSellExcl, DealPRCode, NewDealExcl, NewDealIncl, "
         "OldDealExcl) VALUES ";
    bool firstRow = true;
    for (const auto& l : lines) {
        const double cost = buyCost(x, br, l.code, l.link) * l.costFactor;
        const double sell = cost * l.sellMarkup, deal = cost * l.dealMarkup;
        b += (firstRow ? "" : ", ") +
             row({kCompany, br, br + l.no, l.code, l.link, std::to_string(l.units), std::string("Demo ") + l.code, "Y",
                  money(cost), money(cost * 1.15), l.sellMarkup > 0 ? "RETAIL" : "", money(sell), money(sell * 1.15),
                  money(sell * 0.95), l.dealMarkup > 0 ? "DEAL" : "", money(deal), money(deal * 1.15),
                  money(deal * 0.95)});
        firstRow = false;
    }
    b += " ;\r\n";
}

void pendingDeletes(Context& x, const std::string& br, std::string& b) {
    // Never traded: deleted with its price. Traded but empty: archived. Still
    // in stock: stays marked. The two that go are consignment stock, which the
    // daily costs leave out, so no other step's log changes with them.
    b += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, Units, StockType, Status, BuyCostExcl) "
         "VALUES " +
         row({kCompany, br, "DEL0001", "", "Consignment candles (never sold)", "1", "C", "D", "5"}) + ", " +
         row({kCompany, br, "DEL0002", "", "Consignment matches (sold out)", "1", "C", "D", "2"}) + " ;\r\n";
    b += "INSERT INTO STKPRICE (CO, Branch, StockCode, LinkCode, PriceCode, Description, Excl, Incl) VALUES " +
         row({kCompany, br, "DEL0001", "", "RETAIL", "Shelf price", "8", "9.2"}) + " ;\r\n";
    b += "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES " +
         row({kCompany, br, "DEL0001", "01", "0"}) + ", " + row({kCompany, br, "DEL0002", "01", "0"}) + " ;\r\n";
    b += "INSERT INTO STKTxan (CO, Branch, StockCode, LinkCode, TxTp, TranDate, DocNo, Qty, WH) VALUES " +
         row({kCompany, br, "DEL0002", "", "POSCSH", shifted(x.lastClosed, -40), "OLD0001", "3", "01"}) + " ;\r\n";
    b += "UPDATE STKMaster SET Status = 'D' WHERE CO = " + q(kCompany) + " AND Branch = " + q(br) +
         " AND StockCode = 'ITM0013' ;\r\n";
}

void housekeeping(Context& x, const std::string& br, std::string& b) {
    // Ages in days: sales orders 30, quotations 60, parked sales 7, triggers 14.
    const std::pair<int, const char*> ages[] = {{71, "30"}, {72, "60"}, {73, "7"}, {146, "14"}};
    for (const auto& [no, age] : ages)
        b += "INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) VALUES " +
             row({kCompany, br, "", "", std::to_string(no), age}) + " ;\r\n";
    struct Doc {
        const char* table;
        const char* details;
        const char* txtp;
        const char* no;
        int age;
        const char* status;
    };
    const Doc docs[] = {
        {"ORDHeader", "ORDDetails", "DEBSOR", "SO0001", 45, "C"},   // cleared
        {"ORDHeader", "ORDDetails", "DEBSOR", "SO0002", 45, "O"},   // open: kept
        {"ORDHeader", "ORDDetails", "DEBSOR", "SO0003", 10, "9"},   // too young: kept
        {"ORDHeader", "ORDDetails", "DEBQOT", "QT0001", 90, "9"},   // cleared
        {"ORDHeader", "ORDDetails", "DEBQOT", "QT0002", 40, "C"},   // too young: kept
        {"POSParkHeader", "POSParkDetails", "POSPRK", "PK0001", 12, "C"},  // cleared
        {"POSParkHeader", "POSParkDetails", "POSPRK", "PK0002", 12, "O"},  // open: kept
    };
    for (const auto& d : docs) {
        const std::string date = shifted(x.today, -d.age);
        b += std::string("INSERT INTO ") + d.table + " (CO, Branch, TxTp, DocNo, TranDate, Status) VALUES " +
             row({kCompany, br, d.txtp, br + d.no, date, d.status}) + " ;\r\n";
        for (int l = 1; l <= 2; ++l)
            b += std::string("INSERT INTO ") + d.details + " (CO, Branch, TxTp, DocNo, TranDate, LineNo, StockCode, "
                 "Quantity) VALUES " + row({kCompany, br, d.txtp, br + d.no, date, std::to_string(l), "ITM0001", "1"}) +
                 " ;\r\n";
    }
    for (const char* t : {"SvrTrig", "SVRHQTrig"})
        b += std::string("INSERT INTO ") + t + " (Status, CO, Branch, TxTp, CreateDate) VALUES " +
             row({"9", kCompany, br, "STKBAL", shifted(x.today, -20)}) + ", " +
             row({"9", kCompany, br, "STKCOS", shifted(x.today, -21)}) + ", " +
             row({"0", kCompany, br, "STKBAL", shifted(x.today, -25)}) + " ;\r\n";   // not processed: kept
}

void purchaseOrders(const std::string& br, std::string& b) {
    b += "INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) VALUES " +
         row({kCompany, br, "", "", "3", "02"}) + " ;\r\n";
    b += "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Status) VALUES " +
         row({kCompany, br, "SUP001", br + "PO001", "O"}) + ", " + row({kCompany, br, "SUP002", br + "PO002", "P"}) +
         ", " + row({kCompany, br, "SUP001", br + "PO003", "C"}) + " ;\r\n";
    b += "INSERT INTO PUROrdDet (CO, Branch, Account, OrderNo, LineNo, StockCode, WH, Quantity, RecvQty, Units) VALUES " +
         row({kCompany, br, "SUP001", br + "PO001", "1", "ITM0002", "01", "10", "4", "12"}) + ", " +   // 72 to come
         row({kCompany, br, "SUP001", br + "PO001", "2", "ITM0006", "01", "24", "24", "1"}) + ", " +   // all in
         row({kCompany, br, "SUP002", br + "PO002", "1", "ITM0006", "01", "6", "8", "1"}) + ", " +     // over-received
         row({kCompany, br, "SUP002", br + "PO002", "2", "ITM0007", "01", "30", "0", "1"}) + ", " +
         row({kCompany, br, "SUP001", br + "PO003", "1", "ITM0008", "01", "50", "0", "1"}) + " ;\r\n";  // completed
}

void promotions(Context& x, std::string& b, const std::vector<std::string>& branches) {
    const std::string& t = x.today;
    struct Promo {
        const char* no;
        int from, to;   // days from today
        const char* status;
    };
    const Promo branchPromos[] = {
        {"CPR001", -10, -2, "A"},   // ended during the demo's days
        {"CPR002", -6, 3, "F"},     // started during them
        {"CPR003", 0, 0, "F"},      // one day: today
        {"CPR004", 4, 10, "F"},
        {"CPR005", -30, -20, "D"},  // withdrawn
        {"GLB001", 20, 25, "F"},    // a global promotion's branch header
    };
    const struct {
        const char* table;
        const char* number;
    } kinds[] = {{"STKCprHdr", "CprNo"}, {"STKVarPromHdr", "VarPromNo"}, {"STKComboHdr", "ComboNo"}};
    for (const auto& k : kinds)
        for (const auto& br : branches)
            for (const auto& p : branchPromos)
                b += std::string("INSERT INTO ") + k.table + " (CO, Branch, " + k.number +
                     ", Description, FromDate, ToDate, Status) VALUES " +
                     row({kCompany, br, p.no, std::string("Demo promotion ") + p.no, shifted(t, p.from), shifted(t, p.to),
                          p.status}) + " ;\r\n";
    for (const auto& [table, number] : {std::pair{"GSMCprHdr", "CprNo"}, std::pair{"GSMVarPromHdr", "VarPromNo"},
                                        std::pair{"GSMComboHdr", "ComboNo"}})
        b += std::string("INSERT INTO ") + table + " (" + number + ", Description, FromDate, ToDate, Status) VALUES " +
             row({"GLB001", "Company-wide week", shifted(t, -3), shifted(t, 4), "F"}) + " ;\r\n";
}

} // namespace

void seedMaintenance(Context& x) {
    const std::string first = shifted(x.lastClosed, 1);
    std::string b;
    std::vector<std::string> trading;
    for (const auto& br : branchCodes(x.options.branches)) {
        // Warehouse 02 holds returns; branch parameter 3 keeps the order quantities off it.
        b += "INSERT INTO SYSWH (CO, BRANCH, WH, WHNAME) VALUES " + row({kCompany, br, "01", "Shop floor"}) + ", " +
             row({kCompany, br, "02", "Returns"}) + " ;\r\n";
        if (br == kHeadOffice) continue;
        trading.push_back(br);
        priceChanges(x, br, first, b);
        pendingDeletes(x, br, b);
        housekeeping(x, br, b);
        purchaseOrders(br, b);
    }
    promotions(x, b, trading);
    x.company->execute(b);
}

} // namespace qnl::demo
