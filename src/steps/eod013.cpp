// EOD013: items marked for deletion ("D") are deleted when they never had a
// stock transaction, archived ("X") when they had some but nothing is on hand
// (the on-hand summed over the warehouses, rounded to 6 decimals),
// and otherwise left marked; each deletion and archiving is told to the
// replication services by a trigger row, written with it in the same batch.
// A deletion takes the item's prices and, for stock types P and N, its
// balances and history. Triggers EODMSD, EODMSB, EODMSX; none at a branch of
// category "T". A refused trigger leaves its item untouched and the audit row
// at "2".
#include <string>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/db/connection.h"
#include "steps/eodsteps.h"
#include "steps/maintenance.h"
#include "writers/svrtrig.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD013", "Process Pending Delete Indicators", StepAuditStyle::StartUpdate, "", "seod_EOD013"};
const char* kQueryModule = "DataUQNL";
constexpr int kItemsPerBatch = 999;

struct Item {
    std::string stockType, stockCode, linkCode, description1;
};

// One branch's run: the items read and what went wrong on the way.
struct BranchRun {
    std::string branch;
    int itemsRead = 0;
    std::string failure;          // a read or a batch failed: status "5"
    std::string triggerRefusal;   // a trigger was refused: status "2"
    TSvrTrig trigger{&gData.Quenlar};
    void failed(const std::string& why) {
        if (failure.empty()) failure = why;
    }
};

// True when the item has at least one stock transaction (any link code);
// false with `ok` false after a read error.
bool seod_EOD013_ValidateTxans(BranchRun& r, const Item& it, bool& ok) {
    ok = true;
    try {
        Dataset q = gData.Quenlar.query("SELECT COUNT(*) AS RecCnt FROM STKTxan WITH (NOLOCK) WHERE CO = " +
                                        wr_Quote(gCO) + " AND Branch = " + wr_Quote(r.branch) + " AND StockCode = " +
                                        wr_Quote(it.stockCode));
        return !q.isEmpty() && q.fieldByName("RecCnt").asInteger() > 0;
    } catch (const DbError& e) {
        step_SQLErrorDlg(kQueryModule, "ValidateTxans", "STKTxan", e.what());
        r.failed("SQL Error on Table: STKTxan (" + it.stockCode + ") :- " + e.what());
        ok = false;
        return false;
    }
}

// The item's on hand over every warehouse (no row: 0).
double seod_EOD013_ValidateOnHand(BranchRun& r, const Item& it, bool& ok) {
    ok = true;
    try {
        Dataset q = gData.Quenlar.query("SELECT SUM(Onhand) AS Onhand FROM STKBalance WITH (NOLOCK) WHERE CO = " +
                                        wr_Quote(gCO) + " AND Branch = " + wr_Quote(r.branch) + " AND StockCode = " +
                                        wr_Quote(it.stockCode));
        return q.isEmpty() ? 0 : q.fieldByName("Onhand").asFloat();
    } catch (const DbError& e) {
        step_SQLErrorDlg(kQueryModule, "ValidateOnHand", "STKBalance", e.what());
        r.failed("SQL Error on Table: STKBalance (" + it.stockCode + ") :- " + e.what());
        ok = false;
        return 0;
    }
}

// The trigger statement of one change, "" when the branch writes none. False
// when the writer refused it (the refusal is kept on the run).
bool seod_EOD013_Write_EOD_Trigger(BranchRun& r, const Item& it, const std::string& txTp, std::string& sql) {
    sql.clear();
    if (gBRCategory == "T") return true;
    std::string result = wr_DayEndTrigger(r.trigger, r.branch, txTp, it.stockCode, it.linkCode, sql);
    if (result == "0" && gMaintTriggerRefusal) {
        const std::string refused = gMaintTriggerRefusal(txTp, it.stockCode);
        if (!refused.empty()) result = refused;
    }
    if (result != "0") {
        sql.clear();
        if (r.triggerRefusal.empty()) r.triggerRefusal = "Error Writing Trigger : " + result;
        return false;
    }
    return true;
}

std::string itemKey(const BranchRun& r, const Item& it) {
    return " WHERE CO = " + wr_Quote(gCO) + " AND Branch = " + wr_Quote(r.branch) + " AND StockCode = " +
           wr_Quote(it.stockCode);
}

// Nothing of an item is queued unless its triggers could be written too.
void seod_EOD013_Arichive_Item(BranchRun& r, const Item& it) {
    std::string trig;
    if (!seod_EOD013_Write_EOD_Trigger(r, it, "EODMSX", trig)) return;
    sfg_AddSQL("UPDATE STKMaster SET Status = " + wr_Quote("X") + itemKey(r, it) + " AND LinkCode = " +
               wr_Quote(it.linkCode));
    if (!trig.empty()) sfg_AddSQL(trig);
}

