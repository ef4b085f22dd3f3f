// The receive-all worker against the loopback Dovecot: the mailboxes are received one
// after another, a refused login or a mailbox that cannot be set up does not stop the
// walk, and Stop ends it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "support/TestServers.h"
#include "text/Error.h"
#include "transport/GetMailThread.h"
#include "transport/QueuedMainThread.h"
#include "transport/ReceiveFixture.h"

namespace qb::test {
namespace {

class ReceiveAllTest : public ReceiveTest, public IReceiveAllHost {
protected:
    void SetUp() override {
        ReceiveTest::SetUp();
        client.MainThread = &main;
    }

    // As the mail frame does: point the client at the mailbox and load its settings.
    bool SetupBoxForReceive(int64_t id) override {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        events.push_back("setup:" + name(id));
        if (onSetup) onSetup(id);
        if (unreadable.count(id)) return false;
        client.BoxId = id;
        std::string error;
        return client.LoadBoxSettings(error);
    }
    void BoxReceived(int64_t id) override { events.push_back("received:" + name(id)); }
    void WalkEnded(const std::string& error) override {
        ended.push_back(error);
        walkEnded = true;
    }

    // A mailbox of the loopback server; its maildir is filled only when messages > 0, so
    // that walks which never reach the server share no maildir with other tests.
    int64_t Box(const std::string& user, const std::string& password, int messages) {
        if (messages > 0) ClearMaildir(user);
        for (int i = 1; i <= messages; ++i)
            Deliver(user, std::to_string(i) + ".m", SimpleMessage(user + "-" + std::to_string(i)));
        const int64_t id = CreateBox(PopBox{"127.0.0.1", ServerVar("QB_POP3_PORT"), user, password});
        names[id] = user;
        return id;
    }
    std::string name(int64_t id) { return names.count(id) ? names[id] : std::to_string(id); }

    void Walk() {
        TGetMailThread worker(*this, client, db, 0);
        worker.Start();
        main.PumpUntil([&] { return walkEnded.load(); });
    }

    // The events from "setup:<user>" up to the next setup or the end.
    std::vector<std::string> Segment(const std::string& user) {
        auto from = std::find(events.begin(), events.end(), "setup:" + user);
        EXPECT_NE(from, events.end()) << user;
        auto to = std::find_if(from + (from != events.end()), events.end(),
                               [](const std::string& e) { return e.rfind("setup:", 0) == 0; });
        return {from, to};
    }

    QueuedMainThread main;
    const std::thread::id mainId = std::this_thread::get_id();
    std::map<int64_t, std::string> names;
    std::set<int64_t> unreadable;
    std::function<void(int64_t)> onSetup;
    std::vector<std::string> ended;
    std::atomic<bool> walkEnded{false};
};

TEST_F(ReceiveAllTest, ReceivesTheMailboxesInTurnPastARefusedLoginAndAnUnreadableMailbox) {
    Box("all1", "pw-all1", 2);
    Box("all2", "wrong", 1);
    unreadable.insert(Box("all3", "pw-all3", 1));
    Box("all4", "pw-all4", 1);

    Walk();

    const std::string where = "127.0.0.1:" + ServerVar("QB_POP3_PORT");
    auto status = [](const std::string& text) { return "status:" + text; };
    std::vector<std::string> first{"setup:all1", "start"};
    for (const auto& line : SuccessLines(where, 2, 2)) first.push_back(status(line));
    first.insert(first.end() - 1, {"message:", "message:"});
    first.insert(first.end(), {"finish", "after", "received:all1"});
    auto got = Segment("all1");
    for (auto& e : got)
        if (e.rfind("message:", 0) == 0) e = "message:";
    EXPECT_EQ(got, first);

    const std::vector<std::string> refused{"setup:all2",
                                           "start",
                                           status("Подключение и авторизация к " + where + "..."),
                                           status("[~LOGIN]Ошибка авторизации()"),
                                           "finish",
                                           "after",
                                           status("[~LOGIN]Ошибка авторизации()"),
                                           "received:all2"};
    EXPECT_EQ(Segment("all2"), refused);
    // Skipped: nothing runs with the settings the client still holds from all2.
    EXPECT_EQ(Segment("all3"), std::vector<std::string>{"setup:all3"});
    const auto last = Segment("all4");
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last[2], status("Подключение и авторизация к " + where + "..."));
    EXPECT_EQ(last.back(), "received:all4");
    EXPECT_EQ(ended, std::vector<std::string>{""});

    EXPECT_EQ(CountMaildir("all1"), 2);
    for (const auto& [id, user] : names) {
        boxId = id;
        EXPECT_EQ(CountMessages(), user == "all1" ? 2 : user == "all4" ? 1 : 0) << user;
    }
}

TEST_F(ReceiveAllTest, AUserWithoutMailboxesEndsAtOnceWithoutALine) {
    Walk();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ended, std::vector<std::string>{""});
}

TEST_F(ReceiveAllTest, StopCancelsTheReceiveUnderWayAndSetsUpNoFurtherMailbox) {
    Box("all1", "pw-all1", 0);
    Box("all2", "pw-all2", 0);
    TGetMailThread worker(*this, client, db, 0);
    onSetup = [&](int64_t) { worker.Stop(); };
    worker.Start();
    main.PumpUntil([&] { return walkEnded.load(); });
    // The job ends at its first cancel test, before it connects.
    EXPECT_EQ(events, (std::vector<std::string>{"setup:all1", "start", "received:all1"}));
    EXPECT_EQ(ended, std::vector<std::string>{""});
}

TEST_F(ReceiveAllTest, AnErrorOfTheSetUpEndsTheWalkAndIsPassedOn) {
    Box("all1", "pw-all1", 0);
    Box("all2", "pw-all2", 0);
    onSetup = [](int64_t) { throw Error("no engine"); };
    Walk();
    EXPECT_EQ(events, std::vector<std::string>{"setup:all1"});
    EXPECT_EQ(ended, std::vector<std::string>{"no engine"});
}

}  // namespace
}  // namespace qb::test
