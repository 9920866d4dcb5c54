// EOD015: each item's expected sales over a horizon, from its daily sales in a
// window that ends at the server's date, into AvgSalesQty of every pack.
// The window is the last STK 228 days, stated over STK 229 days. A blank,
// non-numeric or 0 sale-days parameter fails the step with its reason; a pack
// without units is skipped with a run-log line.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "common/text.h"
#include "steps/eodsteps.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD015", "Update Item Sales Stats", StepAuditStyle::Bracketed, "", ""};
const char* kQueryModule = "DataUQNL";

// A whole number of days from a stored parameter; false when it is none.
bool wholeDays(const std::string& text, int& out) {
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(t.c_str());
    return true;
}

struct ItemSales {
    std::string stockCode;
    double linkQty = 0;
};

// The window on the day each row stands for ("yyyymmdd" made of Period and
// DayNo, both ends included). That day is computed, so no index can find it:
// the months of the window, the same rows again, keep the read to the window
// instead of every day the branch ever sold.
std::string windowCondition(const std::string& from, const std::string& to) {
    const std::string day = "(CAST(Period as VARCHAR(6)) + RIGHT(REPLICATE(" + sqlQuoted("0") +
                            ",2)+CAST(DayNo as VARCHAR(2)),2)";
    return " AND " + day + " >= " + sqlQuoted(from) + ")" + " AND " + day + " <= " + sqlQuoted(to) + ")" +
           " AND Period >= " + sqlQuoted(from.substr(0, 6)) + " AND Period <= " + sqlQuoted(to.substr(0, 6));
}

// False when the read failed (reason in gErrorMsg).
bool seod_EOD015_Calculate_SalesStats(const std::string& branch, const std::string& window,
                                      std::vector<ItemSales>& out) {
    out.clear();
    try {
        Dataset q = gData.Quenlar.query("SELECT StockCode, SUM(LinkQty) AS LinkQty  FROM STKDailyStats WITH (NOLOCK) "
                                        " WHERE CO = " + sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(branch) +
                                        window + " GROUP BY StockCode  ORDER BY StockCode ");
        for (q.first(); !q.eof(); q.next())
            out.push_back({q.fieldByName("StockCode").asString(), q.fieldByName("LinkQty").asFloat()});
        return true;
    } catch (const std::exception& e) {
        step_SQLErrorDlg(kQueryModule, "GetItems", "STKDailyStats", e.what());
        gErrorMsg = std::string("[EOD015] SQL Error on Table: STKDailyStats :- ") + e.what();
        return false;
    }
}

enum class ItemResult { Done, ReadFailed, BatchFailed };

ItemResult seod_EOD015_Update_StockItem(const std::string& branch, const std::string& stockCode, double expected,
                                        std::string& reason) {
    struct PackRow {
        std::string recId, linkCode;
        int units;
    };
    std::vector<PackRow> packs;
    try {
        Dataset q = gData.Quenlar.query("SELECT RecID, StockCode, LinkCode, Units FROM STKMaster WITH (NOLOCK)  WHERE CO = " +
                                        sqlQuoted(gCO) + " AND Branch = " + sqlQuoted(branch) +
                                        " AND StockCode = " + sqlQuoted(stockCode));
        for (q.first(); !q.eof(); q.next())
            packs.push_back({q.fieldByName("RecID").asString(), q.fieldByName("LinkCode").asString(),
                             static_cast<int>(q.fieldByName("Units").asInteger())});
    } catch (const std::exception& e) {
        step_SQLErrorDlg(kQueryModule, "Update_StockItem", "STKMaster", e.what());
        reason = std::string("[EOD015] SQL Error on Table: STKMaster :- ") + e.what();
        return ItemResult::ReadFailed;
    }
    if (packs.empty()) return ItemResult::Done;
    sfg_ClearSQL();
    for (const auto& p : packs) {
        if (p.units <= 0) {
            logLine("[EOD015] Item " + stockCode + " pack '" + p.linkCode + "' has no units - skipped");
            continue;
        }
        sfg_AddSQL("UPDATE STKMaster SET  AvgSalesQty = " + wr_Quote(sfg_RoundTo(expected / p.units, 2)) +
                   " WHERE RecID = " + sqlQuoted(p.recId));
    }
    if (!gData.qnl_ExecSQL(1)) {
        reason = "[EOD015] " + gErrorMsg;
        return ItemResult::BatchFailed;
    }
    return ItemResult::Done;
}

// False with the reason in gErrorMsg.
bool seod_EOD015_Process_Stats(const std::string& branch, const std::string& window, int saleDays, int horizon) {
    std::vector<ItemSales> items;
    if (!seod_EOD015_Calculate_SalesStats(branch, window, items)) return false;
    std::string firstReason;
    for (const auto& it : items) {
        const double expected = sfg_RoundTo(horizon * (it.linkQty / saleDays), 2);
        std::string reason;
        switch (seod_EOD015_Update_StockItem(branch, it.stockCode, expected, reason)) {
        case ItemResult::Done: break;
        case ItemResult::ReadFailed:
            // The other items are still brought up to date; the branch reports the miss.
            if (firstReason.empty()) firstReason = reason;
            break;
        case ItemResult::BatchFailed: gErrorMsg = reason; return false;
        }
    }
    if (!firstReason.empty()) {
        gErrorMsg = firstReason;
        return false;
    }
    return true;
}

BranchResult processBranch(const std::string& branch, bool headOffice) {
    auto auditError = [&] {
        gErrorMsg = headOffice ? "[EOD015] Branch : " + branch + "\r" + seod_ReturnMsg : "[EOD015] " + seod_ReturnMsg;
        return BranchResult::Stop;
    };
    if (!step_StartAudit(kStep, branch, kStep.desc)) return auditError();

    std::string failure;
    try {
        int saleDays = 0, horizon = 0;
        const std::string p228 = sfqnl_GetParam("STK", 228), p229 = sfqnl_GetParam("STK", 229);
        if (!wholeDays(p228, saleDays) || saleDays == 0)
            failure = "[EOD015] Parameter STK 228 (sale days) must be a whole number above 0, not '" + p228 + "'";
        else if (!wholeDays(p229, horizon))
            failure = "[EOD015] Parameter STK 229 (horizon days) must be a whole number, not '" + p229 + "'";
        else {
            const std::string window = windowCondition(sfg_DTOS(sfg_Date(-saleDays)), sfg_DTOS(sfg_Date(0)));
            if (!seod_EOD015_Process_Stats(branch, window, saleDays, horizon)) failure = gErrorMsg;
        }
    } catch (const std::exception& e) {
        failure = std::string("[EOD015] ") + e.what();
    }
    if (!failure.empty()) {
        if (!step_EndAudit(kStep, "5", failure)) failure += " / " + seod_ReturnMsg;
        gErrorMsg = failure;
        return BranchResult::Failed;
    }
    if (!step_EndAudit(kStep, "9", kStep.desc + " - Completed")) return auditError();
    return BranchResult::Ok;
}

} // namespace

bool seod_EOD015() {
    return step_FanOut(kStep.code, processBranch);
}

} // namespace qnl
