// RPS008 Department Sales Detail: the point-of-sale sales of each item by
// department and sub-department, with gross and nett profit, through a work
// table.
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Sums point-of-sale document lines into grouped item rows, copies them with their profit
// percentages into a work table and prints that table. rep_RPS008_Process starts the criteria
// list, creates the table, lets rep_RPS008_PrintReport fill it and then sends the print request,
// stopping at the first step that fails. The SELECT does the grouping and summing, while the
// percentages and the net profit are worked out per row in code. Values reach the table by
// position, so the column list here and the order in which the row loop pushes values must change
// together.
const TempColumns kColumns = {
    {"Dept", 'C', 10},      {"DeptName", 'C', 50},    {"SubDept", 'C', 10},       {"SubDeptName", 'C', 50},
    {"StockCode", 'C', 25}, {"LinkCode", 'C', 25},    {"Description1", 'C', 50},  {"Quantity", 'F'},
    {"PriceExcl", 'F'},     {"LineTotalExcl", 'F'},   {"TotalCostExcl", 'F'},     {"PriceIncl", 'F'},
    {"LineTotalIncl", 'F'}, {"TotalCostIncl", 'F'},   {"Profit", 'F'},            {"GP", 'F'},
    {"Rebate", 'F'},        {"NetProfit", 'F'},       {"NetGP", 'F'},             {"PrntProfit", 'C', 1},
    {"Details", 'C', 1},    {"Category0", 'C', 10},   {"Cat0Desc", 'C', 50},      {"Category1", 'C', 10},
    {"Cat1Desc", 'C', 50},  {"Category2", 'C', 10},   {"Cat2Desc", 'C', 50},      {"Category3", 'C', 10},
    {"Cat3Desc", 'C', 50},  {"Category4", 'C', 10},   {"Cat4Desc", 'C', 50}};

// These names serve three times: as source columns to sum, as aliases in the SELECT and as fields
// read back in the row loop. Their order must match the run from Quantity to Profit in kColumns.
const char* const kSummed[] = {"Quantity", "PriceExcl", "LineTotalExcl", "TotalCostExcl",
                               "PriceIncl", "LineTotalIncl", "TotalCostIncl", "Profit"};

// Returns the description of the chosen department, not its code, looked up under the stock branch
// gStkBranch. A failed read and an unknown code both give blank text, so neither stops the report.
std::string rep_RPS008_GetDeptCode() {
    Dataset q;
    if (!rep_OpenQuery(q,
                       "SELECT [Description] FROM STKDept WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                           " AND Branch = " + rep_Q(gStkBranch) + " AND DeptCode = " + rep_Q(rep_RPS008_Dept),
                       "STKDept", "rep_RPS008_GetDeptCode", "800017"))
        return "";
    if (q.isEmpty()) return "";
    q.first();
    return q.fieldByName("Description").asString();
}

// Builds "code - name" for the chosen sales rep. The lookup goes by gBranch, whereas the
// department lookup goes by gStkBranch.
std::string rep_RPS008_GetSalesrep() {
    Dataset q;
    if (!rep_OpenQuery(q,
                       "SELECT RepCode, RepName FROM SysSalesReps WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                           " AND Branch = " + rep_Q(gBranch) + " AND RepCode = " + rep_Q(rep_RPS008_SalesRep),
                       "SysSalesReps", "rep_RPS008_GetSalesrep", "800017"))
        return "";
    if (q.isEmpty()) return "";
    q.first();
    return q.fieldByName("RepCode").asString() + " - " + q.fieldByName("RepName").asString();
}

// Percentage to two decimals: a part of 25 in a whole of 200 gives 12.5. A zero on either side
// gives 0, which also avoids dividing by zero.
double percentOf(double xPart, double xWhole) {
    return xPart != 0 && xWhole != 0 ? sfg_RoundTo(xPart / xWhole * 100, 2) : 0;
}

