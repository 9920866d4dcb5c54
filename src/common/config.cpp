/*
 * Builds the start-up state of a run in the globals of the header: program home and machine
 * identity, the values of the configuration file, and the company database's version.
 * sfg_InitGlobalVars has to run before sfg_ReportUnsafeFolders, which works from the home it
 * stores. sfg_ReadSysReg finds the configuration file, checks that it can be read, and replaces
 * gSysReg in one move. The connection code then passes those values through
 * sfg_BuildUNIConnectionStr, and slic_CheckDBVersions needs the company connection already open.
 */
#include "common/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/ini.h"
#include "common/runlog.h"
#include "platform/db/connection.h"
#include "platform/os/folders.h"
#include "platform/os/machine.h"

namespace qnl {

namespace {

std::string trimmed(const std::string& s) {
    // For " ALL" and a line end, a is 1 and b is 3, so three characters are kept. Text of nothing
    // but blanks has no first character to keep and gives "".
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string programFileName() {
    char buf[4096];
    // readlink adds no closing null, so the string is built from the returned length. An error or
    // an empty result gives "".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

// Every key of the configuration file, in reading order, with its default.
struct KeyDef {
    const char* section;
    const char* key;
    const char* def;
};
// A key is read from the file when it has a row here, and SysRegValues::value finds no others. A
// new setting therefore needs its row first, then its copy into a field in sfg_ReadSysReg. The
// default stands when the file lacks the key.
const KeyDef kKeys[] = {
    {"System", "Format", "A"},
    {"Common", "Connector", ""}, {"Common", "Host", ""}, {"Common", "User", ""}, {"Common", "Pswd", ""},
    {"Common", "DBName", ""}, {"Common", "OnAzure", "N"}, {"Common", "SvrCat", ""},
    {"Local", "Connector", ""}, {"Local", "Host", ""}, {"Local", "User", ""}, {"Local", "Pswd", ""},
    {"Local", "DBName", ""}, {"Local", "StandAloneTill", "Y"}, {"Local", "OnAzure", "N"},
    {"Till", "Company", ""}, {"Till", "Branch", ""}, {"Till", "Connector", ""}, {"Till", "Host", ""},
    {"Till", "User", ""}, {"Till", "Pswd", ""}, {"Till", "DBName", ""}, {"Till", "AllowDBConnect", "N"},
    {"Till", "OnAzure", "N"}, {"Till", "FixIP", "N"}, {"Till", "Skylark", ""}, {"Till", "ScaleAttached", "N"},
    {"Till", "ScalePort", ""}, {"Till", "ScaleBaudRate", "9600"}, {"Till", "ScaleDataBits", "8"},
    {"Till", "ScaleStopBits", "1"}, {"Till", "ScaleParity", "None"}, {"Till", "ScaleMachine", "Others"},
    {"Till", "SignPad", "N"}, {"Till", "SignPadType", ""}, {"Till", "TillLoginWH", ""},
    {"Till", "CardDeviceType", "M"}, {"Till", "CardDeviceID", ""}, {"Till", "AltPrinter1", ""},
    {"Till", "AltPrinter2", ""}, {"Till", "AltPrinter3", ""},
    {"HelpDevice", "DeviceActive", "N"}, {"HelpDevice", "DeviceIni", ""}, {"HelpDevice", "DeviceUseCP", ""},
    {"HelpDevice", "DeviceCP", ""}, {"HelpDevice", "DeviceUseIP", ""}, {"HelpDevice", "DeviceIPAddr", ""},
    {"HelpDevice", "DeviceIPPort", ""}, {"HelpDevice", "RevmaxActive", "N"}, {"HelpDevice", "RevmaxURL", ""},
    {"HelpDevice", "BDActive ", "N"}, {"HelpDevice", "BDDeviceCode", ""}, {"HelpDevice", "BDDeviceName", ""},
};

// The working folders of the program home.
constexpr const char* kWorkFolders[] = {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"};

} // namespace

// Exact match on section and key, first hit wins. A key stored empty and a key not listed both
// give "", which is why missing sections and hosts have flags of their own.
std::string SysRegValues::value(const std::string& section, const std::string& key) const {
    for (const auto& e : all)
        if (e.first == section && e.second.first == key) return e.second.second;
    return "";
}

void sfg_InitGlobalVars() {
    // Comes first: the paths below and the working folders are joined to it without adding a
    // slash, so it must end with one.
    gEXEPath = os::programHome();
    Connection::setProgramHome(gEXEPath);
    gEXEName = programFileName();
    gPCName = sm_GetPCName();
    gMACAddress = sm_GetMACAddress();
    gVersion = sm_Version();
    gPDFPath = gEXEPath + "PDF/";
    gReportPath.clear();
    gImagePath.clear();
    gErrorLogMsg.clear();
    gEODLogs.clear();
    gZQRLogs.clear();
    gSQL.clear();
    gSQL2.clear();
    gMemo.clear();
    // Lets the next run report an unwritable failure file once again.
    gFailureFileReported = false;
    // Nothing is made in a home that another user could write into; the
    // start-up ends on it. A folder that cannot be created is left out; a later
    // write into it fails there.
    if (!os::homeProblem(gEXEPath).empty()) return;
    for (const char* f : kWorkFolders) os::makeDir(gEXEPath + f);
}

bool sfg_ReportUnsafeFolders() {
    // The loop does not stop at the first bad folder, so one run names each of them: the home
    // first, then its six working folders.
    bool safe = true;
    std::vector<std::string> folders{gEXEPath};
    for (const char* f : kWorkFolders) folders.push_back(gEXEPath + f);
    for (const auto& folder : folders) {
        const std::string why = os::folderProblem(folder);
        if (why.empty()) continue;
        safe = false;
        syss_WriteMemo("-->> ERROR : " + why + ": nothing is written into it in this run (it must belong to the run's "
                       "user and be writable by nobody else, for example mode 0700)",
                       lmtError, ldNone);
    }
    return safe;
}

void sfqnl_InitSystem() {
    grdEODDates.reset({"RunDate", "MonthEnd", "Status"}, 2);
    grdPostGL.reset({"GL.Acc.No", "Description", "Parm.No", "Group Code", "DrCr", "AmountType", "Debit Amount",
                     "Credit Amount"},
                    2);
}

// Looks for the file at one fixed place below the system root, preferring "Program Files (x86)".
// False covers two cases: for a file that is there but cannot be read, gConfigProblem holds the
// reason; for a missing file it gives none. gSysReg, gCO and gBranch change only on success.
bool sfg_ReadSysReg() {
    const std::string root = os::systemRoot();
    std::string programFiles;
    if (os::dirExists(root + "Program Files (x86)"))
        programFiles = root + "Program Files (x86)";
    else if (os::dirExists(root + "Program Files"))
        programFiles = root + "Program Files";
    else
        return false;
    std::string folder = programFiles + "/Common Files/Microsoft Shared";
    if (!os::dirExists(folder)) return false;
    folder += "/MSHelp16";
    if (!os::dirExists(folder)) return false;
    const std::string file = folder + "/MSHelp16.cnf";
    gConfigProblem.clear();
    struct stat st {};
    // Only "no such entry" counts as missing. Another error, such as a denied folder, goes on to
    // sfg_UnreadableReason, which repeats the stat and returns the system's reason.
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) return false;
    // There but not readable by this account: said as such, not as missing.
    IniFile ini;
    std::string why = sfg_UnreadableReason(file);
    // The probe runs first because it can give the system's own reason; a failed load has just
    // this general text.
    if (why.empty() && !ini.load(file)) why = "it could not be read whole";
    if (!why.empty()) {
        gConfigProblem = "the configuration file " + file + " cannot be read: " + why;
        return false;
    }
    // Set after a successful read, so the connection errors that quote gConfigFile name a file
    // that was really used.
    gConfigFile = file;
    gConfigFolder = folder + "/";
    // Only line numbers: a malformed line may hold a password.
    // A file that is not INI text at all is named once after its first lines,
    // not line by line into the run log that every log row stores.
    const size_t kNamedLines = 10;
    const auto& problems = ini.problems();
    // With 25 bad lines the first ten are named here, and one more message below reports the other
    // 15.
    for (size_t i = 0; i < problems.size() && i < kNamedLines; ++i) {
        const std::string& p = problems[i];
        // Keeps what stands before the first colon and drops the rest, so the content of the bad
        // line stays out of the log.
        auto colon = p.find(':');
        syss_WriteMemo("Configuration file MSHelp16.cnf: " + p.substr(0, colon) + " is not INI text and was skipped",
                       lmtWarning, ldNone);
    }
    if (problems.size() > kNamedLines)
        syss_WriteMemo("Configuration file MSHelp16.cnf: " + std::to_string(problems.size() - kNamedLines) +
                           " more lines are not INI text and were skipped",
                       lmtWarning, ldNone);

    // Filled aside and moved into gSysReg at the end, so no half-filled set of values can be seen.
    SysRegValues v;
    for (const auto& k : kKeys) v.all.push_back({k.section, {k.key, ini.readString(k.section, k.key, k.def)}});
    v.systemFormat = v.value("System", "Format");
    v.commonConnector = v.value("Common", "Connector");
    v.commonHost = v.value("Common", "Host");
    v.commonUser = v.value("Common", "User");
    v.commonPswd = v.value("Common", "Pswd");
    v.commonDBName = v.value("Common", "DBName");
    v.commonOnAzure = v.value("Common", "OnAzure");
    v.commonSvrCat = v.value("Common", "SvrCat");
    // Asked of the file itself: after the defaults are applied, an absent Host and an empty one
    // look the same in v.
    v.commonSectionMissing = !ini.hasSection("Common");
    v.commonHostMissing = !ini.hasKey("Common", "Host");
    v.localSectionMissing = !ini.hasSection("Local");
    v.localHostMissing = !ini.hasKey("Local", "Host");
    // The word ALL, with or without blanks around it, is turned into an empty category. Just the
    // field changes; the list in v.all keeps the text as stored.
    if (trimmed(v.commonSvrCat) == "ALL") v.commonSvrCat.clear();
    v.localConnector = v.value("Local", "Connector");
    v.localHost = v.value("Local", "Host");
    v.localUser = v.value("Local", "User");
    v.localPswd = v.value("Local", "Pswd");
    v.localDBName = v.value("Local", "DBName");
    v.localStandAloneTill = v.value("Local", "StandAloneTill");
    v.localOnAzure = v.value("Local", "OnAzure");
    v.tillCompany = v.value("Till", "Company");
    v.tillBranch = v.value("Till", "Branch");
    gSysReg = std::move(v);
    gCO = gSysReg.tillCompany;
    gBranch = gSysReg.tillBranch;
    return true;
}

// The checks go from cheap to costly and stop at the first reason found: stat, kind of file, open,
// then a trial read.
std::string sfg_UnreadableReason(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    // A pipe or a device would keep the start-up waiting.
    if (!S_ISREG(st.st_mode)) return "it is not a file";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // Opening can succeed where reading fails, so one byte is really read. An empty file gives n =
    // 0 and counts as readable.
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    // Kept before the close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return n < 0 ? std::strerror(err) : "";
}

std::string sfg_BuildUNIConnectionStr(const std::string& xServer, const std::string& xDBase, const std::string& xUser,
                                      const std::string& xPswd, const std::string& /*xProvider*/,
                                      const std::string& /*xIsAzure*/) {
    // A value that would change the string's shape (a ';', an opening brace, blanks
    // at its ends) goes in braces, so it cannot add or cut keys; others stand as given.
    auto v = [](const std::string& x) {
        // The casts matter where char is signed: the bytes of an accented letter would be negative
        // there and pass as blanks. The test for empty comes before front() and back(), which need
        // at least one character.
        const bool shape = x.find(';') != std::string::npos || (!x.empty() && (x.front() == '{' ||
                           static_cast<unsigned char>(x.front()) <= ' ' || static_cast<unsigned char>(x.back()) <= ' '));
        if (!shape) return x;
        std::string b = "{";
        // A closing brace inside the value is doubled so that it does not end the quoting: a;b}c
        // becomes {a;b}}c}.
        for (char c : x) { b += c; if (c == '}') b += '}'; }
        return b + "}";
    };
    // The password stands in this text in the clear, so the string must not reach a log or
    // message; callers mask it in driver errors.
    return "Provider Name=SQL Server;Server=" + v(xServer) + ";" + "Database=" + v(xDBase) + ";" + "User ID=" +
           v(xUser) + ";" + "Password=" + v(xPswd) + ";" + "Login Prompt=False;" + "Connect Timeout=0;";
}

bool slic_CheckDBVersions() {
    // Set back first, so an empty table or a failed query leaves "0.0.0" and not the version of a
    // database read earlier.
    gDBVersion = "0.0.0";
    try {
        Dataset q = gData.Quenlar.query("SELECT [DBVersion] FROM SYSDBConfig WITH (NOLOCK) ");
        if (!q.isEmpty()) {
            q.first();
            gDBVersion = q.fieldByName("DBVersion").asString();
        }
    } catch (const DbError& e) {
        // Reported here and then thrown on, so the caller sees either true or the exception; false
        // is not returned.
        sqlErrorDlg("900004", "vcVersions", e.what(), "SysLicense", "slic_CheckDBVersions");
        throw;
    }
    return true;
}

// Covers the globals declared in config.h. gCO, gBranch and gFailureFileReported are also written
// by this code but are declared elsewhere, so a test has to reset them separately.
void resetConfigGlobals() {
    gEXEPath.clear(); gEXEName.clear(); gEXETitle.clear(); gModCode.clear(); gPCName.clear(); gMACAddress.clear();
    gVersion = "0.0.0"; gPDFPath.clear(); gReportPath.clear(); gImagePath.clear(); gDBVersion = "0.0.0";
    gErrorComment.clear(); gErrorLogMsg.clear();
    gEODLogs.clear(); gZQRLogs.clear(); gSQL.clear(); gSQL2.clear(); gMemo.clear();
    grdEODDates = WorkTable(); grdPostGL = WorkTable();
    gSysReg = SysRegValues(); gConfigFile.clear(); gConfigFolder.clear(); gConfigProblem.clear();
}

} // namespace qnl
