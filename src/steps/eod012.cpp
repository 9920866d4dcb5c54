// EOD012: the price changes that fall due: new buying costs of purchase items
// (the other packs of the stock code re-costed by their units) and new selling
// prices per price code, each change with its field-change audit rows. A
// change's cost part and its selling part are each closed ("C") in the batch
// that applies them, so a date run again never applies a change twice.
// Due means by the day after the run date. Each changed value goes to SYSAUDIT
// (a re-costed pack with its own link code and costs). A failed change stays
// open, sets its rows to "5" and fails the step, naming the change; a failed
// cost change holds up the branch's later cost changes (date order), while the
// branch's selling prices and a head office's other branches go on. A cost
// change without lines,
// or whose items are all gone, is closed with a run-log line instead of
// holding up the branch; a pack line of 0 units re-costs no other pack.
#include <string>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "platform/db/connection.h"
#include "steps/costs_monthend.h"
#include "steps/eodsteps.h"
#include "steps/maintenance.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const char* kCode = "EOD012";
const StepInfo kCostPart{"EOD012-A", "Price Changes : Cost Prices", StepAuditStyle::Bracketed, "", ""};
const StepInfo kSellPart{"EOD012-B", "Price Changes : Selling Prices", StepAuditStyle::Bracketed, "", ""};

MaintAuditRow auditRow(const StepInfo& info) { return MaintAuditRow(info, kCode, "[EOD012] ", "[EOD012] "); }

struct Header {
    int64_t recID = 0;
    std::string number;
};

// The open headers of one part that are due; false after a read error.
bool readHeaders(const std::string& branch, const std::string& due, bool cost, std::vector<Header>& out,
                 std::string& why) {
    out.clear();
    const std::string dateCol = cost ? "DateCostUpd" : "DateSellUpd";
    try {
        Dataset q = gData.Quenlar.query("SELECT * FROM STKPrChgHdr WITH (NOLOCK)  WHERE CO = " + wr_Quote(gCO) +
                                        " AND Branch = " + wr_Quote(branch) + " AND " + dateCol + " <= " +
                                        wr_Quote(due) + " AND " + (cost ? "CostStatus" : "SellStatus") + " = " +
                                        wr_Quote("O") + " ORDER BY " + dateCol);
        for (q.first(); !q.eof(); q.next())
            out.push_back({q.fieldByName("RecID").asInteger(), q.fieldByName("PrChgNo").asString()});
        return true;
    } catch (const DbError& e) {
        step_SQLErrorDlg(kCode, cost ? "Process_Cost_Price_Changes" : "Process_Sell_Price_Changes", "STKPrChgHdr",
                         e.what());
        why = std::string("SQL Error on Table: STKPrChgHdr :- ") + e.what();
        return false;
    }
}

// ---- cost part --------------------------------------------------------------

struct CostLine {
    std::string stockCode, linkCode, description1, purchaseItem;
    int units = 0;
    double newExcl = 0, newIncl = 0, buyCostBefore = 0;
};

