/*
 * Prepares, once per process, the private Firebird root that FIREBIRD and FIREBIRD_LOCK point at.
 * A state guarded by one mutex holds the root chosen by SetFirebirdRoot, and FirebirdRoot falls
 * back to a "firebird" folder beside the executable when none was chosen.
 * PrepareFirebirdEnvironment builds that root with createRoot, exports both variables and records
 * that it has run, so a root set after the first preparation has no effect on it.
 */
#include "db/FirebirdEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "db/DbError.h"

namespace fs = std::filesystem;

namespace qb::db {
namespace {

// Function-local so that callers from other static initialisers find them built.
struct State {
    std::mutex mutex;
    std::string root;
    bool prepared = false;
};
State& state() {
    static State s;
    return s;
}

// The text goes to a .tmp sibling that is renamed over the target, so another process reading the
// file sees the old text or the new, never half of it; an unchanged file is not rewritten.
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
    // Equal size counts as the same copy; a missing target or a different size is copied again
    // through a .tmp file and a rename.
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
    std::lock_guard lock(state().mutex);
    state().root = folder;
}

std::string FirebirdRoot() {
    std::lock_guard lock(state().mutex);
    if (!state().root.empty()) return state().root;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "firebird").string();
}

std::string FirebirdLockFolder() { return (fs::path(FirebirdRoot()) / "lock").string(); }

void PrepareFirebirdEnvironment() {
    // The root is read before the lock is taken because FirebirdRoot locks the same non-recursive
    // mutex itself.
    const std::string root = FirebirdRoot();
    std::lock_guard lock(state().mutex);
    if (state().prepared) return;
    try {
        createRoot(root);
    } catch (const std::exception& e) {
        throw DbError("Cannot prepare the Firebird folder " + root + ": " + e.what());
    }
    ::setenv("FIREBIRD", root.c_str(), 1);
    ::setenv("FIREBIRD_LOCK", (fs::path(root) / "lock").c_str(), 1);
    state().prepared = true;
}

}  // namespace qb::db
