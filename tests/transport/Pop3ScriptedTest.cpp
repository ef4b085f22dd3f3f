// Receiving from a scripted POP3 peer: the refusals, cuts and silences a real server
// will not produce, the cancel, and the order of storing, deleting and sorting.

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(Pop3Scripted, RefusedApopReconnectsWithUserAndPass) {
    FakePop3 s = ThreeMessages();
    s.greeting = "+OK ready <1896.697170952@dbc.mtview.ca.us>";
    s.refuseApop = true;
    ScriptedPeer peer({s, s});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "secret"});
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
        // A server that let the time-out pass gets no QUIT to wait for once more.
        if (c.timeoutSec == 1) {
            EXPECT_EQ(sent, std::vector<std::string>{"CAPA"});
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
    // Deletions go out after the last commit; on a cut connection they cannot.
    for (const auto& entry : storedAtDele) EXPECT_EQ(entry.back(), '1') << entry;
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

// Ids are looked up in the form they are stored in: an id longer than the column and a
// UIDL line with two blanks after the number are fetched once, never again.
TEST_F(Pop3Scripted, OddIdsAreStoredOnceAndNeverFetchedAgain) {
    const std::string longA = "A" + std::string(400, 'x');
    const std::string longB = "B" + std::string(400, 'x');  // the same first 255 bytes but one
    FakePop3 s;
    s.messages = {{longA, SimpleMessage("a")}, {longB, SimpleMessage("b")}, {" spaced", SimpleMessage("c")}};
    ScriptedPeer peer({s, s});
    Use(peer);
    Receive();
    auto uids = StoredUids();
    ASSERT_EQ(uids.size(), 3u);
    for (const auto& uid : uids) EXPECT_LE(uid.size(), 255u);
    EXPECT_NE(uids[0], uids[1]);
    EXPECT_EQ(uids[2], "spaced");
    events.clear();
    Receive();
    EXPECT_EQ(StatusLines()[5], "Писем на сервере: 3 новых: 0");
    EXPECT_EQ(CountMessages(), 3);
}

// With DelMail on, a message stored by an earlier run (one killed before its DELE, or
// one run with DelMail off) leaves the server on the next run.
TEST_F(Pop3Scripted, DelMailAlsoRemovesMessagesStoredEarlier) {
    FakePop3 s = ThreeMessages();
    std::vector<int> deleted;
    s.onDele = [&](int number) { deleted.push_back(number); };
    s.messages.pop_back();
    {
        ScriptedPeer peer({s});
        Use(peer, false);
        Receive();
    }
    ASSERT_EQ(CountMessages(), 2);
    EXPECT_TRUE(deleted.empty());
    s.messages = ThreeMessages().messages;
    ScriptedPeer peer({s});
    client.POP3Port = std::stoi(peer.Port());
    client.DelMail = true;
    Receive();
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(StoredUids(), (std::vector<std::string>{"u1", "u2", "u3"}));
}

// A message past the size limit ends the fetch with a status that says so; nothing of
// it is stored, and the messages before it are kept.
TEST_F(Pop3Scripted, MessagePastTheSizeLimitIsNotStored) {
    FakePop3 s = ThreeMessages();
    s.messages[1].second = SimpleMessage("big", std::string(5000, 'x') + "\r\n");
    ScriptedPeer peer({s});
    Use(peer);
    client.MaxMessageBytes = 4000;
    Receive();
    EXPECT_EQ(StatusLines().back(), "[UIDL]Ошибка получения сообщения: u2(письмо больше 4000 байт)");
    EXPECT_EQ(StoredUids(), std::vector<std::string>{"u1"});
}

// A message the store refuses whole is kept with what could be read, so it is not
// fetched on every run; the others go in as usual.
TEST_F(Pop3Scripted, MessageThatCannotBeStoredWholeIsKeptUnparsed) {
    {
        db::Transaction tr(db);
        db::ExecuteImmediate(tr, "create exception E_POISON 'poisoned attachment'");
        tr.Commit();
        db::ExecuteImmediate(tr,
                             "create trigger T_POISON for ZOLT$ATTCHS before insert as begin "
                             "if (new.FILENAME = 'poison.bin') then exception E_POISON; end");
        tr.Commit();
    }
    FakePop3 s = ThreeMessages();
    s.messages[1].second =
        "Subject: poisoned\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=poison.bin\r\n\r\n1\r\n--b--\r\n";
    ScriptedPeer peer({s, s});
    Use(peer);
    Receive();
    auto lines = StatusLines();
    EXPECT_EQ(lines.back(), "Соединение завершено - получено писем: 3");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[6].rfind("Письмо u2 сохранено без разбора: ", 0), 0u) << lines[6];
    EXPECT_NE(lines[6].find("poisoned attachment"), std::string::npos) << lines[6];
    EXPECT_EQ(StoredUids(), (std::vector<std::string>{"u1", "u2", "u3"}));
    db::Transaction tr(db);
    db::Statement q(tr, "select SUBJ, LINES, MSGBODY, (select count(*) from ZOLT$ATTCHS a where a.MESSAGE_ID = m.ID) "
                        "as N from ZOLT$MESSAGES m where MSGUIDL = 'u2'");
    q.Execute();
    EXPECT_EQ(q.Field("SUBJ").AsText(), "poisoned");
    EXPECT_EQ(q.Field("LINES").AsText(), s.messages[1].second);
    EXPECT_EQ(q.Field("MSGBODY").AsText(), "");
    EXPECT_EQ(q.Field("N").AsInt(), 0);
    q.Close();
    events.clear();
    Receive();
    EXPECT_EQ(StatusLines()[5], "Писем на сервере: 3 новых: 0");
}

// Messages are committed in groups; each is reported and sorted only once its group is
// durable, in the server's order, and leaves the server only after the last commit.
TEST_F(Pop3Scripted, GroupsAreCommittedBeforeTheirMessagesAreReportedOrDeleted) {
    FakePop3 s;
    for (int i = 1; i <= 5; ++i) s.messages.push_back({"u" + std::to_string(i), SimpleMessage("m" + std::to_string(i))});
    auto committed = [this] {
        db::Connection other(params);
        db::Transaction tr(other);
        db::Statement q(tr, "select count(*) as N from ZOLT$MESSAGES");
        q.Execute();
        return q.Field("N").AsInt();
    };
    std::vector<int> atDele;
    s.onDele = [&](int) { atDele.push_back(committed()); };
    ScriptedPeer peer({s});
    Use(peer, true);
    client.CommitMessages = 2;
    std::vector<std::string> seen;
    client.OnMessage = [&](TMailClient&, TZOLTMessage& m) {
        seen.push_back(m.Uidl + ":" + std::to_string(committed()));
    };
    Receive();
    // u1 and u2 were committed together, then u3 and u4, then u5 at the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"u1:2", "u2:2", "u3:4", "u4:4", "u5:5"}));
    EXPECT_EQ(atDele, (std::vector<int>{5, 5, 5, 5, 5}));
    auto sent = peer.Received();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 6, sent.end()),
              (std::vector<std::string>{"DELE 1", "DELE 2", "DELE 3", "DELE 4", "DELE 5", "QUIT"}));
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
    client.CommitMessages = 1;  // each message its own group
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
