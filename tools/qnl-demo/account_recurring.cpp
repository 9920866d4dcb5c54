// The account's part on recurring invoices: the invoices made per branch and
// due day with their templates and totals, their debtor transactions and
// ledger postings, and the kit sales.
#include <iomanip>
#include <iostream>

#include "demo.h"

namespace qnl::demo {

// Prints three independent parts: one line per invoice, two summary lines for debtor transactions
// and ledger lines, and the kit sales. Nothing is compared in code; the counts and amounts are set
// out so that a reader can hold them against each other.
void printRecurringAccount(Connection& c) {
    std::cout << "\nRecurring invoices (DOCHeader, BaseType DEBRIN), per branch and due day:\n";
    // Two branches are read for each invoice. SourceBranch leads the line and the sort order,
    // while Branch is printed as the one whose debtors are used, and the two may differ.
    Dataset d = c.query("SELECT [SourceBranch], [EODDate], [TranDate], [DocNo], [Account], [BaseRef], [DetailLines], "
                        "[TotalIncl], [TotalVAT], [Branch] FROM DOCHeader WITH (NOLOCK) WHERE [BaseType] = 'DEBRIN' "
                        "ORDER BY [SourceBranch], [EODDate], [DocNo]");
    // The left alignment stays in force on the stream, but each width lasts for one value, which
    // is why setw is repeated before every padded field.
    for (d.first(); !d.eof(); d.next())
        std::cout << "  " << std::left << std::setw(4) << d.fieldByName("SourceBranch").asString() << " due "
                  << d.fieldByName("EODDate").asString() << " dated " << d.fieldByName("TranDate").asString() << "  no "
                  << std::setw(7) << d.fieldByName("DocNo").asString() << " " << std::setw(7)
                  << d.fieldByName("Account").asString() << " template " << std::setw(7)
                  << d.fieldByName("BaseRef").asString() << " (debtors of " << d.fieldByName("Branch").asString()
                  << ")  " << d.fieldByName("DetailLines").asString() << " lines, total "
                  << d.fieldByName("TotalIncl").asString() << " incl VAT " << d.fieldByName("TotalVAT").asString() << "\n";
    if (d.isEmpty()) std::cout << "  (none)\n";

    // P counts the rows with a GLTrace other than zero; a NULL falls to the ELSE and counts as 0.
    // Traces of 0, 15 and 16 would give N 3 and P 2.
    Dataset t = c.query("SELECT COUNT(*) AS N, SUM([Amount]) AS A, SUM(CASE WHEN [GLTrace] <> 0 THEN 1 ELSE 0 END) AS P "
                        "FROM DEBTxan WITH (NOLOCK) WHERE [TxTp] = 'POSASL' AND [DocType] = 'I'");
    // An aggregate without GROUP BY returns exactly one row, so no end-of-data test is needed.
    // With no matching transactions N is 0 and the sums are NULL.
    t.first();
    // Debit and credit are summed separately, so a difference between the two sides stays visible
    // in the printed line.
    Dataset g = c.query("SELECT COUNT(*) AS N, SUM([Debit]) AS D, SUM([Credit]) AS C FROM GLGAccTxans WITH (NOLOCK) "
                        "WHERE [TxTp] = 'POSASL'");
    g.first();
    std::cout << "  debtor invoices (DEBTxan): " << t.fieldByName("N").asString() << ", amount "
              << t.fieldByName("A").asString() << ", " << t.fieldByName("P").asString() << " posted to the ledger\n"
              << "  ledger lines (GLGAccTxans): " << g.fieldByName("N").asString() << ", debit "
              << g.fieldByName("D").asString() << ", credit " << g.fieldByName("C").asString() << "\n";

    Dataset k = c.query("SELECT [Branch], [StockCode], [Period], [DayNo], [SaleQty], [SaleExcl] FROM STKKitSales "
                        "WITH (NOLOCK) ORDER BY [Branch], [StockCode], [Period], [DayNo]");
    // Each line carries its own label, so without kit sales this part prints nothing at all,
    // unlike the invoice list with its "(none)".
    for (k.first(); !k.eof(); k.next())
        std::cout << "  kit sales (STKKitSales): " << k.fieldByName("Branch").asString() << " "
                  << k.fieldByName("StockCode").asString() << " " << k.fieldByName("Period").asString() << "/"
                  << k.fieldByName("DayNo").asString() << " qty " << k.fieldByName("SaleQty").asString() << ", sales "
                  << k.fieldByName("SaleExcl").asString() << "\n";
}

} // namespace qnl::demo
