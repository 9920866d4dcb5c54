// Files written whole and lock files, against links and folders planted by
// another local user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/os/folders.h"

namespace qnl::os {
namespace {

namespace fs = std::filesystem;

// The tests run as root here: another user is a uid that owns nothing else.
constexpr uid_t kOtherUser = 54321;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Files : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/qnl-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A folder of its own with the mode and owner given.
    std::string folder(const std::string& name, unsigned mode, uid_t owner = ::geteuid()) {
        const std::string f = dir + "/" + name;
        fs::create_directory(f);
        ::chmod(f.c_str(), mode);
        if (::chown(f.c_str(), owner, static_cast<gid_t>(-1)) != 0) ADD_FAILURE() << "chown " << f;
        return f;
    }
    std::vector<std::string> entries(const std::string& f) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(f)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A symbolic or hard link planted at the name is replaced, its target keeps
// its text, and no temporary file stays behind.
TEST_F(Files, AWholeFileReplacesAPlantedLinkAndNeverWritesThroughIt) {
    const std::string out = folder("PDF", 0700);
    const std::string target = dir + "/precious";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"symbolic link", [&](const std::string& at) { fs::create_symlink(target, at); }},
        {"hard link", [&](const std::string& at) { fs::create_hard_link(target, at); }},
        {"dangling link", [&](const std::string& at) { fs::create_symlink(dir + "/nowhere", at); }},
        {"older file", [&](const std::string& at) { put(at, "older and longer text"); ::chmod(at.c_str(), 0644); }},
    };
    const mode_t oldMask = ::umask(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(target, "keep me");
        const std::string file = out + "/ZQR_RPS001-20260314.PDF";
        c.plant(file);
        std::string why;
        EXPECT_TRUE(writeWholeFile(file, "%PDF report", why)) << why;
        EXPECT_EQ(slurp(target), "keep me");
        EXPECT_FALSE(fs::exists(dir + "/nowhere"));
        EXPECT_EQ(slurp(file), "%PDF report");
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(fs::hard_link_count(file), 1u);
        EXPECT_EQ(modeOf(file), 0600u) << "whatever the umask";
        EXPECT_EQ(entries(out), std::vector<std::string>{"ZQR_RPS001-20260314.PDF"});
        fs::remove(file);
    }
    ::umask(oldMask);
}

// A writer that asks for a name writes into a new private file; nothing stands
// under the name until it is committed, and a file left uncommitted is removed.
TEST_F(Files, ANewFileBesideStandsUnderItsNameOnlyOnceCommitted) {
    const std::string out = folder("TEMP", 0700);
    const std::string file = out + "/grid.xlsx";
    {
        NewFileBeside f(file);
        ASSERT_TRUE(f.ok()) << f.error();
        put(f.name(), "half");
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_TRUE(entries(out).empty());
    fs::create_symlink(dir + "/target", file);
    NewFileBeside f(file);
    ASSERT_TRUE(f.ok()) << f.error();
    put(f.name(), "sheet");
    ASSERT_TRUE(f.commit()) << f.error();
    EXPECT_EQ(slurp(file), "sheet");
    EXPECT_FALSE(fs::exists(dir + "/target"));
    EXPECT_EQ(modeOf(file), 0600u);
}

// The program writes only into a folder of the run's user that nobody else can
// write; a link to such a folder is as good as the folder.
TEST_F(Files, AFolderIsWrittenIntoOnlyWhenItIsTheRunsAlone) {
    folder("safe", 0700);
    folder("shared", 0775);
    fs::create_symlink(dir + "/safe", dir + "/link-to-safe");
    fs::create_symlink(dir + "/shared", dir + "/link-to-shared");
    struct Case {
        std::string name;
        std::function<std::string()> make;
        std::string problem;  // start of the reason, "" when it may be written
    } cases[] = {
        {"mode 0700", [&] { return dir + "/safe"; }, ""},
        {"mode 0755", [&] { return folder("readable", 0755); }, ""},
        {"link to a safe folder", [&] { return dir + "/link-to-safe"; }, ""},
        {"group-writable", [&] { return dir + "/shared"; }, "is writable by group or others (mode 0775)"},
        {"world-writable with sticky bit", [&] { return folder("tmp", 01777); }, "is writable by group or others (mode 1777)"},
        {"link to a group-writable folder", [&] { return dir + "/link-to-shared"; }, "is writable by group or others"},
        {"another user's", [&] { return folder("theirs", 0700, kOtherUser); }, "is owned by user 54321"},
        {"missing", [&] { return dir + "/missing"; }, "cannot be opened: No such file or directory"},
        {"a file", [&] { put(dir + "/plain", "x"); return dir + "/plain"; }, "cannot be opened: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = c.make();
        const std::string why = folderProblem(f);
        std::string writeWhy;
        const bool written = writeWholeFile(f + "/report.PDF", "x", writeWhy);
        if (c.problem.empty()) {
            EXPECT_EQ(why, "");
            EXPECT_TRUE(written) << writeWhy;
        } else {
            EXPECT_EQ(why.rfind("The folder " + f + " ", 0), 0u) << why;
            EXPECT_NE(why.find(c.problem), std::string::npos) << why;
            EXPECT_FALSE(written);
            EXPECT_EQ(writeWhy, why);
            EXPECT_FALSE(fs::exists(f + "/report.PDF"));
        }
    }
}

// The lock file is never renamed (two runs would lock two files): a link or a
// stranger's file at its name refuses the run instead.
TEST_F(Files, ALockFileMustBeTheRunsOwnPlainFile) {
    const std::string session = folder("Session", 0700);
    const std::string target = dir + "/precious";
    put(target, "keep me");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        std::string problem;
    } cases[] = {
        {"new", [](const std::string&) {}, ""},
        {"left by an earlier run", [](const std::string& at) { put(at, "123\n"); }, ""},
        {"symbolic link", [&](const std::string& at) { fs::create_symlink(target, at); }, "is a symbolic link (a planted link): it is not followed"},
        {"hard link", [&](const std::string& at) { fs::create_hard_link(target, at); }, "has 2 links"},
        {"another user's", [](const std::string& at) { put(at, ""); (void)::chown(at.c_str(), kOtherUser, -1); }, "is owned by user 54321"},
        {"a folder", [](const std::string& at) { fs::create_directory(at); }, "cannot be opened: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = session + "/qnlEOD.lock";
        c.plant(file);
        std::string why;
        const int fd = openLockFile(file, why, true);
        if (c.problem.empty()) {
            EXPECT_GE(fd, 0) << why;
            if (c.name == std::string("new")) {
                EXPECT_EQ(modeOf(file), 0600u);
            }
        } else {
            EXPECT_LT(fd, 0);
            EXPECT_NE(why.find(c.problem), std::string::npos) << why;
        }
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(slurp(target), "keep me");
        fs::remove_all(file);
    }
    // Its folder is a working folder like the others.
    ::chmod(session.c_str(), 0770);
    std::string why;
    EXPECT_LT(openLockFile(session + "/qnlEOD.lock", why, true), 0);
    EXPECT_NE(why.find("is writable by group or others"), std::string::npos) << why;
}

TEST_F(Files, AProgramHomeMustBeAFolderItCanWrite) {
    put(dir + "/plain", "x");
    EXPECT_EQ(homeProblem(dir + "/"), "");
    EXPECT_EQ(homeProblem(dir + "/missing/"), "The program home " + dir + "/missing/ does not exist: No such file or directory");
    EXPECT_EQ(homeProblem(dir + "/plain/"), "The program home " + dir + "/plain/ is not a folder");
}

} // namespace
} // namespace qnl::os
