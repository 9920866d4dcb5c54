/*
 * Finds the program's folders, checks who owns and can write them, and reads, replaces and locks
 * files. A write goes from writeTextFile() through writeWholeFile() to NewFileBeside, which
 * creates a temporary file in the target's folder and renames it over the target. openFolder() is
 * the common gate: folderProblem(), NewFileBeside and, on request, openLockFile() go through it.
 * It checks the open descriptor, and the later steps work relative to that descriptor, so a folder
 * swapped at the path in between does not redirect them.
 */
#include "platform/os/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qnl::os {

namespace {
std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}
} // namespace

std::string programFolder() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string exe(buf, static_cast<size_t>(n));
        auto slash = exe.rfind('/');
        if (slash != std::string::npos) return exe.substr(0, slash + 1);
    }
    if (getcwd(buf, sizeof buf)) return withSlash(buf);
    return "./";
}

std::string programHome() {
    // A variable that is set but empty counts as unset.
    if (const char* h = std::getenv("QNL_HOME"); h && *h) return withSlash(h);
    return programFolder();
}

std::string systemRoot() {
    if (const char* r = std::getenv("QNL_SYSTEM_ROOT"); r && *r) return withSlash(r);
    return "/";
}

bool dirExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool makeDir(const std::string& path) {
    if (dirExists(path)) return true;
    // The program's folders hold failed batches and run logs: its account only.
    if (mkdir(path.c_str(), 0700) == 0) return true;
    // mkdir also fails when another process made the folder after the first check; that still
    // counts as success.
    return dirExists(path);
}

namespace {

std::string octal(unsigned mode) {
    // The mask drops the file type bits: 040775 prints as "0775".
    char b[8];
    std::snprintf(b, sizeof b, "%04o", mode & 07777);
    return b;
}

// The checks of folderProblem on an open folder.
std::string openFolderProblem(int dirFd, const std::string& folder) {
    struct stat st {};
    // fstat examines the folder that is already open, not whatever the path names by now.
    if (::fstat(dirFd, &st) != 0) return "The folder " + folder + " cannot be examined: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "The folder " + folder + " is not a folder";
    if (st.st_uid != ::geteuid())
        return "The folder " + folder + " is owned by user " + std::to_string(st.st_uid) + ", not by the run's user " +
               std::to_string(::geteuid());
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "The folder " + folder + " is writable by group or others (mode " + octal(st.st_mode) + ")";
    return "";
}

// On success `why` is empty and the caller owns the descriptor and has to close it; on failure
// nothing stays open.
int openFolder(const std::string& folder, std::string& why) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = "The folder " + folder + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    why = openFolderProblem(fd, folder);
    if (why.empty()) return fd;
    ::close(fd);
    return -1;
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. A
        // signal before the first byte gives EINTR, which is retried; on another error errno is
        // left for the caller's message.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string folderProblem(const std::string& folder) {
    std::string why;
    const int fd = openFolder(folder, why);
    if (fd >= 0) ::close(fd);
    return why;
}

std::string homeProblem(const std::string& home) {
    struct stat st {};
    // Works on the path without trailing slashes, but keeps a lone "/". The messages show the home
    // as it was given.
    std::string bare = home;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    if (home.empty() || ::stat(bare.c_str(), &st) != 0)
        return "The program home " + home + " does not exist" + (home.empty() ? "" : std::string(": ") + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return "The program home " + home + " is not a folder";
    if (::access(bare.c_str(), W_OK | X_OK) != 0)
        return "The program home " + home + " cannot be written: " + std::strerror(errno);
    // Another user who can write the home (or rename it away under a folder
    // above it) could plant links at the names of its working folders.
    if (std::string why = folderProblem(bare); !why.empty()) return "The program home " + home + " is unsafe: " + why;
    // The folders above are those of the resolved path, so links in the given path do not hide the
    // real parents. realpath allocates the result, hence the free after the copy.
    char* real = ::realpath(bare.c_str(), nullptr);
    if (!real) return "The program home " + home + " cannot be resolved: " + std::strerror(errno);
    std::string up = real;
    std::free(real);
    // Climbs one folder at a time: for /srv/app/run it checks /srv/app, /srv and then "/". A home
    // of "/" has nothing above it and skips the loop.
    while (up.size() > 1) {
        const auto slash = up.rfind('/');
        up = slash == 0 ? "/" : up.substr(0, slash);
        if (::stat(up.c_str(), &st) != 0) break;
        // In a sticky folder such as /tmp, users cannot rename or remove entries of others, so
        // write access for others is accepted there.
        const bool sticky = st.st_mode & S_ISVTX;
        if (st.st_uid != 0 && st.st_uid != ::geteuid())
            return "The program home " + home + " is unsafe: the folder " + up + " above it is owned by user " +
                   std::to_string(st.st_uid);
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)
            return "The program home " + home + " is unsafe: the folder " + up +
                   " above it is writable by group or others (mode " + octal(st.st_mode) + ")";
    }
    return "";
}

