// EOD019: the quantities still outstanding on open purchase orders, per item
// and warehouse of the branch, onto the stock balances (PurOrder).
// Every warehouse but the one in branch parameter 3; orders of status "P" or
// "O", in stock units; a line received beyond its order counts 0.
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/runlog.h"
#include "platform/db/connection.h"
#include "steps/eodsteps.h"
#include "steps/maintenance.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD019", "ReCalc P/Order Qty on STKBalance", StepAuditStyle::Bracketed, "", "seod_EOD019"};
const char* kQueryModule = "DataUQNL";

// The warehouse list; false after a read error (reason in `why`).
bool seod_EOD019_Read_Warehouses(std::vector<std::string>& out, std::string& why) {
    out.clear();
    Dataset& q = gData.vQuery1;
    try {
        q = gData.Quenlar.query("SELECT [WH] FROM SysWH WITH (NOLOCK) \r\n WHERE [CO] = " + wr_Quote(gCO) +
                                "\r\n   AND [Branch] = " + wr_Quote(gBranch) + "\r\n ORDER BY [WH] ");
    } catch (const DbError& e) {
        q.clear();
        step_SQLErrorDlg(kQueryModule, "seod_EOD019_Read_Warehouses", "SysWH", e.what());
        why = std::string("SQL Error on Table: SysWH :- ") + e.what();
        return false;
    }
    for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldByName("WH").asString());
    q.clear();
    return true;
}

// One warehouse: the reset and the new quantities go in one transaction, so
// a failure leaves the warehouse as it was. A line received beyond its order
// counts nothing outstanding rather than lowering the item's other lines.
bool seod019_Calculate_OrderQty(const std::string& xWH, std::string& why) {
    Dataset& q = gData.vQuery2;
    try {
        q = gData.Quenlar.query(
            "SELECT T0.StockCode, T0.WH, "
            " SUM(CASE WHEN T0.Quantity > T0.RecvQty THEN (T0.Quantity - T0.RecvQty) * T0.Units ELSE 0 END) AS PUROrder "
            " FROM PUROrdDet T0 WITH (NOLOCK) "
            " LEFT OUTER JOIN PUROrdHdr T1 WITH (NOLOCK)"
            " ON T1.CO = T0.CO"
            " AND T1.Branch = T0.Branch"
            " AND T1.Account = T0.Account"
            " AND T1.OrderNo = T0.OrderNo"
            " WHERE T0.CO = " + wr_Quote(gCO) +
            " AND T0.Branch = " + wr_Quote(gBranch) +
            " AND T0.WH = " + wr_Quote(xWH) +
            " AND T1.Status IN ('P','O')"
            " GROUP BY T0.StockCode, T0.WH ");
    } catch (const DbError& e) {
        q.clear();
        step_SQLErrorDlg(kQueryModule, "Process_Data", "PUROrdDet", e.what());
        why = "SQL Error on Table: PUROrdDet (warehouse " + xWH + ") :- " + e.what();
        return false;
    }
    sfg_AddSQL("UPDATE STKBalance SET  [PurOrder] = 0 WHERE [CO] = " + wr_Quote(gCO) + "   AND [Branch] = " +
                   wr_Quote(gBranch) + "   AND [WH] = " + wr_Quote(xWH),
               "NEW");
    for (q.first(); !q.eof(); q.next())
        sfg_AddSQL("UPDATE STKBalance SET  PurOrder = " + wr_Quote(q.fieldByName("PUROrder").asFloat()) +
                   " WHERE CO = " + wr_Quote(gCO) + " AND Branch = " + wr_Quote(gBranch) + " AND StockCode = " +
                   wr_Quote(q.fieldByName("StockCode").asString()) + " AND WH = " + wr_Quote(xWH));
    q.clear();
    if (gData.qnl_ExecSQL(1)) return true;
    why = "SQL Error on Table: STKBalance (warehouse " + xWH + ") :- " + gErrorMsg;
    return false;
}

} // namespace

bool seod_EOD019() {
    MaintAuditRow row(kStep, kStep.code, "[EOD019] Audit Error [Start]: ", "[EOD019] Audit Error [Update]: ");
    if (!row.start(gBranch, kStep.desc)) return false;
    std::vector<std::string> warehouses;
    std::string why;
    if (!seod_EOD019_Read_Warehouses(warehouses, why)) return row.fail(why);
    if (warehouses.empty()) return row.fail("No warehouses defined for branch " + gBranch);
    // A warehouse this step leaves alone (branch parameter 3).
    const std::string skip = sfqnl_GetParam("BRANCH", 3);
    std::string firstFailure;
    for (const auto& wh : warehouses) {
        if (wh == skip) continue;
        if (!seod019_Calculate_OrderQty(wh, why) && firstFailure.empty()) firstFailure = why;
    }
    if (!firstFailure.empty()) return row.fail(firstFailure);
    return row.finish("ReCalc P/Order Qty on STKBalance Complete");
}

} // namespace qnl
