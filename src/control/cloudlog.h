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

// Whether the cloud holds the DayEndLog row of this installation, gCO,
// gBranch and a run date. Missing: a run ended after the date closed and
// before its upload. Writes nothing.
enum class CloudLogState { Missing, Present, Unknown };
CloudLogState seodl_CloudLogState(const std::string& xRunDate);

// A run ended between the DayEndLog insert and its EOD998 audit update leaves
// that audit row at "0" without an end: once the cloud row is found, the
// date's EOD998 row is completed ("9"), or written complete when there is
// none. False when the audit could not be read or written.
bool seodl_CompleteFoundUpload(const std::string& xRunDate);

// CloudRegisterCustomer read as yes/no ("Y", "Yes", "1", "True" in any case are yes).
bool seodl_RegisterCustomer();

} // namespace qnl
