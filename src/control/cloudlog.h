#pragma once
// Upload of a company's day-end log row to the cloud control database
// (QuenlarControl, connection RemoteDB), with the audit rows EOD900 and EOD998.
#include <string>

namespace qnl {

// Connects, ensures the customer row when asked to, writes the DayEndLog row
// and closes the cloud connection. Always true.
bool seodl_CloudLogs();
// True when connected and the EOD900 row was closed.
bool seodl_CloudConnect();
// True when the installation's CustomerMst row exists or was inserted.
bool seod1_Find_Customer();
// The result of the DayEndLog insert; false when an audit row was not written.
bool seodl_Update_EODLogs();

// True when the cloud is reached and holds no DayEndLog row of this
// installation, gCO, gBranch and the run date: a run that was ended after the
// date closed and before its upload. Writes nothing; false when it cannot tell.
bool seodl_CloudLogMissing(const std::string& xRunDate);

// CloudRegisterCustomer read as yes/no ("Y", "Yes", "1", "True" in any case are yes).
bool seodl_RegisterCustomer();

} // namespace qnl
