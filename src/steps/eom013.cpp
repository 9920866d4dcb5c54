// Month-end minimum and maximum levels: for the items of every trade creditor,
// from their average monthly sales over the creditor's window of periods and
// its stock-cover settings (creditor parameters, overridden per branch).
#include <charconv>
#include <cmath>
#include <string>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/text.h"
#include "platform/number.h"
#include "steps/costs_monthend.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOM013", "STOCK Min/Max Levels", StepAuditStyle::Bracketed, "", "seom_EOM013"};
const char* const kModule = "DataUQNL";

// Filled by parameterSettings first and then partly overwritten by seom_EOM013_GetBranchInfo, so
// the order of those two calls decides which value wins. Both factors are percentages of one
// month's average sales: a minFactor of 20 takes a fifth of a month off the cover.
struct CoverSettings {
    int64_t coverDays = 0;   // C
    int64_t months = 0;      // M
    double minFactor = 0;    // percent
    double maxFactor = 0;
};

// The whole trimmed text must be one integer: "12" passes, while "12x" and "1.5" fail because the
// parse stops before the end, and a number too large for int64_t fails through r.ec. On false,
// `out` may still have been changed (12 for "12x"), so use it only after true.
bool parseInt(const std::string& text, int64_t& out) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

std::string readError(const std::string& table, const std::string& account, const std::string& message) {
    return "SQL Error on Table: " + table + " (" + account + ") :- " + message;
}

// The creditor parameters as numbers; false with the reason for a blank or
// non-numeric one.
bool parameterSettings(CoverSettings& s, std::string& why) {
    // Returns false in every case, so each check below can set the reason and leave in one
    // statement. Settings read before the bad one stay in `s`.
    auto bad = [&why](int no, const char* what) {
        why = "Creditor parameter " + std::to_string(no) + " (" + what + ") is not a number: \"" + gParam_CRD[no] + "\"";
        return false;
    };
    if (!parseInt(gParam_CRD[20], s.coverDays)) return bad(20, "cover days");
    if (!parseInt(gParam_CRD[25], s.months)) return bad(25, "sales months");
    if (!parseNumber(gParam_CRD[26], s.minFactor)) return bad(26, "minimum factor");
    if (!parseNumber(gParam_CRD[27], s.maxFactor)) return bad(27, "maximum factor");
    return true;
}

// Returns -1 for a failed read, which the caller must keep apart from 0, a creditor without items.
// The number only decides whether the creditor is worked on and goes into the log;
// seom_EOM013_Process_Items selects its items with its own filter.
int seom_EOM013_Count_Items(const std::string& account, std::string& why) {
    try {
        Dataset r = gData.Quenlar.query("SELECT COUNT(*) AS ItemCnt  FROM STKMaster WITH (NOLOCK)  WHERE CO = " +
                                        wr_Quote(gCO) + " AND Branch = " + wr_Quote(gStkBranch) +
                                        " AND Supplier = " + wr_Quote(account) + " AND Status <> " + wr_Quote("X"));
        return r.isEmpty() ? 0 : static_cast<int>(r.fieldByName("ItemCnt").asInteger());
    } catch (const DbError& e) {
        step_SQLErrorDlg(kModule, "Count_Items", "STKMaster", e.what());
        why = readError("STKMaster", account, e.what());
        return -1;
    }
}

// The creditor's overrides at this branch; a 0 keeps the parameter.
bool seom_EOM013_GetBranchInfo(const std::string& account, CoverSettings& s, std::string& why) {
    // Overrides are looked up under gBranch, although the creditors are listed under gCrdBranch
    // and their items under gStkBranch.
    Dataset r;
    try {
        r = gData.Quenlar.query("SELECT * FROM CRDBranchInfo WITH (NOLOCK)  WHERE CO = " + wr_Quote(gCO) +
                                " AND Branch = " + wr_Quote(gBranch) + " AND Account = " + wr_Quote(account));
    } catch (const DbError& e) {
        step_SQLErrorDlg(kModule, "GetBranchInfo", "CRDBranchInfo", e.what());
        why = readError("CRDBranchInfo", account, e.what());
        return false;
    }
    // No row for this creditor is a normal case: the parameters already in `s` stand.
    if (r.isEmpty()) return true;
    r.first();
    // Each setting is overridden on its own. With parameters of 6 months and 14 cover days, a row
    // holding SalesMonths 3 and AvgStkBulk 0 gives 3 months and 14 days.
    if (const int64_t v = r.fieldByName("AvgStkBulk").asInteger(); v != 0) s.coverDays = v;
    if (const int64_t v = r.fieldByName("SalesMonths").asInteger(); v != 0) s.months = v;
    if (const double v = r.fieldByName("MinimumFactor").asFloat(); v != 0) s.minFactor = v;
    if (const double v = r.fieldByName("MaximumFactor").asFloat(); v != 0) s.maxFactor = v;
    return true;
}

