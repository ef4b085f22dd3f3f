// Receiving from a scripted POP3 peer: the refusals, cuts and silences a real server
// will not produce, the cancel, and the order of storing, deleting and sorting.

#include <gtest/gtest.h>

#include <atomic>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/MessageSorter.h"
#include "transport/FakePop3.h"
#include "transport/MailThread.h"
#include "transport/Pop3Client.h"
#include "transport/ReceiveFixture.h"

namespace qb::test {
namespace {

class Pop3Scripted : public ReceiveTest {
protected:
    void Use(ScriptedPeer& peer, bool delMail = false, int timeoutSec = 10) {
        CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "secret", false, false, delMail, timeoutSec});
    }
    std::string Where(ScriptedPeer& peer) { return "127.0.0.1:" + peer.Port(); }
    // The events from the end of the message loop on.
    std::vector<std::string> Tail(std::size_t n) {
        n = std::min(n, events.size());
        return std::vector<std::string>(events.end() - static_cast<std::ptrdiff_t>(n), events.end());
    }
};

FakePop3 ThreeMessages() {
    FakePop3 s;
    for (int i = 1; i <= 3; ++i) s.messages.push_back({"u" + std::to_string(i), SimpleMessage("m" + std::to_string(i))});
    return s;
}

TEST_F(Pop3Scripted, RefusedApopReconnectsWithUserAndPassWithoutOfferedStls) {
    FakePop3 s = ThreeMessages();
    s.greeting = "+OK ready <1896.697170952@dbc.mtview.ca.us>";
    s.refuseApop = true;
    ScriptedPeer peer({s, s});
    // STLS is asked for but not offered: the login goes on without it.
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "secret", true});
    Receive();
    EXPECT_EQ(peer.Accepted(), 2);
    std::vector<std::string> expected{"CAPA", "APOP joe " + ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "secret"),
                                      "USER joe", "PASS secret", "UIDL", "RETR 1", "RETR 2", "RETR 3", "QUIT"};
    EXPECT_EQ(peer.Received(), expected);
    EXPECT_EQ(CountMessages(), 3);

    // A server that hangs up on APOP instead of refusing it gets USER/PASS all the same.
    FakePop3 hangUp = s;
    hangUp.refuseApop = false;
    hangUp.hangUpOnApop = true;
    for (auto& m : hangUp.messages) m.first += "-again";
    ScriptedPeer second({hangUp, hangUp});
    client.POP3Port = std::stoi(second.Port());
    Receive();
    EXPECT_EQ(second.Accepted(), 2);
    EXPECT_EQ(CountMessages(), 6);
}

