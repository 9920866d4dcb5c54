#include "control/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/text.h"
#include "platform/os/folders.h"
#include "common/globals.h"
#include "platform/text.h"

namespace qnl {

namespace {

struct HeldLock {
    int fd = -1;
    int liveFd = -1;  // the mark that the holder line in the lock file is this run's
    std::string path;
};
HeldLock gHomeLock, gSuiteLock;

// Readable and unique: the names kept to safe characters, with a hash of the
// exact values so that two suites whose names clean up alike still differ.
std::string lockName(const std::string& host, const std::string& db) {
    const std::string key = host + "\n" + db;
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    std::string clean;
    for (char c : db) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (clean.size() < 40) clean += ok ? c : '_';
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", h);
    return "qnlEOD-" + clean + "-" + hex + ".lock";
}

bool isEmbedded(const std::string& host) {
    static const char prefix[] = "sqlite:";
    if (host.size() < 7) return false;
    for (size_t i = 0; i < 7; ++i)
        if (asciiLower(host[i]) != prefix[i]) return false;
    return true;
}

// What a holder writes into its lock file: process, host and when it took it.
std::string holderLine() {
    char host[256] = {0};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &tm);
    return std::to_string(::getpid()) + " " + (host[0] ? host : "-") + " " + when + "\n";
}

// The holder as its lock file tells it, "" when the file says nothing readable
// (a holder from before the line was written, or one still writing it).
std::string holderOf(const std::string& content) {
    std::string line = content.substr(0, content.find('\n'));
    for (char c : line)
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') return "";
    const auto a = line.find(' ');
    if (a == std::string::npos || a == 0) return "";
    for (size_t i = 0; i < a; ++i)
        if (!asciiDigit(line[i])) return "";
    const auto b = line.find(' ', a + 1);
    if (b == std::string::npos) return "process " + line.substr(0, a) + ", ";
    return "process " + line.substr(0, a) + " on host " + line.substr(a + 1, b - a - 1) + " since " +
           line.substr(b + 1, 19) + ", ";
}

std::string contentOf(int fd) {
    char buf[320] = {0};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Beside each lock file a run holds a second one, taken only once its line is
// in the lock file and given back before it: while that one is held, the line
// is the holder's own. A run that has ended (however it ended) holds neither,
// so the line it left is never taken for the holder's.
std::string liveFileOf(const std::string& lockFile) {
    const std::string ext = ".lock";
    const bool hasExt = lockFile.size() > ext.size() && lockFile.compare(lockFile.size() - ext.size(), ext.size(), ext) == 0;
    return (hasExt ? lockFile.substr(0, lockFile.size() - ext.size()) : lockFile) + ".live";
}

// The holder of a lock that another process holds, "" when its lock file does
// not tell it for sure (another program, or a run that has not written its line yet).
std::string knownHolder(int fd, const std::string& file, bool inWorkFolder) {
    const std::string before = contentOf(fd);
    if (holderOf(before).empty()) return "";
    std::string why;
    const int live = os::openLockFile(liveFileOf(file), why, inWorkFolder);
    if (live < 0) return "";
    const bool held = ::flock(live, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(live);
    // The line read while the mark was held, unchanged after it.
    return held && contentOf(fd) == before ? holderOf(before) : "";
}

void release(HeldLock& l) {
    if (l.liveFd >= 0) {
        ::flock(l.liveFd, LOCK_UN);
        ::close(l.liveFd);
    }
    if (l.fd >= 0) {
        ::flock(l.fd, LOCK_UN);
        ::close(l.fd);
    }
    l = HeldLock{};
}

// The mark beside the lock file; a refused run's look at it lasts a moment, so
// it is asked again for a little while. Without it the run goes on: only its
// name is not told to the runs it refuses.
int takeLiveMark(const std::string& file, bool inWorkFolder) {
    std::string why;
    const int fd = os::openLockFile(liveFileOf(file), why, inWorkFolder);
    if (fd < 0) return -1;
    for (int i = 0; i < 50; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK) break;
        os::sleepMs(2);
    }
    ::close(fd);
    return -1;
}

// An exclusive lock on the file, kept in l; the holder's process number is
// written into it for an operator who looks.
bool take(HeldLock& l, const std::string& file, bool inWorkFolder) {
    if (l.fd >= 0) {
        if (l.path == file) return true;
        release(l);
    }
    std::string why;
    const int fd = os::openLockFile(file, why, inWorkFolder);
    if (fd < 0) {
        gErrorMsg = why;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        gRunLockBusy = err == EWOULDBLOCK;
        if (!gRunLockBusy) {
            gErrorMsg = "The run lock file " + file + " cannot be locked: " + std::strerror(err);
        } else if (const std::string holder = knownHolder(fd, file, inWorkFolder); !holder.empty()) {
            gErrorMsg = "Another day end of this suite is running (" + holder + "lock file " + file + ")";
        } else {
            gErrorMsg = "Another program holds the day-end lock file " + file +
                        " (no running day end has written itself into it)";
        }
        ::close(fd);
        return false;
    }
    const std::string holder = holderLine();
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t n = ::pwrite(fd, holder.data(), holder.size(), 0);
        (void)n;
    }
    l.fd = fd;
    l.path = file;
    l.liveFd = takeLiveMark(file, inWorkFolder);
    return true;
}

} // namespace