// The window: the M periods up to the ending one (fewer when fewer exist).
bool seom_EOM013_Read_Periods(const std::string& account, int64_t months, int ap, int64_t& fromAP, int64_t& toAP,
                              std::string& why) {
    // `months` goes into TOP() as it is, so the caller must have checked that it is at least 1.
    Dataset r;
    try {
        r = gData.Quenlar.query("SELECT TOP(" + std::to_string(months) + ") * FROM SYSAP WITH (NOLOCK)  WHERE CO = " +
                                wr_Quote(gCO) + " AND AP <= " + wr_Quote(ap) + " ORDER BY AP DESC ");
    } catch (const DbError& e) {
        step_SQLErrorDlg(kModule, "Read_Periods", "SYSAP", e.what());
        why = readError("SYSAP", account, e.what());
        return false;
    }
    if (r.isEmpty()) {
        why = "No accounting periods up to " + std::to_string(ap) + " for the sales of " + account;
        return false;
    }
    // Rows come newest first, so the first row is the end of the window and the last row its
    // start. With periods 21 to 24 on file, ap 24 and months 3, this gives toAP 24 and fromAP 22.
    // With one row both are the same period.
    r.first();
    toAP = r.fieldByName("AP").asInteger();
    r.last();
    fromAP = r.fieldByName("AP").asInteger();
    return true;
}

// Sums the quantities of all rows of one stock code, both end periods included. `sold` is set only
// on success. It runs once for each item, so a creditor with 500 items costs 500 queries.
bool seom_EOM013_Read_SalesStats(const std::string& stockCode, int64_t fromAP, int64_t toAP, double& sold,
                                 std::string& why) {
    try {
        Dataset r = gData.Quenlar.query("SELECT SUM(LinkQty) AS SaleQty  FROM STKDailyStats WITH (NOLOCK)  WHERE CO = " +
                                        wr_Quote(gCO) + " AND Branch = " + wr_Quote(gStkBranch) + " AND Period >= " +
                                        wr_Quote(fromAP) + " AND Period <= " + wr_Quote(toAP) + " AND StockCode = " +
                                        wr_Quote(stockCode));
        sold = r.isEmpty() ? 0 : r.fieldByName("SaleQty").asFloat();
        return true;
    } catch (const DbError& e) {
        step_SQLErrorDlg(kModule, "Read_SalesStats", "STKDailyStats", e.what());
        why = readError("STKDailyStats", stockCode, e.what());
        return false;
    }
}

// The levels of one creditor's items, one batch.
void seom_EOM013_Process_Items(const std::string& account, const CoverSettings& s, int64_t fromAP, int64_t toAP,
                               StepRun& run) {
    Dataset items;
    try {
        items = gData.Quenlar.query("SELECT RecID, StockCode  FROM STKMaster WITH (NOLOCK) WHERE CO = " + wr_Quote(gCO) +
                                    " AND Branch = " + wr_Quote(gStkBranch) + " AND Supplier = " + wr_Quote(account) +
                                    " AND StockType <> " + wr_Quote("C") + " ORDER BY StockCode ");
    } catch (const DbError& e) {
        step_SQLErrorDlg(kStep.code, "Process_Sales", "STKMaster", e.what());
        // Recorded on the run instead of returned: this function is void, and the caller goes on
        // with the next creditor.
        run.failed(readError("STKMaster", account, e.what()));
        return;
    }
    // The updates below are added without "NEW", so the batch has to be emptied here or statements
    // left from earlier work would be run with them.
    sfg_ClearSQL();
    for (items.first(); !items.eof(); items.next()) {
        const std::string code = items.fieldByName("StockCode").asString();
        double sold = 0;
        std::string why;
        // An item whose sales cannot be read keeps its levels.
        if (!seom_EOM013_Read_SalesStats(code, fromAP, toAP, sold, why)) {
            run.failed(why);
            continue;
        }
        // Example: 180 sold over 3 months is 60 a month and 2 a day. With 14 cover days the cover
        // is 28. A minimum factor of 20 gives qMin 12 and a maximum factor of 50 gives qMax 30, so
        // MinQty becomes 16 and MaxQty 58. An item with no sales gets 0 for both.
        const double monthly = sold != 0 && s.months != 0 ? sold / static_cast<double>(s.months) : 0;
        // A month counts as 30 days whatever the calendar says.
        const double daily = monthly != 0 ? monthly / 30 : 0;
        double qMin = 0, qMax = 0;
        bool ok = true;
        // Only the two margins go through the rounding; the cover is used with its fraction. A
        // false result here skips the second rounding and sends the item to the out-of-range
        // branch.
        if (monthly != 0 && s.minFactor != 0) ok = step_RoundFinite(monthly * s.minFactor / 100, 0, qMin);
        if (ok && monthly != 0 && s.maxFactor != 0) ok = step_RoundFinite(monthly * s.maxFactor / 100, 0, qMax);
        const double cover = static_cast<double>(s.coverDays) * daily;
        const double minQty = cover - qMin, maxQty = cover + qMax;
        // Keeps an infinite or NaN level out of the SQL text. Only this item is left out; updates
        // already added for the creditor's other items are still run.
        if (!ok || !std::isfinite(minQty) || !std::isfinite(maxQty)) {
            run.failed("Levels of " + code + " out of range");
            continue;
        }
        sfg_AddSQL("UPDATE STKMaster SET  MinQty = " + wr_Quote(minQty) + ", MaxQty = " + wr_Quote(maxQty) +
                   " WHERE RecID = " + wr_Quote(items.fieldByName("RecID").asString()));
    }
    // One execution for the whole creditor, after the loop. A failure is noted against this
    // creditor and does not stop the ones after it.
    if (!gData.qnl_ExecSQL(1)) run.failed("Levels of " + account + "'s items not written: " + gErrorMsg);
}

