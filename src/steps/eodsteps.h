#pragma once
// The day-end and month-end step routines that the control sequence calls.
// Each works on gCO, gBranch and gEODRunDate and returns true, or false with
// the reason in gErrorMsg. Each is defined in its own file of this folder.
namespace qnl {

bool seod_EOD010();   // daily costs
bool seod_EOD011();   // daily stock balances
bool seod_EOD012();   // price changes
bool seod_EOD013();   // pending deletes
bool seod_EOD014();   // point-of-sale daily stats
bool seod_EOD015();   // average sales
bool seod_EOD016();   // supplier budgets
bool seod_EOD017();   // housekeeping
bool seod_EOD018();   // recurring invoices
bool seod_EOD019();   // purchase-order quantities
bool seod_EOD021();   // global item costs
bool seod_EOD024();   // promotions
bool seod_EOD025();   // global promotions
bool seod_EOD026();   // scheduled reports
bool seod_EOD027();   // loyalty reconciliation
bool seom_EOM010();   // debtor ageing
bool seom_EOM011();   // creditor ageing
bool seom_EOM012();   // stock balance history
bool seom_EOM013();   // minimum and maximum levels

} // namespace qnl
