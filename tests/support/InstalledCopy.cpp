/*
 * Runs the program and its store tool as child processes from a test installation folder, and
 * gives that folder a store. The free functions fork and exec a path with a working folder and
 * extra environment, then either block or poll for the exit code. An InstalledCopy hard-links both
 * binaries into its own temp folder and runs them from a second temp folder. For a server store,
 * CreateStore or ShareStoreOf appends a [Store] section to the copy's options.ini.
 */
#include "support/InstalledCopy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TestServers.h"
#include "support/TestStore.h"

namespace fs = std::filesystem;

namespace qb::test {

namespace {
// A hard link needs both paths on one file system; on failure the file is copied instead, and a
// failed copy throws.
void linkOrCopy(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
}
}  // namespace

std::string KindName(StoreKind kind) { return kind == StoreKind::Server ? "Server" : "Embedded"; }

int RunProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env) {
    pid_t pid = StartProcess(argv, cwd, env);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process ended by a signal has no exit status, so this reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own: no signal a test sends the program reaches the tests.
        setpgid(0, 0);
        // Exit code 126 marks a working folder that could not be entered and 127 below marks a
        // failed exec; both reach the parent as ordinary exit codes.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // putenv runs only in the child, so the extra NAME=value entries never change the tests'
        // own environment.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv takes argv[0] as a path and searches no PATH, so callers pass a full path such as
        // dir + "/quillbay".
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int WaitForExit(pid_t pid, int timeoutMs) {
    int status = 0;
    // Polls every 20 ms without blocking: with timeoutMs 100 there are five checks, about 100 ms,
    // before the kill.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    // Reaping after the kill leaves no zombie behind.
    waitpid(pid, &status, 0);
    return -2;
}

db::ConnectionParams NewServerStoreParams() {
    static std::atomic<int> counter{0};
    db::ConnectionParams p;
    // A Firebird host/port:path name. The pid and the counter keep names apart across processes
    // and within one, e.g. store-4242-0.fdb, then store-4242-1.fdb.
    p.database = ServerVar("QB_FB_HOST") + "/" + ServerVar("QB_FB_PORT") + ":" + ServerVar("QB_FB_STORES") + "/store-" +
                 std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".fdb";
    p.user = ServerVar("QB_FB_USER");
    p.password = ServerVar("QB_FB_PASSWORD");
    return p;
}

InstalledCopy::InstalledCopy(const std::string& quillbay, const std::string& storeTool, StoreKind storeKind)
    : kind(storeKind) {
    // Both folders are named <prefix>-<pid>-<n> under the test root's tmp/. Folders of ended test
    // processes that follow this pattern are later removed, except for an installed copy's
    // firebird/.
    dir = NewTempFolder("dist");
    elsewhere = NewTempFolder("cwd");
    // Links, not copies: a sanitizer build of the program is tens of megabytes, and the
    // test root keeps every copy's folder.
    linkOrCopy(quillbay, dir + "/quillbay");
    linkOrCopy(storeTool, dir + "/quillbay-store");
    // The root must be a real folder (the engine refuses a linked charset library); the
    // lock folder is the tests' own.
    fs::create_directories(dir + "/firebird");
    fs::create_directory_symlink(TestRoot() + "/firebird/lock", dir + "/firebird/lock");
}

void InstalledCopy::CreateStore() {
    if (kind == StoreKind::Embedded) {
        fs::create_directories(dir + "/db");
        // The embedded store is named on the command line by an absolute path, since the run
        // happens from elsewhere.
        ASSERT_EQ(RunProcess({dir + "/quillbay-store", "create", dir + "/db/ZOLT.FDB"}, elsewhere), 0);
        return;
    }
    server_ = NewServerStoreParams();
    // The settings are written before the tool runs, because this create command names no
    // database.
    WriteStoreSettings(server_);
    ASSERT_EQ(RunProcess({dir + "/quillbay-store", "create"}, elsewhere), 0);
}

void InstalledCopy::ShareStoreOf(const InstalledCopy& other) {
    // ASSERT_EQ returns from this method on failure, leaving this copy unchanged.
    ASSERT_EQ(other.kind, StoreKind::Server);
    kind = StoreKind::Server;
    // Both copies' options.ini then name the same store on the server.
    server_ = other.server_;
    WriteStoreSettings(server_);
}

void InstalledCopy::WriteStoreSettings(const db::ConnectionParams& params) const {
    // Appends in binary mode. The CR LF line ends reach the file as written, and a second call
    // adds a second [Store] section instead of replacing the first.
    std::ofstream(Options(), std::ios::binary | std::ios::app)
        << "[Store]\r\nDatabase=" << params.database << "\r\nUser=" << params.user << "\r\nPassword=" << params.password
        << "\r\n";
}

db::ConnectionParams InstalledCopy::StoreParams() const {
    if (kind == StoreKind::Server) return server_;
    // The embedded store keeps NewStoreParams' login; only the database path is swapped for this
    // copy's db/ZOLT.FDB.
    db::ConnectionParams p = NewStoreParams();
    p.database = dir + "/db/ZOLT.FDB";
    return p;
}

int InstalledCopy::Run(const std::vector<std::string>& args, const std::vector<std::string>& env) const {
    std::vector<std::string> argv{dir + "/quillbay"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Runs from elsewhere, not dir, and blocks until the program exits.
    return RunProcess(argv, elsewhere, env);
}

pid_t InstalledCopy::Start(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{dir + "/quillbay"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Start passes no extra environment; only Run takes one.
    return StartProcess(argv, elsewhere);
}

std::string InstalledCopy::Log() const {
    std::ifstream in(dir + "/auto.log", std::ios::binary);
    // A missing auto.log leaves the stream failed and both iterators equal, so the result is
    // empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qb::test
