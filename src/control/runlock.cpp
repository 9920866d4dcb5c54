#include "control/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/config.h"
#include "common/globals.h"

namespace qnl {

namespace {

int gLockFd = -1;
std::string gLockPath;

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

} // namespace

std::string eod_RunLockFile() {
    return gEXEPath + "Session/" + lockName(gSysReg.commonHost, gSysReg.commonDBName);
}

bool eod_AcquireRunLock() {
    const std::string file = eod_RunLockFile();
    if (gLockFd >= 0) {
        if (file == gLockPath) return true;
        eod_ReleaseRunLock();
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        gErrorMsg = "The run lock file " + file + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        gErrorMsg = err == EWOULDBLOCK ? "Another day end of this suite is running (lock file " + file + ")"
                                       : "The run lock file " + file + " cannot be locked: " + std::strerror(err);
        return false;
    }
    // The holder's process number, for an operator who looks.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t n = ::write(fd, pid.data(), pid.size());
        (void)n;
    }
    gLockFd = fd;
    gLockPath = file;
    return true;
}

void eod_ReleaseRunLock() {
    if (gLockFd < 0) return;
    ::flock(gLockFd, LOCK_UN);
    ::close(gLockFd);
    gLockFd = -1;
    gLockPath.clear();
}

} // namespace qnl
