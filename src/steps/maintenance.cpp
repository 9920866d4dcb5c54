/*
 * Gives the maintenance steps their audit row, the field audit of item changes, the status update
 * of promotions and a date helper. MaintAuditRow works on the global seod_ fields and keeps its
 * own copy, so a row can be closed properly after other code has used them. maint_PromotionStep
 * shows the usual path: start the row, do the work, then finish or fail. The work itself is
 * collected in the shared SQL batch, and reasons travel back in `why` or gErrorMsg.
 */
#include "steps/maintenance.h"

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/db/connection.h"
#include "platform/os/formats.h"
#include "writers/sysaudit.h"

namespace qnl {

MaintAuditRow::MaintAuditRow(StepInfo info, std::string stepCode, std::string startError, std::string updateError)
    : info_(std::move(info)), stepCode_(std::move(stepCode)), startError_(std::move(startError)),
      updateError_(std::move(updateError)) {}

// Called once the row has started, because only then do the globals describe it.
void MaintAuditRow::save() {
    co_ = seod_CO;
    branch_ = seod_Branch;
    runDate_ = seod_RunDate;
    formCode_ = seod_FormCode;
    formDesc_ = seod_FormDesc;
    startDate_ = seod_StartDate;
    startTime_ = seod_StartTime;
    notes_ = seod_Notes;
}

// Initialises first, so that fields not saved here do not keep what another audit row left in
// them.
void MaintAuditRow::restore() {
    seod_InitAuditFields();
    seod_CO = co_;
    seod_Branch = branch_;
    seod_RunDate = runDate_;
    seod_FormCode = formCode_;
    seod_FormDesc = formDesc_;
    seod_StartDate = startDate_;
    seod_StartTime = startTime_;
    seod_Notes = notes_;
}

// After a failed start the row counts as closed: finish then does nothing and returns true, and
// fail reports without touching the audit.
bool MaintAuditRow::start(const std::string& branch, const std::string& notes) {
    open_ = false;
    if (!step_StartAudit(info_, branch, notes)) {
        reason_ = seod_ReturnMsg;
        gErrorMsg = startError_ + reason_;
        return false;
    }
    save();
    open_ = true;
    return true;
}

bool MaintAuditRow::finish(const std::string& notes, const std::string& status) {
    if (!open_) return true;
    // Closed before the end is written, so if that write fails, a following fail does not try to
    // end the same row again.
    open_ = false;
    restore();
    if (!step_EndAudit(info_, status, notes)) {
        reason_ = seod_ReturnMsg;
        gErrorMsg = updateError_ + reason_;
        return false;
    }
    return true;
}

bool MaintAuditRow::fail(const std::string& reason, const std::string& status) {
    std::string why = reason.empty() ? std::string("failed") : reason;
    // reason_ keeps the cause alone, while the reported text may grow. If ending the row fails
    // too, "disk full" is reported as "disk full / " plus the audit's own message.
    reason_ = why;
    if (open_) {
        open_ = false;
        restore();
        // Set after restore, which initialises the audit fields again and could otherwise wipe it.
        seod_ReturnMsg = why;
        if (!step_EndAudit(info_, status, why)) why += " / " + seod_ReturnMsg;
    }
    return step_Fail(stepCode_, why);
}

// Only adds the audit statement to the current batch. The caller must run the batch, and must not
// clear it between this call and the run.
bool maint_QueueItemAudit(const ItemChange& c, std::string& why) {
    saud_InitAuditFields();
    saud_Branch = c.branch;
    saud_ModCode = "STK";
    saud_FormCode = c.formCode;
    saud_FieldName = c.fieldName;
    saud_FieldDesc = c.fieldDesc;
    saud_StockCode = c.stockCode;
    saud_LinkCode = c.linkCode;
    saud_Description1 = c.description1;
    saud_OldValue = c.oldValue;
    saud_NewValue = c.newValue;
    if (!saud_Write_Audit()) {
        why = "Field audit of " + c.stockCode + (c.linkCode.empty() ? "" : " / " + c.linkCode) + " not built: " +
              saud_ReturnMsg;
        return false;
    }
    sfg_AddSQL(saud_ReturnSQL);
    return true;
}

// Dates are compared as text, so all three must use one format that sorts by date, year first.
// With today on the 5th, 1st to 4th gives "E", 5th to 5th "A" and 6th to 9th "F". Reversed dates
// such as 9th to 3rd match no case and keep their status.
std::string maint_PromotionStatus(const std::string& status, const std::string& fromDate, const std::string& toDate,
                                  const std::string& today) {
    if (fromDate < today && toDate < today) return "E";
    // The first day counts: a promotion of one day is active on it.
    if (fromDate <= today && toDate >= today) return "A";
    if (fromDate > today && toDate > today) return "F";
    return status;
}

// Built on the first call and shared afterwards. The order of the entries is the order in which
// maint_PromotionStep works through them.
const std::vector<PromotionKind>& maint_PromotionKinds() {
    static const std::vector<PromotionKind> kinds = {
        {"STKCprHdr", "GSMCprHdr", "CprNo", "Process Standard Promotions", "Process_Standard_Promotions"},
        {"STKVarPromHdr", "GSMVarPromHdr", "VarPromNo", "Process Variant Promotions", "Process_Variant_Promotions"},
        {"STKComboHdr", "GSMComboHdr", "ComboNo", "Process Combo Promotions", "Process_Combo_Promotions"},
    };
    return kinds;
}

bool maint_ProcessPromotions(const PromotionKind& kind, bool global, std::string& why) {
    const std::string table = global ? kind.globalTable : kind.branchTable;
    const char* routine = global ? kind.globalRoutine : kind.branchRoutine;
    Dataset& q = gData.vQuery1;
    try {
        q = gData.Quenlar.query("SELECT * FROM " + table + " WITH (NOLOCK) ORDER BY [FromDate]");
    } catch (const DbError& e) {
        q.clear();
        sqlErrorDlg("999999", "[" + table + "]", e.what(), "DataUQNL", routine);
        // The dialog empties gErrorMsg: the reason is given after it.
        why = "SQL Error on Table: [" + table + "] :- " + e.what();
        return false;
    }
    // No promotions is a success, and no batch is run.
    if (q.isEmpty()) return true;
    const std::string today = sfg_Date(0);
    sfg_ClearSQL();
    for (q.first(); !q.eof(); q.next()) {
        const std::string status = q.fieldByName("Status").asString();
        // Status "D" is final here: the row is skipped whatever its dates, and in a global run the
        // branch rows with its number are not updated through it either.
        if (status == "D") continue;
        const std::string next = wr_Quote(maint_PromotionStatus(status, q.fieldByName("FromDate").asString(),
                                                                q.fieldByName("ToDate").asString(), today));
        sfg_AddSQL("UPDATE " + table + " SET  [Status] = " + next + " WHERE [RecID] = " +
                   wr_Quote(q.fieldByName("RecID").asInteger()));
        // A global promotion passes its new status to the branch rows with the same number. Both
        // updates are in one batch, and the second selects by number alone, not by company or
        // branch.
        if (global)
            sfg_AddSQL("UPDATE " + std::string(kind.branchTable) + " SET  [Status] = " + next + " WHERE [" +
                       kind.numberColumn + "] = " + wr_Quote(q.fieldByName(kind.numberColumn).asString()));
    }
    // The shared query can be emptied before the run, because the statements already hold the
    // values as text.
    q.clear();
    if (gData.qnl_ExecSQL(1)) return true;
    why = "SQL Error on Table: [" + table + "] :- " + gErrorMsg;
    return false;
}

bool maint_PromotionStep(const StepInfo& step, bool global, const std::string& notes, const std::string& doneNotes) {
    MaintAuditRow row(step, step.code, "[" + step.code + "] ", "[" + step.code + "] ");
    if (!row.start(gBranch, notes)) return false;
    std::string why;
    for (const auto& k : maint_PromotionKinds())
        if (!maint_ProcessPromotions(k, global, why)) return row.fail(why);
    return row.finish(doneNotes);
}

// `out` is written only on success; a date that cannot be parsed leaves it as it was.
bool maint_AddDays(const std::string& date, int days, std::string& out) {
    int y = 0, m = 0, d = 0;
    if (!os::parseDate(date, y, m, d)) return false;
    os::addDays(y, m, d, days);
    out = os::formatDate(y, m, d);
    return true;
}

} // namespace qnl
