#pragma once
// Installation settings kept outside the databases: keys of section
// [Installation] of qnlEOD.ini, in the folder of the configuration file.
// The environment variable QNL_DAYEND_PASSWORD, when set, takes the place of
// DayEndPassword. No value read here is ever logged, shown or written.
#include <string>
#include <vector>

namespace qnl {

struct TInstallation {
    std::string DayEndPassword;
    std::string PrivilegedUserCode;
    std::string CloudAccount;
    std::string CloudCustomerNumber;
    std::string CloudCustomerName;
    std::string CloudRegisterCustomer;
};

// Reads qnlEOD.ini from the folder of the configuration file (gConfigFolder).
// A missing file leaves every setting blank and is said once in the run log,
// with where it was looked for; lines that are
// not INI text are reported in the run log by line number only. True when the
// file was found and read.
bool inst_LoadInstallation();
// The same from an explicit folder.
bool inst_LoadInstallationFrom(const std::string& folder);

// The settings (read once, at the first call, when not loaded yet).
const TInstallation& inst_Settings();
// DayEndPassword, or QNL_DAYEND_PASSWORD when that is set.
std::string inst_DayEndPassword();
std::string inst_PrivilegedUserCode();

// Where the day-end password comes from, for a refused log-in: the variable
// QNL_DAYEND_PASSWORD, the settings file that was read, or the settings file
// that is missing and where it was looked for. Never the password itself.
std::string inst_PasswordSource();

// Forgets what was read (tests).
void resetInstallation();

} // namespace qnl
