// The built executables as a scheduler and a new user run them: the headless entry,
// auto.log beside the executable, and two processes sharing one store.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::RunProcess;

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
    std::regex line("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - " + W("ERROR: Ошибка соединения с базой: ") +
                    "[^\\r\\n]+\\r\\n$");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_FALSE(fs::exists(elsewhere + "/auto.log"));
}

TEST_F(InstalledProgram, MissingStoreIsReportedInTheLog) {
    headless({"command=get"});
    EXPECT_NE(log().find(W("ERROR: Ошибка соединения с базой: ")), std::string::npos);
}

TEST_F(InstalledProgram, StoreToolRefusesToOverwrite) {
    createStore();
    EXPECT_NE(RunProcess({dir + "/quillbay-store", "create", dir + "/db/ZOLT.FDB"}, elsewhere), 0);
    EXPECT_NE(RunProcess({dir + "/quillbay-store"}, elsewhere), 0);
}

// The peer half of the two-process test: runs only when the other half starts it.
TEST(StorePeer, ReadsWhileAnotherProcessWrites) {
    const char* path = std::getenv("QB_PEER_DB");
    if (!path) GTEST_SKIP() << "started only by the two-process test";
    db::ConnectionParams p = test::NewStoreParams();
    p.database = path;
    db::Connection c(p);
    db::Transaction tr(c);
    db::Statement q(tr, "select count(*) from ZOLT$BOXES");
    q.Execute();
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
    db::Statement pending(writer, "select id from ZOLT$PR_CREATEBOX('uncommitted', 0)");
    pending.Execute();  // left uncommitted while the others read

    std::string self = fs::read_symlink("/proc/self/exe");
    std::string peerEnv = "QB_PEER_DB=" + p.database;
    EXPECT_EQ(RunProcess({self, "--gtest_filter=StorePeer.*"}, elsewhere, {peerEnv}), 0);
    EXPECT_EQ(slurp(p.database + ".peer"), "1");
    // Opens the store and ends (these mailboxes have no address to receive).
    EXPECT_EQ(headless({"command=open"}), 0);
    EXPECT_FALSE(fs::exists(dir + "/auto.log")) << log();
    writer.Commit();

    db::Transaction reader(c);
    db::Statement q(reader, "select count(*) from ZOLT$BOXES");
    q.Execute();
    EXPECT_EQ(q.Field(0u).AsInt(), 3);
}

}  // namespace
}  // namespace qb
