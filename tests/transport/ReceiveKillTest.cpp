// A receive killed part-way (the process gone, no QUIT sent) leaves no partial message,
// loses none that the server deleted, and the next receive fetches exactly what is
// missing. The killed receive runs in a child process: this test binary started again
// with only ReceiveKillChild.Run selected.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "support/TestServers.h"
#include "transport/ReceiveFixture.h"

extern char** environ;

namespace qb::test {
namespace {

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
    std::string error;
    ASSERT_TRUE(client.LoadBoxSettings(error)) << error;
    client.OnMessage = [&](TMailClient&, TZOLTMessage&) { (void)!write(pipeFd, "m", 1); };
    client.PrepareReceive();
    client.RunPrepared();
}

TEST_F(ReceiveTest, KilledReceiveLosesNothing) {
    const std::string user = "box8";
    ClearMaildir(user);
    const int total = 8;
    for (int i = 1; i <= total; ++i)
        Deliver(user, std::to_string(i) + ".m", SimpleMessage("k" + std::to_string(i), std::string(200000, 'x') + "\r\n"));
    CreateBox(PopBox{"127.0.0.1", ServerVar("QB_POP3_PORT"), user, "pw-" + user, false, false, true});

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("QB_KILL_STORE=" + params.database);
    env.push_back("QB_KILL_BOX=" + std::to_string(boxId));
    env.push_back("QB_KILL_PIPE=" + std::to_string(fds[1]));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=ReceiveKillChild.Run";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    close(fds[1]);
    // Killed right after its third message was stored, while it deletes, sorts or fetches.
    char c;
    int seen = 0;
    while (seen < 3 && read(fds[0], &c, 1) == 1) ++seen;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_EQ(seen, 3);
    const int storedByChild = CountMessages();
    EXPECT_GE(storedByChild, 3);
    EXPECT_LT(storedByChild, total);

    Receive();
    auto uids = StoredUids();
    EXPECT_EQ(uids.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size());
    EXPECT_EQ(StatusLines().back(), "Соединение завершено - получено писем: " + std::to_string(total - storedByChild));
}

}  // namespace
}  // namespace qb::test
