// A receive killed at random moments (the process gone, no QUIT sent: before, during or
// after a group's commit, between the commit and the deletions) leaves no partial
// message, and the next receive leaves the store with exactly the server's messages:
// none lost, none twice. POP3 with DelMail on and off, and IMAP. The killed receive runs
// in a child process: this test binary started again with only ReceiveKillChild.Run
// selected. QB_KILL_TRIALS sets the kills per case (bench/receive_kills runs 50); one
// here, because a kill inside the embedded engine's shared lock section can leave its
// mutex held and hang the next process that opens the store (seen once in about a
// hundred kills), which a test run must not risk more than once per case.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "support/TestMaildir.h"
#include "support/TestServers.h"
#include "transport/ReceiveFixture.h"

extern char** environ;

namespace qb::test {
namespace {

// Small groups, so that kills land before, in and after commits alike.
constexpr int kCommitMessages = 3;

TEST(ReceiveKillChild, Run) {
    const char* store = std::getenv("QB_KILL_STORE");
    if (!store) GTEST_SKIP() << "runs only as the child of KilledReceiveLosesNothing";
    const int pipeFd = std::atoi(std::getenv("QB_KILL_PIPE"));
    db::ConnectionParams params;
    params.database = store;
    params.password = "plumtree7";
    db::Connection db(params);
    TMailClient client;
    client.Database = &db;
    client.BoxId = std::atoll(std::getenv("QB_KILL_BOX"));
    client.CommitMessages = kCommitMessages;
    std::string error;
    ASSERT_TRUE(client.LoadBoxSettings(error)) << error;
    client.OnMessage = [&](TMailClient&, TZOLTMessage&) { (void)!write(pipeFd, "m", 1); };
    client.PrepareReceive();
    client.RunPrepared();
}

struct KillCase {
    const char* name;
    const char* user;
    const char* portVar;
    int protocol;
    bool delMail;
};

class KilledReceive : public ReceiveTest, public ::testing::WithParamInterface<KillCase> {
protected:
    // Starts the child receive of the current mailbox; its OnMessage writes to the pipe.
    pid_t StartChild(int pipeWrite) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("QB_KILL_STORE=" + params.database);
        env.push_back("QB_KILL_BOX=" + std::to_string(boxId));
        env.push_back("QB_KILL_PIPE=" + std::to_string(pipeWrite));
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=ReceiveKillChild.Run";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        return child;
    }
};

TEST_P(KilledReceive, LosesNothingAndStoresNothingTwice) {
    const KillCase& c = GetParam();
    const char* trialsVar = std::getenv("QB_KILL_TRIALS");
    const int trials = trialsVar ? std::atoi(trialsVar) : 1;
    const int total = 10;
    std::mt19937 rng(std::random_device{}());
    int killedWhileStoring = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        ClearMaildir(c.user);
        for (int i = 1; i <= total; ++i)
            Deliver(c.user, std::to_string(i) + ".m",
                    SimpleMessage("k" + std::to_string(i), std::string(100000 + 20000 * i, 'x') + "\r\n"));
        PopBox box{"127.0.0.1", ServerVar(c.portVar), c.user, "pw-" + std::string(c.user), false, false, c.delMail};
        box.protocol = c.protocol;
        CreateBox(box);

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = StartChild(fds[1]);
        close(fds[1]);
        // Killed after a random number of reported (committed) messages, a random while
        // later: in the fetch, the staging, the commit or the reporting and deleting.
        const int afterReports = static_cast<int>(rng() % (total / kCommitMessages + 1)) * kCommitMessages;
        const auto extra = std::chrono::milliseconds(rng() % 400);
        int seen = 0;
        char ch;
        while (seen < afterReports) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0 || read(fds[0], &ch, 1) != 1) break;
            ++seen;
        }
        std::this_thread::sleep_for(extra);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        const int storedByChild = CountMessages();
        if (storedByChild > 0 && storedByChild < total) ++killedWhileStoring;

        events.clear();
        Receive();
        auto uids = StoredUids();
        EXPECT_EQ(uids.size(), static_cast<std::size_t>(total));
        EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size());
        EXPECT_EQ(StatusLines().back(), "Соединение завершено - получено писем: " + std::to_string(total - storedByChild));
        // POP3 with DelMail empties the server; otherwise everything stays there.
        EXPECT_EQ(CountMaildir(c.user), c.delMail && c.protocol == 0 ? 0 : total);
    }
    std::printf("%s: %d kills, %d of them part-way through the stored messages\n", c.name, trials, killedWhileStoring);
}

INSTANTIATE_TEST_SUITE_P(Servers, KilledReceive,
                         ::testing::Values(KillCase{"Pop3DelMail", "box8", "QB_POP3_PORT", 0, true},
                                           KillCase{"Pop3Keep", "box9", "QB_POP3_PORT", 0, false},
                                           KillCase{"Imap", "imap6", "QB_IMAP_PORT", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::test
