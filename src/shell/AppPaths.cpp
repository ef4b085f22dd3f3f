#include "shell/AppPaths.h"

#include <filesystem>

namespace qb {

std::string ExecutableFolder() {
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

}  // namespace qb
