#pragma once
// Recurring invoices (EOD018): what the three units of the step share. One
// due template becomes one document; its statements are collected in the SQL
// buffer while the document is built and moved to the step's pending batch
// only when the whole document is complete, so a document that fails leaves
// nothing behind.
#include <string>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"

namespace qnl {

// The template being invoiced (a row of DEBRecureHdr).
struct Eod018Template {
    std::string CO, Branch, Account, Name, DocNo, VATIndicator, Frequency;
    int DayNo = 0;
};

// An item of a line, read from STKMaster.
struct Eod018Item {
    bool found = false;
    std::string StockType, DeptCode, SubDept, SaleGroup, PackSize, TileSize, TileGrade, BinLocation, Barcode,
        Variant, SerialTrack;
    double LastCostExcl = 0, LastCostIncl = 0, AvgCostExcl = 0, AvgCostIncl = 0, RebateLastExcl = 0,
           RebateAvgExcl = 0, Weight = 0, SQMBox = 0;
    int Units = 1, CostDecimal = 2, SellDecimal = 2;
    // On-hand of the item over its warehouses, in packs (0 for M and X items).
    double Onhand = 0;
};

// A template line (DEBRecureDetl) with its item.
struct Eod018Line {
    int LineNo = 0;
    std::string Account, DocNo, StockCode, LinkCode, StockType, VATCode, Description1, Description2;
    double Quantity = 0, LinkQty = 0, Price = 0, PriceExcl = 0, PriceIncl = 0, LineVAT = 0, LineTotal = 0,
           LineTotalExcl = 0, LineTotalIncl = 0, VATRate = 0;
    Eod018Item item;
};

// aBalGrid: one row per stock code and warehouse.
struct Eod018BalRow {
    std::string StockCode, WH, StockType;
    double LinkQty = 0, TotalExcl = 0, Weight = 0;
    int Cases = 0;
};

// aStatsGrid: one row per stock code, link code and warehouse.
struct Eod018StatsRow {
    std::string StockCode, LinkCode, WH, StockType, VATCode, Supervisor;
    int Units = 1;
    double Quantity = 0, LinkQty = 0, Cost = 0, SaleExcl = 0, Rebate = 0, AvgPrice = 0, LineVAT = 0, VATRate = 0;
    double LastCostExcl = 0, LastCostIncl = 0, AvgCostExcl = 0, AvgCostIncl = 0, RebateLast = 0, RebateAvg = 0;
    double Onhand = 0;
};

// The document being built.
struct Eod018Doc {
    Eod018Template tpl;
    std::string branch;        // the branch processed (number series, stock)
    std::string docNo, wh;
    std::string serverDate, docDate, time;   // server date, server date + 1, machine time
    int statsPeriod = 0, statsDay = 0;       // server's calendar month (yyyymm) and day
    std::string mainAccount, debtorType;
    double DCurr = 0, D030 = 0, D060 = 0, D090 = 0, D120 = 0, D150 = 0, D180 = 0, DOver = 0;
    // Debtor values read for the header.
    std::string name, address[4], busAddress[4], contact, telephone2, cellPhone, fax, vatNumber;
    int termDays = 0;
    std::string payDueDate;
    // Totals over the lines.
    int lineCount = 0;
    double totVAT = 0, totExcl = 0, totIncl = 0, totCostExcl = 0, totCostIncl = 0, profit = 0, totRebate = 0,
           weight = 0, taxable = 0, exempt = 0, manTotal = 0;
    int glTrace = 0;
    std::vector<Eod018Line> lines;
    std::vector<Eod018BalRow> aBalGrid;
    std::vector<Eod018StatsRow> aStatsGrid;
    // Why the document was dropped (the first reason).
    std::string reason;
};

inline Eod018Doc gEOD018;

// Sets the reason of the document's failure (the first one counts); false.
bool seod_EOD018_Fail(const std::string& reason);
// The error dialog of the step, then the reason for the document.
bool seod_EOD018_DialogFail(const std::string& message, const std::string& routine);

// One branch's templates; false when none was read or the branch stopped.
bool seod_EOD018_Process_Documents(const std::string& xBranch);
// Header and debtor.
bool seod_EOD018_Create_DocHeader(const std::string& xBranch);
bool seod_EOD018_ReadDebMaster();
bool seod_EOD018_ReadDebBalance();
// The payment due date of an invoice dated xDate: termDays after it, or after
// the end of its month for the term type "S".
std::string seod_EOD018_GetPayDueDate(const std::string& xDate, int termDays, const std::string& termType);
bool seod_EOD018_WriteDocHeader(const std::string& xBranch);
bool seod_EOD018_PostGL(const std::string& xBranch);
bool seod_EOD018_Post_GroupGL();
bool seod_EOD018_WriteDEBTxan(const std::string& xBranch);
bool seod_EOD018_UpdateDEBBalance();

// The stamps of a row of the document: server date, machine time, user, computer.
template <class W>
void seod_EOD018_Stamp(W& w) {
    w.DTODate = gEOD018.serverDate;
    w.DTOTime = gEOD018.time;
    w.DTOUser = gUserCode;
    w.DTOMacID = gPCName;
}
// Queues the writer's statement; a refusal shows the dialog (prefix + the
// writer's result) and fails the document.
template <class W>
bool seod_EOD018_Queue(W& w, const std::string& prefix, const std::string& routine) {
    std::string res;
    w.GenerateSQL(res);
    if (res != "0") return seod_EOD018_DialogFail(prefix + res, routine);
    sfg_AddSQL(w.ReturnSQL());
    return true;
}

// Lines, stock and kits.
bool seod_EOD018_Create_DocDetails(const std::string& xBranch);
bool seod_EOD018_BuildLineItemArray(const std::string& xBranch);
bool seod_EOD018_GetStockData(const std::string& xBranch, const std::string& xStockCode, const std::string& xLinkCode,
                              Eod018Item& out);
void seod_EOD018_GetSTKBalances(const std::string& xBranch, const std::string& xStockCode, Eod018Item& item);
bool seod_EOD018_WriteDocDetails(const std::string& xBranch, const Eod018Line& line);
// xDesc with every xToken (any case) replaced by the month text of the
// document date xDate; the result is cut to 50 characters.
std::string seod_EOD018_NewDesc(const std::string& xDate, const std::string& xDesc, const std::string& xToken);
// The description of a line: its last month token resolved, or itself; 50 characters.
std::string seod_EOD018_LineDesc(const std::string& xDate, const std::string& xDesc);
bool seod_EOD018_Update_STKBalance(const std::string& xBranch);
bool seod_EOD018_Update_STKDailyStats(const std::string& xBranch);
bool seod_EOD018_Update_STKTxan(const std::string& xBranch);
bool seod_EOD018_KITProcess(const std::string& xBranch, const Eod018Line& kitLine);
// The stamps of the kit component balances: the adapter address, else the computer name.
std::string seod_EOD018_KitMacID();

// True for the VAT code of exempt goods ("E"). A zero rate alone is not
// exempt: zero-rated goods are taxable at 0 and post no exempt amount.
bool seod_EOD018_IsExempt(const std::string& xVATCode);

// The cost of the company's cost method ("L" last, "A" average, else none).
double seod_EOD018_UnitCostExcl(const Eod018Item& item);
double seod_EOD018_UnitCostIncl(const Eod018Item& item);

} // namespace qnl
