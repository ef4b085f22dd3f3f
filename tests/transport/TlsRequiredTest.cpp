// A mailbox that asks for TLS after connecting sends no credential to a server that
// does not offer the upgrade or refuses it: a scripted peer plays the server an
// attacker in the path would make of a real one.

#include <gtest/gtest.h>

#include <functional>

#include "support/ScriptedPeer.h"
#include "text/Cp1251.h"
#include "transport/FakePop3.h"
#include "transport/ImapClient.h"
#include "transport/Pop3Client.h"
#include "transport/ReceiveFixture.h"
#include "transport/SmtpClient.h"

namespace qb::test {
namespace {

using Lines = std::vector<std::string>;

// Sends the greeting, then answers each line the client sends with reply(line).
ScriptedPeer::Session Replying(std::string greeting, std::function<std::string(const std::string&)> reply) {
    // Reads lines until the link closes and answers each with reply(line). A line read after the
    // close is not answered.
    return [=](PeerLink& c) {
        c.Send(greeting);
        for (std::string line = c.ReadLine(); !c.Closed(); line = c.ReadLine()) c.Send(reply(line));
    };
}

struct Case {
    const char* name;
    std::string greeting;
    std::function<std::string(const std::string&)> reply;
    // The exact list the peer must read, so any USER, PASS, LOGIN or AUTH line makes the case
    // fail.
    Lines received;  // everything the server may see: no user name, no password
};

std::string imapReply(const std::string& line, const std::string& capability, const std::string& starttls) {
    // The tag is the text before the first space. CAPABILITY gets an untagged capability line and
    // then a tagged OK, STARTTLS gets the given status, and anything else gets OK.
    const std::string tag = line.substr(0, line.find(' '));
    if (line == tag + " CAPABILITY") return "* CAPABILITY " + capability + "\r\n" + tag + " OK done\r\n";
    if (line == tag + " STARTTLS") return tag + " " + starttls + "\r\n";
    return tag + " OK whatever\r\n";
}

TEST(TlsRequired, Pop3ImapAndSmtpStopBeforeAnyCredential) {
    // Even with an angle-bracket token in the first greeting, nothing but CAPA may be sent.
    const Case pop3[] = {
        {"STLS not offered", "+OK ready <1.2@host>\r\n",
         [](const std::string& l) { return l == "CAPA" ? "+OK\r\nUSER\r\nUIDL\r\n.\r\n" : "+OK\r\n"; }, {"CAPA"}},
        {"STLS refused", "+OK ready\r\n",
         [](const std::string& l) {
             // Here STLS is advertised but answered with -ERR.
             return l == "CAPA" ? "+OK\r\nSTLS\r\n.\r\n" : l == "STLS" ? "-ERR not now\r\n" : "+OK\r\n";
         },
         {"CAPA", "STLS"}},
        {"no CAPA", "+OK ready\r\n", [](const std::string& l) { return l == "CAPA" ? "-ERR\r\n" : "+OK\r\n"; },
         {"CAPA"}},
    };
    for (const Case& c : pop3) {
        ScriptedPeer peer({Replying(c.greeting, c.reply)});
        TPop3Client client(Pop3Settings{"127.0.0.1", peer.Port(), "joe", "secret", 5000, true, false, {}});
        EXPECT_FALSE(client.Login()) << c.name;
        // All three cases end in the same fixed no-TLS text: not offered, refused, or CAPA itself
        // refused.
        EXPECT_EQ(client.SocketError(), W("Сервер не поддерживает TLS")) << c.name;
        client.Quit();
        EXPECT_EQ(peer.Received(), c.received) << c.name;
    }

    // Tags count up per command, S1 then S2. A PREAUTH greeting in the clear also fails the login,
    // with only CAPABILITY sent.
    const Case imap[] = {
        {"STARTTLS not offered", "* OK ready\r\n",
         [](const std::string& l) { return imapReply(l, "IMAP4rev1 AUTH=PLAIN", "OK"); }, {"S1 CAPABILITY"}},
        {"STARTTLS refused", "* OK ready\r\n",
         [](const std::string& l) { return imapReply(l, "IMAP4rev1 STARTTLS", "NO not today"); },
         {"S1 CAPABILITY", "S2 STARTTLS"}},
        {"pre-authenticated in clear", "* PREAUTH welcome\r\n",
         [](const std::string& l) { return imapReply(l, "IMAP4rev1", "BAD"); }, {"S1 CAPABILITY"}},
    };
    for (const Case& c : imap) {
        ScriptedPeer peer({Replying(c.greeting, c.reply)});
        TImapClient client(ImapSettings{"127.0.0.1", peer.Port(), "joe", "secret", 5000, true, false, {}});
        EXPECT_FALSE(client.Login()) << c.name;
        EXPECT_EQ(client.SocketError(), W("Сервер не поддерживает TLS")) << c.name;
        client.Logout();
        EXPECT_EQ(peer.Received(), c.received) << c.name;
    }

    const Case smtp[] = {
        {"STARTTLS not offered", "220 x\r\n",
         [](const std::string& l) { return l.rfind("EHLO", 0) == 0 ? "250-x\r\n250 AUTH PLAIN LOGIN\r\n" : "250 ok\r\n"; },
         {"EHLO client.test"}},
        {"STARTTLS refused", "220 x\r\n",
         [](const std::string& l) {
             // Every command but EHLO, STARTTLS included, gets 454.
             return l.rfind("EHLO", 0) == 0 ? "250-x\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n"
                                            : "454 TLS currently unavailable\r\n";
         },
         {"EHLO client.test", "STARTTLS"}},
    };
    for (const Case& c : smtp) {
        ScriptedPeer peer({Replying(c.greeting, c.reply)});
        TSmtpSettings s;
        s.Host = "127.0.0.1";
        s.Port = peer.Port();
        s.User = "joe";
        s.Password = "secret";
        s.AutoTLS = true;
        s.HeloName = "client.test";
        TSmtpClient client(s);
        EXPECT_FALSE(client.Login()) << c.name;
        // The SMTP client reports the missing TLS through LoginErrorText rather than SocketError.
        EXPECT_EQ(client.LoginErrorText(), W("Сервер не поддерживает TLS")) << c.name;
        client.Quit();
        EXPECT_EQ(peer.Received(), c.received) << c.name;
    }
}

// The receive job says why it stopped.
class TlsRequiredReceive : public ReceiveTest {};

TEST_F(TlsRequiredReceive, TheStatusNamesTheMissingTls) {
    FakePop3 server;  // offers no STLS
    ScriptedPeer peer({server});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "secret", true});
    Receive();
    const std::string error = "[~LOGIN]Ошибка авторизации(Сервер не поддерживает TLS)";
    // The status shows the connecting line with host and port, then the login error line twice.
    EXPECT_EQ(StatusLines(), (Lines{"Подключение и авторизация к 127.0.0.1:" + peer.Port() + "...", error, error}));
    // Only CAPA reached the server, so no credential was sent before the job stopped.
    EXPECT_EQ(peer.Received(), Lines{"CAPA"});
}

}  // namespace
}  // namespace qb::test
