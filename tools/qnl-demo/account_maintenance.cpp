// The account's part on item maintenance: the price changes applied and still
// open with the costs and prices they wrote, the items marked for deletion,
// what the housekeeping left (documents and old trigger rows), the
// purchase-order quantities on the balances, and the promotions' statuses.
#include <iomanip>
#include <iostream>
#include <string>

#include "demo.h"

namespace qnl::demo {

namespace {

// Runs one query and prints each row as a line of the named columns. The names in cols must exist
// in the result and fix the print order, whatever order the SELECT uses. No column heading is
// printed, so the title has to name the columns in the same order.
void list(Connection& c, const std::string& title, const std::string& sql,
          const std::initializer_list<const char*>& cols) {
    std::cout << "\n" << title << ":\n";
    Dataset d = c.query(sql);
    for (d.first(); !d.eof(); d.next()) {
        std::cout << " ";
        // The width applies to the next value only and is therefore set again for each column. It
        // is a minimum: a value longer than 10 characters is printed whole and pushes the rest of
        // its row to the right.
        for (const char* col : cols) std::cout << " " << std::left << std::setw(10) << d.fieldByName(col).asString();
        std::cout << "\n";
    }
    if (d.isEmpty()) std::cout << "  (none)\n";
}

} // namespace

// Every section is one call to list() and only reads, so sections can be moved or added without
// affecting each other.
void printMaintenanceAccount(Connection& c) {
    list(c, "Price changes (STKPrChgHdr): branch, number, cost status and date, selling status and date",
         "SELECT Branch, PrChgNo, CostStatus, DateCostUpd, SellStatus, DateSellUpd FROM STKPrChgHdr WITH (NOLOCK) "
         "ORDER BY Branch, PrChgNo",
         {"Branch", "PrChgNo", "CostStatus", "DateCostUpd", "SellStatus", "DateSellUpd"});
    // Sorted by RecID and not by branch, so changes of different branches appear in the order of
    // their record numbers.
    list(c, "Buying costs changed (SYSAUDIT STKMSU): branch, item, pack, old, new, why",
         "SELECT Branch, StockCode, LinkCode, OldValue, NewValue, Fielddesc FROM SYSAUDIT WITH (NOLOCK) "
         "WHERE FormCode = 'STKMSU' ORDER BY RecID",
         {"Branch", "StockCode", "LinkCode", "OldValue", "NewValue", "Fielddesc"});
    // The DTOUser filter limits the list to prices stamped QNLEOD; other rows of STKPRICE do not
    // appear.
    list(c, "Selling prices set by the day end (STKPRICE): branch, item, pack, price code, excl, mark-up %, GP %",
         "SELECT Branch, StockCode, LinkCode, PriceCode, Excl, Mup, Gp FROM STKPRICE WITH (NOLOCK) "
         "WHERE DTOUser = 'QNLEOD' ORDER BY Branch, StockCode, PriceCode",
         {"Branch", "StockCode", "LinkCode", "PriceCode", "Excl", "Mup", "Gp"});
    // Items still in STKMaster show their own status, while the audit half supplies the fixed word
    // "deleted". The Source column tells the two apart. A UNION takes its column names from the
    // first SELECT, so the alias is needed only there.
    list(c, "Items marked for deletion (STKMaster \"D\", archived \"X\"; deleted ones in SYSAUDIT STKMSD)",
         "SELECT Branch, StockCode, Status, 'in STKMaster' AS Source FROM STKMaster WITH (NOLOCK) "
         "WHERE StockCode = 'ITM0013' OR StockCode LIKE 'DEL%' "
         "UNION ALL SELECT Branch, StockCode, 'deleted', 'SYSAUDIT' FROM SYSAUDIT WITH (NOLOCK) "
         "WHERE FormCode = 'STKMSD' ORDER BY Branch, StockCode",
         {"Branch", "StockCode", "Status", "Source"});
    // The cut-off is the earliest RunDate in SYSEODLog that was not written by DEMO. With no such
    // row MIN gives NULL, the comparison is not true for any row, and the SvrTrig half is empty.
    // The date test belongs to that half alone.
    list(c, "Trigger rows left from before the run (SvrTrig, SVRHQTrig): table, branch, kind, created, status",
         "SELECT 'SvrTrig' AS T, Branch, TxTp, CreateDate, Status FROM SvrTrig WITH (NOLOCK) WHERE CreateDate < "
         "(SELECT MIN(RunDate) FROM SYSEODLog WHERE DTOMacID <> 'DEMO') "
         "UNION ALL SELECT 'SVRHQTrig', Branch, TxTp, CreateDate, Status FROM SVRHQTrig WITH (NOLOCK) ORDER BY 1, 2, 3",
         {"T", "Branch", "TxTp", "CreateDate", "Status"});
    // ORDER BY uses column positions, which serve both halves of the union: table first, then
    // branch, then document.
    list(c, "Documents left after the housekeeping: table, branch, document, date, status",
         "SELECT 'ORDHeader' AS T, Branch, DocNo, TranDate, Status FROM ORDHeader WITH (NOLOCK) "
         "UNION ALL SELECT 'POSParkHeader', Branch, DocNo, TranDate, Status FROM POSParkHeader WITH (NOLOCK) "
         "ORDER BY 1, 2, 3",
         {"T", "Branch", "DocNo", "TranDate", "Status"});
    // Zero balances are left out, but a negative quantity is listed as well.
    list(c, "Purchase-order quantities on the balances (STKBalance.PurOrder): branch, item, warehouse, quantity",
         "SELECT Branch, StockCode, WH, PurOrder FROM STKBalance WITH (NOLOCK) WHERE PurOrder <> 0 "
         "ORDER BY Branch, StockCode, WH",
         {"Branch", "StockCode", "WH", "PurOrder"});
    // The four tables name their number column differently; the first SELECT calls it No and the
    // others follow by position. GSMCprHdr rows carry "(all)" in place of a branch, and the
    // variant and combo tables are narrowed to B01, so other branches' rows of those two are not
    // shown.
    list(c, "Promotions (standard, variant, combo): table, branch, number, from, to, status",
         "SELECT 'STKCprHdr' AS T, Branch, CprNo AS No, FromDate, ToDate, Status FROM STKCprHdr WITH (NOLOCK) "
         "UNION ALL SELECT 'GSMCprHdr', '(all)', CprNo, FromDate, ToDate, Status FROM GSMCprHdr WITH (NOLOCK) "
         "UNION ALL SELECT 'STKVarPromHdr', Branch, VarPromNo, FromDate, ToDate, Status FROM STKVarPromHdr WITH (NOLOCK) "
         "WHERE Branch = 'B01' "
         "UNION ALL SELECT 'STKComboHdr', Branch, ComboNo, FromDate, ToDate, Status FROM STKComboHdr WITH (NOLOCK) "
         "WHERE Branch = 'B01' ORDER BY 1, 2, 3",
         {"T", "Branch", "No", "FromDate", "ToDate", "Status"});
}

} // namespace qnl::demo
