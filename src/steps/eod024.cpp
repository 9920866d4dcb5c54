// EOD024: the status of every branch promotion header (standard, variant and
// combo) from its dates.
// By the server's date: "E" ended, "A" from its first day to its last, "F"
// ahead; "D" is left alone.
#include "common/globals.h"
#include "steps/eodsteps.h"
#include "steps/maintenance.h"

namespace qnl {

bool seod_EOD024() {
    if (gBRCategory == "H") return true;
    return maint_PromotionStep({"EOD024", "Promotion Status", StepAuditStyle::Bracketed, "", "seod_EOD024"}, false,
                               "Promotion Status Flag Updates", "Promotion Status Flag Updates - Completed");
}

} // namespace qnl
