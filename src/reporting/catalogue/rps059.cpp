// RPS059 Store Sales Summary: one day of the logged-in branch in four work
// tables: the takings (A), the till payouts (B), the items sold with their
// stock (C) and the day's totals (D).
#include <cstdio>

#include "common/errordlg.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/text.h"
#include "platform/raised_error.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Gathers one day's figures with three reading steps and a footer step, each of which queues
// INSERT statements for its own work table. The queued statements go to the server as one batch at
// the end, and a failed read drops them. Totals needed by the footer travel in the namespace
// variables below, so the documents and the stock movements must be read before the footer is
// worked out. The print request then takes the takings as its main query and the other three
// tables as extra datasets.
const TempColumns kTakings = {{"Sales", 'F'},       {"Laybyes", 'F'},     {"TotalSales", 'F'},   {"PayOuts", 'F'},
                              {"CashPurchases", 'F'}, {"CreditCards", 'F'}, {"CashToSubmit", 'F'}, {"Exchanges", 'F'}};
const TempColumns kPayouts = {
    {"Payee", 'C', 50}, {"Details", 'C', 50}, {"Reference", 'C', 20}, {"Amount", 'F'}, {"Trandate", 'C', 10}};
const TempColumns kItems = {{"StockCode", 'C', 25}, {"LinkCode", 'C', 25}, {"Description1", 'C', 50},
                            {"Trandate", 'C', 10},  {"Onhand", 'F'},       {"SaleQty", 'F'},
                            {"SellIncl", 'F'}};
// The values in rep_RPS059_Get_Footer_Values are listed in this same order; a column moved here
// must be moved there too.
const TempColumns kTotals = {{"TotalItemsSold", 'F'}, {"StockValue", 'F'}, {"Items", 'I'}, {"Customers", 'I'},
                             {"CostExcl", 'F'},       {"CostIncl", 'F'},   {"GP", 'F'}};

// Totals carried from one step of the extraction to the next.
std::string rep_RPS059_PriceCode;
// These outlive a run. The document step overwrites the customers, sales and cost totals, and the
// stock step zeroes its two sums before adding, so nothing carries over into a second successful
// run.
int rep_RPS059_TotalCustomers = 0;
double rep_RPS059_TotalSales = 0, rep_RPS059_TotalSalesExcl = 0, rep_RPS059_CostExcl = 0, rep_RPS059_CostIncl = 0,
       rep_RPS059_StockValue = 0, rep_RPS059_TotalItemsSold = 0;

// Names of the four work tables, passed together so that the steps need not know the objects that
// own them.
struct Tables {
    std::string a, b, c, d;
};

bool rep_RPS059_Validation() {
    const std::string day = trimmed(rep_RPS059_Trandate);
    if (day.empty()) return false;
    try {
        // Compared as text, which follows the calendar as long as both sides are zero-padded
        // yyyy/mm/dd. The day sfg_Date(0) gives is itself accepted; a later one is refused.
        return !(day > sfg_Date(0));
    } catch (const RaisedError&) {
        // A RaisedError while the dates are compared counts as an invalid day instead of leaving
        // the report.
        return false;
    }
}

// Shared by the three reading steps. On failure it empties the dataset, shows the error, resets
// the cursor and fills gErrorMsg, so a caller just has to return false.
bool read(Dataset& xQuery, const std::string& xSQL, const std::string& xTable, const std::string& xRoutine) {
    try {
        xQuery = gData.Quenlar.query(xSQL);
        return true;
    } catch (const std::exception& e) {
        xQuery.clear();
        const std::string text = "SQL Error Reading Data for " + xTable + " ";
        sfg_ErrorDlg("RPS059", text + "\r" + e.what(), "SysReport", xRoutine);
        sfg_SetCursor("RESET");
        gErrorMsg = text + e.what();
        return false;
    }
}

// The criterion may carry blanks around it; the queries, the rows and the printed criterion all
// take the trimmed form from here.
std::string day() { return trimmed(rep_RPS059_Trandate); }