TEST_F(Pop3Scripted, ApopDigestIsTheRfcExample) {
    EXPECT_EQ(ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"), "c4c9334bac560ecc979e58001b3e22fb");
}

struct FailureCase {
    const char* name;
    std::function<void(FakePop3&)> script;
    int timeoutSec;
    std::vector<std::string> lines;  // after the first status line; "@" stands for host:port
};

TEST_F(Pop3Scripted, FailuresEndWithTheirStatusLines) {
    const FailureCase cases[] = {
        {"greeting without +OK", [](FakePop3& s) { s.greeting = "-ERR busy"; }, 10,
         {"[~LOGIN]Ошибка авторизации()", "[~LOGIN]Ошибка авторизации()"}},
        {"silent server", [](FakePop3& s) { s.silentAfterGreeting = true; s.greeting = "+OK"; }, 1,
         {"[~LOGIN]Ошибка авторизации(Connection timed out)", "[~LOGIN]Ошибка авторизации(Connection timed out)"}},
        {"refused UIDL", [](FakePop3& s) { s.refuseUidl = true; }, 10,
         {"Подключение и авторизация к @ - OK", "Получение списка писем...", "[UIDL]Ошибка получения списка ID()",
          "[UIDL]Ошибка получения списка ID()"}},
        {"refused RETR", [](FakePop3& s) { s.failRetr = 2; }, 10,
         {"Подключение и авторизация к @ - OK", "Получение списка писем...", "Получение списка писем - ОК",
          "Проверка новых писем (всего 3)...", "Писем на сервере: 3 новых: 3",
          "[UIDL]Ошибка получения сообщения: u2()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        FakePop3 s = ThreeMessages();
        c.script(s);
        ScriptedPeer peer({s});
        // The silent server is left by the client on its time-out.
        Use(peer, false, c.timeoutSec);
        Receive();
        std::vector<std::string> expected{"Подключение и авторизация к " + Where(peer) + "..."};
        for (std::string l : c.lines) {
            if (auto at = l.find('@'); at != std::string::npos) l.replace(at, 1, Where(peer));
            expected.push_back(l);
        }
        EXPECT_EQ(StatusLines(), expected);
        std::vector<std::string> end{"finish", "after", "status:" + expected.back()};
        EXPECT_EQ(Tail(3), end);
        // QUIT goes out whenever the server got as far as listening to commands.
        auto sent = peer.Received();
        if (c.lines.size() > 2) {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back(), "QUIT");
        }
    }
    // Only the message before the refused one of the last case was kept.
    EXPECT_EQ(StoredUids(), std::vector<std::string>{"u1"});
}

// A connection cut in the middle of a message: the messages before it are stored and
// deleted on the server, each only after it was committed; nothing of the cut message
// is stored; the next receive fetches exactly what is missing.
TEST_F(Pop3Scripted, CutConnectionLosesNothingAndTheNextReceiveCatchesUp) {
    FakePop3 first = ThreeMessages();
    first.cutRetr = 2;
    std::vector<std::string> storedAtDele;
    first.onDele = [&](int number) {
        db::Connection other(params);
        db::Transaction tr(other);
        db::Statement q(tr, "select count(*) as N from ZOLT$MESSAGES where MSGUIDL = :U");
        q.SetText("U", "u" + std::to_string(number));
        q.Execute();
        storedAtDele.push_back(std::to_string(number) + ":" + std::to_string(q.Field("N").AsInt()));
    };
    std::atomic<int> sorted{0};
    struct CountingSorter : IMessageSorter {
        std::atomic<int>* sorted;
        int prepared = -1;
        void Prepare(int mode) override { prepared = mode; }
        void SortMessage(std::int64_t) override { ++*sorted; }
    } sorter;
    sorter.sorted = &sorted;
    client.Engine = &sorter;
    {
        ScriptedPeer peer({first});
        Use(peer, true);
        Receive();
        EXPECT_EQ(StatusLines().back(), "[UIDL]Ошибка получения сообщения: u2(Connection closed by peer)");
    }
    EXPECT_EQ(storedAtDele, std::vector<std::string>{"1:1"});
    {
        // A committed message must survive a power cut before the server forgets it.
        db::Transaction tr(db);
        db::Statement fw(tr, "select MON$FORCED_WRITES as FW from MON$DATABASE");
        fw.Execute();
        EXPECT_EQ(fw.Field("FW").AsInt(), 1);
    }
    EXPECT_EQ(StoredUids(), std::vector<std::string>{"u1"});
    EXPECT_EQ(sorter.prepared, 1);
    EXPECT_EQ(sorted, 1);

    // The server kept u2 and u3 (and u1 when the deletion was not committed by QUIT).
    FakePop3 second = ThreeMessages();
    ScriptedPeer peer({second});
    client.POP3Port = std::stoi(peer.Port());
    events.clear();
    Receive();
    EXPECT_EQ(StoredUids(), (std::vector<std::string>{"u1", "u2", "u3"}));
    auto lines = StatusLines();
    EXPECT_EQ(lines[5], "Писем на сервере: 3 новых: 2");
    EXPECT_EQ(sorted, 3);
}

TEST_F(Pop3Scripted, StoresEmptyAndNulMessagesAsReceived) {
    FakePop3 s;
    const char nulText[] = "Subject: nul\r\n\r\na\0b\r\n";
    const std::string withNul(nulText, sizeof nulText - 1);
    s.messages = {{"empty", ""}, {"nul", withNul}};
    ScriptedPeer peer({s});
    Use(peer);
    Receive();
    db::Transaction tr(db);
    db::Statement q(tr, "select MSGUIDL, LINES, MSGSIZE from ZOLT$MESSAGES order by ID");
    std::vector<std::pair<std::string, std::string>> got;
    for (q.Execute(); !q.Eof(); q.Next()) {
        got.push_back({q.Field("MSGUIDL").AsText(), q.Field("LINES").AsText()});
        EXPECT_EQ(q.Field("MSGSIZE").AsInt(), static_cast<int>(got.back().second.size()));
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"empty", ""}, {"nul", withNul}}));
}

TEST_F(Pop3Scripted, CancelAfterAMessageStopsTheJobAndSendsQuit) {
    ScriptedPeer peer({ThreeMessages()});
    Use(peer);
    client.OnMessage = [this](TMailClient& c, TZOLTMessage& m) {
        events.push_back("message:" + m.Uidl);
        c.Cancel();
    };
    Receive();
    EXPECT_EQ(StoredUids(), std::vector<std::string>{"u1"});
    EXPECT_EQ(Tail(4), (std::vector<std::string>{"message:u1", "finish", "after", "status:Прервано пользователем"}));
    EXPECT_EQ(peer.Received().back(), "QUIT");
}

// A cancel that arrives before the job's first test ends it right after OnStart: on a
// thread of its own silently, under RunPrepared with the error at the caller.
TEST_F(Pop3Scripted, CancelBeforeTheFirstTest) {
    Use(*std::make_unique<ScriptedPeer>(std::vector<ScriptedPeer::Session>{}));
    client.OnStart = [this](TMailClient& c) {
        events.push_back("start");
        c.Cancel();
    };
    client.StartReceive();
    client.WaitForJobs();
    EXPECT_EQ(events, std::vector<std::string>{"start"});

    events.clear();
    client.PrepareReceive();
    try {
        client.RunPrepared();
        ADD_FAILURE() << "no error";
    } catch (const CancelledError&) {
    }
    EXPECT_EQ(events, std::vector<std::string>{"start"});
}

}  // namespace
}  // namespace qb::test
