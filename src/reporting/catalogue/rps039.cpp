// RPS039 Price Changes at Tills: point-of-sale sales lines sold at a price
// other than the item's base price, with the variance and both margins.
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Lists till sales whose price differs from the base price by handing one SELECT straight to the
// print request, with no work table between. rep_RPS039_Process starts the criteria list, checks
// the dates, and has rep_RPS039_PrintReport compose the SQL and add the criteria lines on the way.
// Prices, variance and margins are therefore SQL expressions computed by the server, and
// inclusive() supplies the text for the price parts. The only query run while composing is the
// lookup of the till name.
bool rep_RPS039_Validation() { return rep_DateRangeValid(rep_RPS039_Fromdate, rep_RPS039_Todate); }

// A price of the line including VAT ("I": the price already includes it).
std::string inclusive(const std::string& xColumn) {
    // This is SQL text, not a number. With a VAT rate of 15, a price of 100 becomes 115, while a
    // line marked "I" keeps 100. The cast makes the division a floating-point one.
    return "CASE WHEN T0.[VATIndicator] = " + rep_Q("I") + " THEN T0.[" + xColumn + "] ELSE T0.[" + xColumn +
           "] + T0.[" + xColumn + "] * CAST(T0.[VATRate] AS float) / 100 END";
}

// Till number and name: from the till master when the report ends today, else
// from the till's history of that day. Blank when not found or unreadable.
std::string rep_RPS039_SetTillName() {
    std::string table, sql;
    // The table name is kept beside the SQL because rep_OpenQuery takes both.
    if (trimmed(rep_RPS039_Todate) == sfg_Date(0)) {
        table = "POSTillMaster";
        sql = "SELECT [TillNo] ,[Name]  FROM POSTillMaster WITH (NOLOCK)  WHERE [CO] = " + rep_Q(gCO) +
              " AND [Branch] = " + rep_Q(rep_RPS039_Sourcebranch) + " AND [TillNo] = " + rep_Q(rep_RPS039_TillNo);
    } else {
        table = "POSTillHistory";
        sql = "SELECT [TillNo] ,[Name]  FROM POSTillHistory WITH (NOLOCK)  WHERE [CO] = " + rep_Q(gCO) +
              " AND [Branch] = " + rep_Q(rep_RPS039_Sourcebranch) + " AND [TillNo] = " + rep_Q(rep_RPS039_TillNo) +
              " AND [CashUpDate] = " + rep_Q(rep_RPS039_Todate);
    }
    Dataset q;
    if (!rep_OpenQuery(q, sql, table, "rep_RPS039_SetTillName")) return "";
    if (q.isEmpty()) return "";
    q.first();
    return q.fieldByName("TillNo").asString() + " - " + q.fieldByName("Name").asString();
}