// Builds the grouped SELECT, adding a criteria line beside each optional branch, date, department
// and sales rep filter, then turns each row into an insert for xTable. It returns false on a
// failed read, an empty selection or a failed batch.
bool rep_RPS008_PrintReport(const std::string& xTable) {
    sfg_SetCursor("BUSY");
    // The unsummed columns of the SELECT without their aliases, reused as the GROUP BY list. SQL
    // Server rejects a selected column that is neither aggregated nor grouped, so a new text
    // column has to be added in both places.
    const std::string texts =
        "T0.StockCode, T0.LinkCode, T0.Description1, T0.Dept, T3.[Description], T0.SubDept, T4.[Description], "
        "T2.Food, T2.Category1, T2.Category2, T2.Category3, T2.Category4, T5.Description, T6.Description, "
        "T7.Description, T8.Description, T9.Description";
    std::string sql =
        "SELECT T0.StockCode, T0.LinkCode, T0.Description1, T0.Dept, T3.[Description] AS DeptName, T0.SubDept, "
        "T4.[Description] AS SubDeptName, T2.Food AS Category0, T2.Category1, T2.Category2, T2.Category3, "
        "T2.Category4, T5.Description AS Cat0Desc, T6.Description AS Cat1Desc, T7.Description AS Cat2Desc, "
        "T8.Description AS Cat3Desc, T9.Description AS Cat4Desc";
    // Each sum runs over the expression rep_SignedSQL makes of the column and takes the bare
    // column name as alias, because the row loop reads the fields by that name.
    for (const char* x : kSummed) sql += ", SUM(" + rep_SignedSQL(std::string("T0.") + x) + ") AS " + x;
    sql += ", SUM(" + rep_SignedSQL("T0.RebAvgAmnt") + ") AS Rebate";
    // The two print options travel as constants on every row, so they can be read from the data
    // itself. Being literals, they need no place in the GROUP BY.
    sql += std::string(", ") + (rep_Is(rep_RPS008_PrtProfits, "Y") ? "'Y'" : "'N'") + " AS PrntProfit";
    sql += std::string(", ") + (rep_Is(rep_RPS008_PrtDetls, "Y") ? "'Y'" : "'N'") + " AS DETAILS";
    sql += " FROM DOCDetails T0 WITH (NOLOCK)"
           " LEFT OUTER JOIN DOCHeader T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.SourceBranch = T0.SourceBranch"
           " AND T1.Account = T0.Account AND T1.TxTp = T0.TxTp AND T1.DocNo = T0.DocNo AND T1.TranDate = T0.TranDate"
           " LEFT OUTER JOIN STKMaster T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = T0.SourceBranch"
           " AND T2.StockCode = T0.StockCode AND T2.LinkCode = T0.LinkCode"
           // Departments are kept per branch: without the branch each line repeats once per branch.
           " LEFT OUTER JOIN STKDept T3 WITH (NOLOCK) ON T3.CO = T0.CO AND T3.Branch = " + rep_Q(gStkBranch) +
           " AND T3.DeptCode = T0.Dept"
           " LEFT OUTER JOIN STKSubDept T4 WITH (NOLOCK) ON T4.CO = T0.CO AND T4.Branch = " + rep_Q(gStkBranch) +
           " AND T4.DeptCode = T0.Dept AND T4.SubDept = T0.SubDept"
           " LEFT OUTER JOIN STKCategory0 T5 WITH (NOLOCK) ON T5.CO = T2.CO AND T5.Category0 = T2.Food"
           " LEFT OUTER JOIN STKCategory1 T6 WITH (NOLOCK) ON T6.CO = T2.CO AND T6.Category1 = T2.Category1"
           " LEFT OUTER JOIN STKCategory2 T7 WITH (NOLOCK) ON T7.CO = T2.CO AND T7.Category2 = T2.Category2"
           " LEFT OUTER JOIN STKCategory3 T8 WITH (NOLOCK) ON T8.CO = T2.CO AND T8.Category3 = T2.Category3"
           " LEFT OUTER JOIN STKCategory4 T9 WITH (NOLOCK) ON T9.CO = T2.CO AND T9.Category4 = T2.Category4"
           " WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS008_Sourcebranch)) {
        sql += " AND T0.SourceBranch = " + rep_Q(rep_RPS008_Sourcebranch);
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS008_Sourcebranch));
    }
    sql += " AND T0.TxTp IN ('POSCSH', 'POSASL', 'POSART', 'POSCSR')";
    if (!trimmed(rep_RPS008_FromDate).empty()) {
        sql += " AND T0.TranDate >= " + rep_Q(rep_RPS008_FromDate);
        sr_AddRepCriteria("From Date", rep_RPS008_FromDate);
    }
    if (!trimmed(rep_RPS008_ToDate).empty()) {
        sql += " AND T0.TranDate <= " + rep_Q(rep_RPS008_ToDate);
        sr_AddRepCriteria("To Date", rep_RPS008_ToDate);
    }
    // The order matters: the code goes into the SQL first, then the lookup reads the same global,
    // and only then is the global replaced by the description. Anything that needs the department
    // code must come before that replacement.
    if (!rep_IsAll(rep_RPS008_Dept)) {
        sql += " AND T0.Dept = " + rep_Q(rep_RPS008_Dept);
        rep_RPS008_Dept = rep_RPS008_GetDeptCode();
        sr_AddRepCriteria("Dept Code", rep_RPS008_Dept);
    }
    // Same sequence as for the department: filter by code, look up by code, then overwrite the
    // global with the text to print.
    if (!rep_IsAll(rep_RPS008_SalesRep)) {
        sql += " AND T0.Salesrep = " + rep_Q(rep_RPS008_SalesRep);
        rep_RPS008_SalesRep = rep_RPS008_GetSalesrep();
        sr_AddRepCriteria("Sales Rep", rep_RPS008_SalesRep);
    }
    // A line with no STKMaster row has a null StockType, which does not satisfy this comparison,
    // so it is left out although the join is an outer one.
    sql += " AND T2.StockType <> 'H'";
    // Only an "N" removes stock types M and X; with another setting they stay in the report.
    if (rep_Is(rep_RPS008_MiscItem, "N")) sql += " AND T2.StockType NOT IN ('M', 'X')";
    sql += " GROUP BY " + texts + " ORDER BY T0.Dept, T0.SubDept, T0.StockCode";

    Dataset q;
    if (!rep_OpenQuery(q, sql, "DOCDETAILS", "rep_RPS008_PrintReport")) return false;
    // An empty selection also returns false, and rep_NothingToPrint is what sets it apart from a
    // failed read.
    if (q.isEmpty()) {
        sfg_SetCursor("RESET");
        gErrorMsg = "No department sales for the selection";
        rep_NothingToPrint = true;
        return false;
    }
    for (q.first(); !q.eof(); q.next()) {
        auto s = [&](const char* f) { return q.fieldByName(f).asString(); };
        auto n = [&](const char* f) { return q.fieldByName(f).asFloat(); };
        const double profit = n("Profit"), rebate = n("Rebate"), sales = n("LineTotalExcl");
        // The rebate is added to the profit, and both percentages are taken on the sales excluding
        // VAT. With profit 20, rebate 5 and sales 100, GP is 20, NetProfit 25 and NetGP 25.
        const double netProfit = profit + rebate;
        // From here to the category loop the values are pushed in kColumns order: seven texts, the
        // summed figures, GP, Rebate, NetProfit, NetGP, the two flags and the category pairs.
        std::vector<std::string> values = {s("Dept"),        s("DeptName"),    s("SubDept"), s("SubDeptName"),
                                           s("StockCode"),   s("LinkCode"),    s("Description1")};
        for (const char* x : kSummed) values.push_back(rep_Num(n(x)));
        values.push_back(rep_Num(percentOf(profit, sales)));
        values.push_back(rep_Num(rebate));
        values.push_back(rep_Num(netProfit));
        values.push_back(rep_Num(percentOf(netProfit, sales)));
        values.push_back(s("PrntProfit"));
        values.push_back(s("DETAILS"));
        for (const char* f : {"Category0", "Cat0Desc", "Category1", "Cat1Desc", "Category2", "Cat2Desc", "Category3",
                              "Cat3Desc", "Category4", "Cat4Desc"})
            values.push_back(s(f));
        sfg_AddSQL(rep_InsertSQL(xTable, kColumns, values));
    }
    // The result is held back so that the cursor is reset whether or not the batch succeeds.
    const bool ok = rep_ExecBatch();
    sfg_SetCursor("RESET");
    return ok;
}

} // namespace

// The criteria list has to be started before rep_RPS008_PrintReport, which adds to it while
// building its SQL.
bool rep_RPS008_Process() {
    sr_InitRepCriteria();
    // The table belongs to this object, which must stay in scope until the print request has
    // returned.
    RepTempTable work("RST008");
    if (!work.create(kColumns)) return false;
    if (!rep_RPS008_PrintReport(work.name())) return false;
    return rep_PrintRequest("RPT", "RPS008", rep_RPS008_RepName, "SELECT * FROM " + work.name());
}

} // namespace qnl