// Reads the day's documents as one summed row, writes the takings row and leaves the sales, cost
// and customer totals for the footer.
bool rep_RPS059_Read_Document_Info(const std::string& xTable) {
    // The condition for a cash or account sale document, repeated in the sums so that sales,
    // costs, cards and the customer count cover the same documents.
    const std::string sale = "T0.TxTp IN ('POSCSH', 'POSASL')";
    const std::string sql =
        "SELECT T0.TranDate, SUM(CASE WHEN " + sale + " THEN T0.TotalIncl ELSE 0 END) AS Sales, "
        "SUM(CASE WHEN T0.TxTp = 'POSLPM' THEN T0.TotalIncl ELSE 0 END) AS Laybye, "
        "SUM(CASE WHEN " + sale + " OR T0.TxTp = 'POSLPM' THEN T0.TotalIncl ELSE 0 END) AS TotalSales, "
        "SUM(CASE WHEN " + sale + " OR T0.TxTp = 'POSLPM' THEN T0.TotalExcl ELSE 0 END) AS TotalSalesExcl, "
        "SUM(CASE WHEN " + sale + " THEN T0.TotalCostIncl ELSE 0 END) AS CostIncl, "
        "SUM(CASE WHEN " + sale + " THEN T0.TotalCostExcl ELSE 0 END) AS CostExcl, "
        "SUM(CASE WHEN " + sale + " THEN 1 ELSE 0 END) AS CashSalesCnt, "
        "(SELECT SUM(P.Amount) FROM POSPayOuts P WITH (NOLOCK) WHERE P.CO = " + rep_Q(gCO) +
        " AND P.Branch = " + rep_Q(gBranch) + " AND P.PayDate = T0.TranDate) AS PayOuts, "
        "SUM(CASE WHEN " + sale + " THEN T0.CreditCards ELSE 0 END) AS CreditCards, "
        "SUM(CASE WHEN T0.TxTp IN ('POSCSR', 'POSART') THEN T0.TotalIncl * -1 ELSE 0 END) AS CashReturns"
        " FROM DOCHeader T0 WITH (NOLOCK) WHERE T0.CO = " + rep_Q(gCO) +
        " AND T0.SourceBranch = " + rep_Q(gBranch) + " AND T0.TranDate = " + rep_Q(day()) + " GROUP BY T0.TranDate";
    Dataset q;
    if (!read(q, sql, "DOCHeader", "rep_RPS059_Read_Document_Info")) return false;
    double sales = 0, laybye = 0, payouts = 0, cards = 0, returns = 0, totalSales = 0, totalExcl = 0, costExcl = 0,
           costIncl = 0;
    int customers = 0;
    // The query groups by date, so a day without documents yields no row at all. The zeros set
    // above then go into the table, which still gets its one row.
    if (!q.isEmpty()) {
        q.first();
        auto n = [&](const char* f) { return q.fieldByName(f).asFloat(); };
        sales = n("Sales");
        laybye = n("Laybye");
        totalSales = n("TotalSales");
        totalExcl = n("TotalSalesExcl");
        costIncl = n("CostIncl");
        costExcl = n("CostExcl");
        customers = static_cast<int>(q.fieldByName("CashSalesCnt").asInteger());
        payouts = n("PayOuts");
        cards = n("CreditCards");
        returns = n("CashReturns");
    }
    rep_RPS059_TotalSales = sfg_RoundTo(totalSales, 2);
    rep_RPS059_TotalSalesExcl = sfg_RoundTo(totalExcl, 2);
    rep_RPS059_CostExcl = sfg_RoundTo(costExcl, 2);
    rep_RPS059_CostIncl = sfg_RoundTo(costIncl, 2);
    rep_RPS059_TotalCustomers = customers;
    // Takings less what was not left in cash: sales of 1000.00 with 300.00 on cards and 50.00 paid
    // out leave 650.00 to submit.
    const double cashToSubmit = sfg_RoundTo(rep_RPS059_TotalSales - (cards + payouts), 2);
    // Values follow the order of kTakings. The fixed "0" fills CashPurchases, for which the query
    // reads nothing.
    sfg_AddSQL(rep_InsertSQL(xTable, kTakings,
                             {rep_Num(sales), rep_Num(laybye), rep_Num(rep_RPS059_TotalSales), rep_Num(payouts),
                              "0", rep_Num(cards), rep_Num(cashToSubmit), rep_Num(returns)}));
    return true;
}

// Queues one row per payout of the day; a day without payouts queues none and still succeeds.
bool rep_RPS059_Read_PayOuts(const std::string& xTable) {
    Dataset q;
    if (!read(q,
              "SELECT [Payee], [Details], [Reference], [Amount] FROM POSPayOuts WITH (NOLOCK) WHERE [CO] = " +
                  rep_Q(gCO) + " AND [Branch] = " + rep_Q(gBranch) + " AND [PayDate] = " + rep_Q(day()),
              "POSPayOuts", "rep_RPS059_Read_PayOuts"))
        return false;
    // The texts are cut to the table's widths, as the server would refuse them whole.
    for (q.first(); !q.eof(); q.next())
        sfg_AddSQL(rep_InsertSQL(xTable, kPayouts,
                                 {q.fieldByName("Payee").asString(), q.fieldByName("Details").asString(),
                                  q.fieldByName("Reference").asString(),
                                  rep_Money(q.fieldByName("Amount").asFloat()), day()}));
    return true;
}

