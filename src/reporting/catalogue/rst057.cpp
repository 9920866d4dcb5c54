// RST057 Item Movement Summary: the sales of each item over a period, from the
// database's daily sales procedures (of one supplier's items, or of all),
// summed per item in a work table that the template reads.
#include <algorithm>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const TempColumns kColumns = {{"StockCode", 'C', 25}, {"LinkCode", 'C', 25}, {"PrintCode", 'C', 25},
                              {"Description1", 'C', 50}, {"LastCost", 'F', 0},  {"GRVQty", 'F', 0},
                              {"GRVExcl", 'F', 0},       {"GRVIncl", 'F', 0},   {"Rebates", 'F', 0},
                              {"SaleQty", 'F', 0},       {"SaleExcl", 'F', 0},  {"SaleIncl", 'F', 0}};

Dataset vQryDailyStats;

bool rep_RST057_Validation() {
    const std::string from = trimmed(rep_RST057_Fromdate), to = trimmed(rep_RST057_Todate);
    return !from.empty() && !to.empty() && from <= to;
}

// Adds one procedure row to the item's work-table row, or starts that row.
std::string addRowSQL(const std::string& xTable, const Dataset& xRow) {
    const std::string stock = xRow.fieldByName("StockCode").asString();
    const std::string link = xRow.fieldByName("LinkCode").asString();
    const std::string qty = rep_Num(xRow.fieldByName("Quantity").asFloat());
    const std::string excl = rep_Num(xRow.fieldByName("LineTotalExcl").asFloat());
    const std::string printCode = trimmed(link).empty() ? stock : link;
    // The key as the table holds it, so that a long code still finds its row.
    const std::string key = " WHERE StockCode = " + rep_Q(wr_Cut(stock, 25)) + " AND LinkCode = " +
                            rep_Q(wr_Cut(link, 25));
    return "IF EXISTS (SELECT RecID FROM " + xTable + key + ") UPDATE " + xTable + " SET [SaleQty] = [SaleQty] + " +
           rep_Q(qty) + ", [SaleExcl] = [SaleExcl] + " + rep_Q(excl) + key + " ELSE " +
           rep_InsertSQL(xTable, kColumns,
                         {stock, link, printCode, xRow.fieldByName("Description1").asString(), "0", "0", "0", "0",
                          "0", qty, excl, "0"});
}

bool rep_RST057_PrintReport(const std::string& xTable) {
    sfg_SetCursor("BUSY");
    std::string proc, sql;
    if (!trimmed(rep_RST057_Account).empty()) {
        proc = "STK_SupplierDailySalesStats";
        sql = "EXEC " + proc + " " + rep_Q(gCO) + "," + rep_Q(rep_RST057_Sourcebranch) + "," +
              rep_Q(rep_RST057_Fromdate) + "," + rep_Q(rep_RST057_Todate) + "," + rep_Q(rep_RST057_Account);
    } else {
        proc = "DailySalesStats";
        sql = "EXEC " + proc + " " + rep_Q(gCO) + "," + rep_Q(rep_RST057_Sourcebranch) + "," +
              rep_Q(rep_RST057_Fromdate) + "," + rep_Q(rep_RST057_Todate);
    }
    try {
        vQryDailyStats = gData.Quenlar.query(sql);
    } catch (const std::exception& e) {
        vQryDailyStats.clear();
        const std::string text = "SQL Error on StoredProc: " + proc + " :-";
        sfg_ErrorDlg("999999", text + "\r" + e.what(), "RST057", "rep_RST057_PrintReport");
        sfg_SetCursor("RESET");
        gErrorMsg = text + " " + e.what();
        return false;
    }
    sfg_ClearSQL();
    for (vQryDailyStats.first(); !vQryDailyStats.eof(); vQryDailyStats.next())
        sfg_AddSQL(addRowSQL(xTable, vQryDailyStats));
    const bool ok = rep_ExecBatch();
    sfg_SetCursor("RESET");
    return ok;
}

void rep_RST057_CloseQuery() { vQryDailyStats.clear(); }

} // namespace

bool rep_RST057_Process() {
    sr_InitRepCriteria();
    if (!rep_RST057_Validation()) return false;
    // The rows are summed in a work table of this session, made afresh for
    // the run and dropped on every exit.
    RepTempTable work("RST057");
    if (!work.create(kColumns)) return false;
    // Every procedure row looks up its item's row: without a key each look is a scan.
    std::string index = "IX_" + work.name() + "_Item";
    index.erase(std::remove(index.begin(), index.end(), '#'), index.end());
    sfg_AddSQL("CREATE INDEX [" + index + "] ON " + work.name() + " ( [StockCode], [LinkCode] )", "NEW");
    if (!gData.qnl_ExecSQL(1)) return false;
    const bool extracted = rep_RST057_PrintReport(work.name());
    rep_RST057_CloseQuery();
    if (!extracted) return false;
    // The page states what it covers, like the other members.
    if (!rep_IsAll(rep_RST057_Sourcebranch))
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RST057_Sourcebranch));
    sr_AddRepCriteria("From Date", rep_RST057_Fromdate);
    sr_AddRepCriteria("To Date", rep_RST057_Todate);
    if (!trimmed(rep_RST057_Account).empty()) sr_AddRepCriteria("Supplier", rep_RST057_Account);
    return rep_PrintRequest("RPT", "RST057", rep_RST057_RepName, "SELECT * FROM " + work.name() + " ORDER BY RecID");
}

} // namespace qnl
