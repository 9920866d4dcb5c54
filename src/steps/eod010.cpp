// EOD010: every item's current costs into the day columns of STKDailyCosts,
// from the run day to the end of the period. One row per item pack (stock code
// and link code) and period, under the stock branch of the branch processed.
// Costs written: last, average, buying and the two rebates (base cost 0); a
// new row gets all 31 days. Consignment ("C") and archived ("X") items are
// left out. A head office works on each trading branch's items, under that
// branch's own stock branch. A branch without items closes "9" with a note; a
// run date in no accounting period fails the step instead of writing period 0.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "platform/raised_error.h"
#include "steps/eodsteps.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD010", "Update Daily Costs", StepAuditStyle::Bracketed, "", ""};
constexpr int kBatchItems = 100;

std::string dd(int day) { return (day < 10 ? "0" : "") + std::to_string(day); }

// The unit state of the item being saved.
struct CostRow {
    std::string stockCode, linkCode;
    double lastCost = 0, avgCost = 0, buyCost = 0, rebLast = 0, rebAvg = 0;
};

const std::string& columnList() {
    static const std::string cols = [] {
        std::string s = "[CO], [Branch], [StockCode], [LinkCode], [Period], [Description2]";
        for (int d = 1; d <= 31; ++d)
            for (const char* c : {"LastCost", "BaseCost", "AvgCost", "BuyCost", "RebLast", "RebAvg"})
                s += ", [" + std::string(c) + dd(d) + "]";
        return s;
    }();
    return cols;
}

// The values of an item's statement, each a quoted literal.
enum Value : size_t { vCO, vBranch, vCode, vLink, vPeriod, vLast, vAvg, vBuy, vRebLast, vRebAvg, vZero, vEmpty, vCount };

// The statement of every item of one stock branch and day: it runs to 16 KB
// for an early day of the month, and only its values change from item to item.
StatementShape seod_EOD010_CostsShape(int day) {
    StatementShape s;
    s.text("IF EXISTS ( SELECT [RecID] FROM STKDailyCosts WITH (NOLOCK) WHERE [CO] = ").value(vCO)
        .text(" AND [Branch] = ").value(vBranch).text(" AND [StockCode] = ").value(vCode)
        .text(" AND [LinkCode] = ").value(vLink).text(" AND [Period] = ").value(vPeriod)
        .text(" ) UPDATE STKDailyCosts SET ");
    for (int d = day; d <= 31; ++d) {
        const std::string n = dd(d);
        s.text(std::string(d > day ? "," : "") + "[LastCost" + n + "] = ").value(vLast);
        s.text(",[AvgCost" + n + "] = ").value(vAvg).text(",[RebLast" + n + "] = ").value(vRebLast);
        s.text(",[RebAvg" + n + "] = ").value(vRebAvg).text(",[BuyCost" + n + "] = ").value(vBuy);
        s.text(",[BaseCost" + n + "] = ").value(vZero);
    }
    s.text(" WHERE CO = ").value(vCO).text(" AND Branch = ").value(vBranch).text(" AND StockCode = ").value(vCode)
        .text(" AND LinkCode = ").value(vLink).text(" AND Period = ").value(vPeriod)
        .text(" ELSE INSERT INTO STKDailyCosts ( " + columnList() + " ) VALUES ( ").value(vCO).text(", ").value(vBranch)
        .text(", ").value(vCode).text(", ").value(vLink).text(", ").value(vPeriod).text(", ").value(vEmpty);
    for (int d = 1; d <= 31; ++d)
        for (Value v : {vLast, vZero, vAvg, vBuy, vRebLast, vRebAvg}) s.text(", ").value(v);
    s.text(")");
    return s;
}

std::vector<std::string> seod_EOD010_Save_Costs(const CostRow& r, const std::string& stockBranch, int period) {
    std::vector<std::string> v(vCount);
    v[vCO] = wr_Quote(gCO);
    v[vBranch] = wr_Quote(stockBranch);
    v[vCode] = wr_Quote(r.stockCode);
    v[vLink] = wr_Quote(r.linkCode);
    v[vPeriod] = wr_Quote(period);
    v[vLast] = wr_Quote(r.lastCost);
    v[vAvg] = wr_Quote(r.avgCost);
    v[vBuy] = wr_Quote(r.buyCost);
    v[vRebLast] = wr_Quote(r.rebLast);
    v[vRebAvg] = wr_Quote(r.rebAvg);
    v[vZero] = wr_Quote("0");
    v[vEmpty] = wr_Quote("");
    return v;
}

