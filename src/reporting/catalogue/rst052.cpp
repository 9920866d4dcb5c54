// RST052 Stock Adjustment: the adjustment lines of a date range, credits
// shown negative, gathered in a work table that the template reads.
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// The column list drives both the creation of the work table and the INSERT in
// rep_RST052_PrintReport, which supplies its values by position. A column added, removed or moved
// here needs the same change in that value list. RecID, which the final SELECT sorts by, is not
// declared here.
const TempColumns kColumns = {{"Branch", 'C', 10},      {"BRName", 'C', 50},    {"TranDate", 'C', 10},
                              {"StockCode", 'C', 25},   {"LinkCode", 'C', 25},  {"Description1", 'C', 50},
                              {"Quantity", 'F', 0},     {"Total", 'F', 0},      {"DTOUser", 'C', 10}};

// Shared by rep_RST052_PrintReport, which fills and walks it, and rep_RST052_CloseQuery, which
// empties it. The rows stay in memory between the two calls.
Dataset vQrySTKTxan;

// Turns the sign in the SELECT list: an STKADC line with Qty 5 comes out as QUANTITY -5, an STKADD
// line with Qty 5 as 5. The outer joins keep a line whose item or branch record is absent; its
// description or branch columns are then null.
std::string rep_RST052_BuildSQL() {
    std::string s =
        "SELECT T1.TxTp, T1.TranDate, T1.StockCode, T1.LinkCode, T2.Description1, T1.WH, T1.Qty, T1.Amount,"
        " T1.DTOUser, T3.Branch, T3.BRName,"
        " CASE WHEN T1.TxTp = " + rep_Q("STKADC") + " THEN T1.Qty * -1 ELSE T1.Qty END AS QUANTITY,"
        " CASE WHEN T1.TxTp = " + rep_Q("STKADC") + " THEN T1.Amount * -1 ELSE T1.Amount END AS TOTAL"
        " FROM STKTxan T1 WITH (NOLOCK)"
        " LEFT OUTER JOIN STKMaster T2 WITH (NOLOCK) ON T2.CO = T1.CO AND T2.Branch = T1.Branch"
        " AND T2.StockCode = T1.StockCode AND T2.LinkCode = T1.LinkCode"
        " LEFT OUTER JOIN SYSBranch T3 WITH (NOLOCK) ON T3.CO = T1.CO AND T3.Branch = T1.Branch";
    // The company condition is unconditional, so each later filter can simply be appended with
    // AND.
    s += " WHERE T1.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RST052_SourceBranch)) s += " AND T1.Branch = " + rep_Q(rep_RST052_SourceBranch);
    if (rep_Is(rep_RST052_DRCR, "A")) s += " AND T1.TxTp IN (" + rep_Q("STKADC") + ", " + rep_Q("STKADD") + ")";
    else if (rep_Is(rep_RST052_DRCR, "C")) s += " AND T1.TxTp = " + rep_Q("STKADC");
    else if (rep_Is(rep_RST052_DRCR, "D")) s += " AND T1.TxTp = " + rep_Q("STKADD");
    // Both dates belong to the range: a line dated on the From or the To date is included.
    s += " AND T1.TranDate >= " + rep_Q(rep_RST052_FromDate) + " AND T1.TranDate <= " + rep_Q(rep_RST052_ToDate);
    // Identical transaction lines become one row.
    s += " GROUP BY T1.TxTp, T1.TranDate, T1.StockCode, T1.LinkCode, T2.Description1, T1.WH, T1.Qty, T1.Amount,"
         " T1.DTOUser, T3.Branch, T3.BRName";
    // A grouped result has no order of its own; the template breaks on the branch.
    s += " ORDER BY T3.Branch, T1.TranDate, T1.StockCode, T1.LinkCode";
    return s;
}

// Reads the lines and copies them to the work table in one batch. A failed read is shown to the
// user, kept in gErrorMsg for the caller and returned as false; otherwise the result is that of
// the batch. Both ways out reset the busy cursor.
bool rep_RST052_PrintReport(const std::string& xTable) {
    sfg_SetCursor("BUSY");
    try {
        vQrySTKTxan = gData.Quenlar.query(rep_RST052_BuildSQL());
    } catch (const std::exception& e) {
        vQrySTKTxan.clear();
        sfg_ErrorDlg("300016", std::string("Error Reading STKTxan\r") + e.what(), "RST052", "rep_RST052_PrintReport");
        sfg_SetCursor("RESET");
        gErrorMsg = std::string("Error Reading STKTxan ") + e.what();
        return false;
    }
    // The SQL batch is shared by the whole program, so it is emptied before the first INSERT is
    // added.
    sfg_ClearSQL();
    for (vQrySTKTxan.first(); !vQrySTKTxan.eof(); vQrySTKTxan.next()) {
        const double qty = vQrySTKTxan.fieldByName("QUANTITY").asFloat();
        double total = vQrySTKTxan.fieldByName("TOTAL").asFloat();
        if (qty < 0) total = total * -1;
        // The values follow the order of kColumns exactly. Rows are added in the order of the
        // query, which is what lets the final SELECT sort by RecID alone and still keep each
        // branch together.
        sfg_AddSQL(rep_InsertSQL(xTable, kColumns,
                                 {vQrySTKTxan.fieldByName("Branch").asString(),
                                  vQrySTKTxan.fieldByName("BRName").asString(),
                                  vQrySTKTxan.fieldByName("TranDate").asString(),
                                  vQrySTKTxan.fieldByName("StockCode").asString(),
                                  vQrySTKTxan.fieldByName("LinkCode").asString(),
                                  vQrySTKTxan.fieldByName("Description1").asString(), rep_Num(qty), rep_Num(total),
                                  vQrySTKTxan.fieldByName("DTOUser").asString()}));
    }
    const bool ok = rep_ExecBatch();
    sfg_SetCursor("RESET");
    return ok;
}

void rep_RST052_CloseQuery() { vQrySTKTxan.clear(); }

} // namespace

// The work table has to exist before the extraction and must outlive the print request, whose
// statement reads from it; that is why it is a local of this function. Any failure before the
// request returns false without printing.
bool rep_RST052_Process() {
    sr_InitRepCriteria();
    RepTempTable work("RST052");  // dropped on every exit
    if (!work.create(kColumns)) return false;
    const bool extracted = rep_RST052_PrintReport(work.name());
    // Closed before the result is tested, so the rows are released after a failed extraction too.
    rep_RST052_CloseQuery();
    if (!extracted) return false;

    sr_AddRepCriteria("Branch", rep_IsAll(rep_RST052_SourceBranch)
                                    ? rep_RST052_SourceBranch + " - "
                                    : rep_BranchCriterion(rep_RST052_SourceBranch));
    sr_AddRepCriteria("Adjustment Dates", rep_RST052_FromDate + " - " + rep_RST052_ToDate);
    // These texts mirror the DRCR branches in rep_RST052_BuildSQL; a new choice has to be added in
    // both places so that the page states what was selected.
    if (rep_Is(rep_RST052_DRCR, "A")) sr_AddRepCriteria("Debits/Credits", "A - ALL Adjustments");
    else if (rep_Is(rep_RST052_DRCR, "C")) sr_AddRepCriteria("Debits/Credits", "C - Credits (Minus)");
    else if (rep_Is(rep_RST052_DRCR, "D")) sr_AddRepCriteria("Debits/Credits", "D - Debits (Plus)");
    return rep_PrintRequest("RPT", "RST052", rep_RST052_RepName, "SELECT * FROM " + work.name() + " ORDER BY RecID");
}

} // namespace qnl
