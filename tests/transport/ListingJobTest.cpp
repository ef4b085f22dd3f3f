// The dispatcher's listing job: against the loopback Dovecot for what a server lists,
// with a scripted server for a refused TOP, a server without UIDL and a cancel in the
// middle of the headers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/TestServers.h"
#include "text/Cp1251.h"
#include "transport/DispatchData.h"
#include "transport/FakePop3.h"
#include "transport/ListingJob.h"
#include "transport/ReceiveFixture.h"

namespace qb::test {
namespace {

class ListingTest : public ReceiveTest {
protected:
    // Each of the three listing callbacks records its name in events next to the status lines, so
    // the tests can check the order. OnListing also keeps the result for Rows.
    void SetUp() override {
        ReceiveTest::SetUp();
        client.OnListingStart = [this](TMailClient&) { events.push_back("listing-start"); };
        client.OnListingFinish = [this](TMailClient&) { events.push_back("listing-finish"); };
        client.OnListing = [this](TMailClient&, const nlohmann::json& r) {
            events.push_back("listing");
            result = r;
        };
    }
    // Lists on a thread of its own; the events run there (the direct main thread).
    void List() {
        events.clear();
        result = nullptr;
        // StartListing runs the job on another thread and WaitForJobs blocks until it ends, so
        // events and result are complete afterwards.
        client.StartListing();
        client.WaitForJobs();
    }
    std::vector<TDispatchData> Rows() const { return DispatchRowsOf(result); }

    nlohmann::json result;
};

// What every listing that reaches the server reports before its headers.
std::vector<std::string> ListedEvents(const std::string& where) {
    // The listing-finish and listing events come after the last status line. On a refused login
    // the error status comes after them instead.
    return {"listing-start",
            "status:Подключение и авторизация к " + where + "...",
            "status:Подключение и авторизация к " + where + " - OK",
            "status:Получение списка писем...",
            "status:Получение списка писем - - OK",
            "listing-finish",
            "listing"};
}

TEST_F(ListingTest, ListsEveryMessageWithItsDecodedHeadersAndMarksThoseStoredAsRead) {
    ClearMaildir("disp1");
    // The first three messages are received now, so they are stored and should later be listed as
    // read.
    for (int i = 1; i <= 3; ++i) Deliver("disp1", std::to_string(i) + ".m", SimpleMessage("stored" + std::to_string(i)));
    PopBox box{"127.0.0.1", ServerVar("QB_POP3_PORT"), "disp1", "pw-disp1"};
    CreateBox(box);
    Receive();
    ASSERT_EQ(CountMessages(), 3);
    // The fourth message arrives only on the server, with From and Subject as encoded words in two
    // different charsets, to check header decoding.
    Deliver("disp1", "4.m",
            "From: =?windows-1251?B?yOLg7SDP5fLw7uI=?= <ivan@example.ru>\r\n"
            "To: Ann <ann@example.org>, bob@example.org\r\n"
            "Subject: =?koi8-r?B?89fPxMvB?=\r\n\r\nbody\r\n");

    List();

    EXPECT_EQ(events, ListedEvents("127.0.0.1:" + box.port));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].Number, i + 1);
        // ReadFlag is 1 for the three messages already stored and 0 for the new fourth one. No
        // message is marked for receiving or deletion.
        EXPECT_EQ(rows[i].ReadFlag, i < 3 ? 1 : 0) << i;
        EXPECT_EQ(rows[i].ReceiveFlag, 0);
        EXPECT_EQ(rows[i].DeleteFlag, 0);
    }
    EXPECT_EQ(rows[0].FromMail, "Sender <sender@example.org>");
    EXPECT_EQ(Cp1251ToUtf8(rows[3].FromMail), "Иван Петров <ivan@example.ru>");
    // A recipient with a display name is quoted whole, and entries are joined by a comma with no
    // space.
    EXPECT_EQ(rows[3].ToMail, "\"Ann <ann@example.org>\",bob@example.org");
    EXPECT_EQ(Cp1251ToUtf8(rows[3].Subject), "Сводка");
    // Nothing was taken from the server.
    EXPECT_EQ(CountMaildir("disp1"), 4);
    EXPECT_EQ(CountMessages(), 3);
}

// With protocol 1 the box is still listed over POP3 at its POP3 port, with the same events as a
// POP3 box.
TEST_F(ListingTest, AnImapMailboxIsListedOverPop3AtItsReceivingPort) {
    ClearMaildir("disp2");
    Deliver("disp2", "1.m", SimpleMessage("one"));
    PopBox box{"127.0.0.1", ServerVar("QB_POP3_PORT"), "disp2", "pw-disp2"};
    box.protocol = 1;
    CreateBox(box);
    List();
    EXPECT_EQ(events, ListedEvents("127.0.0.1:" + box.port));
    ASSERT_EQ(Rows().size(), 1u);
    // Nothing of this box is stored, so its one message is listed as unread.
    EXPECT_EQ(Rows()[0].ReadFlag, 0);
}

TEST_F(ListingTest, ARefusedLoginEndsWithTheEndEventsAndNoHeaders) {
    PopBox box{"127.0.0.1", ServerVar("QB_POP3_PORT"), "disp2", "wrong"};
    CreateBox(box);
    List();
    const std::vector<std::string> expected{"listing-start",
                                            "status:Подключение и авторизация к 127.0.0.1:" + box.port + "...",
                                            "listing-finish", "listing", "status:Ошибка авторизации"};
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(result.contains(listing::kHeaders));
}

FakePop3 ThreeMessages() {
    FakePop3 s;
    for (int i = 1; i <= 3; ++i) s.messages.push_back({"u" + std::to_string(i), SimpleMessage("m" + std::to_string(i))});
    return s;
}

TEST_F(ListingTest, ARefusedTopLeavesItsMessageOutAndAServerWithoutUidlMarksNothingRead) {
    FakePop3 s = ThreeMessages();
    // TOP 2 is refused and so is UIDL, yet the listing goes on to message 3.
    s.failTop = 2;
    s.refuseUidl = true;
    ScriptedPeer peer({s});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "secret"});
    List();
    // Every TOP asks for zero body lines, so only headers are read, and the session ends with
    // QUIT.
    EXPECT_EQ(peer.Received(), (std::vector<std::string>{"CAPA", "USER joe", "PASS secret", "LIST", "UIDL", "TOP 1 0",
                                                          "TOP 2 0", "TOP 3 0", "QUIT"}));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Number, 1);
    EXPECT_EQ(rows[1].Number, 3);
    EXPECT_EQ(rows[1].Subject, "m3");
    // Without UIDL there is nothing to match against stored uids, so both rows stay unread.
    EXPECT_EQ(rows[0].ReadFlag + rows[1].ReadFlag, 0);
}

TEST_F(ListingTest, ACancelAmongTheHeadersEndsTheListingWithoutHeaders) {
    FakePop3 s = ThreeMessages();
    // Cancel runs on the peer thread before TOP 2 is answered, so the listing stops after that
    // reply.
    s.onTop = [this](int n) {
        if (n == 2) client.Cancel();
    };
    ScriptedPeer peer({s});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "secret"});
    List();
    auto expected = ListedEvents("127.0.0.1:" + peer.Port());
    expected.push_back("status:Прервано пользователем");
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(result.contains(listing::kHeaders));
    const auto sent = peer.Received();
    // After the cancel no TOP 3 is sent, and the session ends with QUIT.
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
              (std::vector<std::string>{"TOP 1 0", "TOP 2 0", "QUIT"}));
}

}  // namespace
}  // namespace qb::test
