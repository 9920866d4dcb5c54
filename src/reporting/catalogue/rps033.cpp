// RPS033 Till Balance Archive: each archived till cash-up of a date range with
// its takings, counted amounts and over/short status, through a work table.
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/catalogue/daterange.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Reads archived till cash-ups for a date range, totals the takings and the counted amounts of
// each, and prints them through a work table. rep_RPS033_Process checks the dates, builds the
// column list once and hands it both to the table creation and to rep_RPS033_PrintReport, which
// fills the table. The name arrays drive the columns, the fields read and the totals together, so
// a payment kind added to them appears in all three. The till global changes from a number to a
// printable text during the run.
const char* const kTakings[] = {"Cash", "Cheques", "CreditCards", "Vouchers", "Transfers",
                                "TenderAmount1", "TenderAmount2", "TenderAmount3", "TenderAmount4"};
// The counted side of kTakings, with the payment kinds in the same order. Each name is both a
// field of POSTillHistory and a column of the work table.
const char* const kCounts[] = {"CashCount", "ChequesCount", "CreditCardsCount", "VouchersCount", "TransfersCount",
                               "Tender1Count", "Tender2Count", "Tender3Count", "Tender4Count"};

// Builds the list in the order in which the row loop pushes its values: five leading columns, the
// takings and their total, the counts and their total, three more amounts and the status. A change
// here needs the same change there.
TempColumns columns() {
    TempColumns c = {{"CashupDate", 'C', 10}, {"TillNo", 'C', 5}, {"Name", 'C', 50}, {"OpenFloat", 'F'},
                     {"CloseFloat", 'F'}};
    for (const char* x : kTakings) c.push_back({x, 'F'});
    c.push_back({"TillTotal", 'F'});
    for (const char* x : kCounts) c.push_back({x, 'F'});
    for (const char* x : {"CountTotal", "Pickups", "Payouts", "OverUnder"}) c.push_back({x, 'F'});
    c.push_back({"Status", 'C', 10});
    return c;
}

bool rep_RPS033_Validation() { return rep_DateRangeValid(rep_RPS033_Fromdate, rep_RPS033_Todate, true); }

// "Till - name" of the till criterion in the branch criterion; blank when
// the till has no cash-up there (so "*ALL*" prints a blank line).
std::string rep_RPS033_SetTillName() {
    Dataset q;
    if (!rep_OpenQuery(q,
                       "SELECT TillNo, [Name] FROM POSTillHistory WITH (NOLOCK) WHERE CO = " + rep_Q(gCO) +
                           " AND Branch = " + rep_Q(rep_RPS033_Sourcebranch) +
                           " AND TillNo = " + rep_Q(rep_RPS033_TillNo),
                       "POSTillHistory", "rep_RPS033_SetTillName"))
        return "";
    // Several cash-ups of the same till can match; one row is enough, as only the number and name
    // are used.
    if (q.isEmpty()) return "";
    q.first();
    return q.fieldByName("TillNo").asString() + " - " + q.fieldByName("Name").asString();
}

// Rounds before testing the sign, so a tiny floating-point remainder still counts as balanced:
// 0.001 gives "Balances", 0.05 gives "Over" and -0.05 gives "Short".
std::string statusOf(double xOverUnder) {
    const double v = sfg_RoundTo(xOverUnder, 2);
    return v > 0 ? "Over" : v < 0 ? "Short" : "Balances";
}

// Selects the cash-ups and makes one insert per row. xColumns must be the list the table was
// created with, since the values are matched to it by position.
bool rep_RPS033_PrintReport(const std::string& xTable, const TempColumns& xColumns) {
    sfg_SetCursor("BUSY");
    std::string sql = "SELECT * FROM POSTillHistory WITH (NOLOCK) WHERE CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS033_Sourcebranch)) sql += " AND Branch = " + rep_Q(rep_RPS033_Sourcebranch);
    sql += " AND CashUpDate >= " + rep_Q(rep_RPS033_Fromdate) + " AND CashUpDate <= " + rep_Q(rep_RPS033_Todate);
    if (!rep_IsAll(rep_RPS033_TillNo)) sql += " AND TillNo = " + rep_Q(rep_RPS033_TillNo);
    // Admin tills are left out only when the option is "N".
    if (rep_Is(rep_RPS033_AdminTills, "N")) sql += " AND AdminTill <> 'Y'";
    sql += " ORDER BY CashupDate, TillNo";
    Dataset q;
    if (!rep_OpenQuery(q, sql, "POSTillHistory", "rep_RPS033_PrintReport")) return false;
    // Nothing found is reported through gErrorMsg and the flag, and the false result keeps the
    // caller from printing.
    if (q.isEmpty()) {
        sfg_SetCursor("RESET");
        gErrorMsg = "No till cash-ups for the selection";
        rep_NothingToPrint = true;
        return false;
    }
    for (q.first(); !q.eof(); q.next()) {
        auto n = [&](const char* f) { return q.fieldByName(f).asFloat(); };
        std::vector<std::string> values = {q.fieldByName("CashupDate").asString(), q.fieldByName("TillNo").asString(),
                                           q.fieldByName("Name").asString(), rep_Num(n("OpenFloat")),
                                           rep_Num(n("CloseFloat"))};
        // Both totals start again for each cash-up. Takings of 100 in Cash and 50 in CreditCards,
        // with the rest zero, give a TillTotal of 150.
        double tillTotal = 0, countTotal = 0;
        for (const char* x : kTakings) {
            tillTotal += n(x);
            values.push_back(rep_Num(n(x)));
        }
        values.push_back(rep_Num(tillTotal));
        for (const char* x : kCounts) {
            countTotal += n(x);
            values.push_back(rep_Num(n(x)));
        }
        values.push_back(rep_Num(countTotal));
        // OverUnder is taken as archived and not worked out from the two totals; the status is
        // derived from that same figure.
        for (const char* x : {"Pickups", "Payouts", "OverUnder"}) values.push_back(rep_Num(n(x)));
        values.push_back(statusOf(n("OverUnder")));
        sfg_AddSQL(rep_InsertSQL(xTable, xColumns, values));
    }
    sfg_SetCursor("RESET");
    // The lookup needs the till number still in this global, and so did the filter above, so the
    // replacement by "number - name" has to come after both.
    rep_RPS033_TillNo = rep_RPS033_SetTillName();
    sr_AddRepCriteria("Till Number", rep_RPS033_TillNo);
    sr_AddRepCriteria("Date Range", rep_RPS033_Fromdate + " - " + rep_RPS033_Todate);
    // The inserts run last, and their outcome decides whether the report is printed.
    return rep_ExecBatch();
}

} // namespace

bool rep_RPS033_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS033_Validation()) return false;
    // One list serves the table creation and the inserts, which keeps the two in step.
    const TempColumns cols = columns();
    RepTempTable work("RPS033");
    if (!work.create(cols)) return false;
    if (!rep_RPS033_PrintReport(work.name(), cols)) return false;
    return rep_PrintRequest("RPT", "RPS033", rep_RPS033_RepName, "SELECT * FROM " + work.name());
}

} // namespace qnl
