// Catalogue members not built yet: each answers "not built yet" through its
// entry, so the schedule logs the report as failed and mails nothing. A member
// built in its own file takes its line out of here.
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"

namespace qnl {


} // namespace qnl