// Period yyyymm and day of a "yyyy/mm/dd" date; false when it is not one.
bool periodAndDay(const std::string& xDate, int& xPeriod, int& xDay) {
    // The %c after the day must find nothing: a result of 3 means the text ended there, while 4
    // means something followed. "2024/03/15" gives period 202403 and day 15. The output arguments
    // are left untouched when the text is refused.
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (xDate.size() != 10 || std::sscanf(xDate.c_str(), "%4d/%2d/%2d%c", &y, &m, &d, &tail) != 3) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    xPeriod = y * 100 + m;
    xDay = d;
    return true;
}

// Lists the items sold on the day with their on-hand and price, and adds up the quantity and stock
// value for the footer.
bool rep_RPS059_Read_Stock_Movements(const std::string& xTable) {
    int period = 0, dayNo = 0;
    if (!periodAndDay(day(), period, dayNo)) {
        gErrorMsg = "RPS059: the day " + day() + " is not a date yyyy/mm/dd";
        return false;
    }
    // Two digits and the terminator just fit dd, which holds because periodAndDay limits the day
    // to 31. For 2024/03/05, dd is "05" and key is "20240305", the form the WHERE clause builds
    // from Period and Dayno.
    char dd[3], key[16];
    std::snprintf(dd, sizeof dd, "%02d", dayNo);
    std::snprintf(key, sizeof key, "%06d%s", period, dd);
    // Has to be read before the statement is put together, as the price subquery embeds it.
    rep_RPS059_PriceCode = sfqnl_GetParam("BRANCH", 6);
    // A day of a closed period is valued at that day's history; the current
    // period (or a later one) at today's on-hand and the item's average cost.
    const bool history = gAP > period;
    const std::string item = " AND X.StockCode = T0.StockCode";
    // The sold quantity is multiplied by the item's units: 3 sold of an item with 6 units count as
    // 18. Units may stand outside the SUM because it is in the GROUP BY.
    std::string sql =
        "SELECT T0.StockCode, T0.LinkCode, T0.Description1, SUM(T1.SaleQty) * T0.Units AS SaleQty, "
        "(SELECT SUM(X.Onhand) FROM STKBalance X WITH (NOLOCK) WHERE X.CO = " + rep_Q(gCO) +
        " AND X.Branch = " + rep_Q(gBranch) + item + ") AS Onhand, ";
    // The history tables hold one column per day of the month, so the day becomes part of the
    // column name: day 5 reads Onhand05 and AvgCost05. The zero padding of dd is therefore needed.
    // OnhandVal exists in the result of this branch alone.
    if (history)
        sql += "(SELECT SUM(X.Onhand" + std::string(dd) + ") FROM STKBalHist X WITH (NOLOCK) WHERE X.CO = " +
               rep_Q(gCO) + " AND X.Branch = " + rep_Q(gBranch) + item + " AND X.AP = " + rep_Q(std::to_string(period)) +
               ") AS OnhandVal, ISNULL((SELECT X.AvgCost" + dd + " FROM STKDailyCosts X WITH (NOLOCK) WHERE X.CO = " +
               rep_Q(gCO) + " AND X.Branch = " + rep_Q(gBranch) + item + " AND X.LinkCode = T0.LinkCode" +
               " AND X.Period = " + rep_Q(std::to_string(period)) + "), 0) AS AvgCost, ";
    else
        sql += "(SELECT ISNULL(X.AvgCostIncl, 0) FROM STKMaster X WITH (NOLOCK) WHERE X.CO = " + rep_Q(gCO) +
               " AND X.Branch = " + rep_Q(gBranch) + item + " AND X.LinkCode = T0.LinkCode) AS AvgCost, ";
    // SQL Server rejects the whole statement if a subquery used as a column returns two rows, so
    // STKPrice must hold at most one row per item, link code and price code.
    sql += "(SELECT X.Incl FROM STKPrice X WITH (NOLOCK) WHERE X.CO = " + rep_Q(gCO) + " AND X.Branch = " +
           rep_Q(gBranch) + item +
           " AND X.LinkCode = T0.LinkCode AND X.PriceCode = " + rep_Q(rep_RPS059_PriceCode) + ") AS Incl"
           " FROM STKMaster T0 WITH (NOLOCK)"
           " INNER JOIN STKDailyStats T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.Branch"
           " AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode"
           " WHERE T0.CO = " + rep_Q(gCO) + " AND T0.Branch = " + rep_Q(gBranch) +
           " AND CAST(T1.Period AS VARCHAR(6)) + RIGHT('0' + CAST(T1.Dayno AS VARCHAR(2)), 2) = " + rep_Q(key) +
           " AND T1.SaleQty <> 0"
           " GROUP BY T0.StockCode, T0.LinkCode, T0.Description1, T0.Units"
           " ORDER BY T0.Description1";
    Dataset q;
    if (!read(q, sql, "STKMaster", "rep_RPS059_Read_Stock_Movements")) return false;
    // Zeroed after the read has succeeded and before the loop, which adds to them row by row.
    rep_RPS059_TotalItemsSold = 0;
    rep_RPS059_StockValue = 0;
    for (q.first(); !q.eof(); q.next()) {
        auto n = [&](const char* f) { return q.fieldByName(f).asFloat(); };
        const double saleQty = n("SaleQty"), onhand = n("Onhand");
        rep_RPS059_TotalItemsSold += saleQty;
        // OnhandVal may be asked for only when history is set, since the other form of the query
        // has no such column. An average cost of 10.00 with 5 on hand adds 50.00.
        rep_RPS059_StockValue += n("AvgCost") * (history ? n("OnhandVal") : onhand);
        sfg_AddSQL(rep_InsertSQL(xTable, kItems,
                                 {q.fieldByName("StockCode").asString(), q.fieldByName("LinkCode").asString(),
                                  q.fieldByName("Description1").asString(), day(), rep_Num(onhand),
                                  rep_Money(saleQty), rep_Num(n("Incl"))}));
    }
    return true;
}