// The other packs of the line's stock code at the new cost of one base unit.
bool seod_EOD012_Update_Parent_Costs(const CostLine& l, const std::string& branch, const std::string& number,
                                     std::string& why) {
    struct Pack {
        int64_t recID;
        std::string linkCode, description1;
        int units, costDecimal;
        double buyCost;
    };
    std::vector<Pack> packs;
    try {
        Dataset q = gData.Quenlar.query("SELECT * FROM STKMaster WITH (NOLOCK)  WHERE CO = " + wr_Quote(gCO) +
                                        " AND Branch = " + wr_Quote(branch) + " AND StockCode = " +
                                        wr_Quote(l.stockCode) + " ORDER BY Units ");
        for (q.first(); !q.eof(); q.next()) {
            if (wr_Trim(q.fieldByName("StockCode").asString()) == wr_Trim(l.stockCode) &&
                wr_Trim(q.fieldByName("LinkCode").asString()) == wr_Trim(l.linkCode))
                continue;
            packs.push_back({q.fieldByName("RecID").asInteger(), q.fieldByName("LinkCode").asString(),
                             q.fieldByName("Description1").asString(),
                             static_cast<int>(q.fieldByName("Units").asInteger()),
                             static_cast<int>(q.fieldByName("CostDecimal").asInteger()),
                             q.fieldByName("BuyCostExcl").asFloat()});
        }
        if (q.isEmpty()) {
            why = "Price Change " + number + ": no item rows for stock code " + l.stockCode;
            return false;
        }
    } catch (const DbError& e) {
        step_SQLErrorDlg(kCode, "Update_Parent_Costs", "STKMaster", e.what());
        why = std::string("SQL Error on Table: STKMaster :- ") + e.what();
        return false;
    }
    if (l.units <= 0) {
        // The base unit's cost is unknown: the changed pack alone takes its new cost.
        logLine("Price Change " + number + " : " + l.stockCode + " / " + l.linkCode + " has Units " +
                std::to_string(l.units) + " - other packs not re-costed");
        return true;
    }
    for (const auto& p : packs) {
        double unitExcl = 0, unitIncl = 0, packExcl = 0, packIncl = 0;
        if (!step_RoundFinite(l.newExcl / l.units, p.costDecimal, unitExcl) ||
            !step_RoundFinite(l.newIncl / l.units, p.costDecimal, unitIncl) ||
            !step_RoundFinite(p.units * unitExcl, 3, packExcl) || !step_RoundFinite(p.units * unitIncl, 3, packIncl)) {
            why = "Price Change " + number + ": cost of " + l.stockCode + " / " + p.linkCode + " out of range";
            return false;
        }
        sfg_AddSQL("UPDATE STKMASTER SET  BuyCostExcl = " + wr_Quote(packExcl) + ", BuyCostIncl = " +
                   wr_Quote(packIncl) + "," + sfg_UpdateDTO() + " WHERE RecID = " + wr_Quote(p.recID));
        // The row records the re-costed pack itself: its own link code and costs.
        if (!maint_QueueItemAudit({branch, "STKMSU", "BUYCOSTEXCL", "Buying Cost Excl. PrChgNo: " + number,
                                   l.stockCode, p.linkCode, p.description1, p.buyCost, packExcl},
                                  why))
            return false;
    }
    return true;
}

// Queues the updates and field audit rows of a change's lines; false with the
// reason in `why` when a row cannot be built.
bool queueCostLines(const std::vector<CostLine>& lines, const Header& h, const std::string& branch, std::string& why) {
    int n = 0;
    for (const auto& l : lines) {
        logLine("Apply PriceChanges (Cost Price Change)- Records : " + std::to_string(++n) + "/" +
                std::to_string(lines.size()));
        if (l.purchaseItem != "Y") continue;
        sfg_AddSQL("UPDATE STKMaster SET BuyCostExcl = " + wr_Quote(l.newExcl) + ",BuyCostIncl = " +
                   wr_Quote(l.newIncl) + "," + sfg_UpdateDTO() + " WHERE CO = " + wr_Quote(gCO) + " AND Branch = " +
                   wr_Quote(branch) + " AND StockCode = " + wr_Quote(l.stockCode) + " AND LinkCode = " +
                   wr_Quote(l.linkCode));
        if (!maint_QueueItemAudit({branch, "STKMSU", "BUYCOSTEXCL", "Buying Cost Excl. PrChgNo: " + h.number,
                                   l.stockCode, l.linkCode, l.description1, l.buyCostBefore, l.newExcl},
                                  why))
            return false;
        if (!wr_Blank(l.linkCode) && !seod_EOD012_Update_Parent_Costs(l, branch, h.number, why)) return false;
    }
    return true;
}

