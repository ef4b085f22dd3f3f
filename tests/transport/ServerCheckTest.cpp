// The login test of the mailbox properties and the wizard's probe for TLS, against the
// loopback Dovecot and Exim.

#include <gtest/gtest.h>

#include "support/TestServers.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "transport/ServerCheck.h"

namespace qb::test {
namespace {

constexpr const char* kUser = "dialog1";

// Builds settings for the loopback receiving server from one port variable. The password is "pw-"
// followed by the user name, so changing kUser changes both. ServerTimeOut stays text here and is
// only parsed when a check runs, as the second test shows.
TServerSettings Receiving(const char* portVar, int protocol, bool autoTls, bool fullSsl) {
    TServerSettings s;
    s.POP3Host = "127.0.0.1";
    s.POP3Port = ServerVar(portVar);
    s.POP3AutoTLS = autoTls;
    s.POP3FullSSL = fullSsl;
    s.User = kUser;
    s.Password = std::string("pw-") + kUser;
    s.ServerTimeOut = "10";
    s.Protocol = protocol;
    return s;
}

TEST(LoginCheck, RightAndWrongPasswordOverEveryReceivingConnection) {
    const struct {
        const char* portVar;
        int protocol;
        bool autoTls, fullSsl;
    } cases[] = {
        {"QB_POP3_PORT", 0, false, false}, {"QB_POP3_PORT", 0, true, false}, {"QB_POP3S_PORT", 0, false, true},
        {"QB_IMAP_PORT", 1, true, false},  {"QB_IMAPS_PORT", 2, false, true},
    };
    // Each case pairs a port variable with the protocol value and TLS flags the test uses for that
    // port.
    for (const auto& c : cases) {
        TServerSettings s = Receiving(c.portVar, c.protocol, c.autoTls, c.fullSsl);
        TLoginCheck ok = CheckReceiveLogin(s, ServerVar("QB_TEST_CA"));
        // errorText is compared with W(...) strings and printed through Cp1251ToUtf8, so it holds
        // CP1251 text.
        EXPECT_TRUE(ok.ok) << c.portVar << ": " << Cp1251ToUtf8(ok.errorText);
        // Only the password changes. The second check must fail with the fixed refusal text, which
        // is what tells a refused login apart from a socket or TLS failure.
        s.Password = "wrong";
        TLoginCheck refused = CheckReceiveLogin(s, ServerVar("QB_TEST_CA"));
        EXPECT_FALSE(refused.ok) << c.portVar;
        EXPECT_EQ(refused.errorText, W("сервер отказал во входе")) << c.portVar;
    }
}

TEST(LoginCheck, SocketErrorsAndAnUnreadableTimeOut) {
    TServerSettings s = Receiving("QB_POP3S_PORT", 0, false, true);
    // Without the test CA the certificate does not verify.
    TLoginCheck untrusted = CheckReceiveLogin(s, "");
    EXPECT_FALSE(untrusted.ok);
    EXPECT_FALSE(untrusted.errorText.empty());
    // A certificate failure must come back as its own text, never as the refusal text.
    EXPECT_NE(untrusted.errorText, W("сервер отказал во входе"));
    // The same login without any CA file succeeds once untrusted certificates are allowed.
    s.AllowUntrustedCert = true;
    EXPECT_TRUE(CheckReceiveLogin(s, "").ok);

    // "1O" has a letter in place of a digit. The check must throw Error with the conversion
    // message rather than return a failed result, so reaching ADD_FAILURE means the text was not
    // parsed.
    s.ServerTimeOut = "1O";
    try {
        CheckReceiveLogin(s, "");
        ADD_FAILURE() << "an unreadable time-out was used";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), W("'1O' - недопустимое целое значение"));
    }
}

