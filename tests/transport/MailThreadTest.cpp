// The hand-over of job events to the main thread, the after-mail hooks and the guard
// against two receives of one mailbox.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "transport/FakePop3.h"
#include "transport/QueuedMainThread.h"
#include "text/Cp1251.h"
#include "transport/MailThread.h"
#include "transport/ReceiveLock.h"
#include "transport/ReceiveFixture.h"

namespace qb::test {
namespace {

// A server script offering two messages with UIDs "a" and "b".
FakePop3 TwoMessages() {
    FakePop3 s;
    s.messages = {{"a", SimpleMessage("a")}, {"b", SimpleMessage("b")}};
    return s;
}

// With a QueuedMainThread set, the event callbacks are queued to the thread that pumps it, while
// OnMessage is called on the job's own thread.
TEST_F(ReceiveTest, JobEventsRunOnTheMainThreadAndMessagesOnTheJobThread) {
    QueuedMainThread main;
    client.MainThread = &main;
    const auto mainId = std::this_thread::get_id();
    std::vector<std::string> where;
    // Tags each event with the thread it ran on, compared against this test thread, which is the
    // one pumping main.
    auto mark = [&](const std::string& what) { where.push_back(what + (std::this_thread::get_id() == mainId ? "@main" : "@job")); };
    client.OnStart = [&](TMailClient&) { mark("start"); };
    client.OnStatus = [&](TMailClient&, const std::string&) { mark("status"); };
    client.OnMessage = [&](TMailClient&, TZOLTMessage&) { mark("message"); };
    client.OnFinish = [&](TMailClient&) { mark("finish"); };
    std::atomic<bool> after{false};
    client.OnAfterReceive = [&](TMailClient&) {
        mark("after");
        after = true;
    };
    int notified = 0, converted = 0;
    client.NotifyNewMail = [&](int n) {
        mark("notify");
        notified = n;
    };
    // Counts converter runs.
    client.RunConverter = [&] {
        ++converted;
        return std::string();
    };

    // One script per receive: the second receive is served the same two messages again.
    ScriptedPeer peer({TwoMessages(), TwoMessages()});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "pw"});
    client.StartReceive();
    // Pumps until the after-receive hook has run, then waits for the job to end.
    main.PumpUntil([&] { return after.load(); });
    client.WaitForJobs();
    main.PumpUntil([] { return true; });

    // The expected order is start, six status lines, both messages on the job thread, one more
    // status, the notice, finish and the after hook. All of them except the messages run on the
    // main thread.
    std::vector<std::string> expected{"start@main"};
    for (int i = 0; i < 6; ++i) expected.push_back("status@main");
    expected.insert(expected.end(), {"message@job", "message@job", "status@main", "notify@main", "finish@main",
                                     "after@main"});
    EXPECT_EQ(where, expected);
    // The notice carries the number of new messages, here 2.
    EXPECT_EQ(notified, 2);
    // The converter ran once, for a receive that brought mail.
    EXPECT_EQ(converted, 1);

    // Nothing new: no notice, no converter.
    after = false;
    where.clear();
    // The same UIDs are offered again and are already stored, so nothing counts as new.
    client.StartReceive();
    main.PumpUntil([&] { return after.load(); });
    client.WaitForJobs();
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(std::count(where.begin(), where.end(), "notify@main"), 0);
}

// A status made only of whitespace delivers no line but still refreshes the job's copy of the
// cancel flag, so CheckCancel throws after Cancel. A status with text is passed on unchanged,
// spaces included.
TEST(MailThread, BlankStatusDeliversNothingButRefreshesTheCancelCopy) {
    TMailClient client;
    std::vector<std::string> lines;
    client.OnStatus = [&](TMailClient&, const std::string& t) { lines.push_back(t); };
    // A job whose work function does nothing; only SetStatus and the cancel copy are exercised.
    TMailThread job(client, JobReceive, {}, [](TMailThread&) {});
    client.Cancel();
    job.SetStatus(" \t\r\n");
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(job.CancelCopy());
    EXPECT_THROW(job.CheckCancel(), CancelledError);
    job.SetStatus(" x ");
    EXPECT_EQ(lines, std::vector<std::string>{" x "});
}

// While one receive of a mailbox waits on its server, a second one of the same mailbox
// does not start fetching.
TEST_F(ReceiveTest, SecondReceiveOfABusyMailboxStepsAside) {
    // The script greets the client, then blocks until the test sets release. This holds the first
    // receive on its server while the second receive is tried.
    std::mutex m;
    std::condition_variable cv;
    bool release = false, waiting = false;
    ScriptedPeer peer({[&](PeerLink& c) {
        c.Send("+OK\r\n");
        {
            std::unique_lock lock(m);
            waiting = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
        c.Send("-ERR gone\r\n");
    }});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "pw"});
    TMailClient second;
    second.Database = &db;
    second.BoxId = boxId;
    std::string error;
    ASSERT_TRUE(second.LoadBoxSettings(error)) << error;
    std::vector<std::string> secondLines;
    second.OnStatus = [&](TMailClient&, const std::string& t) { secondLines.push_back(Cp1251ToUtf8(t)); };

    client.StartReceive();
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return waiting; });
    }
    // The second client prepares and runs its receive on this thread. Its only status line is the
    // busy-mailbox message.
    second.PrepareReceive();
    second.RunPrepared();
    {
        // Setting release under the mutex lets the held script answer -ERR, so the first job ends
        // and WaitForJobs returns.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    client.WaitForJobs();
    EXPECT_EQ(secondLines, std::vector<std::string>{"Получение почты этого ящика уже выполняется"});
}

// The lock file is what keeps apart the receives of two processes (the windowed program
// and a scheduled run); a lock held here stands for the other process.
TEST_F(ReceiveTest, ReceiveStepsAsideWhileAnotherProcessHoldsTheMailbox) {
    ScriptedPeer peer({FakePop3{}});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "pw"});
    {
        // While this lock is held, the receive steps aside and a second lock on the same box is
        // not owned. Once the block ends, the lock can be taken again.
        TReceiveLock other(params.database, boxId);
        ASSERT_TRUE(other.Owned());
        Receive();
        EXPECT_EQ(StatusLines(), std::vector<std::string>{"Получение почты этого ящика уже выполняется"});
        EXPECT_FALSE(TReceiveLock(params.database, boxId).Owned());
    }
    EXPECT_TRUE(TReceiveLock(params.database, boxId).Owned());
    events.clear();
    Receive();
    // With the lock gone, the receive runs against a server with no messages and reports zero
    // received.
    EXPECT_EQ(StatusLines().back(), "Соединение завершено - получено писем: 0");
}

}  // namespace
}  // namespace qb::test
