// RPS062 Credit Note: the return lines of a branch with their reason, sales
// rep and department, and the quantity and price of the invoice each returns.
#include "common/globals.h"
#include "common/text.h"
#include "common/routines.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Builds one SELECT over the return lines of a branch and passes it to the print request without a
// work table. Small helpers write the column expressions: they replace nulls by a blank or a zero,
// and look up the original invoice through subqueries tied to the outer line. The dates must pass
// the range check and a branch must be given, since the statement filters on exactly one. Building
// the statement also clears the report criteria, so the captions are added after it.
bool rep_RPS062_Validation() {
    return rep_DateRangeValid(rep_RPS062_FromDate, rep_RPS062_ToDate) && !trimmed(rep_RPS062_SourceBranch).empty();
}

// Null becomes a blank, which also covers columns of outer-joined tables that found no row. The
// result keeps the column's own name, the part after the dot: "T0.[DocNo]" comes out as [DocNo].
// An alias is needed where several tables supply the same name, as with the three [Description]
// columns.
std::string text(const std::string& xColumn, const std::string& xAs = "") {
    const std::string name = xAs.empty() ? xColumn.substr(xColumn.find('.') + 1) : "[" + xAs + "]";
    return "ISNULL(" + xColumn + ", " + rep_Q("") + ") AS " + name;
}
// As text(), with zero in place of null. ISNULL takes the type of its first argument, so the
// quoted 0 is converted to the type of the column.
std::string number(const std::string& xColumn) {
    return "ISNULL(" + xColumn + ", " + rep_Q("0") + ") AS " + xColumn.substr(xColumn.find('.') + 1);
}

// The lines of the invoice a return line names (BaseType, BaseRef).
std::string baseLines(const std::string& xWhat, const std::string& xOrder) {
    // Refers to T0 of the surrounding query, so it works only inside a statement that uses that
    // alias for the return line. It must yield a single value, hence the callers pass either a SUM
    // or a TOP(1); the order text is for the latter, and an aggregate leaves it empty.
    return "(SELECT " + xWhat + " FROM DocDetails S0 WITH (NOLOCK) WHERE S0.[CO] = " + rep_Q(gCO) +
           " AND S0.[SourceBranch] = T0.[SourceBranch] AND S0.[TxTp] = T0.[BaseType]"
           " AND S0.[StockCode] = T0.[StockCode] AND S0.[LinkCode] = T0.[LinkCode]"
           " AND S0.[DocNo] = T0.[BaseRef] AND S0.[Account] = T0.[Account]" + xOrder + ")";
}

