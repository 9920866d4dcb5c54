// EOD017: old finished work of a branch deleted by the ages set in its
// parameters: closed sales orders and quotations, closed parked sales and
// processed trigger rows. The cut-offs follow the machine's date.
// Finished is status "C" or "9". The ages are branch parameters 71, 72, 73
// and 146 in days (blank or 0 is off; 74, dispatch notes, clears nothing).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/routines.h"
#include "platform/db/connection.h"
#include "steps/eodsteps.h"
#include "steps/maintenance.h"
#include "writers/writer.h"

namespace qnl {

namespace {

// Reads the ages once, then lets the fan-out run the clearing branch by branch. Each branch opens
// an audit row, clears the document kinds and then the trigger tables whose age is above 0, and
// closes the row. A Clearing object travels through those calls and gathers the counts for the
// closing note and the first failure. Documents are listed first and then deleted in batches,
// whereas triggers are counted and deleted by one shared condition. The clearings return nothing,
// so a failure in one does not keep the next from running; it only decides how the branch ends.
const StepInfo kStep{"EOD017", "Process HouseKeeping", StepAuditStyle::Bracketed, "", "seod_EOD017"};
const char* kQueryModule = "DataUQNL";
// Documents deleted per transaction, so that a large backlog never makes one huge batch.
constexpr size_t kDocsPerBatch = 1000;

// An age in whole days from a branch parameter; 0 (off) unless above 0.
int ageOf(int paramNo) {
    const double v = sfg_IsNumeric(sfqnl_GetParam("BRANCH", paramNo));
    // Written as a negated comparison so that NaN also counts as off, as do negatives and
    // fractions below 1: 0.5 gives 0, while 30.9 is cut to 30.
    if (!(v >= 1)) return 0;
    // The cap comes before the cast because converting a double too large for an int is undefined
    // behaviour.
    return static_cast<int>(std::min(v, 999999.0));
}

struct Ages {
    int orders = 0, quotes = 0, parked = 0, dispatch = 0, triggers = 0;
};

// What one branch's clearings found, and the first thing that failed.
struct Clearing {
    std::string branch, notes, failure;
    void failed(const std::string& why) {
        // Later failures are dropped, so the audit row names the first one.
        if (failure.empty()) failure = why;
    }
};

// The cut-off day itself is included, since the callers compare with <=. With an age of 30 on 31
// May the cut-off is 1 May, and work dated 1 May or earlier goes. On false the caller must delete
// nothing, as there is no valid date to compare with.
bool cutOff(int age, std::string& out, Clearing& c) {
    if (maint_AddDays(wr_MachineDate(), -age, out)) return true;
    c.failed("Machine date " + wr_MachineDate() + " is not a date");
    return false;
}

struct DocKind {
    const char* header;
    const char* details;
    // An empty value selects the query without a TxTp condition; the details are still deleted by
    // the TxTp read from each header row.
    const char* txTp;   // "" for parked sales
    const char* label;
    const char* routine;
};
const DocKind kOrders{"ORDHeader", "ORDDetails", "DEBSOR", "[ Sales Orders Cleared : ", "Clear_SalesOrders"};
const DocKind kQuotes{"ORDHeader", "ORDDetails", "DEBQOT", "[ Quotations Cleared : ", "Clear_Quotations"};
const DocKind kParked{"POSParkHeader", "POSParkDetails", "", "[ Park Sales Cleared : ", "Clear_ParkSales"};

void seod_EOD017_Clear_Documents(const DocKind& k, int age, Clearing& c) {
    std::string cut;
    if (!cutOff(age, cut, c)) return;
    const std::string co = wr_Quote(gCO), br = wr_Quote(c.branch);
    const std::string finished = " AND Status IN (" + wr_Quote("C") + "," + wr_Quote("9") + ")";
    const std::string sql =
        *k.txTp ? "SELECT * FROM " + std::string(k.header) + " WITH (NOLOCK)  WHERE CO = " + co + " AND Branch = " + br +
                      " AND TxTp = " + wr_Quote(k.txTp) + " AND TranDate <= " + wr_Quote(cut) + finished
                : "SELECT * FROM " + std::string(k.header) + " WITH (NOLOCK)  WHERE CO = " + co + " AND Branch = " + br +
                      finished + " AND TranDate <= " + wr_Quote(cut);
    struct Doc {
        int64_t recID;
        std::string co, branch, txTp, docNo;
    };
    // The keys are copied out before any delete runs, so the batches work from a fixed list.
    std::vector<Doc> docs;
    try {
        Dataset q = gData.Quenlar.query(sql);
        for (q.first(); !q.eof(); q.next())
            docs.push_back({q.fieldByName("RecID").asInteger(), q.fieldByName("CO").asString(),
                            q.fieldByName("Branch").asString(), q.fieldByName("TxTp").asString(),
                            q.fieldByName("DocNo").asString()});
    } catch (const DbError& e) {
        step_SQLErrorDlg(kQueryModule, k.routine, k.header, e.what());
        c.failed("SQL Error on Table: " + std::string(k.header) + " :- " + e.what());
        return;
    }
    // This is the number found, noted before deleting, so after a failed batch it can exceed the
    // number really cleared.
    c.notes += k.label + std::to_string(docs.size()) + "]     ";
    for (size_t from = 0; from < docs.size(); from += kDocsPerBatch) {
        sfg_ClearSQL();
        for (size_t i = from; i < std::min(docs.size(), from + kDocsPerBatch); ++i) {
            const Doc& d = docs[i];
            sfg_AddSQL("DELETE FROM " + std::string(k.header) + "  WHERE RecID = " + wr_Quote(d.recID));
            // Details are reached only through their header's key, so both deletes belong in the
            // same batch: details left behind without a header would not be found by a later run.
            sfg_AddSQL("DELETE FROM " + std::string(k.details) + "  WHERE CO = " + wr_Quote(d.co) + " AND Branch = " +
                       wr_Quote(d.branch) + " AND TxTp = " + wr_Quote(d.txTp) + " AND DocNo = " + wr_Quote(d.docNo));
        }
        if (!gData.qnl_ExecSQL(1)) {
            // The batch's start index equals the documents already cleared. With 2500 found,
            // batches start at 0, 1000 and 2000; if the third fails, the text says 2000 of 2500
            // and the first two batches stay deleted.
            c.failed("SQL Error on Table: " + std::string(k.header) + " (" + std::to_string(from) + " of " +
                     std::to_string(docs.size()) + " cleared) :- " + gErrorMsg);
            return;
        }
    }
}

void seod_EOD017_Clear_Triggers(int age, Clearing& c) {
    std::string cut;
    if (!cutOff(age, cut, c)) return;
    const std::string where = " WHERE CO = " + wr_Quote(gCO) + " AND Branch = " + wr_Quote(c.branch) +
                              " AND Status = " + wr_Quote("9") + " AND CreateDate <= " + wr_Quote(cut);
    const struct {
        const char* table;
        const char* deleteFrom;
        const char* label;
    } parts[] = {{"SvrTrig", "SVRTrig", "[ SvrTrig Records : "}, {"SVRHQTrig", "SVRHQTrig", "[ SVRHQTrig Records : "}};
    for (const auto& p : parts) {
        int64_t count = 0;
        try {
            Dataset q = gData.Quenlar.query("SELECT COUNT(*) AS Triggers  FROM " + std::string(p.table) +
                                            " WITH (NOLOCK) " + where);
            if (!q.isEmpty()) count = q.fieldByName("Triggers").asInteger();
        } catch (const DbError& e) {
            step_SQLErrorDlg(kQueryModule, "seod_EOD017_Clear_Triggers", p.table, e.what());
            c.failed("SQL Error on Table: " + std::string(p.table) + " :- " + e.what());
            // A failed count leaves this table untouched and skips any table after it, whereas a
            // failed delete below is only recorded and the loop goes on.
            return;
        }
        c.notes += p.label + std::to_string(count) + "]     ";
        sfg_AddSQL("DELETE FROM " + std::string(p.deleteFrom) + where, "NEW");
        if (!gData.qnl_ExecSQL(1)) c.failed("SQL Error on Table: " + std::string(p.table) + " :- " + gErrorMsg);
    }
}

BranchResult seod_EOD017_Clear_Data(const std::string& branch, const Ages& ages) {
    MaintAuditRow row(kStep, kStep.code, "[EOD017] ", "[EOD017] ");
    if (!row.start(branch, kStep.desc)) return BranchResult::Stop;
    Clearing c;
    c.branch = branch;
    try {
        if (ages.orders > 0) seod_EOD017_Clear_Documents(kOrders, ages.orders, c);
        if (ages.quotes > 0) seod_EOD017_Clear_Documents(kQuotes, ages.quotes, c);
        if (ages.parked > 0) seod_EOD017_Clear_Documents(kParked, ages.parked, c);
        // Dispatch notes (an age in parameter 74) have nothing of their own to clear.
        if (ages.triggers > 0) seod_EOD017_Clear_Triggers(ages.triggers, c);
    } catch (const std::exception& e) {
        // An exception may leave a half-built batch, which must not be executed along with later
        // statements.
        sfg_ClearSQL();
        c.failed(e.what());
    }
    if (!c.failure.empty()) {
        // The counts gathered so far follow the reason, because other clearings may have
        // succeeded.
        row.fail(c.failure + (c.notes.empty() ? "" : " : " + c.notes));
        return BranchResult::Failed;
    }
    if (!row.finish("Process HouseKeeping - Completed : " + c.notes)) return BranchResult::Stop;
    return BranchResult::Ok;
}

} // namespace

bool seod_EOD017() {
    Ages ages;
    ages.orders = ageOf(71);
    ages.quotes = ageOf(72);
    ages.parked = ageOf(73);
    ages.dispatch = ageOf(74);
    ages.triggers = ageOf(146);
    // The ages are captured by reference, so the fan-out must finish its calls before this
    // function returns.
    return step_FanOut(kStep.code, [&ages](const std::string& branch, bool) {
        return seod_EOD017_Clear_Data(branch, ages);
    });
}

} // namespace qnl