// One cost change: its lines, the packs and the header's close in one batch.
bool seod_EOD012_Update_Cost_Prices(const Header& h, const std::string& branch, std::string& why) {
    std::vector<CostLine> lines;
    try {
        Dataset q = gData.Quenlar.query(
            "SELECT T0.*, T1.BuyCostExcl  FROM STKPrChgDet T0 WITH (NOLOCK)  INNER JOIN STKMaster T1 WITH (NOLOCK) "
            " ON T0.CO = T1.CO  AND T0.Branch = T1.Branch  AND T0.StockCode = T1.StockCode  AND T0.LinkCode = "
            "T1.LinkCode  WHERE T0.CO = " + wr_Quote(gCO) + " AND T0.Branch = " + wr_Quote(branch) +
            " AND T0.PrChgNo = " + wr_Quote(h.number) + " ORDER BY T0.StockCode, T0.Units ");
        for (q.first(); !q.eof(); q.next()) {
            CostLine l;
            l.stockCode = q.fieldByName("StockCode").asString();
            l.linkCode = q.fieldByName("LinkCode").asString();
            l.description1 = q.fieldByName("Description1").asString();
            l.purchaseItem = q.fieldByName("PurchaseItem").asString();
            l.units = static_cast<int>(q.fieldByName("Units").asInteger());
            l.newExcl = q.fieldByName("NewCostExcl").asFloat();
            l.newIncl = q.fieldByName("NewCostIncl").asFloat();
            l.buyCostBefore = q.fieldByName("BuyCostExcl").asFloat();
            lines.push_back(std::move(l));
        }
    } catch (const DbError& e) {
        step_SQLErrorDlg(kCode, "Update_Cost_Prices", "STKPrChgDet", e.what());
        why = std::string("SQL Error on Table: STKPrChgDet :- ") + e.what();
        return false;
    }

    const std::string desc = "Price Change Update : Cost Price Change : " + h.number;
    MaintAuditRow row = auditRow({"EOD012-A1", desc, StepAuditStyle::Bracketed, "", ""});
    if (!row.start(branch, desc)) {
        why = row.reason();
        return false;
    }
    const std::string closeHeader = "UPDATE STKPrChgHdr SET  CostStatus = " + wr_Quote("C") + "," + sfg_UpdateDTO() +
                                    " WHERE RecID = " + wr_Quote(h.recID);
    sfg_ClearSQL();
    if (lines.empty()) {
        // Nothing to apply: closed so that it stops holding up the branch's later changes.
        logLine("Price Change " + h.number + " : no lines with an item to apply - closed");
        sfg_AddSQL(closeHeader);
        if (!gData.qnl_ExecSQL(1)) {
            why = "Price Change " + h.number + ": SQL Error on Table: STKPrChgHdr :- " + gErrorMsg;
            return row.fail(why);
        }
        if (row.finish(desc + " - Closed : No Lines to Apply")) return true;
        why = row.reason();
        return false;
    }
    try {
        if (!queueCostLines(lines, h, branch, why)) {
            sfg_ClearSQL();
            return row.fail(why);
        }
    } catch (const std::exception& e) {
        sfg_ClearSQL();
        why = "Price Change " + h.number + ": " + e.what();
        return row.fail(why);
    }
    sfg_AddSQL(closeHeader);
    if (!gData.qnl_ExecSQL(1)) {
        why = "Price Change " + h.number + ": batch failed :- " + gErrorMsg;
        return row.fail(why);
    }
    if (row.finish(desc + " - Completed")) return true;
    why = row.reason();
    return false;
}

// A failed change stops the branch's later cost changes (they apply in date
// order) and names itself on the part's row.
bool seod_EOD012_Process_Cost_Price_Changes(const std::string& branch, const std::string& due) {
    MaintAuditRow row = auditRow(kCostPart);
    if (!row.start(branch, kCostPart.desc)) return false;
    std::vector<Header> headers;
    std::string why;
    if (!readHeaders(branch, due, true, headers, why)) return row.fail(why);
    if (headers.empty()) return row.finish("No Cost Price Changes to Process");
    int n = 0;
    for (const auto& h : headers) {
        logLine("Apply PriceChanges (Price Changes)- Records : " + std::to_string(++n) + "/" +
                std::to_string(headers.size()));
        if (seod_EOD012_Update_Cost_Prices(h, branch, why)) continue;
        const std::string named = "Price Change " + h.number;
        return row.fail(why.rfind(named, 0) == 0 ? why : named + ": " + why);
    }
    return row.finish("Price Changes : Cost Prices - Completed");
}

// ---- selling part -----------------------------------------------------------

