#pragma once

#include <string>
#include <string_view>

namespace qb {

// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// auto.log beside the executable, whatever the current folder is.
std::string AutoLogPath();

// Paths. Text inside the program is Windows-1251, and so are the paths kept in
// options.ini and in the store (the converter, the store file, a CA file); the file
// system takes UTF-8. Such a path is converted once, by DiskPath, where it is handed to
// the file system or to a started program, and is kept and shown in Windows-1251
// everywhere else. A path that arrives as UTF-8 already is used as it is: the
// extraction folder of a rule (its actions' JSON decodes to UTF-8), the paths the
// program makes beside its executable, and file names on their way to disk, which the
// extraction converts with Cp1251ToUtf8 itself.
std::string DiskPath(std::string_view path1251);

}  // namespace qb
