/*
 * Keeps one copy of the installation settings in memory, filled from qnlEOD.ini on first use or by
 * an explicit load. Each load first wipes the settings and the three path strings, then sets at
 * most one of those strings according to how it ended: missing, unreadable or read.
 * inst_PasswordSource turns that string into text for a refused log-in, so the settings and the
 * strings must always change together.
 */
#include "common/installation.h"

#include <cstdlib>
#include <filesystem>

#include "common/config.h"
#include "common/ini.h"
#include "common/runlog.h"

namespace qnl {

namespace {

TInstallation gInstallation;
bool gInstallationLoaded = false;
std::string gMissingFile;  // where qnlEOD.ini was looked for and not found
std::string gReadFile;     // the qnlEOD.ini that was read
std::string gUnreadableFile;  // the qnlEOD.ini that is there and why it cannot be read

const char* kSection = "Installation";

// Only a forward slash counts as a separator: "conf" and "conf/" both give "conf/qnlEOD.ini", and
// an empty folder gives the bare name.
std::string joinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace

bool inst_LoadInstallationFrom(const std::string& folder) {
    gInstallation = TInstallation{};
    // Set before the file is looked for, so a failed load also counts as done and inst_Settings
    // does not repeat the search and its warning at each call.
    gInstallationLoaded = true;
    gMissingFile.clear();
    gReadFile.clear();
    gUnreadableFile.clear();
    // Without a folder nothing is looked for or logged, and all three path strings stay empty.
    if (folder.empty()) return false;
    const std::string path = joinFolder(folder, "qnlEOD.ini");
    // With an error code passed in, a failed check gives false instead of throwing and takes the
    // missing-file branch.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        gMissingFile = path;
        syss_WriteMemo("Installation settings file qnlEOD.ini is missing (looked for " + path +
                           "): the day-end password and the cloud settings are blank",
                       lmtWarning, ldNone);
        return false;
    }

    IniFile ini;
    std::string why = sfg_UnreadableReason(path);
    if (why.empty() && !ini.load(path)) why = "it could not be read whole";
    if (!why.empty()) {
        gUnreadableFile = path + " cannot be read: " + why;
        syss_WriteMemo("Installation settings file qnlEOD.ini could not be read: " + gUnreadableFile +
                           ": the day-end password and the cloud settings are blank",
                       lmtWarning, ldNone);
        return false;
    }
    // Only the line numbers: a line that is not INI text may still hold a secret.
    for (const auto& p : ini.problems()) {
        auto colon = p.find(':');
        syss_WriteMemo("Installation settings file qnlEOD.ini: " + p.substr(0, colon) + " is not a setting and was skipped",
                       lmtWarning, ldNone);
    }
    gReadFile = path;
    gInstallation.DayEndPassword = ini.readString(kSection, "DayEndPassword");
    gInstallation.PrivilegedUserCode = ini.readString(kSection, "PrivilegedUserCode");
    gInstallation.CloudAccount = ini.readString(kSection, "CloudAccount");
    gInstallation.CloudCustomerNumber = ini.readString(kSection, "CloudCustomerNumber");
    gInstallation.CloudCustomerName = ini.readString(kSection, "CloudCustomerName");
    gInstallation.CloudRegisterCustomer = ini.readString(kSection, "CloudRegisterCustomer");
    return true;
}

bool inst_LoadInstallation() { return inst_LoadInstallationFrom(gConfigFolder); }

const TInstallation& inst_Settings() {
    if (!gInstallationLoaded) inst_LoadInstallation();
    return gInstallation;
}

std::string inst_DayEndPassword() {
    // A variable that is set but empty still wins over the file, since only a null pointer falls
    // through.
    if (const char* env = std::getenv("QNL_DAYEND_PASSWORD")) return env;
    return inst_Settings().DayEndPassword;
}

std::string inst_PrivilegedUserCode() { return inst_Settings().PrivilegedUserCode; }

std::string inst_PasswordSource() {
    if (std::getenv("QNL_DAYEND_PASSWORD")) return "the password comes from QNL_DAYEND_PASSWORD";
    // Called only for its side effect: it makes sure a load has run, so the path strings tested
    // below are filled.
    inst_Settings();
    if (!gMissingFile.empty()) return "the installation settings file " + gMissingFile + " is missing";
    if (!gUnreadableFile.empty()) return "the installation settings file " + gUnreadableFile;
    return gReadFile.empty() ? "" : "the password comes from DayEndPassword of " + gReadFile;
}

void resetInstallation() {
    gMissingFile.clear();
    gReadFile.clear();
    gUnreadableFile.clear();
    gInstallation = TInstallation{};
    gInstallationLoaded = false;
}

} // namespace qnl
