// Receiving IMAP mailboxes from the loopback Dovecot, and from a scripted peer for the
// refusals Dovecot will not give.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/ScriptedPeer.h"
#include "support/TestServers.h"
#include "transport/ImapClient.h"
#include "transport/ReceiveFixture.h"

namespace qb::test {
namespace {

class ImapReceive : public ReceiveTest {
protected:
    // IMAP boxes use the same PopBox record with protocol set to 1. Each test account's password
    // is "pw-" followed by its user name.
    PopBox Box(const std::string& user, const char* portVar, bool autoTls, bool fullSsl, bool delMail = false) {
        PopBox box{"127.0.0.1", ServerVar(portVar), user, "pw-" + user, autoTls, fullSsl, delMail};
        box.protocol = 1;
        return box;
    }
    // Reads one column of this box's stored messages as text, in ID order. The column name is
    // pasted into the SQL, so only fixed column names from the tests are passed here.
    std::vector<std::string> Column(const std::string& column) {
        db::Transaction tr(db);
        db::Statement q(tr, "select " + column + " from ZOLT$MESSAGES where BOX_ID = " + std::to_string(boxId) +
                                " order by ID");
        std::vector<std::string> out;
        for (q.Execute(); !q.Eof(); q.Next()) out.push_back(q.Field(0u).AsText());
        return out;
    }
};

struct ImapCase {
    const char* name;
    const char* user;
    const char* portVar;
    bool autoTls, fullSsl, delMail;
};

class ImapLogins : public ImapReceive, public ::testing::WithParamInterface<ImapCase> {};

TEST_P(ImapLogins, ReceivesEveryNewMessageOnceThenNothing) {
    const ImapCase& c = GetParam();
    PopBox box = Box(c.user, c.portVar, c.autoTls, c.fullSsl, c.delMail);
    // Clearing the maildir first means the server holds exactly the three messages delivered next.
    ClearMaildir(c.user);
    for (int i = 1; i <= 3; ++i) Deliver(c.user, std::to_string(i) + ".m", SimpleMessage("msg" + std::to_string(i)));
    CreateBox(box);

    Receive();
    const std::string where = "127.0.0.1:" + box.port;
    EXPECT_EQ(StatusLines(), SuccessLines(where, 3, 3));
    EXPECT_EQ(CountMessages(), 3);
    // A stored uid is the folder's UIDVALIDITY, a dot, then the message uid; the three delivered
    // messages have uids 1 to 3.
    for (const auto& uidl : StoredUids()) EXPECT_TRUE(std::regex_match(uidl, std::regex("\\d+\\.[123]"))) << uidl;
    // LINES is the untagged FETCH response: the FETCH line, the message, the closing line.
    for (const auto& lines : Column("LINES")) {
        EXPECT_TRUE(std::regex_search(lines, std::regex("^\\* \\d+ FETCH \\(.*RFC822 \\{\\d+\\}\r\n"))) << lines;
        EXPECT_EQ(lines.substr(lines.size() - 3), ")\r\n") << lines;
    }
    auto sizes = Column("MSGSIZE");
    auto lines = Column("LINES");
    // MSGSIZE is the length of the whole stored FETCH response, not just of the message inside the
    // literal.
    for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], std::to_string(lines[i].size()));

    // With DelMail the messages are only flagged; they stay and are not fetched twice.
    EXPECT_EQ(CountMaildir(c.user), 3);
    // events is cleared so that the next StatusLines holds only the second receive.
    events.clear();
    Receive();
    // The server still lists three messages but none are new, because every uid was stored by the
    // first receive.
    EXPECT_EQ(StatusLines(), SuccessLines(where, 3, 0));
    EXPECT_EQ(CountMessages(), 3);
}

