// Catalogue members not built yet: each answers "not built yet" through its
// entry, so the schedule logs the report as failed and mails nothing. A member
// built in its own file takes its line out of here.
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"

namespace qnl {

bool rep_RPS004_Process() { return rep_NotBuiltYet(); }
bool rep_RPS005_Process() { return rep_NotBuiltYet(); }
bool rep_RPS006_Process() { return rep_NotBuiltYet(); }
bool rep_RPS008_Process() { return rep_NotBuiltYet(); }
bool rep_RPS033_Process() { return rep_NotBuiltYet(); }
bool rep_RPS038_Process() { return rep_NotBuiltYet(); }
bool rep_RPS056_Process() { return rep_NotBuiltYet(); }
bool rep_RPS059_Process() { return rep_NotBuiltYet(); }

} // namespace qnl