void seod_EOD013_Delete_Item(BranchRun& r, const Item& it) {
    const bool balances = it.stockType == "P" || it.stockType == "N";
    std::string itemTrig, balanceTrig;
    if (!seod_EOD013_Write_EOD_Trigger(r, it, "EODMSD", itemTrig)) return;
    if (balances && !seod_EOD013_Write_EOD_Trigger(r, it, "EODMSB", balanceTrig)) return;
    const std::string pack = itemKey(r, it) + " AND LinkCode = " + wr_Quote(it.linkCode);
    sfg_AddSQL("DELETE FROM STKMaster" + pack);
    sfg_AddSQL("DELETE FROM STKPrice" + pack);
    if (!itemTrig.empty()) sfg_AddSQL(itemTrig);
    if (balances) {
        sfg_AddSQL("DELETE FROM STKBalance" + itemKey(r, it));
        sfg_AddSQL("DELETE FROM STKBalHist " + itemKey(r, it));
        if (!balanceTrig.empty()) sfg_AddSQL(balanceTrig);
    }
    std::string why;
    // The deletion goes ahead without its audit row when that cannot be built.
    maint_QueueItemAudit({r.branch, "STKMSD", "DELETE", "Delete Stock Item", it.stockCode, it.linkCode,
                          it.description1, 0, 0},
                         why);
}

// False when a batch failed (the items of that batch stay marked).
bool seod_EOD013_Process_Items(BranchRun& r) {
    std::vector<Item> items;
    try {
        Dataset q = gData.Quenlar.query(
            " SELECT StockType, Branch, StockCode, LinkCode, Description1, Status  FROM STKMaster WITH (NOLOCK)  "
            "WHERE CO = " + wr_Quote(gCO) + " AND Branch = " + wr_Quote(r.branch) + " AND Status = " + wr_Quote("D") +
            " ORDER BY StockCode, LinkCode");
        for (q.first(); !q.eof(); q.next())
            items.push_back({q.fieldByName("StockType").asString(), q.fieldByName("StockCode").asString(),
                             q.fieldByName("LinkCode").asString(), q.fieldByName("Description1").asString()});
    } catch (const DbError& e) {
        step_SQLErrorDlg(kStep.code, "Process_Items", "STKMaster", e.what());
        r.failed(std::string("SQL Error on Table: STKMaster :- ") + e.what());
        return false;
    }
    r.itemsRead = static_cast<int>(items.size());
    if (items.empty()) return true;
    sfg_ClearSQL();
    int count = 0;
    for (const auto& it : items) {
        bool ok = true;
        const bool traded = seod_EOD013_ValidateTxans(r, it, ok);
        if (ok && !traded) {
            seod_EOD013_Delete_Item(r, it);
        } else if (ok) {
            // Weighed quantities sum with binary noise (0.1 + 0.2 - 0.3 is not 0).
            const double onhand = sfg_RoundTo(seod_EOD013_ValidateOnHand(r, it, ok), 6);
            if (ok && onhand == 0) seod_EOD013_Arichive_Item(r, it);
        }
        if (++count > kItemsPerBatch) {
            if (!gData.qnl_ExecSQL(1)) {
                r.failed("Batch failed :- " + gErrorMsg);
                return false;
            }
            count = 1;
        }
    }
    if (gData.qnl_ExecSQL(1)) return true;
    r.failed("Batch failed :- " + gErrorMsg);
    return false;
}

BranchResult processBranch(const std::string& branch, bool headOffice) {
    MaintAuditRow row(kStep, kStep.code, "EOD Audit Error [Start]: ", "EOD Audit Error [Update]: ");
    if (!row.start(branch, "Delete Stock Item")) return BranchResult::Stop;
    BranchRun r;
    r.branch = branch;
    try {
        seod_EOD013_Process_Items(r);
    } catch (const std::exception& e) {
        sfg_ClearSQL();
        r.failed(e.what());
    }
    // A refused trigger keeps its mark ("2") unless something failed outright.
    if (!r.failure.empty()) {
        row.fail(r.failure);
        return BranchResult::Failed;
    }
    if (!r.triggerRefusal.empty()) {
        row.fail(r.triggerRefusal, "2");
        return BranchResult::Failed;
    }
    if (!row.finish(headOffice ? "Delete Stock Item - Complete" : "Records Processed: " + std::to_string(r.itemsRead)))
        return BranchResult::Stop;
    return BranchResult::Ok;
}

} // namespace

bool seod_EOD013() {
    return step_FanOut(kStep.code, processBranch);
}

} // namespace qnl