TEST(LoginCheck, SendingLoginNeedsStartTlsAtTheLoopbackExim) {
    TServerSettings s;
    s.SMTPHost = "127.0.0.1";
    s.SMTPPort = ServerVar("QB_SMTP_PORT");
    s.User = ServerVar("QB_SMTP_USER");
    s.Password = ServerVar("QB_SMTP_PASSWORD");
    EXPECT_FALSE(CheckSendLogin(s, ServerVar("QB_TEST_CA")).ok);  // AUTH is offered only under TLS
    // The same credentials succeed once STARTTLS is asked for.
    s.SMTPAutoTLS = true;
    const TLoginCheck ok = CheckSendLogin(s, ServerVar("QB_TEST_CA"));
    EXPECT_TRUE(ok.ok) << Cp1251ToUtf8(ok.errorText);
}

TEST(ServerProbe, FindsTlsAtOnceOrAfterTheUpgrade) {
    net::TlsOptions tls;
    tls.caFile = ServerVar("QB_TEST_CA");
    const struct {
        TProbeKind kind;
        const char* portVar;
        bool autoTls, fullSsl;
    } cases[] = {
        {TProbeKind::Pop3, "QB_POP3_PORT", true, false},  {TProbeKind::Pop3, "QB_POP3S_PORT", false, true},
        {TProbeKind::Imap, "QB_IMAP_PORT", true, false},  {TProbeKind::Imap, "QB_IMAPS_PORT", false, true},
        {TProbeKind::Smtp, "QB_SMTP_PORT", true, false},  {TProbeKind::Smtp, "QB_SMTPS_PORT", false, true},
    };
    for (const auto& c : cases) {
        // For each port the probe must report that it reached the server and echo the port. It
        // must set autoTls for the upgrade on the plain port and fullSsl for TLS from the first
        // byte, never both.
        const TServerProbe p = ProbeServer(c.kind, "127.0.0.1", ServerVar(c.portVar), tls, 5000);
        EXPECT_TRUE(p.reached) << c.portVar << ": " << p.error;
        EXPECT_EQ(p.port, ServerVar(c.portVar));
        EXPECT_EQ(p.autoTls, c.autoTls) << c.portVar << ": " << p.error;
        EXPECT_EQ(p.fullSsl, c.fullSsl) << c.portVar;
    }
}

TEST(ServerProbe, ACertificateThatDoesNotVerifyIsNotCountedAndAClosedPortIsNotReached) {
    // Default TLS options carry no test CA, so the plain POP3 port is reached but its upgrade does
    // not verify. Encrypted() is then false and error holds the reason.
    const TServerProbe plain = ProbeServer(TProbeKind::Pop3, "127.0.0.1", ServerVar("QB_POP3_PORT"), {}, 5000);
    EXPECT_TRUE(plain.reached);
    EXPECT_FALSE(plain.Encrypted());
    EXPECT_FALSE(plain.error.empty());
    // The wrong protocol's greeting is not a server of that kind.
    EXPECT_FALSE(ProbeServer(TProbeKind::Smtp, "127.0.0.1", ServerVar("QB_POP3_PORT"), {}, 5000).reached);
    // Port 1 on loopback is expected to have no listener, so the probe reports not reached and
    // fills in error.
    const TServerProbe closed = ProbeServer(TProbeKind::Imap, "127.0.0.1", "1", {}, 5000);
    EXPECT_FALSE(closed.reached);
    EXPECT_FALSE(closed.error.empty());
}

TEST(ServerProbe, HostAndPortAsTyped) {
    const struct {
        const char* text;
        const char* host;
        const char* port;
    } cases[] = {
        {"mail.example.ru", "mail.example.ru", ""}, {"mail.example.ru:995", "mail.example.ru", "995"},
        {"127.0.0.1:2110", "127.0.0.1", "2110"},     {"[::1]:143", "::1", "143"},
        {"::1", "::1", ""},                          {"host:", "host:", ""},
        {"host:pop3", "host:pop3", ""},
    };
    // Only a final colon followed by digits splits off a port, and brackets around an address are
    // removed. A bare address with several colons stays whole. An empty or non-digit port leaves
    // the whole text as the host.
    for (const auto& c : cases) {
        const THostPort hp = SplitHostPort(c.text);
        EXPECT_EQ(hp.host, c.host) << c.text;
        EXPECT_EQ(hp.port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace qb::test