// False with gErrorMsg on failure; itemsRead tells how many items the branch has.
bool seod_EOD010_Process_COSTS(const std::string& branch, const std::string& stockBranch, int day, int period,
                               int& itemsRead) {
    itemsRead = 0;
    std::vector<CostRow> rows;
    try {
        Dataset q = gData.Quenlar.query(
            "SELECT StockCode, LinkCode, Description1, LastCostExcl, AvgCostExcl, BuyCostExcl,  RebateAvgExcl, "
            "RebateLastExcl  FROM STKMaster WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) + " AND Branch = " +
            sqlQuoted(branch) + " AND StockType <> " + sqlQuoted("C") + " AND [Status] <> " + sqlQuoted("X") +
            " ORDER BY StockCode, LinkCode ");
        for (q.first(); !q.eof(); q.next()) {
            CostRow r;
            r.stockCode = q.fieldByName("StockCode").asString();
            r.linkCode = q.fieldByName("LinkCode").asString();
            r.lastCost = q.fieldByName("LastCostExcl").asFloat();
            r.avgCost = q.fieldByName("AvgCostExcl").asFloat();
            r.buyCost = q.fieldByName("BuyCostExcl").asFloat();
            r.rebLast = q.fieldByName("RebateLastExcl").asFloat();
            r.rebAvg = q.fieldByName("RebateAvgExcl").asFloat();
            rows.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        gErrorMsg = std::string("[EOD010] SQL Error Reading [STKMaster]: ") + e.what();
        return false;
    }
    itemsRead = static_cast<int>(rows.size());
    if (rows.empty()) return true;

    const StatementShape shape = seod_EOD010_CostsShape(day);
    std::vector<std::vector<std::string>> batch;
    batch.reserve(kBatchItems);
    int done = 0;
    for (const auto& r : rows) {
        batch.push_back(seod_EOD010_Save_Costs(r, stockBranch, period));
        ++done;
        if (static_cast<int>(batch.size()) == kBatchItems) {
            logLine("Processing Daily Costs - Processed Records : " + std::to_string(done) + " / " +
                    std::to_string(itemsRead));
            if (!gData.qnl_ExecShaped(shape, batch)) {
                gErrorMsg = "[EOD010] " + gErrorMsg;
                return false;
            }
            batch.clear();
        }
    }
    logLine("Processing Daily Costs - Processed Records : " + std::to_string(done));
    if (!gData.qnl_ExecShaped(shape, batch)) {
        gErrorMsg = "[EOD010] " + gErrorMsg;
        return false;
    }
    return true;
}

// One branch with its own audit row; a head-office fan-out stops only when an
// audit row could not be written.
BranchResult processBranch(const std::string& branch, bool headOffice) {
    auto auditError = [&] {
        gErrorMsg = headOffice ? "[EOD010] Branch : " + branch + "\r" + seod_ReturnMsg : "[EOD010] " + seod_ReturnMsg;
        return BranchResult::Stop;
    };
    if (!step_StartAudit(kStep, branch, headOffice ? "Update Daily Costs - Started" : "Update Daily Costs"))
        return auditError();

    std::string failure;
    int items = 0;
    try {
        const int day = step_DayOfMonth(gEODRunDate);
        const int period = sld_GetPeriod(gEODRunDate);
        // A head office keys each trading branch's rows by that branch's own stock branch.
        const std::string stockBranch = headOffice ? step_ShareBranches(gCO, branch).stock : gStkBranch;
        if (day == 0) failure = "[EOD010] Run date " + gEODRunDate + " has no day of the month";
        else if (period == 0) failure = "[EOD010] Run date " + gEODRunDate + " lies in no accounting period";
        else if (!seod_EOD010_Process_COSTS(branch, stockBranch, day, period, items)) failure = gErrorMsg;
    } catch (const std::exception& e) {
        failure = std::string("[EOD010] ") + e.what();
    }
    if (!failure.empty()) {
        if (!step_EndAudit(kStep, "5", failure)) failure += " / " + seod_ReturnMsg;
        gErrorMsg = failure;
        return BranchResult::Failed;
    }

    std::string notes;
    if (items == 0) {
        notes = "EOD010 : No Stock Items FOUND";
        logLine("EOD010 : No Stock Items FOUND - Branch : " + branch);
    } else {
        notes = headOffice ? "Update Daily Costs - Complete" : "Records Processed: " + std::to_string(items);
    }
    if (!step_EndAudit(kStep, "9", notes)) return auditError();
    return BranchResult::Ok;
}

} // namespace

bool seod_EOD010() {
    return step_FanOut(kStep.code, processBranch);
}

} // namespace qnl
