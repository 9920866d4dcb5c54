// Month-end ageing: the debtor (DEBBalance) and creditor (CRDBalances) ageing
// of the ending period carried into the next period, every bucket one step
// older. The next period's rows are replaced in the same transaction that
// writes them, so a month end can run again without doubling them.
// A period with no next period is not aged.
#include <string>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "steps/costs_monthend.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kDebtors{"EOM010", "Month-End : Debtors Balance Aging", StepAuditStyle::Dialog, "EOM Audit Error",
                        "Process_EOM"};
const StepInfo kCreditors{"EOM011", "Month-End : Creditors Balance Aging", StepAuditStyle::Dialog,
                          "EOM011 Audit Error", "Process_EOM"};

// The bucket values of the next period: current 0, each bucket the one
// before it, the oldest two added up.
std::string agedBuckets(char side) {
    const std::string s(1, side);
    std::string v = " '0', ";
    const char* from[] = {"CURR", "030", "060", "090", "120", "150"};
    for (const char* f : from) v += " ROUND([" + s + f + "],2), ";
    v += " ROUND([" + s + "180]+[" + s + "Over],2), ";
    return v;
}

std::string stamps() {
    return wr_Quote(sfg_Date(0)) + ", " + wr_Quote(sfg_Time()) + ", " + wr_Quote(gUserCode) + ", " +
           wr_Quote(gPCName);
}

std::string scope(const std::string& branch, int ap) {
    return " WHERE CO = " + wr_Quote(gCO) + " AND Branch = " + wr_Quote(branch) + " AND AP = " + wr_Quote(ap);
}

// The DELETE of the next period's rows and the INSERT of the aged ones, one
// batch. `keyCols` and `tailCols` are the columns copied before and after the
// buckets.
bool rollForward(const std::string& table, const std::string& branch, const std::string& keyCols,
                 const std::string& tailCols, int ap, int nextAP, std::string& why) {
    sfg_AddSQL("DELETE FROM " + table + " " + scope(branch, nextAP), "NEW");
    sfg_AddSQL("INSERT INTO " + table + " ( " + keyCols + " [AP], "
               " [DCurr],[D030], [D060], [D090],  [D120], [D150], [D180],[DOver], "
               " [BCurr],[B030], [B060], [B090],  [B120], [B150], [B180],[BOver], " + tailCols +
               " [DTODate], [DTOTime], [DTOUser], [DTOMacID] ) "
               " SELECT " + keyCols + " " + wr_Quote(nextAP) + ", " + agedBuckets('D') + agedBuckets('B') + tailCols +
               " " + stamps() + " FROM " + table + " WITH (NOLOCK) " + scope(branch, ap));
    if (gData.qnl_ExecSQL(1)) return true;
    why = "SQL Error Ageing Balances into " + std::to_string(nextAP) + ": " + gErrorMsg;
    return false;
}

bool seom_EOM010_Age_Debtors_Balances(int ap, int nextAP, std::string& why) {
    return rollForward("DEBBalance", gDebBranch, "[CO], [Branch], [DebtorType], [Account],", " [PDC],", ap, nextAP, why);
}

bool seom_EOM011_Age_Creditor_Balances(int ap, int nextAP, std::string& why) {
    return rollForward("CRDBalances", gCrdBranch, "[CO], [Branch], [Account],", " [PDC], [DeliveryBalance],", ap,
                       nextAP, why);
}

using Ageing = bool (*)(int ap, int nextAP, std::string& why);

bool runAgeing(const StepInfo& step, const std::string& branch, Ageing age, const std::string& doneNotes) {
    StepRun run(step);
    if (!run.start(branch, step.desc)) return false;
    const int ap = sld_GetPeriod(gEODRunDate);
    if (ap == 0) return run.fail("No accounting period for " + gEODRunDate);
    const int nextAP = sld_GetNextAP(ap);
    if (nextAP == 0) return run.fail("No accounting period after " + std::to_string(ap) + ": balances not aged");
    std::string why;
    if (!age(ap, nextAP, why)) return run.fail(why);
    return run.finish(doneNotes);
}

} // namespace

bool seom_EOM010() {
    return runAgeing(kDebtors, gDebBranch, seom_EOM010_Age_Debtors_Balances,
                     "Month-End: Debtors Balance Aging - Complete");
}

// The audit row carries the creditor branch, whose balances are aged.
bool seom_EOM011() {
    return runAgeing(kCreditors, gCrdBranch, seom_EOM011_Age_Creditor_Balances,
                     "Month-End: Creditors Balance Aging - Complete");
}

} // namespace qnl
