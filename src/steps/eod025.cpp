// EOD025: the status of every global promotion header from its dates, copied
// onto the branch headers of the same promotion, so that after the branch
// statuses (EOD024) a branch header of a global promotion follows the global one.
#include "steps/eodsteps.h"
#include "steps/maintenance.h"

namespace qnl {

bool seod_EOD025() {
    return maint_PromotionStep({"EOD025", "Process Promotions", StepAuditStyle::Bracketed, "", "seod_EOD025"}, true,
                               "Process Promotions", "Processing Promotion Status - Completed");
}

} // namespace qnl