// Every trade creditor of the creditor branch. False (reason in `why`) when
// the step cannot go on: no creditor list, or unusable parameters.
bool seom_EOM013_Calculate_MinMax(int ap, StepRun& run, std::string& why) {
    // This is a reference to the shared gData.vQuery1, and the loop below walks it while other
    // queries run. The helpers called in the loop therefore read into datasets of their own; one
    // that used vQuery1 would replace the creditor list in mid-loop.
    Dataset& creditors = gData.vQuery1;
    try {
        creditors = gData.Quenlar.query("SELECT Account, Name  FROM CRDMaster WITH (NOLOCK)  WHERE CO = " + wr_Quote(gCO) +
                                        " AND Branch = " + wr_Quote(gCrdBranch) + " AND Trade = " + wr_Quote("Y") +
                                        " ORDER BY Account ");
    } catch (const DbError& e) {
        creditors.clear();
        step_SQLErrorDlg(kModule, "Calculate_MinMax", "CRDMaster", e.what());
        why = std::string("SQL Error on Table: CRDMaster :- ") + e.what();
        return false;
    }
    // An empty creditor list fails the step; it does not count as a month with nothing to do.
    if (creditors.isEmpty()) {
        syss_WriteMemo("[EOM013] NO Trade Creditors FOUND");
        why = "NO Trade Creditors FOUND";
        return false;
    }
    const int total = creditors.recordCount();
    syss_WriteMemo("[EOM013] Trade Creditors Found : " + std::to_string(total));
    int n = 0;
    for (creditors.first(); !creditors.eof(); creditors.next()) {
        ++n;
        const std::string account = creditors.fieldByName("Account").asString();
        // `reason` concerns one creditor and is passed to run.failed before going on, while `why`
        // is the text that ends the whole step.
        std::string reason;
        const int count = seom_EOM013_Count_Items(account, reason);
        if (count < 0) {
            run.failed(reason);
            continue;
        }
        // Skipped before the settings are read, so a bad parameter goes unnoticed as long as no
        // creditor has items.
        if (count == 0) continue;
        syss_WriteMemo("[EOM013] Processing Creditor : [" + std::to_string(n) + "/" + std::to_string(total) + "] " +
                       sfg_PADR(trimmed(account), ' ', 20) + " Items Listed: " + std::to_string(count));
        // Declared inside the loop so that one creditor's branch overrides cannot carry over to
        // the next.
        CoverSettings s;
        // Ends the step, because the parameters are shared: a value that cannot be read for one
        // creditor cannot be read for the next either.
        if (!parameterSettings(s, why)) {
            creditors.clear();
            return false;
        }
        if (!seom_EOM013_GetBranchInfo(account, s, reason)) {
            run.failed(reason);
            continue;
        }
        // Checked after the overrides, since either source may supply the value, and before it is
        // used in TOP() and as a divisor. Creditors handled earlier in the loop keep their new
        // levels, because each had its own batch.
        if (s.months < 1) {
            why = "Sales months of " + account + " is " + std::to_string(s.months) + ": at least 1 is needed";
            creditors.clear();
            return false;
        }
        int64_t fromAP = 0, toAP = 0;
        // Without its own window the creditor's levels are left as they are.
        if (!seom_EOM013_Read_Periods(account, s.months, ap, fromAP, toAP, reason)) {
            run.failed(reason);
            continue;
        }
        seom_EOM013_Process_Items(account, s, fromAP, toAP, run);
    }
    creditors.clear();
    syss_WriteMemo("[EOM013] Processing Creditors...DONE");
    return true;
}

} // namespace

// A branch of category "H" returns true before run.start, so no audit row is started for it. The
// missing-period check comes after run.start, so that the failure is reported on a started row.
bool seom_EOM013() {
    StepRun run(kStep);
    const int ap = sld_GetPeriod(gEODRunDate);
    if (gBRCategory == "H") return true;
    if (!run.start(gBranch, kStep.desc)) return false;
    if (ap == 0) return run.fail("No accounting period for " + gEODRunDate);
    std::string why;
    if (!seom_EOM013_Calculate_MinMax(ap, run, why)) return run.fail(why);
    return run.finish(kStep.desc + " - Completed");
}

} // namespace qnl
