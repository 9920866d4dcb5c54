// Month-end stock history: a snapshot of the branch's stock balances, with the
// daily on-hand columns of the ending month, under the ending period in
// STKBalHist; branches of category "C" or "R" also ask the replication
// services to pick it up (trigger STKBLH). A head office snapshots every
// trading branch instead.
#include <string>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "steps/costs_monthend.h"
#include "writers/svrtrig.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOM012", "STOCK Month-End Process", StepAuditStyle::Bracketed, "", "seom_EOM012"};

// Balance columns copied as they are, before and after the stamps.
const char* const kHead[] = {"StockCode", "LinkCode"};
const char* const kBody[] = {"WH",           "Onhand",        "SalesOrder", "PurOrder",  "Laybye",   "Dispatch",
                             "Consignment",  "Damaged",       "Unpacked",   "Intransit", "Lastsupplier",
                             "LastQuantity", "LastCostExcl",  "Lastinvoiceno", "LastGRVNo", "Binloc1", "Binloc2",
                             "Binloc3",      "Binloc4",       "Binloc5"};

std::string onhandColumns() {
    std::string s;
    for (int d = 1; d <= 31; ++d) s += std::string(", [Onhand") + (d < 10 ? "0" : "") + std::to_string(d) + "]";
    return s;
}

// The DELETE of the period's snapshot and the INSERT of the new one, one batch.
bool seom_EOM012_Write_STKBalHist(const std::string& branch, int ap, std::string& why) {
    std::string cols = "[CO], [Branch]", values = "[CO], [Branch]";
    for (const char* c : kHead) {
        cols += std::string(", [") + c + "]";
        values += std::string(", [") + c + "]";
    }
    cols += ", [AP]";
    values += ", " + wr_Quote(ap);
    for (const char* c : kBody) {
        cols += std::string(", [") + c + "]";
        values += std::string(", [") + c + "]";
    }
    cols += ", [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
    values += ", " + wr_Quote(sfg_Date(0)) + ", " + wr_Quote(sfg_Time()) + ", " + wr_Quote(gUserCode) + ", " +
              wr_Quote("EOM012");
    cols += onhandColumns();
    values += onhandColumns();
    sfg_AddSQL("DELETE FROM STKBalHist  WHERE [CO] = " + wr_Quote(gCO) + " AND [Branch] = " + wr_Quote(branch) +
                   " AND [AP] = " + wr_Quote(ap),
               "NEW");
    sfg_AddSQL("INSERT INTO STKBalHist ( " + cols + " ) SELECT " + values + " FROM STKBalance WITH (NOLOCK)  WHERE [CO] = " +
               wr_Quote(gCO) + " AND [Branch] = " + wr_Quote(branch));
    if (gData.qnl_ExecSQL(1)) return true;
    why = "SQL Error on Table: STKBalHist (" + branch + ", " + std::to_string(ap) + ") :- " + gErrorMsg;
    return false;
}

// The period the trigger carries: on the first day of a month the period
// before today's, else the logged-in period.
int triggerPeriod() {
    const std::string today = sfg_Date(0);
    if (sfg_IsFirstOfMonth(today)) return sld_GetPrevAP(sld_GetPeriod(today), 1);
    return gAP;
}

bool seom_EOM012_Write_EOD_Trigger(const std::string& txTp, const std::string& branch, std::string& why) {
    TSvrTrig trig(&gData.Quenlar);
    std::string sql;
    const std::string result = wr_DayEndTrigger(trig, branch, txTp, std::to_string(triggerPeriod()), "", sql);
    if (result != "0") {
        why = "Error Writing Trigger : " + result;
        return false;
    }
    sfg_AddSQL(sql, "NEW");
    if (gData.qnl_ExecSQL(1)) return true;
    why = "Error Writing Trigger : " + gErrorMsg;
    return false;
}

// One branch with its own audit row.
bool snapshotBranch(const std::string& branch) {
    StepRun run(kStep);
    if (!run.start(branch, kStep.desc)) return false;
    const int ap = sld_GetPeriod(gEODRunDate);
    if (ap == 0) return run.fail("No accounting period for " + gEODRunDate);
    std::string why;
    if (!seom_EOM012_Write_STKBalHist(branch, ap, why)) return run.fail(why);
    // Only a branch working for itself asks for the upload (never a head office).
    if ((gBRCategory == "C" || gBRCategory == "R") && !seom_EOM012_Write_EOD_Trigger("STKBLH", branch, why))
        return run.fail(why, "2");
    return run.finish(kStep.desc + " - Completed");
}

} // namespace

// At a head office every trading branch is done, each with its own audit row;
// a failed branch does not stop the others.
bool seom_EOM012() {
    return step_FanOut(kStep.code, [](const std::string& branch, bool) {
        return snapshotBranch(branch) ? BranchResult::Ok : BranchResult::Failed;
    });
}

} // namespace qnl
