/*
 * Finds the running program's own folder and the files beside it, and turns Windows-1251 paths
 * into UTF-8 for the file system.
 */
#include "shell/AppPaths.h"

#include <filesystem>

#include "text/Cp1251.h"

namespace qb {

std::string ExecutableFolder() {
    // Worked out once per process; if /proc/self/exe cannot be read, the current folder at the
    // first call is used instead.
    static const std::string folder = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::string dir = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
        if (dir.empty() || dir.back() != '/') dir += '/';
        return dir;
    }();
    return folder;
}

std::string AutoLogPath() { return ExecutableFolder() + "auto.log"; }

std::string DiskPath(std::string_view path1251) { return Cp1251ToUtf8(path1251); }

}  // namespace qb
