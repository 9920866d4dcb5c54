// RPS014 Sales on Items with Line Discount: every document line that carries a
// line discount, whatever its transaction type, copied into a work table that
// the template reads.
#include "common/globals.h"
#include "common/routines.h"
#include "common/datamodules.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"
#include "writers/writer.h"

namespace qnl {

namespace {

// Copies discounted document lines one for one into a work table, adding a print code, a readable
// discount text and a profit percentage, and prints the table. rep_RPS014_Process checks the
// dates, creates the table, has rep_RPS014_ExtractData run the query from selection() and fill it,
// and sets the criteria only once there are rows to print. The inserts are positional, so the
// value list in the extraction has to follow the column order given here.
const TempColumns kColumns = {
    {"TillNo", 'C', 5},         {"TranDate", 'C', 10},     {"TxTp", 'C', 6},           {"Account", 'C', 10},
    {"Name", 'C', 50},          {"DocNo", 'C', 15},        {"StockCode", 'C', 25},     {"LinkCode", 'C', 25},
    {"PrintCode", 'C', 25},     {"Description1", 'C', 50}, {"Description2", 'C', 50},  {"Quantity", 'F'},
    {"PriceExcl", 'F'},         {"PriceIncl", 'F'},        {"DiscountType", 'C', 20},  {"DiscountValue", 'F'},
    {"LineDiscount", 'F'},      {"LineVAT", 'F'},          {"LineTotalExcl", 'F'},     {"LineTotalIncl", 'F'},
    {"CostExcl", 'F'},          {"CostIncl", 'F'},         {"TotalCostExcl", 'F'},     {"TotalCostIncl", 'F'},
    {"Profit", 'F'},            {"GP", 'F'}};

bool rep_RPS014_Validation() { return rep_DateRangeValid(rep_RPS014_FromDate, rep_RPS014_ToDate, true); }

// Builds the query from the criteria globals without running it. The inner join leaves out a line
// whose header is not found, and the header is matched on Branch while the branch criterion
// filters on SourceBranch.
std::string selection() {
    std::string sql =
        "SELECT T0.[TillNo], T0.[TranDate], T0.[TxTp], T0.[Account], T1.[Name], T0.[DocNo], T0.[StockCode], "
        "T0.[LinkCode], T0.[Description1], T0.[Description2], T0.[Quantity], T0.[PriceExcl], T0.[PriceIncl], "
        "T0.[DiscountType], T0.[DiscountValue], T0.[LineDiscount], T0.[LineVAT], T0.[LineTotalExcl], "
        "T0.[LineTotalIncl], T0.[CostExcl], T0.[CostIncl], T0.[TotalCostExcl], T0.[TotalCostIncl], T0.[Profit] "
        " FROM DOCDetails T0 WITH (NOLOCK) "
        " INNER JOIN DOCHeader T1 WITH (NOLOCK) ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch] "
        " AND T1.[TxTp] = T0.[TxTp] AND T1.[DocNo] = T0.[DocNo] "
        " WHERE T0.[CO] = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS014_Sourcebranch)) sql += " AND T0.[SourceBranch] = " + rep_Q(rep_RPS014_Sourcebranch);
    // Both bounds are applied unconditionally and both days are included.
    sql += " AND T0.[TranDate] >= " + rep_Q(rep_RPS014_FromDate);
    sql += " AND T0.[TranDate] <= " + rep_Q(rep_RPS014_ToDate);
    // Negative discounts are kept as well, since only zero is ruled out. A null discount also
    // drops out, because a comparison with null is not true.
    sql += " AND T0.[LineDiscount] <> " + rep_Q("0");
    if (!rep_IsAll(rep_RPS014_TillNo)) sql += " AND T0.[TillNo] = " + rep_Q(rep_RPS014_TillNo);
    // A blank account means no restriction, whereas branch and till use the value that rep_IsAll
    // recognises.
    if (!trimmed(rep_RPS014_Account).empty()) sql += " AND T0.[Account] = " + rep_Q(rep_RPS014_Account);
    sql += " ORDER BY T0.[TranDate], T0.[DocNo]";
    return sql;
}

// Type P gives the number followed by " %" and type V the number followed by " (V)"; other types
// give blank text. The type is trimmed first, so padding from the database does not spoil the
// match.
std::string discountText(const std::string& xType, double xValue) {
    const std::string type = trimmed(xType);
    if (type == "P") return wr_FloatToStr(xValue, 6) + " %";
    if (type == "V") return wr_FloatToStr(xValue, 6) + " (V)";
    return "";
}

// Fills the work table; false (and the reason in gErrorMsg) on a failed read,
// an empty selection or a refused batch.
bool rep_RPS014_ExtractData(const std::string& xTable) {
    sfg_SetCursor("BUSY");
    Dataset q;
    if (!rep_OpenQuery(q, selection(), "DOCDetails", "rep_RPS014_ExtractData")) return false;
    // The flag marks this as an empty selection rather than a failure, though both return false
    // and stop the print.
    if (q.isEmpty()) {
        sfg_SetCursor("RESET");
        gErrorMsg = "No discounted lines for the selection";
        rep_NothingToPrint = true;
        return false;
    }
    // Clears the statement list before the loop so that the batch holds only the inserts added
    // below.
    sfg_ClearSQL();
    for (q.first(); !q.eof(); q.next()) {
        auto s = [&](const char* f) { return q.fieldByName(f).asString(); };
        auto f = [&](const char* n) { return q.fieldByName(n).asFloat(); };
        // PrintCode takes the link code, or the stock code when the link code is blank: stock code
        // "A100" with no link code prints as "A100". The LinkCode column keeps its own value
        // either way.
        const std::string link = s("LinkCode");
        const double profit = f("Profit"), excl = f("LineTotalExcl");
        // Profit as a percentage of the line total excluding VAT: 30 on 120 gives 25. A zero
        // profit or total gives 0 and skips the division.
        const double gp = profit != 0 && excl != 0 ? sfg_RoundTo(profit / excl * 100, 2) : 0;
        // The discount goes in twice, as text in DiscountType and as the plain number in
        // DiscountValue.
        sfg_AddSQL(rep_InsertSQL(
            xTable, kColumns,
            {s("TillNo"), s("TranDate"), s("TxTp"), s("Account"), s("Name"), s("DocNo"), s("StockCode"), link,
             trimmed(link).empty() ? s("StockCode") : link, s("Description1"), s("Description2"), rep_Num(f("Quantity")),
             rep_Num(f("PriceExcl")), rep_Num(f("PriceIncl")), discountText(s("DiscountType"), f("DiscountValue")),
             rep_Num(f("DiscountValue")), rep_Num(f("LineDiscount")), rep_Num(f("LineVAT")), rep_Num(excl),
             rep_Num(f("LineTotalIncl")), rep_Num(f("CostExcl")), rep_Num(f("CostIncl")), rep_Num(f("TotalCostExcl")),
             rep_Num(f("TotalCostIncl")), rep_Num(profit), rep_Num(gp)}));
    }
    // Kept in a variable so the cursor is reset on success and failure alike.
    const bool ok = rep_ExecBatch();
    sfg_SetCursor("RESET");
    return ok;
}

} // namespace

// Dates are checked before the work table is created, so a bad range costs no database work here.
bool rep_RPS014_Process() {
    if (!rep_RPS014_Validation()) return false;
    RepTempTable work("RPS014");   // dropped after the print and after a failed extraction
    if (!work.create(kColumns)) return false;
    if (!rep_RPS014_ExtractData(work.name())) return false;

    // The criteria are started only after a successful extraction, so a run that ends without rows
    // leaves the criteria list untouched.
    sr_InitRepCriteria();
    sr_AddRepCriteria("Branch", rep_IsAll(rep_RPS014_Sourcebranch) ? rep_RPS014_Sourcebranch
                                                                    : rep_BranchCriterion(rep_RPS014_Sourcebranch));
    sr_AddRepCriteria("Selected Dates", rep_RPS014_FromDate + " - " + rep_RPS014_ToDate);
    sr_AddRepCriteria("Selected Till", rep_RPS014_TillNo);
    if (!trimmed(rep_RPS014_Account).empty()) sr_AddRepCriteria("Selected Account", rep_RPS014_Account);
    // RecID is not in kColumns, so this relies on the work table having that column beside the
    // listed ones. It alone sets the order of the printed rows.
    return rep_PrintRequest("RPT", "RPS014", rep_RPS014_RepName, "SELECT * FROM " + work.name() + " ORDER BY RecID");
}

} // namespace qnl
