// The account's part on global costs, supplier budgets and the month end:
// the ageing before and after the roll into the next period, the stock
// history snapshots, the supplier budget figures, the items' levels and
// expected sales, and the global items' costs.
#include <iomanip>
#include <iostream>

#include "demo.h"

namespace qnl::demo {

namespace {

// Prints one line for each branch and period of a balance table. The table name is put into the
// SQL as it stands, so it must be a fixed name from the code, of a table that has all the columns
// selected here.
void ageing(Connection& c, const std::string& table, const std::string& label) {
    std::cout << "\n" << label << " ageing (" << table << "), per branch and period:\n";
    // The 120, 150 and 180 day columns are added into one figure, so the printed line has six
    // amounts for the eight columns.
    Dataset d = c.query("SELECT [Branch], [AP], COUNT(*) AS N, SUM([DCurr]) AS C, SUM([D030]) AS D30, SUM([D060]) AS D60, "
                        "SUM([D090]) AS D90, SUM([D120]+[D150]+[D180]) AS D180, SUM([DOver]) AS DO, MAX([DTOUser]) AS U "
                        "FROM " + table + " WITH (NOLOCK) GROUP BY [Branch], [AP] ORDER BY [Branch], [AP]");
    // The remark about the month end depends on MAX([DTOUser]), the name that sorts highest in the
    // group. A group written by ADMIN and SYSTEM gets the remark; one that also holds a name
    // sorting after SYSTEM does not.
    for (d.first(); !d.eof(); d.next())
        std::cout << "  " << std::left << std::setw(4) << d.fieldByName("Branch").asString() << " "
                  << d.fieldByName("AP").asString() << "  " << std::right << std::setw(3) << d.fieldByName("N").asString()
                  << " accounts  current " << d.fieldByName("C").asString() << ", 30 " << d.fieldByName("D30").asString()
                  << ", 60 " << d.fieldByName("D60").asString() << ", 90 " << d.fieldByName("D90").asString()
                  << ", 120-180 " << d.fieldByName("D180").asString() << ", over " << d.fieldByName("DO").asString()
                  << (d.fieldByName("U").asString() == "SYSTEM" ? "  (rolled by the month end)" : "") << "\n";
    if (d.isEmpty()) std::cout << "  (none)\n";
}

// Per branch: how many STKMaster rows carry a figure in `column`, and the highest.
void itemFigure(Connection& c, const std::string& title, const std::string& column, const std::string& what) {
    std::cout << "\n" << title << " (STKMaster." << column << "), per branch:\n";
    // The column name is spliced into the SQL three times, so it must be a real column of
    // STKMaster and not outside input. Rows whose figure is 0 or NULL are counted in N but not in
    // S: figures of 0, 5 and 12 print as "2 of 3" with 12 as the highest.
    Dataset l = c.query("SELECT [Branch], COUNT(*) AS N, SUM(CASE WHEN [" + column + "] <> 0 THEN 1 ELSE 0 END) AS S, "
                        "MAX([" + column + "]) AS M FROM STKMaster WITH (NOLOCK) GROUP BY [Branch] ORDER BY [Branch]");
    for (l.first(); !l.eof(); l.next())
        std::cout << "  " << std::left << std::setw(4) << l.fieldByName("Branch").asString() << " "
                  << l.fieldByName("S").asString() << " of " << l.fieldByName("N").asString() << " " << what
                  << " (highest " << l.fieldByName("M").asString() << ")\n";
    if (l.isEmpty()) std::cout << "  (none)\n";
}

} // namespace

// Only reads, and prints each section in turn with "(none)" where a listing has no rows. Nothing
// is caught here: a failing query ends the function, and printAccount reports it and returns 1, so
// the later sections are missing from the account.
void printCostsAccount(Connection& c) {
    // Both balance tables carry the same ageing columns, which is why one function can serve them.
    ageing(c, "DEBBalance", "Debtor");
    ageing(c, "CRDBalances", "Creditor");

    std::cout << "\nStock history snapshots (STKBalHist), per branch and period:\n";
    // MAX([DTODate]) gives the latest write in the group, so rows of one period that were written
    // at different times show only the last of them.
    Dataset h = c.query("SELECT [Branch], [AP], COUNT(*) AS N, SUM([Onhand]) AS Q, MAX([DTODate]) AS D FROM STKBalHist "
                        "WITH (NOLOCK) GROUP BY [Branch], [AP] ORDER BY [Branch], [AP]");
    for (h.first(); !h.eof(); h.next())
        std::cout << "  " << std::left << std::setw(4) << h.fieldByName("Branch").asString() << " "
                  << h.fieldByName("AP").asString() << "  " << h.fieldByName("N").asString() << " rows, "
                  << h.fieldByName("Q").asString() << " on hand, written " << h.fieldByName("D").asString() << "\n";
    if (h.isEmpty()) std::cout << "  (none)\n";

    std::cout << "\nSupplier budgets (CRDBudgetHdr), current year so far:\n";
    // One line per budget year and supplier account, printed from the stored figures. Nothing is
    // recalculated here, so a wrong percentage has to be traced to whatever filled the header.
    Dataset b = c.query("SELECT [BudYear], [Account], [CYSales], [CYCost], [CYgp], [CYIncome], [CYRebates], [CYnetgp], "
                        "[BDSales], [CYExtDate] FROM CRDBudgetHdr WITH (NOLOCK) ORDER BY [BudYear], [Account]");
    for (b.first(); !b.eof(); b.next())
        std::cout << "  " << b.fieldByName("BudYear").asString() << " " << std::left << std::setw(7)
                  << b.fieldByName("Account").asString() << " sales " << b.fieldByName("CYSales").asString()
                  << ", cost " << b.fieldByName("CYCost").asString() << ", gp " << b.fieldByName("CYgp").asString()
                  << " %, income " << b.fieldByName("CYIncome").asString() << ", rebates "
                  << b.fieldByName("CYRebates").asString() << ", net gp " << b.fieldByName("CYnetgp").asString()
                  << " % (budget sales " << b.fieldByName("BDSales").asString() << "), extracted "
                  << b.fieldByName("CYExtDate").asString() << "\n";
    if (b.isEmpty()) std::cout << "  (none)\n";
    // Both counts look only at rows with sales or income, so a branch whose detail rows are all
    // zero is not among the branches counted.
    Dataset dt = c.query("SELECT COUNT(*) AS N, COUNT(DISTINCT [Branch]) AS B FROM CRDBudgetDetl WITH (NOLOCK) "
                         "WHERE [CySales] <> 0 OR [CyIncome] <> 0");
    dt.first();
    std::cout << "  detail rows with current-year figures: " << dt.fieldByName("N").asString() << " at "
              << dt.fieldByName("B").asString() << " branches\n";

    // The last argument completes the sentence "3 of 8 ..." on each branch's line, so it should
    // read as a plural noun.
    itemFigure(c, "Minimum and maximum levels", "MaxQty", "items with a maximum level");
    itemFigure(c, "Expected sales over the horizon", "AvgSalesQty", "packs with expected sales");

    std::cout << "\nGlobal items (GSMMaster), by type:\n";
    // P counts the items whose last cost is not 0, so N less P is the number still without one.
    Dataset g = c.query("SELECT [StockType], COUNT(*) AS N, SUM(CASE WHEN [LastCostExcl] <> 0 THEN 1 ELSE 0 END) AS P, "
                        "SUM([LastCostExcl]) AS L FROM GSMMaster WITH (NOLOCK) GROUP BY [StockType] ORDER BY [StockType]");
    // The quotes around the type keep a blank stock type visible in the listing.
    for (g.first(); !g.eof(); g.next())
        std::cout << "  type '" << g.fieldByName("StockType").asString() << "'  " << g.fieldByName("N").asString()
                  << " items, " << g.fieldByName("P").asString() << " with a last cost (sum "
                  << g.fieldByName("L").asString() << ")\n";
    if (g.isEmpty()) std::cout << "  (none)\n";
    // Where no revaluation was recorded this line shows 0 instead of "(none)", since the count
    // still returns a row.
    Dataset k = c.query("SELECT COUNT(*) AS N FROM SYSAUDIT WITH (NOLOCK) WHERE [FormCode] = 'GSMMSA'");
    k.first();
    std::cout << "  kit revaluations recorded (SYSAUDIT GSMMSA): " << k.fieldByName("N").asString() << "\n";
}

} // namespace qnl::demo