struct PriceType {
    const char* code;     // price code column
    const char* newExcl;
    const char* newIncl;
    const char* oldExcl;
    const char* desc;     // audit description before the change number
};
const PriceType kPriceTypes[] = {
    {"PRCode", "NewSellExcl", "NewSellIncl", "OldSellExcl", "Default SellExcl : PrChg : "},
    {"DealPRCode", "NewDealExcl", "NewDealIncl", "OldDealExcl", "Deal SellExcl : PrChg : "},
    {"ExpPRCode", "NewExpExcl", "NewExpIncl", "OldExpExcl", "Express Sell.Excl : PrChg : "},
};

struct SellPrice {
    std::string stockCode, linkCode, description1, priceCode, auditDesc;
    double cost = 0, newExcl = 0, newIncl = 0, oldExcl = 0;
};

double percentOf(double diff, double divisor) {
    if (diff == 0 || divisor == 0) return 0;
    double out = 0;
    return step_RoundFinite(diff / divisor * 100, 2, out) ? out : 0;
}

// Queues one price's upsert and its audit row (an audit row that cannot be
// built is left out; the price is still set).
void seod_EOD012_Update_Selling_Prices(const SellPrice& p, const std::string& branch) {
    const double mup = percentOf(p.newExcl - p.cost, p.cost);
    const double gp = percentOf(p.newExcl - p.cost, p.newExcl);
    const std::string date = wr_Quote(sfg_Date(0)), time = wr_Quote(sfg_Time()), version = wr_Quote(gVersion);
    const std::string where = " WHERE CO = " + wr_Quote(gCO) + " AND BRANCH = " + wr_Quote(branch) +
                              " AND STOCKCODE = " + wr_Quote(p.stockCode) + " AND LINKCODE = " +
                              wr_Quote(p.linkCode) + " AND PRICECODE = " + wr_Quote(p.priceCode);
    const std::string zero = wr_Quote("0");
    sfg_AddSQL("IF EXISTS ( SELECT RECID FROM STKPRICE WITH (NOLOCK)" + where + " ) UPDATE STKPRICE SET [Excl] = " +
               wr_Quote(p.newExcl) + ",[Incl] = " + wr_Quote(p.newIncl) + ",[Mup] = " + wr_Quote(mup) +
               ",[Gp] = " + wr_Quote(gp) + ",[DTODate] = " + date + ",[DTOTime] = " + time +
               ",[DTOUser] = " + wr_Quote("QNLEOD") + ",[DTOMacID] = " + wr_Quote("SYSTEM") + ",[Version] = " +
               version + where +
               " ELSE INSERT INTO STKPRICE ( [CO], [Branch], [StockCode], [LinkCode], [PriceCode], [Description], "
               "[FromDate], [ToDate], [Excl], [Incl], [Mup], [Gp], [Discp], [Discv], [Maxdiscp], [Maxdiscv], [Mingp], "
               "[Pricerule], [Rounding], [Defaultmup], [Defaultgp], [DTODate], [DTOTime], [DTOUser], [DTOMacID], "
               "[Version] ) VALUES ( " + wr_Quote(gCO) + "," + wr_Quote(branch) + "," + wr_Quote(p.stockCode) + "," +
               wr_Quote(p.linkCode) + "," + wr_Quote(p.priceCode) + "," + wr_Quote(p.auditDesc) + "," + date + "," +
               wr_Quote("") + "," + wr_Quote(p.newExcl) + "," + wr_Quote(p.newIncl) + "," + wr_Quote(mup) + "," +
               wr_Quote(gp) + "," + zero + "," + zero + "," + zero + "," + zero + "," + zero + "," + wr_Quote(" ") +
               "," + zero + "," + zero + "," + zero + "," + date + "," + time + "," + wr_Quote("QNLEOD") + "," +
               wr_Quote("SYSTEM") + "," + version + ")");
    std::string why;
    if (!maint_QueueItemAudit({branch, "STKSPU", "SELLEXCL", p.auditDesc, p.stockCode, p.linkCode, p.description1,
                               p.oldExcl, p.newExcl},
                              why))
        logLine(why);
}

