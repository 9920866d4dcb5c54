// EOD011: the day's on-hand quantity into the day columns of STKBalance, from
// the run day to the end of the month, for the stock this branch uses.
#include <string>

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "steps/eodsteps.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD011", "Update Onhand History", StepAuditStyle::Bracketed, "", ""};

std::string dd(int day) { return (day < 10 ? "0" : "") + std::to_string(day); }

// Only the rows of this company and of the stock branch in use: a catch-up
// run for an earlier date must not overwrite other branches' closed history.
// Every day column in one statement: each row is rewritten once, not once a day.
bool seod_EOD011_Process_Balances(int day) {
    sfg_ClearSQL();
    std::string sets;
    for (int d = day; d <= 31; ++d) {
        sets += (d > day ? ", [Onhand" : "[Onhand") + dd(d) + "] = Onhand";
        syss_WriteMemo("Processing Stock Balances - Days : " + dd(d) + "/" + "31", lmtInformation, ldNone);
    }
    sfg_AddSQL("UPDATE STKBalance SET " + sets + "  WHERE [CO] = " + sqlQuoted(gCO) + " AND [Branch] = " +
               sqlQuoted(gStkBranch));
    return gData.qnl_ExecSQL(1);
}

} // namespace

bool seod_EOD011() {
    if (!step_StartAudit(kStep, gBranch, kStep.desc)) {
        gErrorMsg = "[EOD011] Audit Error [Start]: " + seod_ReturnMsg;
        return false;
    }
    const int day = step_DayOfMonth(gEODRunDate);
    std::string failure;
    if (day == 0) failure = "[EOD011] Run date " + gEODRunDate + " has no day of the month";
    else if (!seod_EOD011_Process_Balances(day)) failure = "[EOD011] " + gErrorMsg;
    if (!failure.empty()) {
        if (!step_EndAudit(kStep, "5", failure)) failure += " / " + seod_ReturnMsg;
        gErrorMsg = failure;
        return false;
    }
    if (!step_EndAudit(kStep, "9", kStep.desc + " - Completed")) {
        gErrorMsg = "[EOD011] Audit Error [Update]: " + seod_ReturnMsg;
        return false;
    }
    return true;
}

} // namespace qnl
