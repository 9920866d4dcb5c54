// EOD010: every item's current costs into the day columns of STKDailyCosts,
// from the run day to the end of the period. One row per item pack (stock code
// and link code) and period, under the stock branch of the branch processed.
// Costs written: last, average, buying and the two rebates (base cost 0); a
// new row gets all 31 days. Consignment ("C") and archived ("X") items are
// left out. A head office works on each trading branch's items, under that
// branch's own stock branch. A branch without items closes "9" with a note; a
// run date in no accounting period fails the step instead of writing period 0.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "platform/raised_error.h"
#include "steps/eodsteps.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD010", "Update Daily Costs", StepAuditStyle::Bracketed, "", ""};
constexpr int kBatchItems = 100;

void logLine(const std::string& s) { syss_WriteMemo(s, lmtInformation, ldNone); }

std::string dd(int day) { return (day < 10 ? "0" : "") + std::to_string(day); }

// The unit state of the item being saved.
struct CostRow {
    std::string stockCode, linkCode;
    double lastCost = 0, avgCost = 0, buyCost = 0, rebLast = 0, rebAvg = 0;
};

const std::string& columnList() {
    static const std::string cols = [] {
        std::string s = "[CO], [Branch], [StockCode], [LinkCode], [Period], [Description2]";
        for (int d = 1; d <= 31; ++d)
            for (const char* c : {"LastCost", "BaseCost", "AvgCost", "BuyCost", "RebLast", "RebAvg"})
                s += ", [" + std::string(c) + dd(d) + "]";
        return s;
    }();
    return cols;
}

void append(std::string& s, std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) s.append(p);
}

// The statement runs to 16 KB for an early day of the month, once per item and
// day: one day's assignments and one day's values are made once and copied.
void seod_EOD010_Save_Costs(const CostRow& r, const std::string& stockBranch, int day, int period) {
    const std::string co = wr_Quote(gCO), br = wr_Quote(stockBranch), code = wr_Quote(r.stockCode),
                      link = wr_Quote(r.linkCode), per = wr_Quote(period);
    const std::string last = wr_Quote(r.lastCost), avg = wr_Quote(r.avgCost), buy = wr_Quote(r.buyCost),
                      rebLast = wr_Quote(r.rebLast), rebAvg = wr_Quote(r.rebAvg), zero = wr_Quote("0");

    // One day's assignments, the day number's two digits at dayAt.
    std::string sets;
    size_t dayAt[6];
    int k = 0;
    for (auto [name, value] : {std::pair<const char*, const std::string*>{"[LastCost", &last}, {",[AvgCost", &avg},
                               {",[RebLast", &rebLast}, {",[RebAvg", &rebAvg}, {",[BuyCost", &buy}, {",[BaseCost", &zero}}) {
        sets += name;
        dayAt[k++] = sets.size();
        append(sets, {"00] = ", *value});
    }
    std::string values;
    append(values, {", ", last, ", ", zero, ", ", avg, ", ", buy, ", ", rebLast, ", ", rebAvg});

    std::string s;
    s.reserve(200 + 2 * co.size() + 2 * br.size() + 3 * code.size() + 3 * link.size() + 3 * per.size() +
              static_cast<size_t>(32 - day) * (sets.size() + 1) + columnList().size() + 31 * values.size());
    append(s, {"IF EXISTS ( SELECT [RecID] FROM STKDailyCosts WITH (NOLOCK) WHERE [CO] = ", co, " AND [Branch] = ", br,
               " AND [StockCode] = ", code, " AND [LinkCode] = ", link, " AND [Period] = ", per,
               " ) UPDATE STKDailyCosts SET "});
    for (int d = day; d <= 31; ++d) {
        if (d > day) s += ',';
        const size_t at = s.size();
        s += sets;
        for (size_t p : dayAt) {
            s[at + p] = static_cast<char>('0' + d / 10);
            s[at + p + 1] = static_cast<char>('0' + d % 10);
        }
    }
    append(s, {" WHERE CO = ", co, " AND Branch = ", br, " AND StockCode = ", code, " AND LinkCode = ", link,
               " AND Period = ", per, " ELSE INSERT INTO STKDailyCosts ( ", columnList(), " ) VALUES ( ", co, ", ", br,
               ", ", code, ", ", link, ", ", per, ", ", wr_Quote("")});
    for (int d = 1; d <= 31; ++d) s += values;
    s += ')';
    sfg_AddSQL(s);
}

