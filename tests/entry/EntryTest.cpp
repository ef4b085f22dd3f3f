// The built executables as a scheduler and a new user run them: the headless entry,
// auto.log beside the executable, and two processes sharing one store.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "db/Statement.h"
#include "shell/Dm.h"
#include "support/InstalledCopy.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace fs = std::filesystem;

namespace qb {
namespace {

// Reads in binary mode so "\r\n" survives for the log regex; an unopenable file gives "".
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::RunProcess;

// dir holds the built executables, and elsewhere is a second directory that must never get
// auto.log.
class InstalledProgram : public ::testing::Test {
protected:
    InstalledProgram() : copy(QB_QUILLBAY, QB_STORE_TOOL), dir(copy.dir), elsewhere(copy.elsewhere) {}
    void createStore() { copy.CreateStore(); }
    int headless(const std::vector<std::string>& args) { return copy.Run(args); }
    std::string log() { return copy.Log(); }
    test::InstalledCopy copy;
    std::string dir, elsewhere;
};

TEST_F(InstalledProgram, HeadlessRunOnAGoodStoreLogsNothing) {
    createStore();
    EXPECT_EQ(headless({"command=get"}), 0);
    // A bare file name as argument also ends with 0 and logs nothing.
    EXPECT_EQ(headless({"just-a-file-name.txt"}), 0);
    EXPECT_FALSE(fs::exists(dir + "/auto.log"));
    EXPECT_FALSE(fs::exists(elsewhere + "/auto.log"));
}

TEST_F(InstalledProgram, StoreThatIsNotADatabaseGivesOneErrorLineBesideTheExecutable) {
    fs::create_directories(dir + "/db");
    std::ofstream(dir + "/db/ZOLT.FDB") << "not a database";
    int code = headless({"command=get", "box="});
    EXPECT_GE(code, 0) << "the process must end normally";
    std::string text = log();
    // The whole log must be one line: date dd.mm.yyyy, time, " - ", the error prefix and a
    // message, ended by "\r\n".
    std::regex line("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - " + W("ERROR: Ошибка соединения с базой: ") +
                    "[^\\r\\n]+\\r\\n$");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_FALSE(fs::exists(elsewhere + "/auto.log"));
}

TEST_F(InstalledProgram, MissingStoreIsReportedInTheLog) {
    // Without createStore there is no store file at all.
    headless({"command=get"});
    EXPECT_NE(log().find(W("ERROR: Ошибка соединения с базой: ")), std::string::npos);
}

TEST_F(InstalledProgram, StoreToolRefusesToOverwrite) {
    createStore();
    // Creating over an existing store fails, and so does running the tool with no arguments.
    EXPECT_NE(RunProcess({dir + "/quillbay-store", "create", dir + "/db/ZOLT.FDB"}, elsewhere), 0);
    EXPECT_NE(RunProcess({dir + "/quillbay-store"}, elsewhere), 0);
}

// Started without a display (over ssh, from a scheduler that forgot command=), the
// windowed program says what is missing and how to receive without windows, and ends
// with 1 before anything could abort it.
TEST_F(InstalledProgram, WithoutADisplayTheWindowedRunExplainsAndEndsWithOne) {
    const std::string errors = elsewhere + "/stderr";
    // The child drops every display variable, sends stderr to a file and changes directory before
    // exec.
    pid_t pid = fork();
    if (pid == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 and 127 mark failed setup or exec, distinct from the expected 1.
        if (fd < 0 || dup2(fd, 2) < 0 || chdir(elsewhere.c_str()) != 0) _exit(126);
        const std::string exe = dir + "/quillbay";
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = slurp(errors);
    EXPECT_NE(text.find("нет дисплея"), std::string::npos) << text;
    EXPECT_NE(text.find("quillbay command=get box="), std::string::npos) << text;
    // Exactly one newline: the whole explanation is a single line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The peer half of the two-process test: runs only when the other half starts it.
TEST(StorePeer, ReadsWhileAnotherProcessWrites) {
    // Without the variable this is skipped, so an ordinary test run never executes it.
    const char* path = std::getenv("QB_PEER_DB");
    if (!path) GTEST_SKIP() << "started only by the two-process test";
    db::ConnectionParams p = test::NewStoreParams();
    p.database = path;
    db::Connection c(p);
    db::Transaction tr(c);
    db::Statement q(tr, "select count(*) from ZOLT$BOXES");
    q.Execute();
    // The count goes to "<path>.peer" for the parent test to read.
    std::ofstream(std::string(path) + ".peer") << q.Field(0u).AsInt();
    db::Statement ins(tr, "select id from ZOLT$PR_CREATEBOX('from the peer', 0)");
    ins.Execute();
    tr.Commit();
}

TEST_F(InstalledProgram, TwoProcessesShareTheStore) {
    createStore();
    db::ConnectionParams p = test::NewStoreParams();
    p.database = dir + "/db/ZOLT.FDB";
    db::Connection c(p);
    db::Transaction writer(c);
    db::Statement ins(writer, "select id from ZOLT$PR_CREATEBOX('committed', 0)");
    ins.Execute();
    writer.Commit();
    // Runs in the same transaction after its commit and stays pending while the peer and the
    // headless run use the store.
    db::Statement pending(writer, "select id from ZOLT$PR_CREATEBOX('uncommitted', 0)");
    pending.Execute();  // left uncommitted while the others read

    // The second process is this same test binary, filtered to StorePeer.
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string peerEnv = "QB_PEER_DB=" + p.database;
    EXPECT_EQ(RunProcess({self, "--gtest_filter=StorePeer.*"}, elsewhere, {peerEnv}), 0);
    // The peer sees only the committed box, not the pending one.
    EXPECT_EQ(slurp(p.database + ".peer"), "1");
    // Opens the store and ends (these mailboxes have no address to receive).
    EXPECT_EQ(headless({"command=open"}), 0);
    // The streamed log text shows what went wrong if auto.log appears.
    EXPECT_FALSE(fs::exists(dir + "/auto.log")) << log();
    writer.Commit();

    db::Transaction reader(c);
    db::Statement q(reader, "select count(*) from ZOLT$BOXES");
    q.Execute();
    // Three boxes: the first commit, the peer's, and the pending one committed just above.
    EXPECT_EQ(q.Field(0u).AsInt(), 3);
}

}  // namespace
}  // namespace qb
