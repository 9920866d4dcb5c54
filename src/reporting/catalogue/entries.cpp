// The entry table: which schedule field goes to which criteria global of each
// catalogue member, its title in the log lines and its module.
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"

#include "common/text.h"

namespace qnl {

namespace {

using K = CatalogueEntryKind;

// Text criterion. The table keeps the address of the global, not its value, so whoever walks the
// table writes straight into the variable the member's routine reads. The globals live as long as
// the program, which keeps these addresses valid. The braces fill CatalogueCriterion by position,
// so a change in the order of its fields must be repeated in all three helpers.
CatalogueCriterion t(int field, std::string& g) { return {field, &g, false, nullptr}; }
// Same as a text criterion, but with the date mark set, so that the value is passed through the
// date tokens. A date listed with t instead would compile and reach the member with its token
// unresolved.
CatalogueCriterion d(int field, std::string& g) { return {field, &g, true, nullptr}; }
// Whole-number criterion: text stays null and integer is set. Exactly one of the two pointers is
// set by each helper, and code that walks the criteria relies on this to tell the kinds apart.
CatalogueCriterion n(int field, int& g) { return {field, nullptr, false, &g}; }

// Ties schedule fields to globals by number, and the layout differs between members: RPS004 has
// its dates in fields 2 and 3, RPS006 in 3 and 4, RPS042 in 1 and 2. Nearly all targets are
// strings, so the compiler does not notice a swapped pair; the number must be checked against the
// schedule row and against what the member reads.
std::vector<CatalogueEntry> makeCatalogue() {
    // Each row fills CatalogueEntry by position: code, title, failure title, module, kind,
    // criteria, report name, routine. The failure title is blank except for COF400, whose failure
    // line is spelled differently from its title. RST038 and RST078 carry null for both the report
    // name and the routine, so the kind must be looked at before either pointer is used.
    return {
        {"RPS001", "Daily Summary", "", "RPT", K::Report,
         {t(1, rep_RPS_SourceBranch), d(2, rep_RPS_FromDate), d(3, rep_RPS_ToDate), t(4, rep_RPS_TillNo),
          t(5, rep_RPS_CashUpNo), t(6, rep_PrintProfits), t(7, repInclCOFDisb), t(8, rep_RPS_ReportType)},
         &rep_RPS_RepName, rep_RPS001_Process},
        {"RPS003", "Point Of Sale Transaction", "", "RPT", K::Report,
         {t(1, rep_RPS003_SourceBranch), d(2, rep_RPS003_FromDate), d(3, rep_RPS003_ToDate), t(4, rep_RPS003_TillNo),
          t(5, rep_RPS003_TxTp), t(6, rep_RPS003_RepType), t(7, rep_RPS003_ExclIncl), t(8, rep_RPS003_PrtProfit)},
         &rep_RPS003_RepName, rep_RPS003_Process},
        {"RPS004", "Daily Sales Summary", "", "RPT", K::Report,
         {t(1, rep_RPS004_Sourcebranch), d(2, rep_RPS004_Fromdate), d(3, rep_RPS004_ToDate), t(4, rep_RPS004_BelowCost),
          t(5, rep_RPS004_NettCost), t(6, rep_RPS004_MiscItem)},
         &rep_RPS004_RepName, rep_RPS004_Process},
        {"RPS005", "Daily Sales Detail", "", "RPT", K::Report,
         {t(1, rep_RPS005_Sourcebranch), d(2, rep_RPS005_Fromdate), d(3, rep_RPS005_ToDate), t(4, rep_RPS005_TillNo),
          t(5, rep_RPS005_MiscItem)},
         &rep_RPS005_RepName, rep_RPS005_Process},
        {"RPS006", "Sales Representative Summary", "", "RPT", K::Report,
         {t(1, rep_RPS006_Sourcebranch), t(2, rep_RPS006_ReportType), d(3, rep_RPS006_Fromdate), d(4, rep_RPS006_Todate),
          t(5, rep_RPS006_RepsForComm), t(6, rep_RPS006_MiscItem)},
         &rep_RPS006_RepName, rep_RPS006_Process},
        {"RPS008", "Department Sales Detail", "", "RPT", K::Report,
         {t(1, rep_RPS008_Sourcebranch), d(2, rep_RPS008_FromDate), d(3, rep_RPS008_ToDate), t(4, rep_RPS008_Dept),
          t(5, rep_RPS008_PrtProfits), t(6, rep_RPS008_PrtDetls), t(7, rep_RPS008_SalesRep), t(8, rep_RPS008_MiscItem)},
         &rep_RPS008_RepName, rep_RPS008_Process},
        {"RPS014", "Sales on Items with Line Discount", "", "RPT", K::Report,
         {t(1, rep_RPS014_Sourcebranch), d(2, rep_RPS014_FromDate), d(3, rep_RPS014_ToDate), t(4, rep_RPS014_TillNo),
          t(5, rep_RPS014_Account)},
         &rep_RPS014_RepName, rep_RPS014_Process},
        {"RPS033", "Till Balance Archive", "", "RPT", K::Report,
         {t(1, rep_RPS033_Sourcebranch), t(2, rep_RPS033_TillNo), d(3, rep_RPS033_Fromdate), d(4, rep_RPS033_Todate),
          t(5, rep_RPS033_AdminTills)},
         &rep_RPS033_RepName, rep_RPS033_Process},
        {"RPS038", "Till Disbursements/Replenishments", "", "RPT", K::Report,
         {t(1, rep_RPS038_Sourcebranch), d(2, rep_RPS038_Fromdate), d(3, rep_RPS038_Todate), t(4, rep_RPS038_TillNo),
          t(5, rep_RPS038_PayoutCode), t(6, rep_RPS038_IgnoreDEBRFN)},
         &rep_RPS038_RepName, rep_RPS038_Process},
        {"RPS039", "Price Changes at Tills", "", "RPT", K::Report,
         {t(1, rep_RPS039_Sourcebranch), d(2, rep_RPS039_Fromdate), d(3, rep_RPS039_Todate), t(4, rep_RPS039_TillNo),
          t(5, rep_RPS039_IgnoreService), t(6, rep_RPS039_IgnorePromos)},
         &rep_RPS039_RepName, rep_RPS039_Process},
        {"RPS042", "Laybye Summary", "", "RPT", K::Report,
         {d(1, rep_RPS042_Fromdate), d(2, rep_RPS042_Todate), t(3, rep_RPS042_Status)},
         &rep_RPS042_RepName, rep_RPS042_Process},
        {"RPS056", "Over/Under By Till", "", "RPT", K::Report,
         {t(1, rep_RPS056_SourceBranch), d(2, rep_RPS056_FromDate), d(3, rep_RPS056_ToDate), t(4, rep_RPS056_TillNo)},
         &rep_RPS056_RepName, rep_RPS056_Process},
        {"RPS059", "Store Sales Summary", "", "RPT", K::Report,
         {t(1, rep_RPS059_Sourcebranch), d(2, rep_RPS059_Trandate)},
         &rep_RPS059_RepName, rep_RPS059_Process},
        {"RPS060", "Sales Analysis By GP", "", "RPT", K::Report,
         {t(1, rep_RPS060_SourceBranch), d(2, rep_RPS060_FromDate), d(3, rep_RPS060_ToDate),
          t(4, rep_RPS060_NetGPFilter), n(5, rep_RPS060_GP)},
         &rep_RPS060_RepName, rep_RPS060_Process},
        {"RPS062", "Credit Note", "", "RPT", K::Report,
         {t(1, rep_RPS062_SourceBranch), d(2, rep_RPS062_FromDate), d(3, rep_RPS062_ToDate)},
         &rep_RPS062_RepName, rep_RPS062_Process},
        {"RST033", "GRV/Supplier Return Summary", "", "RPT", K::Report,
         {t(1, rep_RST033_SourceBranch), t(2, rep_RST033_RepSeq), t(3, rep_RST033_DocType), t(4, rep_RST033_DocStatus),
          d(5, rep_RST033_FromDate), d(6, rep_RST033_ToDate)},
         &rep_RST033_RepName, rep_RST033_Process},
        {"RST037", "IBT Status", "", "RPT", K::Report,
         {t(1, rep_RST037_Branch), t(2, rep_RST037_DocType), t(3, rep_RST037_DocStatus), d(4, rep_RST037_FromDate),
          d(5, rep_RST037_ToDate)},
         &rep_RST037_RepName, rep_RST037_Process},
        {"RST038", "", "", "RPT", K::CriteriaOnly, {}, nullptr, nullptr},
        {"RST052", "Stock Adjustment", "", "RPT", K::Report,
         {t(1, rep_RST052_SourceBranch), t(2, rep_RST052_Details), t(3, rep_RST052_DRCR), t(4, rep_RST052_StockTake),
          d(5, rep_RST052_FromDate), d(6, rep_RST052_ToDate)},
         &rep_RST052_RepName, rep_RST052_Process},
        {"RST053", "Stock Adjustment Detail", "", "RPT", K::Report,
         {t(1, rep_RST053_SourceBranch), t(2, rep_RST053_RepSeq), t(3, rep_RST053_Buyer), t(4, rep_RST053_Details),
          t(5, rep_RST053_BuyGrp), t(6, rep_RST053_DRCR), d(7, rep_RST053_FromDate), d(8, rep_RST053_ToDate)},
         &rep_RST053_RepName, rep_RST053_Process},
        {"RST057", "Item Movement Summary", "", "RPT", K::Report,
         {t(1, rep_RST057_Sourcebranch), t(2, rep_RST057_RepSeq), d(3, rep_RST057_Fromdate), d(4, rep_RST057_Todate),
          t(5, rep_RST057_Account)},
         &rep_RST057_RepName, rep_RST057_Process},
        {"RST062", "Dispatch Notes Generated By Date", "", "RPT", K::Report,
         {t(1, rep_RST062_SourceBranch), d(2, rep_RST062_FromDate), d(3, rep_RST062_ToDate), t(4, rep_RST062_WH),
          t(5, rep_RST062_ReportType), t(6, rep_RST062_PrintCosts), t(7, rep_RST062_Status)},
         &rep_RST062_RepName, rep_RST062_Process},
        {"RST078", "", "", "RPT", K::Nothing, {}, nullptr, nullptr},
        {"RCR013", "Creditor Journal Transactions", "", "RPT", K::Report,
         {t(1, rep_RCR013_SourceBranch), d(2, rep_RCR013_FromDate), d(3, rep_RCR013_ToDate), t(4, rep_RCR013_DrCr),
          t(5, rep_RCR013_PrtSeq), t(6, rep_RCR013_UnAllocated), t(7, rep_RCR013_Consolidate)},
         &rep_RCR013_RepName, rep_RCR013_Process},
        {"RDR008", "Document Summary By Salesrep", "", "RPT", K::Report,
         {t(1, rep_RDR008_Sourcebranch), d(2, rep_RDR008_Fromdate), d(3, rep_RDR008_Todate), t(4, rep_RDR008_FromAccount),
          t(5, rep_RDR008_ToAccount), t(6, rep_RDR008_DocType), t(7, rep_RDR008_Salesrep), t(8, rep_RDR008_Details),
          t(9, rep_RDR008_PrtPrfts)},
         &rep_RDR008_RepName, rep_RDR008_Process},
        {"RDR009", "Debtors Payments", "", "RPT", K::Report,
         {t(1, rep_RDR009_Sourcebranch), d(2, rep_RDR009_Fromdate), d(3, rep_RDR009_Todate), t(4, rep_RDR009_FromAccount),
          t(5, rep_RDR009_ToAccount), t(6, rep_RDR009_UsePostDate), t(7, rep_RDR009_BankTransfersOnly),
          t(8, rep_RDR009_PrtDetls)},
         &rep_RDR009_RepName, rep_RDR009_Process},
        {"RDR010", "Debtor Journal Transactions", "", "RPT", K::Report,
         {t(1, rep_RDR010_SourceBranch), d(2, rep_RDR010_FromDate), d(3, rep_RDR010_ToDate)},
         &rep_RDR010_RepName, rep_RDR010_Process},
        {"COF400", "Cash Office: Till Disbursments", "Cash Office: Till Disbursements", "COF", K::Report,
         {t(1, rep_COF400_SourceBranch), d(2, rep_COF400_FromDate), d(3, rep_COF400_ToDate), t(4, rep_COF400_COFTillNo),
          t(5, rep_COF400_PayoutCode)},
         &rep_COF400_RepName, rep_COF400_Process},
        {"GLG412", "General Ledger: GL Journals", "", "GLG", K::Report,
         {t(1, rep_GLG412_SourceBranch), d(2, rep_GLG412_FromDate), d(3, rep_GLG412_ToDate), t(4, rep_GLG412_Account)},
         &rep_GLG412_RepName, rep_GLG412_Process},
    };
}

} // namespace

const std::vector<CatalogueEntry>& rep_Catalogue() {
    // Built on the first call and kept until the program ends; later calls return the same table.
    // Because it is const and never rebuilt, a reference or pointer to an entry stays valid
    // between calls.
    static const std::vector<CatalogueEntry> catalogue = makeCatalogue();
    return catalogue;
}

// Searches from the top and returns the first match. " RPS004 " finds its entry, while "rps004"
// gives nullptr. A blank code also gives nullptr, since no entry has an empty code. The caller
// does not own the result and must not delete it.
const CatalogueEntry* rep_CatalogueEntry(const std::string& xCode) {
    const std::string code = trimmed(xCode);
    // The loop variable has to be a reference: the address returned below must point into the
    // table, and a copy would be gone once the loop moved on.
    for (const auto& e : rep_Catalogue())
        if (e.code == code) return &e;
    return nullptr;
}

// Walks the table instead of naming the globals, so a new member is covered as soon as its row
// lists them. Values that are not in a row keep their contents, such as the RPS001 working totals
// and rep_RPS060_GPCaption.
void rep_ResetCriteria() {
    for (const auto& e : rep_Catalogue()) {
        for (const auto& c : e.criteria) {
            // A number criterion has no text pointer and a text criterion no integer pointer, so
            // both are tested before use.
            if (c.text) c.text->clear();
            if (c.integer) *c.integer = 0;
        }
        // The entries without a report have no name to clear, and their empty criteria lists skip
        // the inner loop.
        if (e.repName) e.repName->clear();
    }
}

} // namespace qnl