// False with gErrorMsg on failure; itemsRead tells how many items the branch has.
bool seod_EOD010_Process_COSTS(const std::string& branch, const std::string& stockBranch, int day, int period,
                               int& itemsRead) {
    itemsRead = 0;
    std::vector<CostRow> rows;
    try {
        Dataset q = gData.Quenlar.query(
            "SELECT StockCode, LinkCode, Description1, LastCostExcl, AvgCostExcl, BuyCostExcl,  RebateAvgExcl, "
            "RebateLastExcl  FROM STKMaster WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) + " AND Branch = " +
            sqlQuoted(branch) + " AND StockType <> " + sqlQuoted("C") + " AND [Status] <> " + sqlQuoted("X") +
            " ORDER BY StockCode, LinkCode ");
        for (q.first(); !q.eof(); q.next()) {
            CostRow r;
            r.stockCode = q.fieldByName("StockCode").asString();
            r.linkCode = q.fieldByName("LinkCode").asString();
            r.lastCost = q.fieldByName("LastCostExcl").asFloat();
            r.avgCost = q.fieldByName("AvgCostExcl").asFloat();
            r.buyCost = q.fieldByName("BuyCostExcl").asFloat();
            r.rebLast = q.fieldByName("RebateLastExcl").asFloat();
            r.rebAvg = q.fieldByName("RebateAvgExcl").asFloat();
            rows.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        gErrorMsg = std::string("[EOD010] SQL Error Reading [STKMaster]: ") + e.what();
        return false;
    }
    itemsRead = static_cast<int>(rows.size());
    if (rows.empty()) return true;

    sfg_ClearSQL();
    int done = 0, queued = 0;
    for (const auto& r : rows) {
        seod_EOD010_Save_Costs(r, stockBranch, day, period);
        ++done;
        if (++queued == kBatchItems) {
            logLine("Processing Daily Costs - Processed Records : " + std::to_string(done) + " / " +
                    std::to_string(itemsRead));
            if (!gData.qnl_ExecSQL(1)) {
                gErrorMsg = "[EOD010] " + gErrorMsg;
                return false;
            }
            sfg_ClearSQL();
            queued = 0;
        }
    }
    logLine("Processing Daily Costs - Processed Records : " + std::to_string(done));
    if (!gData.qnl_ExecSQL(1)) {
        gErrorMsg = "[EOD010] " + gErrorMsg;
        return false;
    }
    return true;
}

// One branch with its own audit row; a head-office fan-out stops only when an
// audit row could not be written.
BranchResult processBranch(const std::string& branch, bool headOffice) {
    auto auditError = [&] {
        gErrorMsg = headOffice ? "[EOD010] Branch : " + branch + "\r" + seod_ReturnMsg : "[EOD010] " + seod_ReturnMsg;
        return BranchResult::Stop;
    };
    if (!step_StartAudit(kStep, branch, headOffice ? "Update Daily Costs - Started" : "Update Daily Costs"))
        return auditError();

    std::string failure;
    int items = 0;
    try {
        const int day = step_DayOfMonth(gEODRunDate);
        const int period = sld_GetPeriod(gEODRunDate);
        // A head office keys each trading branch's rows by that branch's own stock branch.
        const std::string stockBranch = headOffice ? step_ShareBranches(gCO, branch).stock : gStkBranch;
        if (day == 0) failure = "[EOD010] Run date " + gEODRunDate + " has no day of the month";
        else if (period == 0) failure = "[EOD010] Run date " + gEODRunDate + " lies in no accounting period";
        else if (!seod_EOD010_Process_COSTS(branch, stockBranch, day, period, items)) failure = gErrorMsg;
    } catch (const std::exception& e) {
        failure = std::string("[EOD010] ") + e.what();
    }
    if (!failure.empty()) {
        step_EndAudit(kStep, "5", failure);
        gErrorMsg = failure;
        return BranchResult::Failed;
    }

    std::string notes;
    if (items == 0) {
        notes = "EOD010 : No Stock Items FOUND";
        logLine("EOD010 : No Stock Items FOUND - Branch : " + branch);
    } else {
        notes = headOffice ? "Update Daily Costs - Complete" : "Records Processed: " + std::to_string(items);
    }
    if (!step_EndAudit(kStep, "9", notes)) return auditError();
    return BranchResult::Ok;
}

} // namespace

bool seod_EOD010() {
    return step_Guarded(kStep.code, [] { return step_FanOut(kStep.code, processBranch); });
}

} // namespace qnl
