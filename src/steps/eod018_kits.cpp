// EOD018: a kit line of a recurring invoice moves no stock of its own; its
// components are sold in its place (balance, statistics and transaction of
// each), and the kit's own sale is added to its day in STKKitSales.
#include <string>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/params.h"
#include "common/routines.h"
#include "steps/eod018.h"
#include "writers/stkwriters.h"
#include "writers/writer.h"

namespace qnl {

namespace {

// Splits the sale of one kit line over its components by their average cost.
// seod_EOD018_KITProcess reads the component list, then goes over it twice: the first pass reads
// the stock records and adds up the cost of one kit, the second works out the figures of each
// component and queues its three rows. The passes cannot be merged, because a share needs the
// complete kit cost. The kit's own sale is queued last, from the item that was attached to the
// line earlier. A false result ends the document.
struct Component {
    std::string code, link;
    // Quantity of the component in one kit, not in the whole line.
    double kitQty = 0;
    // Stays false when the stock record does not exist, which the second pass of
    // seod_EOD018_KITProcess turns into an error.
    bool found = false;
    double lastExcl = 0, lastIncl = 0, avgExcl = 0, avgIncl = 0, rebateAvg = 0;
    int units = 1;
};

// The figures of one component of the kit line.
struct ComponentFigures {
    // vatRate and share are percentages, so 15 means 15 %, and each use divides by 100.
    double vatRate = 0, share = 0, totalQty = 0, totalLinkQty = 0, salesExcl = 0, cost = 0, rebate = 0, vat = 0,
           priceExcl = 0, priceIncl = 0;
};


// True means only that the read worked. A missing record also returns true with found left false,
// so that the caller can report it together with the parent code.
bool seod_EOD018_Kit_Get_STKMaster(const std::string& xBranch, Component& c) {
    Dataset& q = gData.vQuery4;
    try {
        q = gData.Quenlar.query("SELECT LastCostExcl, LastCostIncl, AvgCOstExcl, AvgCostIncl, Units, VATCode, Status, "
                                " RebateLastExcl, RebateAvgExcl FROM STKMaster WITH (NOLOCK)  WHERE CO = " +
                                sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(xBranch) + " AND StockCode = " +
                                sqlQuoted(c.code) + " AND LinkCode = " + sqlQuoted(c.link));
    } catch (const std::exception& e) {
        q.clear();
        // A component that cannot be read fails the document: its figures would be another's.
        return seod_EOD018_DialogFail(std::string("SQL Error on Table: STKMaster") + "\r" + e.what(),
                                      "seod_EOD018_Kit_Get_STKMaster");
    }
    c.found = !q.isEmpty();
    if (c.found) {
        q.first();
        c.lastExcl = q.fieldByName("LastCostExcl").asFloat();
        c.lastIncl = q.fieldByName("LastCostIncl").asFloat();
        c.avgExcl = q.fieldByName("AvgCostExcl").asFloat();
        c.avgIncl = q.fieldByName("AvgCostIncl").asFloat();
        c.units = static_cast<int>(q.fieldByName("Units").asInteger());
        if (c.units <= 0) c.units = 1;
        c.rebateAvg = sfg_RoundTo(sfg_IsNumeric(q.fieldByName("RebateAvgExcl").asString()), 5);
    }
    q.clear();
    return true;
}

// Example used below: 3 kits sold for 450.00 without tax, each holding 2 of A at average cost 30
// and 1 of B at 40, so kitCost is 100.
ComponentFigures figuresOf(const Component& c, double kitCost, const Eod018Line& line) {
    ComponentFigures f;
    const double diff = c.avgIncl - c.avgExcl;
    // A rate from costs needs a cost to divide by.
    if (diff != 0 && c.avgExcl != 0) f.vatRate = sfg_RoundTo(diff / c.avgExcl * 100, 2);
    // Average cost decides the share whatever the company's cost method is. A gets 2 * 30 / 100 *
    // 100 = 60 and B gets 40. Both divisors are tested, so a kit without cost gives share 0.
    if (c.avgExcl != 0 && kitCost != 0) f.share = c.kitQty * c.avgExcl / kitCost * 100;
    const double linkPerKit = c.units * c.kitQty;
    f.totalQty = line.Quantity * c.kitQty;
    f.totalLinkQty = line.Quantity * linkPerKit;
    // With share 60, A receives 270.00 of the 450.00 and B the other 180.00, so the parts add up
    // to the line.
    f.salesExcl = f.share != 0 ? line.LineTotalExcl * f.share / 100 : line.LineTotalExcl;
    f.cost = f.share != 0 ? f.share / 100 * kitCost : kitCost;
    f.rebate = line.Quantity * (c.rebateAvg * c.kitQty);
    // Tax is taken on the component's part of the sale: 15 % of 270.00 is 40.50.
    f.vat = sfg_RoundTo(f.vatRate / 100 * f.salesExcl, 3);
    // The component's part of one kit's price: 60 % of 150.00 is 90.00.
    f.priceExcl = sfg_RoundTo(line.PriceExcl * f.share / 100, 3);
    f.priceIncl = sfg_RoundTo(line.PriceIncl * f.share / 100, 3);
    return f;
}

// Sets the stamps by hand instead of through seod_EOD018_Stamp, because the computer field takes
// the value of seod_EOD018_KitMacID here.
bool seod_EOD018_Kit_STKBalance(const std::string& xBranch, const Component& c, const ComponentFigures& f) {
    const Eod018Doc& d = gEOD018;
    TStkBalance b;
    b.Prepare();
    b.CO = gCO;
    b.Branch = xBranch;
    b.StockCode = c.code;
    b.WH = d.wh;
    b.LastInvoiceNo = d.docNo;
    b.Onhand = -f.totalQty;
    b.DTODate = d.serverDate;
    b.DTOTime = d.time;
    b.DTOUser = gUserCode;
    b.DTOMacID = seod_EOD018_KitMacID();
    return seod_EOD018_Queue(b, "Error Writing KIT Balance \r", "seod_EOD018_Kit_STKBalance");
}

// Counts under the same server day as the ordinary lines, so a component sold alone and in a kit
// falls on one day.
bool seod_EOD018_Kit_STKDailyStats(const std::string& xBranch, const Component& c, const ComponentFigures& f) {
    const Eod018Doc& d = gEOD018;
    TStkDailyStats s(&gData.Quenlar);
    s.Prepare();
    s.CO = gCO;
    s.Branch = xBranch;
    s.StockCode = c.code;
    s.LinkCode = c.link;
    s.Period = d.statsPeriod;
    s.DayNo = d.statsDay;
    s.Units = c.units;
    s.SaleQty = f.totalQty;
    s.LinkQty = f.totalLinkQty;
    s.SaleCostEx = f.cost;
    s.SaleExcl = f.salesExcl;
    s.RebateExcl = f.rebate;
    return seod_EOD018_Queue(s, "", "seod_EOD018_Kit_STKDailyStats");
}

// The kit code is passed in only for the details text, which is what ties a component's
// transaction to the kit it was sold in.
bool seod_EOD018_Kit_STKTxan(const std::string& xBranch, const std::string& xKitCode, const Component& c,
                             const ComponentFigures& f) {
    const Eod018Doc& d = gEOD018;
    TStkTxan t(&gData.Quenlar);
    t.Prepare();
    t.CO = gCO;
    t.Branch = xBranch;
    t.StockCode = c.code;
    t.LinkCode = c.link;
    t.TxTp = "POSASL";
    t.TranDate = d.docDate;
    t.AP = gAP;
    t.DocNo = d.docNo;
    t.Qty = f.totalQty;
    t.KitQty = f.totalQty;
    t.LinkQty = f.totalLinkQty;
    t.Price = f.priceExcl;
    t.Amount = f.salesExcl;
    t.DrCr = "C";
    t.TaxAmount = f.vat;
    t.TaxRate = f.vatRate;
    t.TaxIndicator = d.tpl.VATIndicator;
    t.Details = "KIT SALE ON CODE : " + xKitCode;
    t.WH = d.wh;
    t.Supervisor = gSupervisor;
    seod_EOD018_Stamp(t);
    t.Version = gVersion;
    t.Units = c.units;
    return seod_EOD018_Queue(t, "", "seod_EOD018_KITProcess");
}

// Queues one statement that decides between update and insert when it runs, not when it is built.
// Two lines of the same kit in one document therefore work: the first inserts quantity 2, the
// second finds the row and adds 3, making 5.
void seod_EOD018_WriteKitSales(const std::string& xBranch, const Eod018Line& line) {
    const Eod018Doc& d = gEOD018;
    const Eod018Item& kit = line.item;
    const double costEx = sfg_RoundTo(line.Quantity * seod_EOD018_UnitCostExcl(kit), kit.CostDecimal);
    const double rebate = line.Quantity * (kit.RebateAvgExcl != 0 ? kit.RebateAvgExcl : kit.RebateLastExcl);
    const std::string period = std::to_string(d.statsPeriod), day = std::to_string(d.statsDay);
    // The test and the update share this condition, so the row found is the row changed. Its
    // values must match those of the insert, or the next sale would not find the row.
    const std::string where = " WHERE CO = " + sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(xBranch) +
                              " AND StockCode = " + sqlQuoted(line.StockCode) + " AND Period = " + sqlQuoted(period) +
                              " AND DayNo = " + sqlQuoted(day);
    std::string s;
    s += "IF EXISTS ( SELECT RECID FROM STKKitSales WITH (NOLOCK)" + where + " ) ";
    s += "UPDATE STKKitSales SET ";
    s += "[SaleQty] = [SaleQty] + " + wr_Quote(line.Quantity) + ",";
    s += "[SaleCostex] = [SaleCostEx] + " + wr_Quote(costEx) + ",";
    s += "[SaleExcl] = [SaleExcl] + " + wr_Quote(line.LineTotalExcl) + ",";
    s += "[RebateExcl] = [RebateExcl] + " + wr_Quote(rebate) + ",";
    s += sfg_UpdateDTO();
    s += where;
    s += " ELSE ";
    s += "INSERT INTO STKKitSales ( [CO], [Branch], [StockCode], [Period], [Dayno], [SaleQty], [SaleCostex], "
         "[SaleExcl], [RebateExcl], [ReturnQty], [ReturnCostex], [ReturnExcl], [ReturnRebate], [DTODate], [DTOTime], "
         "[DTOUser], [DTOMacID] ) VALUES ( ";
    // A new row starts its four return columns at 0, and the values must stay in the order of the
    // column list above.
    s += sqlQuoted(gCO) + "," + sqlQuoted(xBranch) + "," + sqlQuoted(line.StockCode) + "," + sqlQuoted(period) + "," +
         sqlQuoted(day) + "," + wr_Quote(line.Quantity) + "," + wr_Quote(costEx) + "," +
         wr_Quote(line.LineTotalExcl) + "," + wr_Quote(rebate) + "," + sqlQuoted("0") + "," + sqlQuoted("0") + "," +
         sqlQuoted("0") + "," + sqlQuoted("0") + ",";
    // The value list is still open at this point: sfg_AddDTO has to supply the four stamp values
    // and the closing bracket.
    s += sfg_AddDTO();
    sfg_AddSQL(s);
}

} // namespace

std::string seod_EOD018_KitMacID() { return wr_Blank(gMACAddress) ? gPCName : gMACAddress; }

bool seod_EOD018_KITProcess(const std::string& xBranch, const Eod018Line& kitLine) {
    std::vector<Component> parts;
    Dataset& q = gData.vQuery3;
    try {
        q = gData.Quenlar.query("SELECT * FROM STKKitMaster WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) +
                                " AND Branch = " + sqlQuoted(xBranch) + " AND StockCode = " +
                                sqlQuoted(kitLine.StockCode) + " ORDER BY KitStockCode ");
    } catch (const std::exception& e) {
        q.clear();
        // Without its components the kit's stock would go unrecorded: the document fails.
        return seod_EOD018_DialogFail(std::string("SQL Error on Table: STKKitMaster") + "\r" + e.what(),
                                      "seod_EOD018_KITProcess");
    }
    for (q.first(); !q.eof(); q.next()) {
        Component c;
        c.code = q.fieldByName("KitStockCode").asString();
        c.link = q.fieldByName("KitLinkCode").asString();
        c.kitQty = q.fieldByName("KitQty").asFloat();
        parts.push_back(std::move(c));
    }
    q.clear();
    // A kit without component rows is no error, but it leaves before the kit sale is written too.
    if (parts.empty()) return true;

    double kitCost = 0;
    // A missing component does not stop this pass; it is left out of the cost and reported in the
    // next one.
    for (auto& c : parts) {
        if (!seod_EOD018_Kit_Get_STKMaster(xBranch, c)) return false;
        if (c.found) kitCost += c.kitQty * c.avgExcl;
    }
    for (const auto& c : parts) {
        // Components before the missing one may already be queued. Failing the whole document is
        // what keeps their rows from being posted.
        if (!c.found)
            return seod_EOD018_DialogFail("System Error : Kit Child Item NOT Found\rParent Stock Code : " +
                                              kitLine.StockCode + "\rChild Stock Code : " + c.code +
                                              "\rChild Link Code  : " + c.link,
                                          "seod_EOD018_KITProcess");
        const ComponentFigures f = figuresOf(c, kitCost, kitLine);
        if (!seod_EOD018_Kit_STKBalance(xBranch, c, f)) return false;
        if (!seod_EOD018_Kit_STKDailyStats(xBranch, c, f)) return false;
        if (!seod_EOD018_Kit_STKTxan(xBranch, kitLine.StockCode, c, f)) return false;
    }
    // Once per kit line and only after all components were accepted.
    seod_EOD018_WriteKitSales(xBranch, kitLine);
    return true;
}

} // namespace qnl