NewFileBeside::NewFileBeside(const std::string& path) : path_(path) {
    const auto slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in "/" leaves an empty base name, and "." and ".." name folders, so none of
    // them can be the target of the rename.
    if (base_.empty() || base_ == "." || base_ == "..") {
        error_ = "No file name in " + path;
        return;
    }
    dirFd_ = openFolder(folder, error_);
    if (dirFd_ < 0) return;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // A name nobody can have planted a link at: O_EXCL refuses any existing entry.
        // Appended piece by piece: GCC 12 at -O3 takes the chain of + for overlapping copies (-Wrestrict).
        temp_.assign(1, '.');
        // At most 120 characters of the name are used, so that the additions do not push a long
        // name over the usual limit of 255 bytes.
        temp_.append(base_, 0, 120);
        temp_.append(".").append(std::to_string(::getpid())).append("-").append(std::to_string(++counter));
        temp_.append("-").append(std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000));
        temp_.append(".tmp");
        fd_ = ::openat(dirFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A name already taken leads to another try with the next counter value, up to 100 times;
        // another error would only repeat, so it ends the loop.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = "The file " + path + " cannot be created: " + std::strerror(errno);
        // No file was created here, and temp_ may name somebody else's entry. Clearing it keeps
        // discard() from removing that entry.
        temp_.clear();
        return;
    }
    // 0600 whatever the umask.
    (void)::fchmod(fd_, 0600);
    // The name leads through the held folder descriptor, so it works in this process and while
    // dirFd_ is open, that is until commit() or the destructor.
    name_ = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + temp_;
}

NewFileBeside::~NewFileBeside() { discard(); }

// Resets each member it releases, so a second run does nothing. commit() calls it and the
// destructor calls it again.
void NewFileBeside::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, temp_.c_str(), 0);
    temp_.clear();
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
}

bool NewFileBeside::commit() {
    if (fd_ < 0) return false;
    // close can report a write error that came late, so its result decides whether the rename may
    // happen. fd_ is reset either way, to keep discard() from closing the number twice; a second
    // commit() then returns false.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) {
        error_ = "The file " + path_ + " could not be written: " + std::strerror(errno);
        discard();
        return false;
    }
    // The rename replaces whatever entry holds the name, a link included, and
    // never writes into its target.
    if (::renameat(dirFd_, temp_.c_str(), dirFd_, base_.c_str()) != 0) {
        // The message is built before discard(), whose own calls may change errno.
        error_ = "The file " + path_ + " cannot be replaced: " + std::strerror(errno);
        discard();
        return false;
    }
    // The temporary name is gone after the rename; with temp_ empty, discard() just closes the
    // folder.
    temp_.clear();
    discard();
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& why) {
    NewFileBeside f(path);
    if (!f.ok()) {
        why = f.error();
        return false;
    }
    if (!writeAll(f.fd(), bytes)) {
        // Returning without commit() leaves the old file untouched, and the destructor of `f`
        // removes the partial one.
        why = "The file " + path + " could not be written: " + std::strerror(errno);
        return false;
    }
    if (!f.commit()) {
        why = f.error();
        return false;
    }
    return true;
}

bool writeTextFile(const std::string& path, const std::string& text) {
    std::string why;
    return writeWholeFile(path, text, why);
}

int openLockFile(const std::string& path, std::string& why, bool folderMustBeSafe) {
    int fd = -1;
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    bool linked = false;
    if (folderMustBeSafe) {
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const int dirFd = openFolder(folder, why);
        if (dirFd < 0) return -1;
        const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        fd = ::openat(dirFd, name.c_str(), flags, 0600);
        // fstatat and close may change errno, so the error of openat is saved here and put back
        // for the message below.
        const int err = errno;
        struct stat st {};
        linked = fd < 0 && err == ELOOP && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(st.st_mode);
        ::close(dirFd);
        errno = err;
    } else {
        fd = ::open(path.c_str(), flags, 0600);
        struct stat st {};
        const int err = errno;
        // ELOOP can also come from a loop in the folders above, so lstat confirms that the name
        // itself is a link before the message says so.
        linked = fd < 0 && err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        errno = err;
    }
    if (fd < 0) {
        // O_NOFOLLOW answers a link at the name with the text of a link loop.
        why = linked ? "The lock file " + path + " is a symbolic link (a planted link): it is not followed"
                     : "The lock file " + path + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // These checks look at the opened file itself. The first one that fails sets the reason, and
    // the descriptor is then closed.
    if (::fstat(fd, &st) != 0) why = "The lock file " + path + " cannot be examined: " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "The lock file " + path + " is not a regular file";
    else if (st.st_nlink != 1)
        why = "The lock file " + path + " has " + std::to_string(st.st_nlink) + " links (a planted hard link?)";
    else if (st.st_uid != ::geteuid())
        why = "The lock file " + path + " is owned by user " + std::to_string(st.st_uid) + ", not by the run's user " +
              std::to_string(::geteuid());
    if (why.empty()) return fd;
    ::close(fd);
    return -1;
}

bool readTextFile(const std::string& path, std::string& text) {
    if (!fileExists(path)) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    // For an empty file this sets the fail bit on `ss`, not on `f`, so the result is true with an
    // empty text.
    ss << f.rdbuf();
    if (f.bad()) return false;
    text = ss.str();
    return true;
}

// "/a" and "//b" give "/a/b". An empty folder returns the name unchanged, leading slashes
// included.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string n = name;
    while (!n.empty() && n.front() == '/') n.erase(0, 1);
    return withSlash(folder) + n;
}

void sleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace qnl::os
