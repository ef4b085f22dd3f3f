#include "db/FirebirdEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "db/DbError.h"

namespace fs = std::filesystem;

namespace qb::db {
namespace {

std::mutex g_mutex;
std::string g_root;
bool g_prepared = false;

void writeIfDifferent(const fs::path& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text) return;
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(tmp, path);
}

// The loader refuses a symbolic link to the charset library, so it is a real copy.
void copyIfMissing(const fs::path& from, const fs::path& to) {
    if (fs::exists(to) && fs::file_size(to) == fs::file_size(from)) return;
    fs::path tmp = to;
    tmp += ".tmp";
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
    fs::rename(tmp, to);
}

void createRoot(const fs::path& root) {
    const fs::path lib = FIREBIRD_LIB_DIR;
    fs::create_directories(root / "intl");
    fs::create_directories(root / "lock");
    writeIfDifferent(root / "firebird.conf",
                     "# Written by Quillbay: several processes share one store file.\n"
                     "ServerMode = SuperClassic\n");
    copyIfMissing(lib / "intl" / "libfbintl.so", root / "intl" / "libfbintl.so");
    copyIfMissing(lib / "intl" / "fbintl.conf", root / "intl" / "fbintl.conf");
    if (fs::exists(lib / "firebird.msg")) copyIfMissing(lib / "firebird.msg", root / "firebird.msg");
}

}  // namespace

void SetFirebirdRoot(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_root = folder;
}

std::string FirebirdRoot() {
    std::lock_guard lock(g_mutex);
    if (!g_root.empty()) return g_root;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "firebird").string();
}

void PrepareFirebirdEnvironment() {
    const std::string root = FirebirdRoot();
    std::lock_guard lock(g_mutex);
    if (g_prepared) return;
    try {
        createRoot(root);
    } catch (const std::exception& e) {
        throw DbError("Cannot prepare the Firebird folder " + root + ": " + e.what());
    }
    ::setenv("FIREBIRD", root.c_str(), 1);
    ::setenv("FIREBIRD_LOCK", (fs::path(root) / "lock").c_str(), 1);
    g_prepared = true;
}

}  // namespace qb::db
