#pragma once
// What the item-maintenance steps (price changes, pending deletes,
// housekeeping, purchase-order quantities, promotions) share: an audit row that
// keeps its own fields while other rows are written inside its work, the
// field-change audit row of an item, and a few date and text helpers.
#include <functional>
#include <string>
#include <vector>

#include "common/steppattern.h"

namespace qnl {

// One step-audit row from its opening to its close. The audit fields are
// global, so the row keeps a copy of its own and puts it back before it
// closes: rows written in between (one per price change) do not redirect it.
class MaintAuditRow {
public:
    // stepCode prefixes failure reasons ("[EOD012] "); startError and
    // updateError prefix a failed audit write or update.
    MaintAuditRow(StepInfo info, std::string stepCode, std::string startError, std::string updateError);

    bool start(const std::string& branch, const std::string& notes);
    bool isOpen() const { return open_; }
    // Closes the row with the status and notes; false when the update failed.
    bool finish(const std::string& notes, const std::string& status = "9");
    // Closes the row (when open) with the status, the reason in Notes and
    // ReturnMsg; gErrorMsg := "[CODE] " + reason; false.
    bool fail(const std::string& reason, const std::string& status = "5");
    // The last failure's reason without the step's prefix.
    const std::string& reason() const { return reason_; }

private:
    void save();
    void restore();

    StepInfo info_;
    std::string stepCode_, startError_, updateError_;
    bool open_ = false;
    std::string reason_;
    std::string co_, branch_, runDate_, formCode_, formDesc_, startDate_, startTime_, notes_;
};

// A field-change audit row of an item queued on the SQL batch; false with
// the reason in `why` when the row could not be built.
struct ItemChange {
    std::string branch, formCode, fieldName, fieldDesc, stockCode, linkCode, description1;
    double oldValue = 0, newValue = 0;
};
bool maint_QueueItemAudit(const ItemChange& c, std::string& why);

// ---- promotions -------------------------------------------------------------

// The status of a promotion header on `today` (dates compared as text):
// "E" once both dates have passed, "A" from its first day to its last, "F"
// before it starts; any other combination keeps `status`.
std::string maint_PromotionStatus(const std::string& status, const std::string& fromDate, const std::string& toDate,
                                  const std::string& today);

// Sets the status of every header of one promotion kind, in one batch. With
// `global` the kind's global headers are read, and each status is copied onto
// the branch headers of the same promotion number. False with the reason in
// `why` (a read error shows the error dialog first).
struct PromotionKind {
    const char* branchTable;
    const char* globalTable;
    const char* numberColumn;
    const char* branchRoutine;  // named in the error dialog of the branch steps
    const char* globalRoutine;
};
// Standard, variant and combo promotions, in the order they are processed.
const std::vector<PromotionKind>& maint_PromotionKinds();
bool maint_ProcessPromotions(const PromotionKind& kind, bool global, std::string& why);
// A promotion step: its audit row around the three kinds in order; the first
// kind that fails ends it with "5".
bool maint_PromotionStep(const StepInfo& step, bool global, const std::string& notes, const std::string& doneNotes);

// Tests put a refusal ("code - message") in place of the trigger writer's
// result of the pending-delete step here; empty otherwise.
inline std::function<std::string(const std::string& txTp, const std::string& stockCode)> gMaintTriggerRefusal;

// A date "yyyy/mm/dd" moved by `days`; false for a text that is not a date.
bool maint_AddDays(const std::string& date, int days, std::string& out);

} // namespace qnl
