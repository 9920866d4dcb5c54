#include "platform/os/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string programHome() {
    if (const char* h = std::getenv("QNL_HOME"); h && *h) return withSlash(h);
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string exe(buf, static_cast<size_t>(n));
        auto slash = exe.rfind('/');
        if (slash != std::string::npos) return exe.substr(0, slash + 1);
    }
    if (getcwd(buf, sizeof buf)) return withSlash(buf);
    return "./";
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
    return dirExists(path);
}

bool writeTextFile(const std::string& path, const std::string& text) {
    // A link planted at the name must not redirect the write to its target.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool readTextFile(const std::string& path, std::string& text) {
    if (!fileExists(path)) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return false;
    text = ss.str();
    return true;
}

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
