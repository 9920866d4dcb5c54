// RPS042 Laybye Summary: the lay-byes that the branch running the schedule
// opened between the two dates, with their customer, value, what has been paid
// and what is still owed.
//
// The schedule gives only the dates and a status, so the report reads the
// lay-bye headers (POSLBHeader) of the logged-in branch: one line per lay-bye
// whose TranDate lies in the range (both bounds), restricted to one Status
// ("O" open, "C" completed, "X" cancelled, "E" expired) unless the status is
// "*ALL*" or blank. The template totals value, paid and balance; an empty
// selection prints the report without lines. Direct variant: the viewer runs
// the SELECT.
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

bool rep_RPS042_Validation() { return rep_DateRangeValid(rep_RPS042_Fromdate, rep_RPS042_Todate); }

bool allStatuses() { return rep_IsAll(rep_RPS042_Status) || trimmed(rep_RPS042_Status).empty(); }

std::string statusText(const std::string& xColumn) {
    return "CASE " + xColumn + " WHEN " + rep_Q("O") + " THEN " + rep_Q("Open") + " WHEN " + rep_Q("C") + " THEN " +
           rep_Q("Completed") + " WHEN " + rep_Q("X") + " THEN " + rep_Q("Cancelled") + " WHEN " + rep_Q("E") +
           " THEN " + rep_Q("Expired") + " ELSE " + xColumn + " END";
}

std::string rep_RPS042_PrintReport() {
    std::string sql =
        "SELECT T0.[Branch], T0.[DocNo], T0.[TillNo], T0.[TranDate], T0.[ExpiryDate], T0.[Account], T0.[Name], "
        "T0.[Telephone], T0.[Status], " +
        statusText("T0.[Status]") +
        " AS StatusText, T0.[TotalIncl], T0.[Paid], T0.[Balance], T0.[LastPayDate]"
        " FROM POSLBHeader T0 WITH (NOLOCK)"
        " WHERE T0.[CO] = " + rep_Q(gCO) +
        " AND T0.[Branch] = " + rep_Q(gBranch) +
        " AND T0.[TranDate] >= " + rep_Q(rep_RPS042_Fromdate) +
        " AND T0.[TranDate] <= " + rep_Q(rep_RPS042_Todate);
    if (!allStatuses()) sql += " AND T0.[Status] = " + rep_Q(trimmed(rep_RPS042_Status));
    sql += " ORDER BY T0.[TranDate], T0.[DocNo]";

    sr_AddRepCriteria("Branch", rep_BranchCriterion(gBranch));
    sr_AddRepCriteria("Date Range", rep_RPS042_Fromdate + " - " + rep_RPS042_Todate);
    sr_AddRepCriteria("Status", allStatuses() ? std::string("*ALL*") : trimmed(rep_RPS042_Status));
    return sql;
}

} // namespace

bool rep_RPS042_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS042_Validation()) return false;
    return rep_PrintRequest("RPT", "RPS042", rep_RPS042_RepName, rep_RPS042_PrintReport());
}

} // namespace qnl
