/*
 * Runs the day-end steps of one run date from a table built once, in table order, and logs how
 * each step went. The control first needs an accounting period for the date and an opening audit
 * row. It then makes two passes over the table, the day-end entries first and the month-end
 * entries after the online triggers are purged. A failed step sets gRunStepFailed and the sequence
 * goes on, while a stop signal ends it before the closing audit row. Steps take the company,
 * branch, date and period from globals, and leave the reason for a failure in gErrorMsg. The
 * upload steps share one routine that adds a trigger only when no equal one is pending.
 */
#include "control/eodcontrol.h"

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "steps/eod027.h"
#include "steps/eodsteps.h"
#include "platform/assert.h"
#include "platform/raised_error.h"
#include "writers/svrtrig.h"
#include "common/text.h"
#include "control/startup.h"

namespace qnl {

namespace {

const char* kUnit = "SysEODControl";

// The parameter number is the index itself, not shifted by one. Number 0 marks entries whose gate
// reads no parameter and must not get here. Where the assertion lets a bad number pass, the blank
// text is returned, which keeps a "Y" gate shut. It is static because a reference to it is handed
// out.
const std::string& param(const TParamArray& a, int n) {
    static const std::string blank;
    QNL_ASSERT(n >= 1 && n <= 300, "parameter number " + std::to_string(n));
    return (n >= 1 && n <= 300) ? a[static_cast<size_t>(n)] : blank;
}

// The number also decides the pass: 18 runs with the day end, 19 with the month end. Renumbering
// an entry can therefore move it to the other pass.
EodEntry entry(int no, const std::string& code, const std::string& title, const char* name, bool (*routine)(),
               EodGate gate, int p, bool refresh = true) {
    return EodEntry{no, code, title, name, routine, gate, p, refresh, title + "...Complete", title + "...ERROR: ",
                    no >= 19};
}

// Two blanks after the bracketed code in the lines after the call.
EodEntry wideEntry(int no, const std::string& code, const std::string& rest, const char* name, bool (*routine)(),
                   EodGate gate, int p) {
    EodEntry e = entry(no, code, "[" + code + "] " + rest, name, routine, gate, p);
    // The title keeps its single blank, so entry 14 starts as "[EOD021] Calculate Global Item
    // Costs...Started" and ends as "[EOD021]  Calculate Global Item Costs...Complete".
    e.completeLine = "[" + code + "]  " + rest + "...Complete";
    e.errorPrefix = "[" + code + "]  " + rest + "...ERROR: ";
    return e;
}

// The order of the calls here is the run order; the numbers do not sort anything. They must stay
// unique, since seodc_ReplaceRoutine finds an entry by its number.
std::vector<EodEntry> buildSequence() {
    std::vector<EodEntry> s;
    s.push_back(entry(1, "EOD992", "Upload to Head Office - Sales Stats [Create Trigger]", "seodc_EOD_Write_STKDailyStats_Trigger",
                      &seodc_EOD_Write_STKDailyStats_Trigger, EodGate::SysYNotHO, 119));
    s.push_back(entry(2, "EOD991", "Upload Branch Costs", "seodc_EOD_Write_STKCosts_Trigger", &seodc_EOD_Write_STKCosts_Trigger,
                      EodGate::SysYNotHO, 116));
    s.push_back(entry(3, "EOD010", "[EOD010] Updating Daily Costs", "seod_EOD010", &seod_EOD010, EodGate::Always, 0));
    EodEntry e11 = entry(4, "EOD011", "[EOD011] Daily Stock Balances", "seod_EOD011", &seod_EOD011, EodGate::Always, 0);
    // Six dots here, where entry() puts three; the start and error lines keep the common form.
    e11.completeLine = "[EOD011] Daily Stock Balances......Complete";
    s.push_back(e11);
    EodEntry e19 = entry(5, "EOD019", "Recalculate Pur/Order Qty on STKBalance", "seod_EOD019", &seod_EOD019, EodGate::SysY, 114);
    e19.errorPrefix = "Recalculate Pur/Order Qty on STKBalance...ERROR";
    s.push_back(e19);
    s.push_back(entry(6, "EOD990", "Upload Branch STKBalance", "seodc_EOD_Write_STKBalance_Trigger",
                      &seodc_EOD_Write_STKBalance_Trigger, EodGate::SysY, 115));
    s.push_back(entry(7, "EOD012", "[EOD012] Apply Price Changes", "seod_EOD012", &seod_EOD012, EodGate::SysY, 4));
    s.push_back(entry(8, "EOD013", "[EOD013] Stock Item Pending Delete", "seod_EOD013", &seod_EOD013, EodGate::Always, 0));
    s.push_back(entry(9, "EOD014", "[EOD014] Update POS Daily Stats", "seod_EOD014", &seod_EOD014, EodGate::Always, 0));
    s.push_back(entry(10, "EOD015", "[EOD015] Update Items Average Sales Stats", "seod_EOD015", &seod_EOD015, EodGate::SysY, 7));
    s.push_back(entry(11, "EOD016", "[EOD016] Calculate Global Budgets", "seod_EOD016", &seod_EOD016, EodGate::SysY, 8));
    s.push_back(entry(12, "EOD017", "[EOD017] Housekeeping & Data Cleanup", "seod_EOD017", &seod_EOD017, EodGate::Always, 0));
    s.push_back(entry(13, "EOD018", "[EOD018] Recurring Invoice - AutoGenerate", "seod_EOD018", &seod_EOD018, EodGate::SysY, 10));
    s.push_back(wideEntry(14, "EOD021", "Calculate Global Item Costs", "seod_EOD021", &seod_EOD021, EodGate::SysY, 120));
    s.push_back(wideEntry(15, "EOD024", "Process Promotions", "seod_EOD024", &seod_EOD024, EodGate::Always, 0));
    s.push_back(wideEntry(16, "EOD025", "Process Global Promotions", "seod_EOD025", &seod_EOD025, EodGate::SysY, 124));
    s.push_back(wideEntry(17, "EOD026", "Process Auto Reports", "seod_EOD026", &seod_EOD026, EodGate::SysTrimmedY, 125));
    // The false skips the refresh after this step. On a month-end date the refresh of the next
    // entry stores its lines.
    s.push_back(entry(18, "EOD027", "[EOD027] Process Infinity Recon", "seod_EOD027", &seod_EOD027, EodGate::CoTrimmedY, 93, false));
    s.push_back(entry(19, "EOM010", "[EOM010] Debtors Balance Aging", "seom_EOM010", &seom_EOM010, EodGate::MonthEnd, 0));
    s.push_back(entry(20, "EOM011", "[EOM011] Creditors Balance Aging", "seom_EOM011", &seom_EOM011, EodGate::MonthEnd, 0));
    s.push_back(entry(21, "EOM012", "[EOM012] Stock Balance History Update", "seom_EOM012", &seom_EOM012, EodGate::MonthEnd, 0));
    s.push_back(entry(22, "EOM013", "[EOM013] Stock Miminum/Maximum Levels", "seom_EOM013", &seom_EOM013, EodGate::MonthEndSysY, 54));
    return s;
}

// One entry: its lines, the call and the refresh. False when a stop signal
// ended the run after it: the date stays open.
bool runEntry(const EodEntry& e) {
    // A shut gate counts as success, so the sequence moves on. The skipped step leaves no log line
    // and no stop check is made.
    if (!seodc_GateOpen(e)) return true;
    logLine(e.title + "...Started");
    // The one place where what a step throws is caught: it fails that step.
    const bool ok = step_Run(e.code, e.routine);
    if (ok) logLine(e.completeLine);
    else {
        // Logged before the refresh below, because the refresh reports its own failure through
        // gErrorMsg too.
        logLine(e.errorPrefix + gErrorMsg);
        gRunStepFailed = true;
    }
    logLine(" ");
    // A refresh stores the lines so far; the date's closing update stores them all.
    if (e.refresh && !syss_Update_SysEODLog(gEODRunDate, gEODRunMonthEnd))
        logLine("-->> ERROR : The Day-End log of " + gEODRunDate + " was not refreshed: " + gErrorMsg);
    // Asked after failed steps as well, and only once the lines are logged and any refresh is
    // done, so a stopped date still shows how far it got.
    return !eod_Stopping("after " + e.code + " of " + gEODRunDate + " (" + gCO + " / " + gBranch + ")");
}

// The start and the end of the sequence are each opened as a row of their own with
// step_StartAudit; neither is closed with step_EndAudit.
bool writeControlAudit(const std::string& desc) {
    return step_StartAudit({"EOD000", desc, StepAuditStyle::Bracketed, "", "seodc_EOD_Control"}, gBranch, desc);
}

// True when a trigger of gCO, gBranch, the kind and the period is still pending.
// A failed look-up answers false: the insert then reports the table's fault.
bool pendingTrigger(const std::string& txTp, const std::string& period) {
    try {
        const Dataset q = gData.Quenlar.query(
            "SELECT [RecID] FROM SvrTrig WITH (NOLOCK) WHERE [CO] = " + sqlQuoted(gCO) + " AND [Branch] = " +
            sqlQuoted(gBranch) + " AND [TxTp] = " + sqlQuoted(txTp) + " AND [StockCode] = " + sqlQuoted(period) +
            " AND [Status] = " + sqlQuoted("0"));
        return !q.isEmpty();
    } catch (const DbError&) {
        return false;
    }
}

// The shape shared by the three upload triggers. A failure after the row was
// opened leaves it at "0" (the control's triggers never close with "2"; that
// mark is the month-end snapshot's), with the reason in gErrorMsg and the log.
bool writeTrigger(const std::string& formCode, const std::string& formDesc, const std::string& txTp, bool withPeriod) {
    const std::string prefix = "[" + formCode + "] ";
    // Opening and closing use this one description, so both calls name the same step.
    const StepInfo step{formCode, formDesc, StepAuditStyle::Bracketed, "", "seodc_EOD_Control"};
    // The row keeps the notes of its opening.
    auto closeTriggerAudit = [&] { return step_EndAudit(step, "9", formDesc); };
    if (!step_StartAudit(step, gBranch, formDesc)) return false;
    int ap = 0;
    if (withPeriod) {
        try {
            // The period look-up can raise. Catching it here puts the form code and the table into
            // the message.
            ap = seodc_TriggerPeriod();
        } catch (const RaisedError& e) {
            gErrorMsg = prefix + "the accounting periods (SysAP) cannot be read: " + e.what();
            return false;
        }
        if (ap == 0) {
            gErrorMsg = prefix + "no accounting period (SysAP) for the trigger of " + sfg_Date(0);
            return false;
        }
    }
    // With period 7 the trigger carries "7". The balance trigger has no period and carries an
    // empty text, which is also what the pending look-up compares.
    const std::string period = withPeriod ? std::to_string(ap) : std::string();

    // A pending trigger of this branch, kind and period asks for the same upload:
    // a re-run of the date (or the next date of a catch-up) adds no second one.
    if (pendingTrigger(txTp, period)) return closeTriggerAudit();

    TSvrTrig trig(&gData.Quenlar);
    std::string sql;
    // This call fills sql and answers "0" when the statement may be run. Any other answer is taken
    // as the reason, and nothing is executed.
    const std::string result = wr_DayEndTrigger(trig, gBranch, txTp, period, "", sql);
    if (result != "0") {
        gErrorMsg = prefix + result;
        return false;
    }
    sfg_AddSQL(sql, "NEW");
    if (!gData.qnl_ExecSQL(1)) return false;
    // The audit row is closed only after the batch succeeded, so a closed row means the trigger
    // was stored or an equal one was already pending.
    return closeTriggerAudit();
}

} // namespace

namespace {
// Built on first use and shared by the control and the test seam, so a replaced routine is what
// the next run calls.
std::vector<EodEntry>& sequenceTable() {
    static std::vector<EodEntry> seq = buildSequence();
    return seq;
}
} // namespace

const std::vector<EodEntry>& seodc_Sequence() { return sequenceTable(); }

// Only the routine changes; gate, parameter and log lines stay. A number that is not in the table
// changes nothing.
void seodc_ReplaceRoutine(int no, std::function<bool()> routine) {
    for (auto& e : sequenceTable())
        if (e.no == no) e.routine = std::move(routine);
}

// This assigns the whole table, which ends the validity of references to its entries. Do not call
// it while a sequence is running.
void seodc_RestoreRoutines() { sequenceTable() = buildSequence(); }

bool seodc_GateOpen(const EodEntry& e) {
    // The untrimmed gates need the exact text: "Y " opens SysTrimmedY but leaves SysY shut. A
    // small "y" opens none of them.
    switch (e.gate) {
    case EodGate::Always: return true;
    case EodGate::SysY: return param(gParam_SYS, e.param) == "Y";
    case EodGate::SysYNotHO: return param(gParam_SYS, e.param) == "Y" && gBRCategory != "H";
    case EodGate::SysTrimmedY: return trimmed(param(gParam_SYS, e.param)) == "Y";
    case EodGate::CoTrimmedY: return trimmed(param(gParam_CO, e.param)) == "Y";
    case EodGate::MonthEnd: return gEODRunMonthEnd == "Y";
    case EodGate::MonthEndSysY: return gEODRunMonthEnd == "Y" && param(gParam_SYS, e.param) == "Y";
    }
    return false;
}

// True does not mean that every step succeeded, since failed steps show only in gRunStepFailed and
// the log. False means no period, an audit row that was not written, or a stop.
bool seodc_EOD_Control() {
    // Cleared before the first possible return, so a date that fails early does not keep the mark
    // of the date before. The four times are reset for the same reason.
    seodc_Started = false;
    gEODStart = sfg_Time();
    gEODEnd.clear();
    gEOMStart.clear();
    gEOMEnd.clear();
    // Without its accounting period nothing of the date can be written right
    // (the triggers would carry period "0"): the date is not started.
    try {
        gAP = sld_GetPeriod(gEODRunDate);
    } catch (const RaisedError& e) {
        gAP = 0;
        seodc_AP = 0;
        gErrorMsg = "[EOD000] The accounting periods (SysAP) cannot be read: " + std::string(e.what());
        return false;
    }
    seodc_AP = gAP;
    if (gAP == 0) {
        gErrorMsg = "[EOD000] No accounting period (SysAP) of company " + gCO + " holds the run date " + gEODRunDate;
        return false;
    }

    if (!writeControlAudit("DayEnd Process - START")) return false;
    seodc_Started = true;

    // Its result is ignored: whatever happens to the rates, the steps run.
    seodc_Delete_VATIncrease_Rate();

    const auto& seq = seodc_Sequence();
    // The monthEnd test keeps entries 19 to 22 out of this pass. Their gates are open on a
    // month-end date, so without it they would run before the day end is complete.
    for (const auto& e : seq)
        if (!e.monthEnd && !runEntry(e)) return false;

    // A failed purge is only logged; it neither stops the date nor sets gRunStepFailed.
    if (!seodc_Clear_OnlineSvrTrigs())
        logLine("-->> ERROR : The processed online triggers were not cleared: " + gErrorMsg);
    gEODEnd = sfg_Time();
    logLine(" ");
    logLine("** Day-End Complete for : " + gEODRunDate);
    logLine(" ");

    if (gEODRunMonthEnd == "Y") {
        logLine("Automatic Month-End...Started");
        logLine(" ");
        gEOMStart = sfg_Time();
        // A stop in this pass returns at once, leaving gEOMEnd empty and the end row unwritten,
        // although gEODEnd is already set.
        for (const auto& e : seq)
            if (e.monthEnd && !runEntry(e)) return false;
        gEOMEnd = sfg_Time();
        logLine(" ");
        logLine("** END OF MONTH COMPLETE **");
        logLine(" ");
    }

    return writeControlAudit("DayEnd Process - END");
}

void seodc_Deliver_Earlier_Loyalty(const std::string& xLastClosed) {
    if (trimmed(param(gParam_CO, 93)) != "Y") return;
    // Goes through step_Run like a table entry, under the code of entry 18, whose gate reads the
    // same parameter.
    if (step_Run("EOD027", [&] { return seod_EOD027_DeliverEarlier(xLastClosed); })) return;
    logLine("[EOD027] Process Infinity Recon of earlier dates...ERROR: " + gErrorMsg);
    logLine(" ");
    gRunStepFailed = true;
}

// Tests today's date, not the run date. If today is the first of a month and lies in period 8, the
// period one before 8 is used; on other days it is gAP, which the control must have set.
int seodc_TriggerPeriod() {
    const std::string today = sfg_Date(0);
    if (sfg_IsFirstOfMonth(today)) return sld_GetPrevAP(sld_GetPeriod(today), 1);
    return gAP;
}

bool seodc_EOD_Write_STKDailyStats_Trigger() {
    return writeTrigger("EOD992", "Upload Daily Sales Stats", "STKDST", true);
}

bool seodc_EOD_Write_STKCosts_Trigger() { return writeTrigger("EOD991", "Upload Branch Costs", "STKCOS", true); }

// Without a period, one pending balance trigger of the branch is enough for all the dates of a
// catch-up.
bool seodc_EOD_Write_STKBalance_Trigger() {
    return writeTrigger("EOD990", "Upload Branch STKBalances", "STKBAL", false);
}

bool seodc_Delete_VATIncrease_Rate() {
    const std::string S = sqlQuoted("S");
    const std::string blank = sqlQuoted("");
    try {
        gData.vLoadQuery1 = gData.Quenlar.query("SELECT [RecID] FROM SysTax WITH (NOLOCK) "
                                                " WHERE [TaxCode] = " + S + " AND [FromDate] > " + blank);
        const bool scheduled = !gData.vLoadQuery1.isEmpty();
        gData.vLoadQuery1.clear();
        // With no row that carries a from-date, the to-dates are left alone as well.
        if (!scheduled) return false;

        sfg_AddSQL("DELETE FROM SysTax WHERE [TaxCode] = " + S + " AND [FromDate] > " + blank, "NEW");
        // A refused batch has shown its box; the rates stay as they were.
        if (!gData.qnl_ExecSQL(1)) return false;

        gData.vLoadQuery1 = gData.Quenlar.query("SELECT [RecID] FROM SysTax WITH (NOLOCK) "
                                                " WHERE [TaxCode] = " + S + " AND [ToDate] > " + blank);
        const bool ended = !gData.vLoadQuery1.isEmpty();
        gData.vLoadQuery1.clear();
        if (ended) {
            // This touches all remaining rows of the code, so the delete has to come first.
            sfg_AddSQL("UPDATE SysTax SET  [ToDate] = " + blank + "WHERE [TaxCode] = " + S, "NEW");
            if (!gData.qnl_ExecSQL(1)) return false;
        }
    } catch (const DbError& e) {
        // The data set is shared, so it is emptied on this path too. The error shows its box and
        // goes no further, and the control continues.
        gData.vLoadQuery1.clear();
        sqlErrorDlg("999999", "SysTax", e.what(), kUnit, "seodc_Delete_VATIncrease_Rate");
    }
    return false;
}

// Rows of this branch with another status stay for later processing.
bool seodc_Clear_OnlineSvrTrigs() {
    sfg_AddSQL("DELETE FROM OnlineSVRTrig  WHERE [CO] = " + sqlQuoted(gCO) + " AND [Branch] = " + sqlQuoted(gBranch) +
                   " AND [Status] = " + sqlQuoted("9"),
               "NEW");
    return gData.qnl_ExecSQL(1);
}

} // namespace qnl
