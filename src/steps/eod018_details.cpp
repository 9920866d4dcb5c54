// EOD018: the lines of a recurring invoice, their per-item work tables and
// the stock balance, daily statistics and stock transaction rows.
#include <algorithm>
#include <cctype>
#include <string>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/text.h"
#include "platform/os/formats.h"
#include "steps/eod018.h"
#include "writers/docwriters.h"
#include "writers/stkwriters.h"
#include "writers/writer.h"
#include "platform/text.h"

namespace qnl {

namespace {

// Turns the template rows of one document into queued statements. seod_EOD018_Create_DocDetails
// loads the lines into gEOD018, zeroes the totals, lets seod_EOD018_BuildLineItemArray attach the
// items and merge the lines into the two work tables, then writes the lines one by one, a kit
// followed at once by its components. The balance, statistics and transaction rows come last, out
// of the work tables rather than the lines. The order is fixed, since writing a line needs the
// item attached to it. State passes through gEOD018, and a step that returns false ends the
// document.
std::string str(const Dataset& q, const char* col) { return q.hasField(col) ? q.fieldByName(col).asString() : ""; }
double num(const Dataset& q, const char* col) { return q.hasField(col) ? q.fieldByName(col).asFloat() : 0; }
// The fallback covers a column absent from the result, so a row read without Units still counts as
// one unit.
int integer(const Dataset& q, const char* col, int fallback) {
    return q.hasField(col) ? static_cast<int>(q.fieldByName(col).asInteger()) : fallback;
}

// Rebates are held as texts: the number they hold, 0 when not numeric, 5 decimals.
double rebate(const Dataset& q, const char* col) { return sfg_RoundTo(sfg_IsNumeric(str(q, col)), 5); }

// A decimals count of the item; outside what the rounding takes, two.
int decimals(int d) { return d >= 0 && d <= 20 ? d : 2; }

// Types that get no balance, statistics or transaction row from the work tables. For a kit those
// rows come from its components in seod_EOD018_KITProcess.
bool isKitOrX(const std::string& type) { return type == "K" || type == "X"; }

} // namespace

// The match is exact, capitals included. Another method gives 0 rather than an error, and the line
// then shows its whole sale as profit: 100.00 sold at cost 0 is a profit of 100.00.
double seod_EOD018_UnitCostExcl(const Eod018Item& item) {
    const std::string& m = gParam_CO[3];
    if (m == "L") return item.LastCostExcl;
    if (m == "A") return item.AvgCostExcl;
    return 0;
}

// Has to choose by the same parameter as the version without tax, or a line would pair the last
// cost of one with the average cost of the other.
double seod_EOD018_UnitCostIncl(const Eod018Item& item) {
    const std::string& m = gParam_CO[3];
    if (m == "L") return item.LastCostIncl;
    if (m == "A") return item.AvgCostIncl;
    return 0;
}

// False has two meanings that the caller must tell apart: a failed read has already shown its
// dialog and given the document a reason, while an item that does not exist leaves the reason
// untouched.
bool seod_EOD018_GetStockData(const std::string& xBranch, const std::string& xStockCode, const std::string& xLinkCode,
                              Eod018Item& out) {
    // Starts from the defaults, so nothing of an earlier item remains, and found stays false on
    // both failing paths.
    out = Eod018Item();
    Dataset& q = gData.vMstQuery1;
    try {
        q = gData.Quenlar.query("SELECT * FROM STKMaster WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) +
                                " AND Branch = " + sqlQuoted(xBranch) + " AND StockCode = " + sqlQuoted(xStockCode) +
                                " AND LinkCode = " + sqlQuoted(xLinkCode));
    } catch (const std::exception& e) {
        q.clear();
        seod_EOD018_DialogFail(std::string("Error Reading STKMaster") + "\r" + e.what(), "seod_EOD018_GetStockData");
        return false;
    }
    if (q.isEmpty()) return false;
    q.first();
    out.found = true;
    out.StockType = str(q, "StockType");
    out.DeptCode = str(q, "DeptCode");
    out.SubDept = str(q, "SubDept");
    out.SaleGroup = str(q, "SaleGroup");
    out.LastCostExcl = num(q, "LastCostExcl");
    out.LastCostIncl = num(q, "LastCostIncl");
    out.AvgCostExcl = num(q, "AvgCostExcl");
    out.AvgCostIncl = num(q, "AvgCostIncl");
    out.RebateLastExcl = rebate(q, "RebateLastExcl");
    out.RebateAvgExcl = rebate(q, "RebateAvgExcl");
    out.Units = integer(q, "Units", 1);
    // seod_EOD018_GetSTKBalances divides by Units, so it must be 1 or more from here on.
    if (out.Units <= 0) out.Units = 1;   // no units is one unit
    out.PackSize = str(q, "PackSize");
    out.Weight = num(q, "Weight");
    out.TileSize = str(q, "TileSize");
    out.TileGrade = str(q, "TileGrade");
    out.BinLocation = str(q, "BinLocation");
    out.SQMBox = num(q, "SQMBox");
    out.Barcode = str(q, "Barcode");
    out.Variant = str(q, "Variant");
    out.SerialTrack = str(q, "SerialTrack");
    // Both counts go straight into sfg_RoundTo later. A stored -1 or 25 becomes 2, while 0 is
    // valid and rounds to whole numbers.
    out.CostDecimal = decimals(integer(q, "CostDecimal", 2));
    out.SellDecimal = decimals(integer(q, "SellDecimal", 2));
    q.clear();
    return true;
}

// Needs StockType and Units already filled by seod_EOD018_GetStockData. A failed read is not fatal
// here: the dialog is shown, the on-hand figure stays 0 and the document goes on.
void seod_EOD018_GetSTKBalances(const std::string& xBranch, const std::string& xStockCode, Eod018Item& item) {
    item.Onhand = 0;
    if (item.StockType == "M" || item.StockType == "X") return;
    Dataset& q = gData.vMstQuery2;
    try {
        q = gData.Quenlar.query("SELECT SUM(Onhand) AS Onhand, SUM(Dispatch) AS Dispatch, SUM(Laybye) AS Laybye "
                                " FROM STKBalance WITH (NOLOCK) WHERE CO = " + sqlQuoted(gCO) +
                                " AND Branch = " + sqlQuoted(xBranch) + " AND StockCode = " + sqlQuoted(xStockCode));
    } catch (const std::exception& e) {
        q.clear();
        sqlErrorDlg("999999", "STKBalance", e.what(), "EOD018", "seod_EOD018_GetSTKBalances");
        return;
    }
    if (!q.isEmpty()) {
        q.first();
        // The sum over the warehouses is in single units and is turned into packs: 250 units at 12
        // to the pack give 20.83.
        item.Onhand = sfg_RoundTo(num(q, "Onhand") / item.Units, 2);
    }
    q.clear();
}

// ---- descriptions ---------------------------------------------------------------

std::string seod_EOD018_NewDesc(const std::string& xDate, const std::string& xDesc, const std::string& xToken) {
    int y = 0, m = 0, d = 0;
    // With an unreadable date no month can be named, so the tokens stay in the text and only the
    // length is limited.
    if (!os::parseDate(xDate, y, m, d)) return wr_Cut(xDesc, 50);
    const std::string token = upper(xToken);
    int month = m, year = y;
    if (token.rfind("<PREV", 0) == 0) {
        // January steps back into the year before: a document of 15 January 2025 gives month 12
        // and year 2024 for a <PREV token.
        month = m == 1 ? 12 : m - 1;
        year = m == 1 ? y - 1 : y;
    }
    std::string text = sfg_MonthShortNames(month);
    // Only the two MMYY tokens add a year, and it is written in full, as " 2024".
    if (token == "<CURRMMYY>" || token == "<PREVMMYY>") text += " " + std::to_string(year);
    // The search runs on the capitals copy while the pieces are taken from xDesc, so the rest of
    // the text keeps its case. This relies on upper() keeping the length, because a position in
    // one string is used in the other.
    const std::string hay = upper(xDesc);
    std::string out;
    size_t from = 0;
    for (size_t at = hay.find(token); at != std::string::npos; at = hay.find(token, from)) {
        out.append(xDesc, from, at - from);
        out += text;
        from = at + token.size();
    }
    out.append(xDesc, from, std::string::npos);
    return wr_Cut(out, 50);
}

std::string seod_EOD018_LineDesc(const std::string& xDate, const std::string& xDesc) {
    const std::string hay = upper(xDesc);
    std::string token;
    // Each hit replaces the one before, so the last token of this list wins wherever it stands in
    // the text, and only that kind is resolved: "<PREVMM> to <CURRMM>" has <PREVMM> replaced and
    // keeps <CURRMM>. The closing bracket stops <CURRMM> from matching inside <CURRMMYY>.
    for (const char* t : {"<CURRMM>", "<CURRMMYY>", "<PREVMM>", "<PREVMMYY>"})
        if (hay.find(t) != std::string::npos) token = t;
    if (token.empty()) return wr_Cut(xDesc, 50);
    const std::string out = seod_EOD018_NewDesc(xDate, xDesc, token);
    // A result that came out blank would leave the invoice line without a description, so the
    // template's own text is used instead.
    return wr_Blank(out) ? wr_Cut(xDesc, 50) : out;
}

// ---- work tables -----------------------------------------------------------------

bool seod_EOD018_BuildLineItemArray(const std::string& xBranch) {
    Eod018Doc& d = gEOD018;
    // gEOD018 outlives a document, so rows left from the one before would be sold again under the
    // new number.
    d.aBalGrid.clear();
    d.aStatsGrid.clear();
    for (auto& line : d.lines) {
        // Heading lines have no item to look up. They keep a default item and add nothing to the
        // work tables.
        if (line.StockType == "H") continue;
        if (!seod_EOD018_GetStockData(xBranch, line.StockCode, line.LinkCode, line.item)) {
            // Works only if the reason was empty when the document began; with an old one still
            // set, a missing item would end the document without its dialog.
            if (!d.reason.empty()) return false;   // the read failed
            return seod_EOD018_DialogFail("Stock Code not found : " + line.StockCode, "seod_EOD018_GetStockData");
        }
        Eod018Item& it = line.item;
        seod_EOD018_GetSTKBalances(xBranch, line.StockCode, it);
        // The product is rounded here, not the unit cost: 3 at 1.236 is 3.708 and becomes 3.71
        // with two decimals.
        const double lineCost = sfg_RoundTo(line.Quantity * seod_EOD018_UnitCostExcl(it), it.CostDecimal);
        const double weight = line.Quantity * it.Weight;

        // The link code is not part of this key, because a balance is kept per stock code and
        // warehouse. Two lines of one code under different link codes, with link quantities 6 and
        // 24, share one balance row of 30 but get two statistics rows.
        auto bal = std::find_if(d.aBalGrid.begin(), d.aBalGrid.end(), [&](const Eod018BalRow& r) {
            return r.StockCode == line.StockCode && r.WH == d.wh;
        });
        if (bal == d.aBalGrid.end()) {
            Eod018BalRow r;
            r.StockCode = line.StockCode;
            r.WH = d.wh;
            r.StockType = line.StockType;
            d.aBalGrid.push_back(r);
            // push_back may move the rows in memory, which invalidates the iterator, so it is
            // taken again from the end. The same holds for st below.
            bal = d.aBalGrid.end() - 1;
        }
        bal->LinkQty += line.LinkQty;
        bal->TotalExcl += line.LineTotalExcl;
        bal->Weight += weight;

        auto st = std::find_if(d.aStatsGrid.begin(), d.aStatsGrid.end(), [&](const Eod018StatsRow& r) {
            return r.StockCode == line.StockCode && r.LinkCode == line.LinkCode && r.WH == d.wh;
        });
        if (st == d.aStatsGrid.end()) {
            // The descriptive values come from the first line of the key, and later lines only add
            // to the sums below. Costs and on-hand are the same for all of them, being read from
            // one item, but the VAT code and rate belong to the line, and there the first line's
            // stand.
            Eod018StatsRow r;
            r.StockCode = line.StockCode;
            r.LinkCode = line.LinkCode;
            r.WH = d.wh;
            r.Units = it.Units;
            r.VATCode = line.VATCode;
            r.VATRate = line.VATRate;
            r.Supervisor = gSupervisor;
            r.StockType = line.StockType;
            r.LastCostExcl = it.LastCostExcl;
            r.LastCostIncl = it.LastCostIncl;
            r.AvgCostExcl = it.AvgCostExcl;
            r.AvgCostIncl = it.AvgCostIncl;
            r.RebateLast = it.RebateLastExcl;
            r.RebateAvg = it.RebateAvgExcl;
            r.Onhand = it.Onhand;
            d.aStatsGrid.push_back(r);
            st = d.aStatsGrid.end() - 1;
        }
        st->Quantity += line.Quantity;
        st->LinkQty += line.LinkQty;
        st->Cost += lineCost;
        st->SaleExcl += line.LineTotalExcl;
        st->Rebate += it.RebateLastExcl * line.Quantity;
        // The tax of every line the row covers.
        st->LineVAT += line.LineVAT;
    }
    // The average can only be taken once all lines are merged: 3 at 10.00 and 1 at 14.00 make
    // 44.00 over 4, so 11.00. Where quantities cancel out to 0 the price stays 0 instead of
    // dividing by it.
    for (auto& r : d.aStatsGrid)
        if (r.SaleExcl != 0 && r.Quantity != 0) r.AvgPrice = sfg_RoundTo(r.SaleExcl / r.Quantity, 2);
    return true;
}

// ---- lines -----------------------------------------------------------------------

bool seod_EOD018_WriteDocDetails(const std::string& xBranch, const Eod018Line& line) {
    Eod018Doc& d = gEOD018;
    const bool header = line.StockType == "H";
    // Takes the place of the item on a heading line, giving blank codes and zero costs. Both sides
    // of the choice below are const objects of one type, so the reference binds without a copy.
    const Eod018Item none;
    const Eod018Item& it = header ? none : line.item;
    // Here the unit cost is rounded first and multiplied afterwards: 1.236 becomes 1.24, and ten
    // of them cost 12.40.
    const double costExcl = header ? 0 : sfg_RoundTo(seod_EOD018_UnitCostExcl(it), it.CostDecimal);
    const double costIncl = header ? 0 : sfg_RoundTo(seod_EOD018_UnitCostIncl(it), it.CostDecimal);
    const double totalCostExcl = costExcl * line.Quantity;
    const double totalCostIncl = costIncl * line.Quantity;
    const double profit = sfg_RoundTo(line.LineTotalExcl - totalCostExcl, it.SellDecimal);
    // The average rebate has precedence, and the last one serves only when the average is 0:
    // average 0, last 1.25 and quantity 4 give 5.00.
    const double avgRebate = it.RebateAvgExcl != 0 ? it.RebateAvgExcl : it.RebateLastExcl;

    // The totals grow as a side effect of writing, so each line may be written only once per
    // document and the totals must be zeroed beforehand. The amount without tax goes to either
    // exempt or taxable, decided by the VAT code.
    d.lineCount += 1;
    d.totVAT += line.LineVAT;
    d.totExcl += line.LineTotalExcl;
    d.totIncl += line.LineTotalIncl;
    d.totCostExcl += totalCostExcl;
    d.totCostIncl += totalCostIncl;
    d.profit += profit;
    d.totRebate += avgRebate * line.Quantity;
    d.weight += it.Weight * line.Quantity;
    (seod_EOD018_IsExempt(line.VATCode) ? d.exempt : d.taxable) += line.LineTotalExcl;
    d.manTotal += line.LineTotal;

    TDocDetails w;
    w.Prepare();
    w.DocTable = "DOC";
    w.CO = gCO;
    // The document belongs to gDebBranch, where the template lines are read as well. The branch
    // whose stock is sold is xBranch, kept in SourceBranch.
    w.Branch = gDebBranch;
    w.TxTp = "POSASL";
    w.TillNo = gDefTillNo;
    w.DocNo = d.docNo;
    w.Account = line.Account;
    w.TranDate = d.docDate;
    w.LineNo = line.LineNo;
    w.StockCode = line.StockCode;
    w.LinkCode = line.LinkCode;
    // Month tokens are resolved in the first description only; the second is passed on as the
    // template has it.
    w.Description1 = seod_EOD018_LineDesc(d.docDate, line.Description1);
    w.Description2 = line.Description2;
    w.Quantity = line.Quantity;
    w.Price = line.Price;
    w.PriceExcl = line.PriceExcl;
    w.PriceIncl = line.PriceIncl;
    w.DiscountType.clear();
    w.LineVAT = line.LineVAT;
    w.LineTotal = line.LineTotal;
    w.LineTotalExcl = line.LineTotalExcl;
    w.LineTotalIncl = line.LineTotalIncl;
    w.LinkQty = line.LinkQty;
    w.VATCode = line.VATCode;
    w.VATRate = line.VATRate;
    w.VATIndicator = d.tpl.VATIndicator;
    w.CostExcl = costExcl;
    w.CostIncl = costIncl;
    w.TotalCostExcl = totalCostExcl;
    w.TotalCostIncl = totalCostIncl;
    w.Profit = profit;
    w.Wh = d.wh;
    w.SalesRep = wr_Cut(gDefSalesRep, 10);
    w.Dept = it.DeptCode;
    w.SubDept = it.SubDept;
    w.Units = it.Units;
    w.Weight = it.Weight * line.Quantity;
    w.StockType = header ? "" : it.StockType;
    w.AP = gAP;
    w.Text2 = it.BinLocation;
    w.PackSize = it.PackSize;
    w.SerialTrack = it.SerialTrack;
    w.TileSize = it.TileSize;
    w.TileGrade = it.TileGrade;
    w.Variant = it.Variant;
    w.SaleGroup = it.SaleGroup;
    w.OldPrice = line.Price;
    w.BasePrice = line.Price;
    w.ManPrice = line.Price;
    w.SqmBox = it.SQMBox;
    w.Status = "0";
    // These three fields lead from the invoice line back to the template line it was made from.
    w.BaseType = "DEBRIN";
    w.BaseRef = line.DocNo;
    w.BaseLine = line.LineNo;
    w.RebAmnt = it.RebateLastExcl;
    w.RebAvgAmnt = avgRebate * line.Quantity;
    w.BarCode = it.Barcode;
    w.EODDate = d.serverDate;
    w.Supervisor = gSupervisor;
    w.DrCr = "D";
    w.FinalTotal = line.LineTotal;
    w.ManTotal = line.LineTotal;
    w.ManProfit = profit;
    w.ManVAT = line.LineVAT;
    w.ManQty = line.Quantity;
    w.Onhand = it.Onhand;
    w.AvgCostExcl = it.AvgCostExcl;
    w.AvgCostIncl = it.AvgCostIncl;
    w.SourceBranch = xBranch;
    return seod_EOD018_Queue(w, "SQL Error on table DocDetails\r", "seod_EOD018_WriteDocDetails");
}

// ---- stock rows ------------------------------------------------------------------

bool seod_EOD018_Update_STKBalance(const std::string& xBranch) {
    const Eod018Doc& d = gEOD018;
    for (const auto& r : d.aBalGrid) {
        // The kit's components have their own balance rows queued by seod_EOD018_KITProcess, so a
        // row for the kit code would take out stock twice.
        if (wr_Blank(r.StockCode) || isKitOrX(r.StockType)) continue;
        TStkBalance b;
        b.Prepare();
        b.CO = gCO;
        b.Branch = xBranch;
        b.StockCode = r.StockCode;
        b.WH = r.WH;
        b.LastInvoiceNo = d.docNo;
        b.Cases = -r.Cases;
        // Weight and quantity are negated because a sale takes stock out; a negative template
        // quantity therefore puts it back.
        b.Weight = -r.Weight;
        b.Onhand = -r.LinkQty;
        // The stamps must be set before queueing, since seod_EOD018_Queue generates the statement
        // from the fields as they are then.
        seod_EOD018_Stamp(b);
        if (!seod_EOD018_Queue(b, "", "seod_EOD018_Update_STKBalance")) return false;
    }
    return true;
}

bool seod_EOD018_Update_STKDailyStats(const std::string& xBranch) {
    const Eod018Doc& d = gEOD018;
    for (const auto& r : d.aStatsGrid) {
        if (wr_Blank(r.StockCode) || isKitOrX(r.StockType)) continue;
        TStkDailyStats s(&gData.Quenlar);
        s.Prepare();
        s.CO = gCO;
        s.Branch = xBranch;
        s.StockCode = r.StockCode;
        s.LinkCode = r.LinkCode;
        // Statistics follow the server's day, not the document date. A run on 31 March 2025 counts
        // under period 202503, day 31, while its transactions are dated 1 April.
        s.Period = d.statsPeriod;
        s.DayNo = d.statsDay;
        s.SaleQty = r.Quantity;
        s.LinkQty = r.LinkQty;
        s.SaleCostEx = r.Cost;
        s.SaleExcl = r.SaleExcl;
        s.RebateExcl = r.Rebate;
        s.Units = r.Units;
        if (!seod_EOD018_Queue(s, "", "ss_Update_STKDailyStats")) return false;
    }
    return true;
}

bool seod_EOD018_Update_STKTxan(const std::string& xBranch) {
    const Eod018Doc& d = gEOD018;
    bool ok = true;
    int index = 0;
    for (const auto& r : d.aStatsGrid) {
        // Counted before the skip, so the number is the row's place in aStatsGrid, starting at 0.
        // With a kit in the second row the numbers run 0, 2, 3.
        const int lineNo = index++;
        if (wr_Blank(r.StockCode) || isKitOrX(r.StockType)) continue;
        TStkTxan t(&gData.Quenlar);
        t.Prepare();
        t.CO = gCO;
        t.Branch = xBranch;
        t.StockCode = r.StockCode;
        t.LinkCode = r.LinkCode;
        t.WH = r.WH;
        t.TxTp = "POSASL";
        t.TranDate = d.docDate;
        t.AP = gAP;
        t.DocNo = d.docNo;
        // The account stands before the name, so the cut to 50 characters shortens the name first.
        t.Details = wr_Cut("ACCOUNT SALE: [" + d.tpl.Account + "] " + wr_Trim(d.tpl.Name), 50);
        t.Qty = r.Quantity;
        t.LinkQty = r.LinkQty;
        t.Price = r.AvgPrice;
        t.Amount = r.SaleExcl;
        t.DrCr = "C";
        t.TaxAmount = r.LineVAT;
        t.TaxRate = r.VATRate;
        t.TaxIndicator = d.tpl.VATIndicator;
        t.LastCostExcl = r.LastCostExcl;
        t.LastCostIncl = r.LastCostIncl;
        t.AvgCostExcl = r.AvgCostExcl;
        t.AvgCostIncl = r.AvgCostIncl;
        t.Onhand = r.Onhand;
        t.RebateAmnt = r.RebateLast;
        t.RebateAvgExcl = r.RebateAvg;
        t.Supervisor = r.Supervisor;
        seod_EOD018_Stamp(t);
        t.Version = gVersion;
        t.LineNo = lineNo;
        t.Units = r.Units;
        std::string res;
        t.GenerateSQL(res);
        if (res != "0") {
            // The other rows are still checked, so every refusal is shown.
            seod_EOD018_DialogFail(res, "seod_EOD018_Update_STKTxan");
            ok = false;
            continue;
        }
        sfg_AddSQL(t.ReturnSQL());
    }
    // One refusal fails the whole document, even though the rows that passed are already in the
    // SQL buffer.
    return ok;
}

// ---- the document's lines --------------------------------------------------------------

bool seod_EOD018_Create_DocDetails(const std::string& xBranch) {
    Eod018Doc& d = gEOD018;
    d.lines.clear();
    Dataset& q = gData.vQuery2;
    try {
        q = gData.Quenlar.query("SELECT * FROM DEBRecureDetl WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) +
                                " AND Branch = " + sqlQuoted(gDebBranch) + " AND Account = " +
                                sqlQuoted(d.tpl.Account) + " AND DocNo = " + sqlQuoted(d.tpl.DocNo) +
                                " ORDER BY [LineNo] ");
    } catch (const std::exception& e) {
        q.clear();
        return seod_EOD018_DialogFail(sqlErrorText("DEBRecureDetl", e.what()), "seod_EOD018_Create_DocDetails");
    }
    // Every row is copied into gEOD018 before any work starts, so the result can be released
    // before the steps below run their own queries.
    for (q.first(); !q.eof(); q.next()) {
        Eod018Line l;
        l.LineNo = integer(q, "LineNo", 0);
        l.Account = str(q, "Account");
        l.DocNo = str(q, "DocNo");
        l.StockCode = str(q, "StockCode");
        l.LinkCode = str(q, "LinkCode");
        l.StockType = str(q, "StockType");
        l.Quantity = num(q, "Quantity");
        l.LinkQty = num(q, "LinkQty");
        l.Price = num(q, "Price");
        l.PriceExcl = num(q, "PriceExcl");
        l.PriceIncl = num(q, "PriceIncl");
        l.LineVAT = num(q, "LineVAT");
        l.LineTotal = num(q, "LineTotal");
        l.LineTotalExcl = num(q, "LineTotalExcl");
        l.LineTotalIncl = num(q, "LineTotalIncl");
        l.VATCode = str(q, "VATCode");
        l.VATRate = num(q, "VATRate");
        l.Description1 = str(q, "Description1");
        l.Description2 = str(q, "Description2");
        d.lines.push_back(std::move(l));
    }
    q.clear();
    // A template without lines is dropped with a reason but no dialog.
    if (d.lines.empty()) return seod_EOD018_Fail("the template has no lines");

    // seod_EOD018_WriteDocDetails only ever adds to these, so without the reset the totals of the
    // previous document would carry over.
    d.lineCount = 0;
    d.totVAT = d.totExcl = d.totIncl = d.totCostExcl = d.totCostIncl = d.profit = d.totRebate = d.weight = 0;
    d.taxable = d.exempt = d.manTotal = 0;
    // Has to finish for all lines before the first is written: the loop below reads costs, codes
    // and on-hand from line.item.
    if (!seod_EOD018_BuildLineItemArray(xBranch)) return false;

    for (const auto& line : d.lines) {
        if (!seod_EOD018_WriteDocDetails(xBranch, line)) return false;
        if (line.StockType == "K" && !seod_EOD018_KITProcess(xBranch, line)) return false;
    }
    // Runs left to right and stops at the first failure, so no transactions are queued once the
    // balances or statistics were refused.
    return seod_EOD018_Update_STKBalance(xBranch) && seod_EOD018_Update_STKDailyStats(xBranch) &&
           seod_EOD018_Update_STKTxan(xBranch);
}

} // namespace qnl
