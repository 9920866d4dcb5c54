#pragma once
// Files and folders of the program, in POSIX form.
#include <string>

namespace qnl::os {

// The program home with a trailing "/": QNL_HOME when set, else the folder of
// the running executable (else the current folder).
std::string programHome();
// The folder of the running executable with a trailing "/" (else the current folder).
std::string programFolder();
// The folder that stands for the Windows system drive of the configuration-file
// search: QNL_SYSTEM_ROOT when set, else "/". Always ends with "/".
std::string systemRoot();

bool dirExists(const std::string& path);
bool fileExists(const std::string& path);
// Creates one folder, mode 0700 (its parent must exist). True when it exists afterwards.
bool makeDir(const std::string& path);
// Why the program may not write into a folder; "" when it may. The folder it
// resolves to (a link to a folder is followed) must be owned by the run's user
// and writable by nobody else.
std::string folderProblem(const std::string& folder);
// Why the program home cannot serve a run; "" when it is a folder it can write into.
std::string homeProblem(const std::string& home);

// A new, empty file of mode 0600 beside `path`, for a writer that asks for a
// file name: commit() renames it over `path`, else it is removed. Neither a
// symbolic nor a hard link planted at `path` is ever written through, and the
// folder must pass folderProblem.
class NewFileBeside {
public:
    explicit NewFileBeside(const std::string& path);
    ~NewFileBeside();
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The name to write to (it goes through the folder that was checked).
    const std::string& name() const { return name_; }
    int fd() const { return fd_; }
    const std::string& error() const { return error_; }
    // Puts the written file in place under `path`; false with error().
    bool commit();

private:
    void discard();
    std::string path_, base_, temp_, name_, error_;
    int dirFd_ = -1, fd_ = -1;
};

// Replaces the file with the bytes, written whole through a NewFileBeside; a
// partial write never stands under the name. False with the reason in why.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& why);
bool writeTextFile(const std::string& path, const std::string& text);

// Opens (creating it 0600) a file to hold a lock on, never renamed: a link at
// its name is refused, and it must be a regular file of one link owned by the
// run's user; with folderMustBeSafe its folder must pass folderProblem. -1 with
// the reason in why.
int openLockFile(const std::string& path, std::string& why, bool folderMustBeSafe);
// Reads a whole file; false when it cannot be read.
bool readTextFile(const std::string& path, std::string& text);
// Joins a folder and a name with exactly one "/".
std::string joinPath(const std::string& folder, const std::string& name);

void sleepMs(int ms);

} // namespace qnl::os
