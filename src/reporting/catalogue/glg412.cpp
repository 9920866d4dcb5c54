// GLG412 General Ledger: GL Journals: the journal lines of a period per ledger
// account, optionally of one account.
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Checks the date range, builds one SELECT over the account master and its GLGJNL transactions,
// and hands the text to rep_PrintRequest. The choices come from the rep_GLG412_ globals, so these
// must be set before rep_GLG412_Process runs. Building the SQL also fills the criteria list as a
// side effect. A range that fails the check ends the run before the cursor, the criteria or the
// SQL is touched.
bool rep_GLG412_Validation() { return rep_DateRangeValid(rep_GLG412_FromDate, rep_GLG412_ToDate); }

// The ledger account's own description; blank when missing or unreadable.
std::string rep_GLG412_GetAccountName() {
    // The description only decorates the Account criterion, so a failed lookup is swallowed here
    // and the report still goes on.
    try {
        Dataset q = gData.Quenlar.query("SELECT [Description] FROM GLGAccMaster WITH (NOLOCK) WHERE CO = " +
                                        rep_Q(gCO) + " AND GLAccNo = " + rep_Q(rep_GLG412_Account));
        if (q.isEmpty()) return "";
        q.first();
        return q.fieldByName("Description").asString();
    } catch (const std::exception&) {
        return "";
    }
}

std::string rep_GLG412_PrintReport() {
    sr_InitRepCriteria();
    std::string sql = "SELECT ISNULL(T0.GLAccNo, " + rep_Q("") + ") AS GLAccNo, ";
    sql += "ISNULL(T0.[Description], " + rep_Q("") + ") AS [Description], ";
    sql += "ISNULL(T1.TranDate, " + rep_Q("") + ") AS TranDate, ";
    sql += "ISNULL(T1.Details, " + rep_Q("") + ") AS Details, ";
    sql += "ISNULL(T1.Ref1, " + rep_Q("") + ") AS Ref1, ";
    sql += "ISNULL(T1.Debit,0) AS Debit, ";
    sql += "ISNULL(T1.Credit,0) AS Credit ";
    sql += " FROM GLGAccMaster T0 WITH (NOLOCK)";
    sql += " LEFT OUTER JOIN GLGAccTxans T1 WITH (NOLOCK)";
    sql += " ON T1.CO = T0.CO";
    sql += " AND T1.GLAccNo = T0.GLAccNo";
    if (!rep_IsAll(rep_GLG412_SourceBranch)) sql += " AND T1.SourceBranch = " + rep_Q(rep_GLG412_SourceBranch);
    // The tests on T1 here reject the NULL rows of the outer join, so an account without a
    // matching journal line does not appear. For the same reason the branch test in the join
    // narrows the report as it would in the WHERE.
    sql += " WHERE T1.CO = " + rep_Q(gCO);
    sql += " AND T1.TranDate >= " + rep_Q(rep_GLG412_FromDate);
    sql += " AND T1.TranDate <= " + rep_Q(rep_GLG412_ToDate);
    sql += " AND T1.TxTp = " + rep_Q("GLGJNL");
    // Blank or "*ALL*": every account.
    const bool oneAccount = !trimmed(rep_GLG412_Account).empty() && !rep_IsAll(rep_GLG412_Account);
    if (oneAccount) sql += " AND T0.GLAccNo = " + rep_Q(rep_GLG412_Account);
    // Accounts in the order they were created, an account's lines by date as posted.
    sql += " ORDER BY T0.RecID, T1.TranDate, T1.RecID";

    sr_InitRepCriteria();
    sr_AddRepCriteria("SourceBranch", rep_IsAll(rep_GLG412_SourceBranch) ? std::string("All Branches")
                                                                           : rep_BranchCriterion(rep_GLG412_SourceBranch));
    sr_AddRepCriteria("From Date", rep_GLG412_FromDate);
    sr_AddRepCriteria("To Date", rep_GLG412_ToDate);
    // Account 1000 described as Bank gives "1000 - Bank"; with a blank description the text ends
    // after the dash.
    if (oneAccount)
        sr_AddRepCriteria("Account", rep_GLG412_Account + " - " + rep_GLG412_GetAccountName());
    return sql;
}

} // namespace

bool rep_GLG412_Process() {
    if (!rep_GLG412_Validation()) return false;
    sfg_SetCursor("BUSY");
    const std::string sql = rep_GLG412_PrintReport();
    sfg_SetCursor("RESET");
    return rep_PrintRequest("GLG", "GLG412", rep_GLG412_RepName, sql);
}

} // namespace qnl
