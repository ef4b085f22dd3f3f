// The SMTP login against the loopback Exim, and against a scripted peer for what Exim
// will not do (refuse EHLO, refuse a mechanism).

#include <gtest/gtest.h>

#include "support/ScriptedPeer.h"
#include "support/TestServers.h"
#include "transport/SmtpClient.h"

namespace qb {
namespace {

using test::PeerLink;
using test::ScriptedPeer;
using test::ServerVar;

// Settings for the loopback SMTP server with the test CA. Both TLS modes stay off until a case
// sets them.
TSmtpSettings eximSettings(const char* portVar) {
    TSmtpSettings s;
    s.Host = "127.0.0.1";
    s.Port = ServerVar(portVar);
    s.User = ServerVar("QB_SMTP_USER");
    s.Password = ServerVar("QB_SMTP_PASSWORD");
    s.Tls.caFile = ServerVar("QB_TEST_CA");
    return s;
}

TEST(SmtpClientExim, LoginsAcrossTlsModesAndCredentials) {
    struct Case {
        const char* name;
        const char* portVar;
        bool autoTls, fullSsl;
        const char* password;  // nullptr: the right one
        bool user;
        bool ok;
        const char* error;  // the login error text, when it is a server reply
    } cases[] = {
        {"starttls", "QB_SMTP_PORT", true, false, nullptr, true, true, ""},
        {"implicit tls", "QB_SMTPS_PORT", false, true, nullptr, true, true, ""},
        {"no AUTH in clear", "QB_SMTP_PORT", false, false, nullptr, true, false, "250 HELP"},
        {"wrong password", "QB_SMTP_PORT", true, false, "wrong", true, false, "535 Incorrect authentication data"},
        {"no credentials", "QB_SMTPS_PORT", false, true, "", false, false, "250 HELP"},
    };
    // A case that fails on a server reply expects the last line of that reply. When AUTH is not
    // offered, whether in the clear or with an empty user, the login stops after EHLO with "250
    // HELP".
    for (const Case& c : cases) {
        TSmtpSettings s = eximSettings(c.portVar);
        s.AutoTLS = c.autoTls;
        s.FullSSL = c.fullSsl;
        if (c.password) s.Password = c.password;
        if (!c.user) s.User.clear();
        TSmtpClient client(s);
        EXPECT_EQ(client.Login(), c.ok) << c.name << ": " << client.LoginErrorText();
        EXPECT_EQ(client.Authenticated(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(client.LoginErrorText(), c.error) << c.name;
        }
        if (c.ok) {
            // SizeDeclared after a successful login means the EHLO reply announced SIZE.
            EXPECT_TRUE(client.SizeDeclared()) << c.name;
        }
        // Quit runs after every case, whether the login passed or not.
        client.Quit();
    }
}

TEST(SmtpClientExim, UntrustedCertificateFailsAtTheSocketLevel) {
    TSmtpSettings s = eximSettings("QB_SMTPS_PORT");
    s.FullSSL = true;
    s.Tls.caFile.clear();  // the test CA is not in the system's trust store
    TSmtpClient client(s);
    EXPECT_FALSE(client.Login());
    EXPECT_FALSE(client.LoginErrorText().empty());
    // The socket error text must not contain the password.
    EXPECT_EQ(client.LoginErrorText().find(s.Password), std::string::npos);
    // An empty LastReply shows the failure came before any server reply was read.
    EXPECT_TRUE(client.LastReply().lines.empty());  // no reply was ever read
}

// Answers the client's QUIT and waits until it hangs up.
void answerQuit(PeerLink& c) {
    // The peer answers 221 only when the line really is QUIT. In either case it waits for the
    // client to close, so the session ends only after the hang-up.
    if (c.ReadLine() == "QUIT") c.Send("221 bye\r\n");
    c.WaitClose();
}

TSmtpSettings peerSettings(const ScriptedPeer& peer) {
    TSmtpSettings s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.User = "tim";
    s.Password = "tanstaaftanstaaf";
    // A fixed HeloName makes the expected EHLO line predictable.
    s.HeloName = "client.test";
    return s;
}

TEST(SmtpClientPeer, TriesCramMd5ThenPlainThenLogin) {
    // Each ReadLine pairs with exactly one client command, so this script only matches if the
    // client goes in this order. CRAM-MD5 is tried first and refused with 535, then PLAIN in one
    // line is refused, then LOGIN answers two 334 prompts and is accepted with 235.
    ScriptedPeer peer({[](PeerLink& c) {
        c.Send("220 peer ESMTP\r\n");
        c.ReadLine();
        c.Send("250-peer\r\n250-SIZE 1000\r\n250 AUTH LOGIN PLAIN CRAM-MD5\r\n");
        c.ReadLine();
        // A fixed challenge makes the client's digest line in the expected list deterministic.
        c.Send("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n");
        c.ReadLine();
        c.Send("535 no\r\n");
        c.ReadLine();
        c.Send("535 no\r\n");
        c.ReadLine();
        c.Send("334 VXNlcm5hbWU6\r\n");
        c.ReadLine();
        c.Send("334 UGFzc3dvcmQ6\r\n");
        c.ReadLine();
        c.Send("235 ok\r\n");
        c.ReadLine();
        // This 250 answers MAIL FROM.
        c.Send("250 ok\r\n");
        answerQuit(c);
    }});
    TSmtpClient client(peerSettings(peer));
    ASSERT_TRUE(client.Login()) << client.LoginErrorText();
    EXPECT_TRUE(client.SizeDeclared());
    // The sender contains CR and LF. The expected list shows both removed, so the whole value is
    // sent as one MAIL FROM line.
    client.MailFrom("a@x\r\nRCPT TO:<smuggled@x>", 123);
    client.Quit();
    // Received lists every line the peer read, in order, including both refused attempts.
    EXPECT_EQ(peer.Received(), (std::vector<std::string>{
                                   "EHLO client.test",
                                   "AUTH CRAM-MD5",
                                   "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw",  // RFC 2195 example
                                   "AUTH PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm",
                                   "AUTH LOGIN",
                                   "dGlt",
                                   "dGFuc3RhYWZ0YW5zdGFhZg==",
                                   "MAIL FROM:<a@xRCPT TO:<smuggled@x>> SIZE=123",  // one line, never two commands
                                   "QUIT",
                               }));
}

TEST(SmtpClientPeer, RefusedStepsFailTheLoginWithTheLastReplyLine) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> exchange;  // what the peer sends, then expects
        bool autoTls;
        const char* error;
    } cases[] = {
        {"greeting", {{"554 go away\r\n", nullptr}}, false, "554 go away"},
        {"helo only",
         {{"220 old\r\n", "EHLO client.test"}, {"500 what\r\n", "HELO client.test"}, {"250 old hello\r\n", nullptr}},
         false,
         "250 old hello"},
        {"no auth",
         {{"220 x\r\n", "EHLO client.test"}, {"250-x\r\n250 8BITMIME\r\n", nullptr}},
         false,
         "250 8BITMIME"},
        {"no mechanism we know",
         {{"220 x\r\n", "EHLO client.test"}, {"250-x\r\n250 AUTH GSSAPI\r\n", nullptr}},
         false,
         "250 AUTH GSSAPI"},
    };
    // Each step sends a reply. When an expected command is given, the step records it and reads
    // one line. A null expectation means the peer sends its reply and then waits for QUIT.
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        ScriptedPeer peer({[&](PeerLink& link) {
            for (auto [send, expect] : c.exchange) {
                link.Send(send);
                if (expect) expected.push_back(expect);
                if (expect) link.ReadLine();
            }
            answerQuit(link);
        }});
        TSmtpSettings s = peerSettings(peer);
        s.AutoTLS = c.autoTls;
        TSmtpClient client(s);
        EXPECT_FALSE(client.Login()) << c.name;
        // The error is the last line of the reply that ended the login. In "helo only", EHLO gets
        // 500 and the client falls back to HELO. The 250 to HELO still fails the login, and that
        // line is reported.
        EXPECT_EQ(client.LoginErrorText(), c.error) << c.name;
        client.Quit();
        std::vector<std::string> received = peer.Received();
        // A trailing QUIT is removed so the comparison covers only the login exchange.
        if (!received.empty() && received.back() == "QUIT") received.pop_back();
        EXPECT_EQ(received, expected) << c.name;
    }
}

}  // namespace
}  // namespace qb
