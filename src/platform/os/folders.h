#pragma once
// Files and folders of the program, in POSIX form.
#include <string>

namespace qnl::os {

// The program home with a trailing "/": QNL_HOME when set, else the folder of
// the running executable (else the current folder).
std::string programHome();
// The folder that stands for the Windows system drive of the configuration-file
// search: QNL_SYSTEM_ROOT when set, else "/". Always ends with "/".
std::string systemRoot();

bool dirExists(const std::string& path);
bool fileExists(const std::string& path);
// Creates one folder, mode 0700 (its parent must exist). True when it exists afterwards.
bool makeDir(const std::string& path);
// Replaces the file with the text (a new file gets mode 0600). False when it
// cannot be written, also when the name is a symbolic link.
bool writeTextFile(const std::string& path, const std::string& text);
// Reads a whole file; false when it cannot be read.
bool readTextFile(const std::string& path, std::string& text);
// Joins a folder and a name with exactly one "/".
std::string joinPath(const std::string& folder, const std::string& name);

void sleepMs(int ms);

} // namespace qnl::os
