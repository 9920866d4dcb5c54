// RPS056 Over/Under By Till: the cash-up figures of each till of the
// logged-in branch over a date range, copied into a work table by one
// statement.
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Copies till cash-ups from POSTillHistory into a work table with one INSERT ... SELECT, then
// hands the print request a plain SELECT over that table. The column list serves both the creation
// of the table and the copy, so a name in it must also be a column of POSTillHistory. Processing
// goes from date check to table, copy and request, and a failure returns false before the next
// step starts. The till criterion is first a filter value and later a printed caption, which fixes
// the order of the steps.
const TempColumns kColumns = {
    {"TillNo", 'C', 10},      {"Name", 'C', 50},        {"CashupDate", 'C', 10},  {"OpenFloat", 'F'},
    {"Cash", 'F'},            {"CreditCards", 'F'},     {"Vouchers", 'F'},        {"CloseFloat", 'F'},
    {"PickUps", 'F'},         {"OverUnder", 'F'},       {"TenderAmount1", 'F'},   {"TenderAmount2", 'F'},
    {"TenderAmount3", 'F'},   {"TenderAmount4", 'F'}};

const char* const kTable = "POSTillHistory";

bool rep_RPS056_Validation() { return rep_DateRangeValid(rep_RPS056_FromDate, rep_RPS056_ToDate, true); }

// A till found in the criterion's branch prints as "till - name".
void rep_RPS056_SetTillName() {
    // Works on the criterion in place. A failed query or a till without history leaves the bare
    // number to be printed.
    Dataset q;
    if (!rep_OpenQuery(q,
                       "SELECT [Name] FROM POSTillHistory WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                           " AND Branch = " + rep_Q(rep_RPS056_SourceBranch) +
                           " AND TillNo = " + rep_Q(rep_RPS056_TillNo),
                       kTable, "rep_RPS056_SetTillName"))
        return;
    if (q.isEmpty()) return;
    q.first();
    // Till "12" with the name "Front" becomes "12 - Front".
    rep_RPS056_TillNo = rep_RPS056_TillNo + " - " + q.fieldByName("Name").asString();
}

bool rep_RPS056_PrintReport(const std::string& xTable) {
    sfg_SetCursor("BUSY");
    std::string names;
    // Gives "[TillNo], [Name], ...". The same text names the target and the source columns, so the
    // two lists pair up by position.
    for (const auto& c : kColumns) names += (names.empty() ? "[" : ", [") + c.name + "]";
    // The tills of the logged-in branch, whichever branch the criterion names.
    std::string sql = "INSERT INTO " + xTable + " (" + names + ") SELECT " + names +
                      " FROM POSTillHistory WITH (NOLOCK) WHERE [CO] = " + rep_Q(gCO) +
                      " AND [Branch] = " + rep_Q(gBranch) + " AND [CashupDate] >= " + rep_Q(rep_RPS056_FromDate) +
                      " AND [CashupDate] <= " + rep_Q(rep_RPS056_ToDate);
    if (!rep_IsAll(rep_RPS056_TillNo)) sql += " AND [TillNo] = " + rep_Q(rep_RPS056_TillNo);
    sql += " ORDER BY [CashupDate], [TillNo]";
    try {
        gData.Quenlar.execute(sql);
    } catch (const std::exception& e) {
        sqlErrorDlg("999999", kTable, e.what(), "SysReport", "rep_RPS056_PrintReport");
        sfg_SetCursor("RESET");
        gErrorMsg = std::string("SQL Error on Table: ") + kTable + " :- " + e.what();
        return false;
    }
    sfg_SetCursor("RESET");
    sr_AddRepCriteria("From Date", rep_RPS056_FromDate);
    sr_AddRepCriteria("To Date", rep_RPS056_ToDate);
    // Must stay after the INSERT: the statement filters on the bare till number, which this call
    // may extend with the name.
    rep_RPS056_SetTillName();
    sr_AddRepCriteria("Till", rep_RPS056_TillNo);
    return true;
}

} // namespace

bool rep_RPS056_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS056_Validation()) return false;
    // Held in this scope until the print request has returned, because the request's SELECT names
    // the table.
    RepTempTable work("RPS056");
    if (!work.create(kColumns)) return false;
    if (!rep_RPS056_PrintReport(work.name())) return false;
    return rep_PrintRequest("RPT", "RPS056", rep_RPS056_RepName, "SELECT * FROM " + work.name());
}

} // namespace qnl