std::string eod_RunLockFile() {
    return gEXEPath + "Session/" + lockName(gSysReg.commonHost, gSysReg.commonDBName);
}

std::string eod_SuiteLockFile() {
    const std::string& host = gSysReg.commonHost;
    if (!isEmbedded(host)) return "";
    // The folder as the connection resolves it, so that every home that reaches
    // this database meets the same file.
    std::filesystem::path folder = host.substr(7);
    if (folder.is_relative()) folder = std::filesystem::path(gEXEPath) / folder;
    return (folder / (gSysReg.commonDBName + ".qnlEOD.lock")).string();
}

bool eod_AcquireRunLock() {
    gRunLockBusy = false;
    if (!take(gHomeLock, eod_RunLockFile(), true)) return false;
    const std::string suite = eod_SuiteLockFile();
    // Without the database's folder there is no suite to guard: the connect says why.
    if (suite.empty() || !os::dirExists(std::filesystem::path(suite).parent_path().string())) return true;
    if (take(gSuiteLock, suite, false)) return true;
    release(gHomeLock);
    return false;
}

std::string eod_ServerLockStatement() {
    return "SET NOCOUNT ON; DECLARE @Result int; EXEC @Result = sp_getapplock @Resource = " +
           sqlQuoted("qnlEOD day end") + ", @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; " +
           "SELECT @Result AS [Result]";
}

std::string eod_ServerLockHolderStatement() {
    return "SELECT TOP 1 s.[host_process_id] AS [Process], s.[host_name] AS [Host], "
           "CONVERT(varchar(19), s.[login_time], 120) AS [Since] "
           "FROM sys.dm_tran_locks l JOIN sys.dm_exec_sessions s ON s.[session_id] = l.[request_session_id] "
           "WHERE l.[resource_type] = 'APPLICATION' AND l.[resource_database_id] = DB_ID() "
           "AND l.[request_status] = 'GRANT' AND l.[resource_description] LIKE " +
           sqlQuoted("%[[]qnlEOD day end]%");
}

namespace {

// ", held by process P on host H since T" as the server knows the holder;
// "" when it does not say (no right to its session views, or the holder left).
std::string serverLockHolder(const std::function<Dataset(const std::string&)>& query) {
    try {
        Dataset d = query(eod_ServerLockHolderStatement());
        if (d.isEmpty()) return "";
        d.first();
        auto field = [&](const char* name) { return cutChars(trimmed(d.fieldByName(name).asString()), 64); };
        std::string out = ", held by";
        if (!field("Process").empty()) out += " process " + field("Process");
        if (!field("Host").empty()) out += " on host " + field("Host");
        if (!field("Since").empty()) out += " since " + field("Since");
        return out == ", held by" ? "" : out;
    } catch (const std::exception&) {
        return "";
    }
}

} // namespace

bool eod_TakeServerLock(const std::function<Dataset(const std::string&)>& query) {
    gRunLockBusy = false;
    Dataset answer;
    try {
        answer = query(eod_ServerLockStatement());
    } catch (const std::exception& e) {
        gErrorMsg = std::string("The day-end lock (sp_getapplock) cannot be taken on the common database: ") + e.what();
        return false;
    }
    long long result = -999;
    if (!answer.isEmpty()) {
        answer.first();
        const std::string text = trimmed(answer.fieldByName("Result").asString());
        if (!text.empty()) result = answer.fieldByName("Result").asInteger();
    }
    // 0 granted, 1 granted after a wait; -1 the time-out of 0 ms: another run holds it.
    if (result >= 0) return true;
    gRunLockBusy = result == -1;
    gErrorMsg = gRunLockBusy ? "Another day end of this suite is running (application lock on the common database" +
                                   serverLockHolder(query) + ")"
                             : "The day-end lock (sp_getapplock) was refused by the common database (result " +
                                   std::to_string(result) + ")";
    return false;
}

bool eod_AcquireServerLock() {
    if (isEmbedded(gSysReg.commonHost)) return true;
    return eod_TakeServerLock([](const std::string& sql) { return cData.QuenlarCommon.query(sql); });
}

void eod_ReleaseRunLock() {
    release(gSuiteLock);
    release(gHomeLock);
}

} // namespace qnl