// Each test is named after its case's name. The cases cover plain login, STARTTLS with DelMail
// set, and implicit TLS on its own port.
INSTANTIATE_TEST_SUITE_P(Dovecot, ImapLogins,
                         ::testing::Values(ImapCase{"Plain", "imap1", "QB_IMAP_PORT", false, false, false},
                                           ImapCase{"StartTls", "imap2", "QB_IMAP_PORT", true, false, true},
                                           ImapCase{"ImplicitTls", "imap3", "QB_IMAPS_PORT", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another client removes the first message and a new one arrives: its sequence number
// is one already stored, so a receive by sequence numbers would skip it.
TEST_F(ImapReceive, RemovedMessagesShiftNoNewMessageOut) {
    PopBox box = Box("imap4", "QB_IMAP_PORT", true, false);
    ClearMaildir("imap4");
    for (int i = 1; i <= 3; ++i) Deliver("imap4", std::to_string(i) + ".m", SimpleMessage("old" + std::to_string(i)));
    CreateBox(box);
    Receive();
    ASSERT_EQ(CountMessages(), 3);

    namespace fs = std::filesystem;
    // Maildir keeps unseen messages in new and seen ones in cur, so both folders are searched for
    // the file to remove.
    std::vector<fs::path> files;
    for (const char* sub : {"cur", "new"})
        for (auto& f : fs::directory_iterator(Maildir("imap4") + "/" + sub)) files.push_back(f.path());
    // Sorting makes the choice of file to remove the same on every run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    fs::remove(files.front());
    // After the removal the server again holds three messages, and the new one takes sequence
    // number 3, which the first receive already stored.
    Deliver("imap4", "4.m", SimpleMessage("new one"));

    events.clear();
    Receive();
    // Three messages on the server again, numbered 1 to 3: by sequence number every one
    // of them would have looked stored already.
    auto lines = StatusLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Писем на сервере: 3 новых: 1"), lines.end());
    EXPECT_EQ(lines.back(), "Соединение завершено - получено писем: 1");
    auto subjects = Column("SUBJ");
    ASSERT_EQ(subjects.size(), 4u);
    EXPECT_EQ(subjects.back(), "new one");
}

// ---- a scripted IMAP server -------------------------------------------------------

// The uids of a uid set such as "1:3,7".
std::vector<int> UidsOf(const std::string& set) {
    std::vector<int> out;
    std::size_t pos = 0;
    while (pos < set.size()) {
        std::size_t comma = set.find(',', pos);
        std::string item = set.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::size_t colon = item.find(':');
        // Each item is either one uid or first:last, so "1:3,7" gives 1, 2, 3, 7. A range whose
        // first uid is above its last adds nothing.
        int first = std::stoi(item.substr(0, colon));
        int last = colon == std::string::npos ? first : std::stoi(item.substr(colon + 1));
        for (int uid = first; uid <= last; ++uid) out.push_back(uid);
        pos = comma == std::string::npos ? set.size() : comma + 1;
    }
    return out;
}

struct FakeImap {
    // With imap4rev1 false the capability line names only IMAP2, and the capability case expects
    // that to end the job as an authorisation error.
    bool imap4rev1 = true;
    bool refuseSelect = false, refuseSearch = false, refuseFetch = false;
    std::vector<std::string> messages{"Subject: one\r\n\r\nbody\r\n", "Subject: two\r\n\r\nbody\r\n"};
    // These are the uids that UID SEARCH ALL returns, sent after "* SEARCH ".
    std::string search = "1 2";
    // Replaces the untagged part of the FETCH reply of a uid.
    std::map<int, std::string> fetchReply;

    void operator()(PeerLink& c) const {
        c.Send("* OK ready\r\n");
        // Besides LOGOUT, an empty line read from the link ends the session.
        for (std::string line = c.ReadLine(); !line.empty(); line = c.ReadLine()) {
            std::string tag = line.substr(0, line.find(' '));
            // Every line is a tag followed by a command, and each tagged reply repeats that tag.
            std::string cmd = line.substr(tag.size() + 1);
            auto ok = [&] { c.Send(tag + " OK done\r\n"); };
            if (cmd == "CAPABILITY") {
                c.Send(imap4rev1 ? "* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n" : "* CAPABILITY IMAP2\r\n");
                ok();
            } else if (cmd.rfind("LOGIN", 0) == 0) {
                ok();
            } else if (cmd.rfind("SELECT", 0) == 0) {
                if (refuseSelect) { c.Send(tag + " NO no such folder\r\n"); continue; }
                // UIDVALIDITY 77 is the prefix of every stored uid from this server, as in "77.1".
                c.Send("* 2 EXISTS\r\n* OK [UIDVALIDITY 77] ok\r\n");
                ok();
            } else if (cmd == "UID SEARCH ALL") {
                if (refuseSearch) { c.Send(tag + " BAD no\r\n"); continue; }
                c.Send("* SEARCH " + search + "\r\n");
                ok();
            } else if (cmd.rfind("UID FETCH ", 0) == 0) {
                bool refused = false;
                // The uid set sits between "UID FETCH " (10 characters) and the next space, so
                // "UID FETCH 1:2 (RFC822)" yields "1:2".
                for (int uid : UidsOf(cmd.substr(10, cmd.find(' ', 10) - 10))) {
                    // A uid with no message gets no untagged reply, yet the command still ends
                    // with OK.
                    if (uid < 1 || uid > static_cast<int>(messages.size())) continue;
                    // Uid 1 has already been answered when uid 2 is refused, which is why the
                    // fetch case stores exactly one message.
                    if (refuseFetch && uid == 2) {
                        refused = true;
                        break;
                    }
                    // A scripted reply takes the place of the whole untagged part for that uid,
                    // whether it is well formed or not.
                    if (auto it = fetchReply.find(uid); it != fetchReply.end()) {
                        c.Send(it->second);
                        continue;
                    }
                    const std::string& m = messages[uid - 1];
                    // The uid also serves as the sequence number here. For the first message this
                    // gives "* 1 FETCH (UID 1 RFC822 {22}", where 22 is the message's byte length.
                    c.Send("* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " RFC822 {" +
                           std::to_string(m.size()) + "}\r\n" + m + ")\r\n");
                }
                c.Send(tag + (refused ? " NO gone\r\n" : " OK done\r\n"));
            } else if (cmd == "LOGOUT") {
                c.Send("* BYE\r\n");
                ok();
                return;
            } else {
                ok();
            }
        }
    }
};

class ImapScripted : public ImapReceive {
protected:
    void Use(ScriptedPeer& peer) {
        // The password holds a quote and a backslash so that the login line shows both of them
        // escaped.
        PopBox box{"127.0.0.1", peer.Port(), "joe", "se\"cr\\et", false, false, false};
        box.protocol = 1;
        CreateBox(box);
    }
};

TEST_F(ImapScripted, SendsUidCommandsAndQuotesTheLogin) {
    ScriptedPeer peer({FakeImap{}});
    Use(peer);
    Receive();
    // Commands are tagged S1, S2 and so on in order, and the two new uids go out as the single
    // range 1:2.
    std::vector<std::string> expected{"S1 CAPABILITY", "S2 LOGIN \"joe\" \"se\\\"cr\\\\et\"", "S3 SELECT \"INBOX\"",
                                      "S4 UID SEARCH ALL", "S5 UID FETCH 1:2 (RFC822)", "S6 LOGOUT"};
    EXPECT_EQ(peer.Received(), expected);
    EXPECT_EQ(StoredUids(), (std::vector<std::string>{"77.1", "77.2"}));
    EXPECT_EQ(Column("LINES").front(), "* 1 FETCH (UID 1 RFC822 {22}\r\nSubject: one\r\n\r\nbody\r\n\r\n)\r\n");
}

TEST_F(ImapScripted, RefusalsEndTheJobWithTheirStatus) {
    struct Case {
        const char* name;
        FakeImap server;
        std::vector<std::string> tail;  // the last status lines
        int stored;
    };
    FakeImap noSelect, noSearch, noFetch, old;
    noSelect.refuseSelect = true;
    noSearch.refuseSearch = true;
    noFetch.refuseFetch = true;
    old.imap4rev1 = false;
    // A refused SELECT ends like an empty mailbox with zero messages, not with an error line. A
    // refused fetch of uid 2 still stores uid 1.
    const Case cases[] = {
        {"select", noSelect,
         {"Получение списка писем - ОК", "Проверка новых писем (всего 0)...", "Писем на сервере: 0 новых: 0",
          "Соединение завершено - получено писем: 0"},
         0},
        {"search", noSearch, {"[UIDL]Ошибка получения списка ID()", "[UIDL]Ошибка получения списка ID()"}, 0},
        {"fetch", noFetch, {"Писем на сервере: 2 новых: 2", "[UIDL]Ошибка получения сообщения: 77.2()"}, 1},
        {"capability", old, {"[~LOGIN]Ошибка авторизации()", "[~LOGIN]Ошибка авторизации()"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer({c.server});
        Use(peer);
        // events is cleared for each case so that StatusLines sees only that case's receive.
        events.clear();
        Receive();
        auto lines = StatusLines();
        ASSERT_GE(lines.size(), c.tail.size());
        // Subtracting the tail length from lines.end() keeps only the last lines. The cast keeps
        // the iterator arithmetic signed.
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail);
        EXPECT_EQ(CountMessages(), c.stored);
    }
}

// Replies no sound server gives: a message gone between SEARCH and FETCH, uids named
// twice, literals of a broken size or past the message size limit.
TEST_F(ImapScripted, HostileRepliesAreNamedAndNothingIsStoredTwice) {
    struct Case {
        const char* name;
        std::function<void(FakeImap&)> script;
        std::vector<std::string> tail;  // the last status lines
        std::vector<std::string> stored;
    };
    // Each literal is 600 bytes: one fits under the 1000-byte limit set below, but three together
    // do not.
    const std::string big(600, 'b');
    const Case cases[] = {
        {"gone", [](FakeImap& s) { s.fetchReply[2] = "* 1 FETCH (FLAGS (\\Seen))\r\n"; },
         {"Письмо 77.2 удалено с сервера до получения - пропущено", "Соединение завершено - получено писем: 1"},
         {"77.1"}},
        {"uids named twice", [](FakeImap& s) { s.search = "1 1 1 2 2"; },
         {"Писем на сервере: 2 новых: 2", "Соединение завершено - получено писем: 2"}, {"77.1", "77.2"}},
        {"negative literal", [](FakeImap& s) { s.fetchReply[1] = "* 1 FETCH (UID 1 RFC822 {-5}\r\n"; },
         {"[UIDL]Ошибка получения сообщения: 77.1(неверный размер литерала: {-5})"}, {}},
        {"literal size past any number",
         [](FakeImap& s) { s.fetchReply[1] = "* 1 FETCH (UID 1 RFC822 {99999999999999999999999}\r\n"; },
         {"[UIDL]Ошибка получения сообщения: 77.1(неверный размер литерала: {99999999999999999999999})"}, {}},
        {"literal announced past the limit",
         [](FakeImap& s) { s.fetchReply[1] = "* 1 FETCH (UID 1 RFC822 {5000000000}\r\nshort"; },
         {"[UIDL]Ошибка получения сообщения: 77.1(письмо больше 1000 байт)"}, {}},
        {"literals adding up past the limit",
         [&](FakeImap& s) {
             // Three literals of 600 bytes make 1800 in one reply, past 1000 even though each one
             // alone is under it.
             std::string reply = "* 2 FETCH (UID 2 RFC822 {600}\r\n" + big;
             for (int i = 0; i < 2; ++i) reply += " X {600}\r\n" + big;
             s.fetchReply[2] = reply + ")\r\n";
         },
         {"[UIDL]Ошибка получения сообщения: 77.2(письмо больше 1000 байт)"}, {"77.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImap server;
        // Each case starts from a default server and changes only what its script sets.
        c.script(server);
        ScriptedPeer peer({server});
        Use(peer);
        // The limit is lowered to 1000 bytes so that short scripted replies can pass it. It is set
        // after Use and before Receive.
        client.MaxMessageBytes = 1000;
        events.clear();
        Receive();
        auto lines = StatusLines();
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail);
        // In the gone case the reply for uid 2 carries only flags, so only 77.1 is stored. With
        // uids named twice, each uid is still stored once.
        EXPECT_EQ(StoredUids(), c.stored);
        // One UID FETCH for all the new uids, each named once.
        auto sent = peer.Received();
        ASSERT_GE(sent.size(), 5u);
        // sent[4] is the fifth command, after CAPABILITY, LOGIN, SELECT and UID SEARCH.
        EXPECT_EQ(sent[4], "S5 UID FETCH 1:2 (RFC822)");
    }
}

TEST(ImapQuoting, LoginArgumentsCannotBreakTheCommand) {
    // Quotes and backslashes each get a backslash before them, and the whole value is wrapped in
    // quotes.
    EXPECT_EQ(ImapQuoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_FALSE(ImapNeedsLiteral("plain pass"));
    // A line break would end the command early, so such a value must go as a literal. So must
    // bytes above 0x7F, as in the next case.
    EXPECT_TRUE(ImapNeedsLiteral("line\r\nS9 DELETE INBOX"));
    EXPECT_TRUE(ImapNeedsLiteral("\xEF\xE0\xF0\xEE\xEB\xFC"));
}

TEST(ImapUidSets, RunsBecomeRangesAndLongSetsAreSplit) {
    // Input order and duplicates do not matter, and "x", which is not a number, is dropped. 1, 2
    // and 3 become 1:3, and 7, 8 and 9 become 7:9.
    EXPECT_EQ(UidSets({"7", "1", "2", "3", "x", "9", "8", "3"}), (std::vector<std::string>{"1:3,7:9"}));
    std::vector<std::string> odd;
    // The odd numbers from 1 to 3999 never form a run, so 2000 single uids force the set to be
    // split.
    for (int i = 1; i < 4000; i += 2) odd.push_back(std::to_string(i));
    auto sets = UidSets(odd);
    EXPECT_GT(sets.size(), 1u);
    std::string joined;
    for (const auto& set : sets) {
        // No piece is longer than 4100 characters.
        EXPECT_LE(set.size(), 4100u);
        joined += (joined.empty() ? "" : ",") + set;
    }
    // Joined back together, the pieces keep every uid in order, from 1 to 3999.
    EXPECT_EQ(joined.substr(0, 8), "1,3,5,7,");
    EXPECT_EQ(joined.substr(joined.size() - 5), ",3999");
}

}  // namespace
}  // namespace qb::test
