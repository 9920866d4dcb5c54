// RPS038 Till Disbursements/Replenishments: the cash paid out of the tills
// and put back into them, by payout code, through a work table.
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"
#include "writers/writer.h"

namespace qnl {

namespace {

// Copies till payouts into a work table, splitting each amount into a disbursement or a
// replenishment column, and prints the table. rep_RPS038_Process starts the criteria list,
// validates, creates the table and calls rep_RPS038_ExtractData, which adds its filters and most
// of the matching criteria lines side by side. Each value list must follow the column order given
// here, because the inserts go by position.
const TempColumns kColumns = {
    {"CO", 'C', 10},        {"Branch", 'C', 10},     {"TillNo", 'C', 5},      {"TxTp", 'C', 10},
    {"DocNo", 'C', 20},     {"PayDate", 'C', 10},    {"PayTime", 'C', 8},     {"PayoutCode", 'C', 6},
    {"PayDesc", 'C', 100},  {"Payee", 'C', 100},     {"Details", 'C', 100},   {"Reference", 'C', 100},
    {"Amount", 'F'},        {"VATAmount", 'F'},      {"Disbursement", 'F'},   {"Replenishment", 'F'}};

// A blank branch is refused before the dates are looked at; a report over all branches needs the
// value that rep_IsAll recognises.
bool rep_RPS038_Validation() {
    return !trimmed(rep_RPS038_Sourcebranch).empty() &&
           rep_DateRangeValid(rep_RPS038_Fromdate, rep_RPS038_Todate, true);
}

// Description of a till payout code; blank when it has none.
std::string rep_RPS038_RetrieveCode(const std::string& xCode) {
    Dataset q;
    // The code type is part of the key, so an equal code filed under another type is not picked
    // up.
    if (!rep_OpenQuery(q,
                       "SELECT [Description] FROM SYSCodeMaster WITH (NOLOCK) WHERE [CO] = " + rep_Q(gCO) +
                           " AND [CodeType] = 'POSCPC' AND [Code] = " + rep_Q(xCode),
                       "SYSCodeMaster", "rep_RPS038_RetrieveCode"))
        return "";
    if (q.isEmpty()) return "";
    q.first();
    return q.fieldByName("Description").asString();
}

// Builds the filters, reads the payouts and queues one insert per row. An empty selection gets no
// special handling: the loop adds nothing, and the result is whatever rep_ExecBatch returns.
bool rep_RPS038_ExtractData(const std::string& xTable) {
    std::string sql = "SELECT T0.* FROM PosPayOuts T0 WITH (NOLOCK) WHERE T0.[CO] = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS038_Sourcebranch)) {
        sql += " AND T0.[Branch] = " + rep_Q(rep_RPS038_Sourcebranch);
        sr_AddRepCriteria("Selected Branch", rep_BranchCriterion(rep_RPS038_Sourcebranch));
    }
    if (!trimmed(rep_RPS038_Fromdate).empty()) {
        sql += " AND T0.[PayDate] >= " + rep_Q(rep_RPS038_Fromdate);
        sr_AddRepCriteria("Disbursements Start Date", rep_RPS038_Fromdate);
    }
    if (!trimmed(rep_RPS038_Todate).empty()) {
        sql += " AND T0.[PayDate] <= " + rep_Q(rep_RPS038_Todate);
        sr_AddRepCriteria("Disbursements End Date", rep_RPS038_Todate);
    }
    if (!rep_IsAll(rep_RPS038_TillNo)) {
        sql += " AND T0.[TillNo] = " + rep_Q(rep_RPS038_TillNo);
        sr_AddRepCriteria("Till Number", rep_RPS038_TillNo);
    }
    // Applies alongside the payout code filter below and puts no line among the printed criteria.
    if (rep_Is(rep_RPS038_IgnoreDEBRFN, "Y")) sql += " AND T0.[PayoutCode] <> 'DEBRFN'";
    if (!rep_IsAll(rep_RPS038_PayoutCode)) {
        // "CT" exactly stands for the cash-in and cash-out codes together.
        if (rep_RPS038_PayoutCode == "CT")
            sql += " AND T0.[PayOutCode] IN (" + QuotedStrArray({"CASHIN", "CASHOUT"}) + ")";
        else
            sql += " AND T0.[PayOutCode] = " + rep_Q(rep_RPS038_PayoutCode);
        // The description is looked up by the code as entered, so "CT" is looked up as "CT" and
        // not as the two codes it selects. Without a description the line ends after the dash.
        sr_AddRepCriteria("Disbursement Code",
                          rep_RPS038_PayoutCode + " - " + rep_RPS038_RetrieveCode(rep_RPS038_PayoutCode));
    }
    // Sorting by payout code first brings the rows of one code together as they are inserted.
    sql += " ORDER BY T0.[PayOutCode], T0.[TxTp], T0.[TillNo]";
    Dataset q;
    if (!rep_OpenQuery(q, sql, "PosPayOuts", "rep_RPS038_ExtractData")) return false;
    for (q.first(); !q.eof(); q.next()) {
        auto s = [&](const char* f) { return q.fieldByName(f).asString(); };
        const double amount = q.fieldByName("Amount").asFloat();
        // The transaction type alone decides the column. An amount of 50 with type POSDSR gives
        // Disbursement 0 and Replenishment 50; with another type it gives 50 and 0. Amount holds
        // 50 in both cases, so the two columns add up to it.
        const bool replenishment = s("TxTp") == "POSDSR";
        sfg_AddSQL(rep_InsertSQL(
            xTable, kColumns,
            {s("CO"), s("Branch"), s("TillNo"), wr_Cut(s("TxTp"), 6), s("DocNo"), s("PayDate"), s("PayTime"),
             s("PayoutCode"), s("Details"), s("Payee"), s("Details"), s("Reference"), rep_Num(amount),
             rep_Num(q.fieldByName("VATAmount").asFloat()), rep_Num(replenishment ? 0 : amount),
             rep_Num(replenishment ? amount : 0)}));
    }
    // No row reaches the table through this method until the batch runs, so a failure here must
    // stop the print.
    return rep_ExecBatch();
}

} // namespace

// The criteria list is started first because the extraction adds to it. A false result from
// validation, table creation or extraction ends the run before the print request.
bool rep_RPS038_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS038_Validation()) return false;
    // Must outlive the print request below, which reads the table by name.
    RepTempTable work("RPS038");
    if (!work.create(kColumns)) return false;
    if (!rep_RPS038_ExtractData(work.name())) return false;
    return rep_PrintRequest("RPT", "RPS038", rep_RPS038_RepName, "SELECT * FROM " + work.name());
}

} // namespace qnl
