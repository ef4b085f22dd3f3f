#include "support/TestStore.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "db/FirebirdEnvironment.h"
#include "store/Store.h"

namespace fs = std::filesystem;

namespace qb::test {

namespace {

// The folders of test processes that have ended (named <prefix>-<pid>-<n>): every run
// would otherwise leave its stores and program folders in the test root for good.
void removeFoldersOfEndedProcesses(const fs::path& tmp) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp, ec)) {
        const std::string name = entry.path().filename().string();
        const auto last = name.rfind('-');
        const auto before = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('-', last - 1);
        if (before == std::string::npos) continue;
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data() + before + 1, name.data() + last, pid);
        if (error != std::errc() || end != name.data() + last || pid <= 0) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        // An installed copy's Firebird root stays: the engine's shared state may name
        // files through its link to the tests' lock folder while other tests run.
        if (!fs::exists(entry.path() / "firebird", ec)) {
            fs::remove_all(entry.path(), ec);
            continue;
        }
        for (const auto& inside : fs::directory_iterator(entry.path(), ec))
            if (inside.path().filename() != "firebird") fs::remove_all(inside.path(), ec);
    }
}

}  // namespace

std::string TestRoot() {
    static const std::string root = [] {
        // Values given in the environment win over the build's own paths.
        setenv("QB_TEST_ROOT", QB_DEFAULT_TEST_ROOT, 0);
        setenv("QB_SOURCE_DIR", QB_DEFAULT_SOURCE_DIR, 0);
        setenv("QB_CORPUS_DIR", QB_DEFAULT_CORPUS_DIR, 0);
        setenv("QB_BINARY_DIR", QB_DEFAULT_BINARY_DIR, 0);
        std::string r = std::getenv("QB_TEST_ROOT");
        fs::create_directories(r);
        removeFoldersOfEndedProcesses(fs::path(r) / "tmp");
        // Every test process shares one Firebird root and lock folder, so two of them
        // can open one store.
        db::SetFirebirdRoot(r + "/firebird");
        return r;
    }();
    return root;
}

std::string NewTempFolder(const std::string& prefix) {
    static std::atomic<int> counter{0};
    fs::path p = fs::path(TestRoot()) / "tmp" /
                 (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

db::ConnectionParams NewStoreParams() {
    db::ConnectionParams p;
    p.database = NewTempFolder("store") + "/ZOLT.FDB";
    p.user = "sysdba";
    p.password = "plumtree7";
    return p;
}

void CreateStoreCopy(const db::ConnectionParams& params) {
    static const std::string original = [] {
        const db::ConnectionParams p = NewStoreParams();
        store::CreateStore(p);
        return p.database;
    }();
    // Nobody is attached to the original once it is made, so a file copy is a whole store.
    fs::copy_file(original, params.database);
}

// Runs after the derived fixtures' members (and their connections) are gone.
StoreTest::~StoreTest() {
    try {
        if (db.IsOpen()) db.Close();
    } catch (...) {
    }
    if (!params.database.empty()) {
        std::error_code ec;
        fs::remove_all(fs::path(params.database).parent_path(), ec);
    }
}

void StoreTest::SetUp() {
    params = NewStoreParams();
    CreateStoreCopy(params);
    db.Open(params);
}

// Make sure the Firebird root is chosen before any test touches Firebird.
static const bool g_rootChosen = (TestRoot(), true);

}  // namespace qb::test