// Counts the branch's stock items with status A. A failed query gives 0 without a message, so the
// count alone cannot stop the report.
int rep_RPS059_Get_Item_Count() {
    try {
        Dataset q = gData.Quenlar.query("SELECT COUNT(*) AS Items FROM STKMaster WITH (NOLOCK) WHERE CO = " +
                                        rep_Q(gCO) + " AND Branch = " + rep_Q(gBranch) + " AND Status = 'A'");
        q.first();
        return q.eof() ? 0 : static_cast<int>(q.fieldByName("Items").asInteger());
    } catch (const std::exception&) {
        return 0;
    }
}

// Reads no sales itself: it relies on the totals left by the document and stock steps of the same
// run.
void rep_RPS059_Get_Footer_Values(const std::string& xTable) {
    const double profit = sfg_RoundTo(rep_RPS059_TotalSalesExcl - rep_RPS059_CostExcl, 2);
    // Sales of 200.00 excluding tax at a cost of 150.00 leave 50.00 profit, a GP of 25. Without
    // sales the GP is set to 0, which avoids dividing by zero.
    const double gp = rep_RPS059_TotalSalesExcl != 0 ? sfg_RoundTo(profit / rep_RPS059_TotalSalesExcl * 100, 2) : 0;
    sfg_AddSQL(rep_InsertSQL(xTable, kTotals,
                             {rep_Num(rep_RPS059_TotalItemsSold), rep_Num(rep_RPS059_StockValue),
                              std::to_string(rep_RPS059_Get_Item_Count()), std::to_string(rep_RPS059_TotalCustomers),
                              rep_Num(rep_RPS059_CostExcl), rep_Num(rep_RPS059_CostIncl), rep_Num(gp)}));
}

bool rep_RPS059_PrintReport(const Tables& xTables) {
    sfg_SetCursor("BUSY");
    // The && stops at the first failing step, so later queries do not run and a single error is
    // reported.
    const bool ok = rep_RPS059_Read_Document_Info(xTables.a) && rep_RPS059_Read_PayOuts(xTables.b) &&
                      rep_RPS059_Read_Stock_Movements(xTables.c);
    if (ok) rep_RPS059_Get_Footer_Values(xTables.d);
    sfg_SetCursor("RESET");
    if (!ok) {
        // Rows queued by the steps that did succeed are dropped here; otherwise they would still
        // be waiting when the next batch is run.
        sfg_ClearSQL();
        return false;
    }
    return rep_ExecBatch();
}

} // namespace

bool rep_RPS059_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS059_Validation()) return false;
    // The four objects stay in scope until the print request returns, as its queries read these
    // tables by name.
    RepTempTable a("RPS059A"), b("RPS059B"), c("RPS059C"), d("RPS059D");
    if (!a.create(kTakings) || !b.create(kPayouts) || !c.create(kItems) || !d.create(kTotals)) return false;
    if (!rep_RPS059_PrintReport({a.name(), b.name(), c.name(), d.name()})) return false;
    sr_AddRepCriteria("SourceBranch", rep_BranchCriterion(rep_RPS059_Sourcebranch));
    sr_AddRepCriteria("Date", day());
    // Table A goes in as the main query of the request. The flags for datasets 2 to 4 belong to
    // slots 1 to 3 of gCdsSQL, so the index is one lower than the dataset number.
    sr_UseDS2 = sr_UseDS3 = sr_UseDS4 = true;
    gCdsSQL[1] = "SELECT * FROM " + b.name();
    gCdsSQL[2] = "SELECT * FROM " + c.name();
    gCdsSQL[3] = "SELECT * FROM " + d.name();
    return rep_PrintRequest("RPT", "RPS059", rep_RPS059_RepName, "SELECT * FROM " + a.name());
}

} // namespace qnl