// Returns the finished SELECT and, as a side effect, fills the criteria list, so it must run after
// sr_InitRepCriteria and before the print request.
std::string rep_RPS039_PrintReport() {
    // Both prices go through the same conversion, so they can be compared on one footing even if
    // the line was captured without VAT.
    const std::string priceIncl = inclusive("Price"), baseIncl = inclusive("BasePrice");
    // The base price without VAT where the line's prices include it. A line of
    // quantity 0 has no original margin (0) rather than a division by zero.
    const std::string origGP =
        "CASE WHEN T0.[Quantity] = 0 THEN 0"
        " WHEN T0.[VATIndicator] = " + rep_Q("E") +
        " THEN CAST(T0.[Profit] AS float) / (T0.[BasePrice] * T0.[Quantity]) * 100"
        " ELSE CAST(T0.[Profit] AS float) / ((T0.[BasePrice] - T0.[BasePrice] * CAST(T0.[VATRate] AS float) / 100) * "
        "T0.[Quantity]) * 100 END";
    // Variance is the line value at the charged price less that at the base price, both including
    // VAT: 2 units at 90 against a base of 100 give 180 - 200 = -20, so a negative figure means
    // sold below base. GP falls back to 0 when profit or line total is zero, which avoids a
    // division by zero.
    std::string sql =
        "SELECT T1.[Account], T1.[Name], T1.[TranDate], T1.[DTOUser], T0.[TillNo], T0.[DocNo], T0.[Supervisor], "
        "T0.[PromotionType], T0.[AuthoriseCode], T0.[StockCode], T0.[LinkCode], T0.[Description1], T0.[Quantity], "
        "T0.[Profit], T0.[PriceExcl], " +
        priceIncl + " AS Price, " + baseIncl + " AS BasePrice, (" + priceIncl + ") * T0.[Quantity] - (" + baseIncl +
        ") * T0.[Quantity] AS Variance, CASE WHEN T0.[Profit] <> 0 AND T0.[LineTotalExcl] <> 0 THEN CAST(T0.[Profit] "
        "AS float) / T0.[LineTotalExcl] * 100 ELSE 0 END AS GP, " +
        origGP +
        " AS OrigGP"
        " FROM DOCDetails T0 WITH (NOLOCK)"
        " LEFT OUTER JOIN DOCHeader T1 WITH (NOLOCK) ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch]"
        " AND T1.[DocNo] = T0.[DocNo] AND T1.[TxTp] = T0.[TxTp]"
        " LEFT OUTER JOIN STKMaster T2 WITH (NOLOCK) ON T2.[CO] = T0.[CO] AND T2.[Branch] = T1.[SourceBranch]"
        " AND T2.[StockCode] = T0.[StockCode] AND T2.[LinkCode] = T0.[LinkCode]"
        " WHERE T0.[CO] = " + rep_Q(gCO);
    // The branch filter uses the header's SourceBranch, whereas header and line are joined on
    // Branch.
    if (!rep_IsAll(rep_RPS039_Sourcebranch)) {
        sql += " AND T1.[SourceBranch] = " + rep_Q(rep_RPS039_Sourcebranch);
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS039_Sourcebranch));
    }
    if (!rep_IsAll(rep_RPS039_TillNo)) {
        sql += " AND T1.[TillNo] = " + rep_Q(rep_RPS039_TillNo);
        // The looked-up name goes directly to the criteria; the global keeps the plain till
        // number.
        sr_AddRepCriteria("Till Number", rep_RPS039_SetTillName());
    }
    if (!trimmed(rep_RPS039_Fromdate).empty()) {
        sql += " AND T1.[TranDate] >= " + rep_Q(rep_RPS039_Fromdate);
        sr_AddRepCriteria("From Date", rep_RPS039_Fromdate);
    }
    if (!trimmed(rep_RPS039_Todate).empty()) {
        sql += " AND T1.[TranDate] <= " + rep_Q(rep_RPS039_Todate);
        sr_AddRepCriteria("To Date", rep_RPS039_Todate);
    }
    // The join to STKMaster serves this filter alone. When it is on, a line without a stock record
    // drops out too, as its null type does not pass NOT IN.
    if (rep_Is(rep_RPS039_IgnoreService, "Y")) {
        sql += " AND T2.[StockType] NOT IN (" + QuotedStrArray({"M", "X"}) + ")";
        sr_AddRepCriteria("Ignore Service Items", "YES");
    }
    // This tests a header column, so a line without a header is left out despite the outer join.
    sql += " AND T1.[TxTp] IN (" + QuotedStrArray({"POSCSH", "POSASL"}) + ")";
    if (rep_Is(rep_RPS039_IgnorePromos, "Y")) {
        sr_AddRepCriteria("Ignore Promotions", "YES");
        sql += " AND T0.[PromotionType] NOT IN (" + QuotedStrArray({"C", "V", "T", "E", "I", "S"}) + ")";
    }
    // The stored prices can be compared as they are, because one VAT indicator and rate apply to
    // both.
    sql += " AND T0.[BasePrice] <> T0.[Price]";
    // A zero base price offers nothing to compare with, and it would also be a zero divisor in the
    // original margin.
    sql += " AND T0.[BasePrice] <> " + rep_Q("0");
    sql += " ORDER BY T0.[TillNo], T0.[DocNo]";
    return sql;
}

} // namespace

// Composing the SQL is a separate step from printing so that the busy cursor covers only the
// composing and its till lookup.
bool rep_RPS039_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS039_Validation()) return false;
    sfg_SetCursor("BUSY");
    const std::string sql = rep_RPS039_PrintReport();
    sfg_SetCursor("RESET");
    return rep_PrintRequest("RPT", "RPS039", rep_RPS039_RepName, sql);
}

} // namespace qnl
