// RST053 Stock Adjustment Detail: adjustment lines with their item's supplier
// and the supplier's buyer, optionally grouped by buyer.
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// The buyer's name; blank when there is none or the read fails.
std::string rep_RST053_GetBuyerName() {
    // A reference to the program's shared query object, so a call replaces whatever vQuery2 held.
    // It is emptied again before the return, after a failed read as well.
    Dataset& q = gData.vQuery2;
    std::string name;
    try {
        q = gData.Quenlar.query("SELECT BuyerName FROM CRDBuyers WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                                " AND Branch = " + rep_Q(gCrdBranch) + " AND BuyerCode = " +
                                rep_Q(rep_RST053_Buyer));
        if (q.recordCount() > 0) {
            q.first();
            name = q.fieldByName("BuyerName").asString();
        }
    } catch (const std::exception&) {
        // The line keeps the code alone.
    }
    q.clear();
    return name;
}

// Gives a quoted SQL literal for use as a constant column: true becomes 'Y' on every row, which
// the template can test.
std::string flag(bool xOn) { return rep_Q(xOn ? "Y" : "N"); }

// Builds the statement and records the printed criteria in the same pass, so that each filter and
// its description stay together. The report statement is only returned, not run; the one read made
// here is the look-up of the buyer's name.
std::string rep_RST053_PrintReport() {
    sr_InitRepCriteria();
    // Decides three things that must agree: the branch filter, the PrntBr column and whether the
    // branch takes part in the sort.
    const bool allBranches = rep_IsAll(rep_RST053_SourceBranch);
    const bool byBuyer = rep_Is(rep_RST053_BuyGrp, "Y");
    std::string s =
        "SELECT A.TranDate, A.TxTp, A.DocNo, A.RefNo AS Reference, A.StockCode, A.LinkCode, C.Description1,"
        " A.Price AS UnitCost,"
        " CASE WHEN A.TxTp = " + rep_Q("STKADC") + " THEN A.Qty * -1 ELSE A.Qty END AS Quantity,"
        " CASE WHEN A.TxTp = " + rep_Q("STKADC") + " THEN A.Amount * -1 ELSE A.Amount END AS Total,"
        " A.WH, E.BuyerName AS Buyer, F.Account, F.[Name], G.Branch, G.BRName, " +
        flag(rep_Is(rep_RST053_Details, "D")) + " AS Details, " + flag(byBuyer) + " AS PrntBuyer, " +
        flag(allBranches) + " AS PrntBr";
    // The supplier comes from the item, and the buyer's code from that supplier's CRDBranchInfo
    // row for the branch of the line itself. Outer joins keep lines whose item, supplier or buyer
    // is not on file.
    s += " FROM STKTxan A WITH (NOLOCK)"
         " LEFT OUTER JOIN STKMaster C WITH (NOLOCK) ON C.CO = A.CO AND C.Branch = A.Branch"
         " AND C.StockCode = A.StockCode AND C.LinkCode = A.LinkCode"
         " LEFT OUTER JOIN CRDBranchInfo D WITH (NOLOCK) ON D.CO = A.CO AND D.Branch = A.Branch"
         " AND D.Account = C.Supplier";
    // Creditors and buyers are kept per creditor branch: without it a creditor
    // known to several branches repeats every line.
    s += " LEFT OUTER JOIN CRDMaster F WITH (NOLOCK) ON F.CO = A.CO AND F.Branch = " + rep_Q(gCrdBranch) +
         " AND F.Account = C.Supplier";
    // The buyer type is tested in the join and not in the WHERE clause, so a line without a
    // matching buyer stays in the report with a null name.
    s += " LEFT OUTER JOIN CRDBuyers E WITH (NOLOCK) ON E.CO = A.CO AND E.Branch = " + rep_Q(gCrdBranch) +
         " AND E.BuyerCode = D.Buyer AND E.BuyerType = " + rep_Q("H");
    s += " LEFT OUTER JOIN SysBranch G WITH (NOLOCK) ON G.CO = A.CO AND G.Branch = A.Branch";
    s += " WHERE A.CO = " + rep_Q(gCO);
    if (!allBranches) {
        s += " AND A.Branch = " + rep_Q(rep_RST053_SourceBranch);
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RST053_SourceBranch));
    }
    if (rep_IsAll(rep_RST053_DRCR)) {
        s += " AND A.TxTp IN (" + rep_Q("STKADC") + ", " + rep_Q("STKADD") + ")";
        sr_AddRepCriteria("Deb/Cred", "All");
    } else if (rep_Is(rep_RST053_DRCR, "C")) {
        s += " AND A.TxTp = " + rep_Q("STKADC");
        sr_AddRepCriteria("Deb/Cred", "Credits/Minus");
    } else if (rep_Is(rep_RST053_DRCR, "D")) {
        s += " AND A.TxTp = " + rep_Q("STKADD");
        sr_AddRepCriteria("Deb/Cred", "Debits/Plus");
    }
    // Each date is optional and a blank one leaves its side open: with only a To date, everything
    // up to and including that day is listed.
    if (!trimmed(rep_RST053_FromDate).empty()) {
        s += " AND A.TranDate >= " + rep_Q(rep_RST053_FromDate);
        sr_AddRepCriteria("From Date", rep_RST053_FromDate);
    }
    if (!trimmed(rep_RST053_ToDate).empty()) {
        s += " AND A.TranDate <= " + rep_Q(rep_RST053_ToDate);
        sr_AddRepCriteria("To Date", rep_RST053_ToDate);
    }
    // D comes from an outer join, and a null never equals a code, so this filter also drops the
    // lines whose supplier has no CRDBranchInfo row.
    if (!rep_IsAll(rep_RST053_Buyer)) {
        s += " AND D.Buyer = " + rep_Q(rep_RST053_Buyer);
        sr_AddRepCriteria("Buyer", rep_RST053_Buyer + " - " + rep_RST053_GetBuyerName());
    }
    // The sort keys run from the outermost group inwards. Grouped by buyer for all branches and
    // not in document sequence, the result is "E.BuyerName, C.Supplier, A.Branch, A.Trandate"; for
    // one branch and no buyer grouping it is "C.Supplier, A.Trandate".
    std::string order;
    if (byBuyer) order += "E.BuyerName, ";
    order += "C.Supplier, ";
    if (allBranches) order += "A.Branch, ";
    // A sequence other than by document number lists by date.
    order += rep_Is(rep_RST053_RepSeq, "I") ? "A.DocNo" : "A.Trandate";
    return s + " ORDER BY " + order;
}

} // namespace

// The statement is built first because building it also fills the criteria. It reads the live
// tables directly, so there is no work table to keep alive during the request.
bool rep_RST053_Process() {
    const std::string sql = rep_RST053_PrintReport();
    return rep_PrintRequest("RPT", "RST053", rep_RST053_RepName, sql);
}

} // namespace qnl