bool seod_EOD012_Apply_SellingPrices(const Header& h, const std::string& branch, std::string& why) {
    std::vector<SellPrice> prices;
    try {
        Dataset q = gData.Quenlar.query("SELECT * FROM STKPrChgDet WITH (NOLOCK)  WHERE CO = " + wr_Quote(gCO) +
                                        " AND Branch = " + wr_Quote(branch) + " AND PRChgNo = " + wr_Quote(h.number));
        if (q.isEmpty()) return true;  // stays open until it gets lines
        for (q.first(); !q.eof(); q.next())
            for (const auto& t : kPriceTypes) {
                SellPrice p;
                p.priceCode = q.fieldByName(t.code).asString();
                p.newExcl = q.fieldByName(t.newExcl).asFloat();
                if (wr_Blank(p.priceCode) || !(p.newExcl > 0)) continue;
                p.stockCode = q.fieldByName("StockCode").asString();
                p.linkCode = q.fieldByName("LinkCode").asString();
                p.description1 = q.fieldByName("Description1").asString();
                p.cost = q.fieldByName("NewCostExcl").asFloat();
                p.newIncl = q.fieldByName(t.newIncl).asFloat();
                p.oldExcl = q.fieldByName(t.oldExcl).asFloat();
                p.auditDesc = t.desc + h.number;
                prices.push_back(std::move(p));
            }
    } catch (const DbError& e) {
        step_SQLErrorDlg(kCode, "Apply_SellingPrices", "STKPrChgDet", e.what());
        why = std::string("SQL Error on Table: STKPrChgDet :- ") + e.what();
        return false;
    }

    const std::string notes = "Applying Selling Price Change : " + h.number;
    MaintAuditRow row = auditRow({"EOD012-B1", "Apply Selling Price Changes", StepAuditStyle::Bracketed, "", ""});
    if (!row.start(branch, notes)) {
        why = row.reason();
        return false;
    }
    sfg_ClearSQL();
    try {
        for (const auto& p : prices) seod_EOD012_Update_Selling_Prices(p, branch);
    } catch (const std::exception& e) {
        sfg_ClearSQL();
        why = "Price Change " + h.number + ": " + e.what();
        return row.fail(why);
    }
    sfg_AddSQL("UPDATE STKPRCHGHDR SET  SELLSTATUS = " + wr_Quote("C") + "," + sfg_UpdateDTO() + " WHERE RecID = " +
               wr_Quote(h.recID));
    if (!gData.qnl_ExecSQL(1)) {
        why = "Price Change " + h.number + ": batch failed :- " + gErrorMsg;
        return row.fail(why);
    }
    if (row.finish(notes + " - Completed ")) return true;
    why = row.reason();
    return false;
}

bool seod_EOD012_Process_Sell_Price_Changes(const std::string& branch, const std::string& due) {
    MaintAuditRow row = auditRow(kSellPart);
    if (!row.start(branch, kSellPart.desc)) return false;
    std::vector<Header> headers;
    std::string why;
    if (!readHeaders(branch, due, false, headers, why)) return row.fail(why);
    if (headers.empty()) return row.finish("No Selling Price Changes to Process");
    for (const auto& h : headers)
        if (!seod_EOD012_Apply_SellingPrices(h, branch, why)) return row.fail(why);
    return row.finish("Price Changes : Selling Prices - Completed");
}

} // namespace

bool seod_EOD012() {
    std::string due;
    if (!maint_AddDays(gEODRunDate, 1, due)) return step_Fail(kCode, "Run date " + gEODRunDate + " is not a date");
    // A stuck cost change holds up neither the selling prices nor the other branches.
    return step_FanOut(kCode, [&due](const std::string& branch, bool) {
        const bool cost = seod_EOD012_Process_Cost_Price_Changes(branch, due);
        const std::string costReason = gErrorMsg;
        const bool sell = seod_EOD012_Process_Sell_Price_Changes(branch, due);
        if (!cost) gErrorMsg = costReason;
        return cost && sell ? BranchResult::Ok : BranchResult::Failed;
    });
}

} // namespace qnl
