// Receiving from the loopback Dovecot: every way of logging in, deletion on the
// server, a second receive that finds nothing new, awkward messages.

#include <gtest/gtest.h>

#include <fstream>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServers.h"
#include "transport/ReceiveFixture.h"

namespace qb::test {
namespace {

// One login variant. portVar names the server variable holding the port, and the three flags go
// into PopBox in this order.
struct LoginCase {
    const char* name;
    const char* portVar;
    const char* user;  // empty: the hashed-password user
    bool autoTls, fullSsl, delMail;
};

class Pop3Logins : public ReceiveTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(Pop3Logins, ReceivesEveryNewMessageOnceThenNothing) {
    const LoginCase& c = GetParam();
    // An empty user selects the hashed-password account. Every password is "pw-" followed by the
    // user name.
    std::string user = *c.user ? c.user : ServerVar("QB_POP3_HASHED_USER");
    PopBox box{"127.0.0.1", ServerVar(c.portVar), user, "pw-" + user, c.autoTls, c.fullSsl, c.delMail};
    ClearMaildir(user);
    // Three messages, 1.m to 3.m, are placed straight into the user's maildir.
    for (int i = 1; i <= 3; ++i) Deliver(user, std::to_string(i) + ".m", SimpleMessage("msg" + std::to_string(i)));
    CreateBox(box);

    Receive();
    const std::string where = "127.0.0.1:" + box.port;
    // The second and third arguments are messages on the server and new messages. The second
    // receive below passes the left-over count and 0.
    EXPECT_EQ(StatusLines(), SuccessLines(where, 3, 3));
    // Thirteen events in all, with "start" first and "finish" then "after" last.
    ASSERT_EQ(events.size(), 1u + 7 + 3 + 2);
    EXPECT_EQ(events.front(), "start");
    EXPECT_EQ(events[events.size() - 2], "finish");
    EXPECT_EQ(events.back(), "after");
    EXPECT_EQ(CountMessages(), 3);
    // With delMail set, the first receive empties the maildir.
    EXPECT_EQ(CountMaildir(user), c.delMail ? 0 : 3);

    // Only the hashed-password case reaches here. The last PLAIN login of the user in the server
    // log must mention TLS, because autoTls is set for this case.
    if (!*c.user) {
        // The USER/PASS connection after the refused APOP is upgraded as the first was.
        std::ifstream log(ServerVar("QB_MAIL_HOMES") + "/../dovecot/dovecot.log");
        std::string line, lastLogin;
        while (std::getline(log, line))
            if (line.find("Login: user=<" + user + ">, method=PLAIN") != std::string::npos) lastLogin = line;
        EXPECT_NE(lastLogin.find(", TLS,"), std::string::npos) << lastLogin;
    }

    // The second receive must find nothing new. The stored count stays at 3 whether or not the
    // server kept its copies.
    events.clear();
    Receive();
    int left = c.delMail ? 0 : 3;
    EXPECT_EQ(StatusLines(), SuccessLines(where, left, 0));
    EXPECT_EQ(CountMessages(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Dovecot, Pop3Logins,
    ::testing::Values(LoginCase{"UserPass", "QB_POP3_PLAIN_PORT", "box1", false, false, false},
                      LoginCase{"Apop", "QB_POP3_PORT", "box2", false, false, true},
                      LoginCase{"Stls", "QB_POP3_PORT", "box3", true, false, false},
                      LoginCase{"ImplicitTls", "QB_POP3S_PORT", "box4", false, true, true},
                      LoginCase{"ApopRefusedThenUserPass", "QB_POP3_PORT", "", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong password ends the receive with the same empty-parenthesis line twice, and nothing is
// stored.
TEST_F(ReceiveTest, WrongPasswordReportsEmptyParenthesesTwice) {
    PopBox box{"127.0.0.1", ServerVar("QB_POP3_PORT"), "box5", "not-the-password"};
    ClearMaildir("box5");
    Deliver("box5", "1.m", SimpleMessage("x"));
    CreateBox(box);
    Receive();
    const std::string where = "127.0.0.1:" + box.port;
    std::vector<std::string> expected{"Подключение и авторизация к " + where + "...", "[~LOGIN]Ошибка авторизации()",
                                      "[~LOGIN]Ошибка авторизации()"};
    EXPECT_EQ(StatusLines(), expected);
    // Here one more event follows "after", unlike the successful case where "after" is last.
    EXPECT_EQ(events[events.size() - 3], "finish");
    EXPECT_EQ(events[events.size() - 2], "after");
    EXPECT_EQ(CountMessages(), 0);
    // No event may carry the password.
    for (const auto& e : events) EXPECT_EQ(e.find("not-the-password"), std::string::npos) << e;
}

TEST_F(ReceiveTest, UntrustedCertificateFailsTheLoginUnlessAllowed) {
    PopBox box{"127.0.0.1", ServerVar("QB_POP3S_PORT"), "box6", "pw-box6", false, true};
    ClearMaildir("box6");
    Deliver("box6", "1.m", SimpleMessage("tls"));
    CreateBox(box);
    // With no CA file the server's certificate is not trusted. The login line must then start with
    // the TLS reason.
    client.TlsCaFile.clear();
    Receive();
    auto lines = StatusLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("[~LOGIN]Ошибка авторизации(TLS: ", 0), 0u) << lines[1];
    EXPECT_EQ(CountMessages(), 0);

    // Allowing an untrusted certificate lets the same box log in and fetch its one message.
    client.AllowUntrustedCert = true;
    Receive();
    EXPECT_EQ(CountMessages(), 1);
}

// Messages a reader may choke on: a header line of a megabyte, a big dot-stuffed body.
TEST_F(ReceiveTest, StoresAwkwardMessagesWhole) {
    PopBox box{"127.0.0.1", ServerVar("QB_POP3_PLAIN_PORT"), "box7", "pw-box7"};
    ClearMaildir("box7");
    const std::string longHeader = "Subject: " + std::string(1 << 20, 'h') + "\r\n\r\nbody\r\n";
    std::string big = SimpleMessage("big");
    // Each line begins with a dot. The stored copy compared below must equal big, so every dot
    // doubled on the wire must be undone.
    for (int i = 0; i < 20000; ++i) big += "." + std::string(70, 'b') + "\r\n";  // dot-stuffed on the wire
    Deliver("box7", "1.m", longHeader);
    Deliver("box7", "2.m", big);
    CreateBox(box);
    Receive();
    EXPECT_EQ(StatusLines().back(), "Соединение завершено - получено писем: 2");

    db::Transaction tr(db);
    db::Statement q(tr, "select MSGSIZE, LINES from ZOLT$MESSAGES where BOX_ID = " + std::to_string(boxId) +
                            " order by ID");
    std::vector<std::string> stored;
    // MSGSIZE must match the stored LINES length for each message, including the 1 MiB header
    // line.
    for (q.Execute(); !q.Eof(); q.Next()) {
        stored.push_back(q.Field("LINES").AsText());
        EXPECT_EQ(q.Field("MSGSIZE").AsInt(), static_cast<int>(stored.back().size()));
    }
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], longHeader);
    EXPECT_EQ(stored[1], big);
}

}  // namespace
}  // namespace qb::test
