#pragma once
// The day-end control sequence of one company, branch and run date: opening
// and closing audit rows, the withdrawal of scheduled VAT rates, the numbered
// steps under their parameter gates, the upload triggers, the purge of
// processed online triggers and, on a period's last day, the month end.
#include <functional>
#include <string>
#include <vector>

namespace qnl {

// Period of the run date being processed (also in gAP).
inline int seodc_AP = 0;
// True once the opening audit row of the current run date was written: the
// company loop leaves a date open when its sequence never started.
inline bool seodc_Started = false;

// When a sequence entry runs.
enum class EodGate {
    Always,
    SysY,          // gParam_SYS[param] exactly "Y"
    SysYNotHO,     // the same, and gBRCategory not "H"
    SysTrimmedY,   // gParam_SYS[param] trimmed is "Y"
    CoTrimmedY,    // gParam_CO[param] trimmed is "Y"
    MonthEnd,      // a month-end date
    MonthEndSysY,  // a month-end date and gParam_SYS[param] exactly "Y"
};

struct EodEntry {
    int no;                    // 1..22
    std::string code;          // "EOD010": prefixes the failure of what the step throws
    std::string title;         // T of the log lines
    std::string routineName;
    std::function<bool()> routine;  // the step routine itself, called directly
    EodGate gate;
    int param;                 // parameter number of the gate (0: none)
    bool refresh;              // refresh the date's SYSEODLog row afterwards
    std::string completeLine;  // the success line
    std::string errorPrefix;   // the failure line before gErrorMsg
    bool monthEnd;             // entries 19..22
};

// The sequence in its order.
const std::vector<EodEntry>& seodc_Sequence();
// Whether an entry's gate is met for the current globals.
bool seodc_GateOpen(const EodEntry& e);

// Test seam: replaces the routine of an entry in the table (nothing is
// consulted per call); seodc_RestoreRoutines puts the step routines back.
void seodc_ReplaceRoutine(int no, std::function<bool()> routine);
void seodc_RestoreRoutines();

// Runs the whole day end (and month end) of gCO, gBranch, gEODRunDate. True when
// both EOD000 rows were written; false with the reason in gErrorMsg. An error
// that a step raises fails that step only.
[[nodiscard]] bool seodc_EOD_Control();

bool seodc_EOD_Write_STKDailyStats_Trigger();  // EOD992, STKDST
bool seodc_EOD_Write_STKCosts_Trigger();       // EOD991, STKCOS
bool seodc_EOD_Write_STKBalance_Trigger();     // EOD990, STKBAL
// The period that the daily-stats and costs triggers carry.
int seodc_TriggerPeriod();

// Before a branch's new dates (also when none is open): the loyalty
// reconciliation of earlier dates that a night could not deliver, when the
// branch reconciles (company parameter 93). A failure fails a step of the run.
void seodc_Deliver_Earlier_Loyalty(const std::string& xLastClosed);

// Removes the standard-rate rows that carry a from-date and opens the others.
// Always false (the result is not used).
bool seodc_Delete_VATIncrease_Rate();
// Deletes the processed online triggers of gCO and gBranch.
[[nodiscard]] bool seodc_Clear_OnlineSvrTrigs();

} // namespace qnl