// Returns the statement without running it.
std::string rep_RPS062_PrintReport() {
    sr_InitRepCriteria();
    // Skips the invoice lookup for a return without a base document. A null BaseRef does not
    // satisfy the comparison either, so it also falls to the ELSE and gives 0.
    const std::string hasBase = "CASE WHEN T0.[BaseRef] > " + rep_Q("") + " THEN ";
    // The header is an inner join, so a line without its header is left out, while the other joins
    // keep the line when a reason, rep, item or department is not found. The reason is found by
    // the header's DeliveryMethod among the POSCNR codes. If the invoice lists the item twice,
    // with quantities 2 and 3, InvQty is 5 and InvPrice comes from the line with the lower LineNo.
    std::string sql =
        "SELECT " + text("T0.[SourceBranch]") + ", " + text("T0.[DocNo]") + ", " + text("T0.[Account]") + ", " +
        text("T1.[Name]") + ", " + text("T0.[TranDate]") + ", " + text("T1.[TxTp]") + ", " + text("T0.[StockCode]") +
        ", " + text("T0.[LinkCode]") + ", " + text("T0.[Description1]") + ", " + text("T1.[Reference]") + ", " +
        number("T0.[Quantity]") + ", " + number("T0.[Price]") + ", " + number("T0.[PriceExcl]") + ", " +
        number("T0.[PriceIncl]") + ", " + number("T0.[LineTotalExcl]") + ", " + number("T0.[LineTotalIncl]") + ", " +
        number("T0.[LineVAT]") + ", " + number("T0.[VATRate]") + ", " + text("T0.[BaseRef]") + ", " +
        text("T0.[BaseType]", "OriginalDocument") + ", " + text("T0.[LineNotes]") + ", " +
        text("T2.[Description]", "CreditNoteReason") + ", " + text("T1.[SalesRep]") + ", " + text("T3.[RepName]") +
        ", " + text("T1.[Telephone]") + ", " + text("T5.[Description]", "Department") + ", " +
        text("T6.[Description]", "SubDepartment") + ", " + text("T7.[BRName]") + ", " +
        hasBase + baseLines("SUM(S0.[Quantity])", "") + " ELSE " + rep_Q("0") + " END AS InvQty, " +
        // Several lines of the item on the invoice: the first one's price.
        hasBase + baseLines("TOP(1) S0.[PriceIncl]", " ORDER BY S0.[LineNo]") + " ELSE " + rep_Q("0") +
        " END AS InvPrice"
        " FROM DOCDetails T0 WITH (NOLOCK)"
        " INNER JOIN DOCHeader T1 WITH (NOLOCK) ON T1.[CO] = T0.[CO] AND T1.[SourceBranch] = T0.[SourceBranch]"
        " AND T1.[TxTp] = T0.[TxTp] AND T1.[DocNo] = T0.[DocNo] AND T1.[Account] = T0.[Account]"
        " LEFT OUTER JOIN SysCodeMaster T2 WITH (NOLOCK) ON T2.[CO] = T1.[CO] AND T2.[CodeType] = " + rep_Q("POSCNR") +
        " AND T2.[Code] = T1.[DeliveryMethod]"
        " LEFT OUTER JOIN SysSalesReps T3 WITH (NOLOCK) ON T3.[CO] = T1.[CO] AND T3.[Branch] = T1.[SourceBranch]"
        " AND T3.[RepCode] = T1.[SalesRep]"
        " LEFT OUTER JOIN STKMaster T4 WITH (NOLOCK) ON T4.[CO] = T0.[CO] AND T4.[Branch] = T0.[SourceBranch]"
        " AND T4.[StockCode] = T0.[StockCode] AND T4.[LinkCode] = T0.[LinkCode]"
        // Departments are kept per stock branch.
        " LEFT OUTER JOIN STKDept T5 WITH (NOLOCK) ON T5.[CO] = T4.[CO] AND T5.[Branch] = " + rep_Q(gStkBranch) +
        " AND T5.[DeptCode] = T4.[DeptCode]"
        " LEFT OUTER JOIN STKSubDept T6 WITH (NOLOCK) ON T6.[CO] = T4.[CO] AND T6.[Branch] = " + rep_Q(gStkBranch) +
        " AND T6.[DeptCode] = T4.[DeptCode] AND T6.[SubDept] = T4.[SubDept]"
        " LEFT OUTER JOIN SysBranch T7 WITH (NOLOCK) ON T7.[CO] = T0.[CO] AND T7.[Branch] = T0.[SourceBranch]"
        " WHERE T0.[CO] = " + rep_Q(gCO) +
        " AND T0.[SourceBranch] = " + rep_Q(rep_RPS062_SourceBranch) +
        " AND T0.[TxTp] IN (" + QuotedStrArray({"POSCSR", "POSART"}) + ")"
        " AND T0.[TranDate] >= " + rep_Q(rep_RPS062_FromDate) +
        " AND T0.[TranDate] <= " + rep_Q(rep_RPS062_ToDate) +
        " ORDER BY T0.[SourceBranch], T0.[TranDate], T0.[DocNo]";
    return sql;
}

} // namespace

bool rep_RPS062_Process() {
    if (!rep_RPS062_Validation()) return false;
    // Comes before the criteria are added: the call resets the list, and captions added earlier
    // would be lost.
    const std::string sql = rep_RPS062_PrintReport();
    sr_AddRepCriteria("Sourcebranch", rep_BranchCriterion(rep_RPS062_SourceBranch));
    sr_AddRepCriteria("Date Range", rep_RPS062_FromDate + " - " + rep_RPS062_ToDate);
    return rep_PrintRequest("RPT", "RPS062", rep_RPS062_RepName, sql);
}

} // namespace qnl
