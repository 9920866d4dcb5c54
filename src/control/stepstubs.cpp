// Steps whose routines are not built yet. Each fails with a fixed reason so
// that the run log shows it and the sequence goes on. When a step is built in
// src/steps, its line here is removed.
#include "common/globals.h"
#include "steps/eodsteps.h"

namespace qnl {

namespace {
bool notBuiltYet() {
    gErrorMsg = "not built yet";
    return false;
}
} // namespace

bool seod_EOD012() { return notBuiltYet(); }
bool seod_EOD013() { return notBuiltYet(); }
bool seod_EOD017() { return notBuiltYet(); }
bool seod_EOD019() { return notBuiltYet(); }
bool seod_EOD024() { return notBuiltYet(); }
bool seod_EOD025() { return notBuiltYet(); }

} // namespace qnl
