#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <openssl/ssl.h>

#include "net/NetError.h"
#include "net/TcpClient.h"
#include "support/ScriptedPeer.h"
#include "support/TestServers.h"

namespace qb::net {
namespace {

using test::PeerLink;
using test::ScriptedPeer;

std::string ThrownText(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const NetError& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(TcpClient, SplitsLinesAtCrLfOrLfAndReportsTheCutConnection) {
    const std::string longLine(1 << 20, 'x');
    ScriptedPeer peer({[&](PeerLink& c) { c.Send("a\r\nb\n\r\n" + longLine + "\r\ntail-without-end"); }});
    TcpClient tcp;
    tcp.SetTimeoutMs(5000);
    tcp.Connect("127.0.0.1", peer.Port());
    EXPECT_EQ(tcp.ReadLine(), "a");
    EXPECT_EQ(tcp.ReadLine(), "b");
    EXPECT_EQ(tcp.ReadLine(), "");
    EXPECT_EQ(tcp.ReadLine(), longLine);
    EXPECT_TRUE(tcp.LastError().empty());
    EXPECT_EQ(ThrownText([&] { tcp.ReadLine(); }), "Connection closed by peer");
    EXPECT_EQ(tcp.LastError(), "Connection closed by peer");
}

TEST(TcpClient, SilentPeerTimesOut) {
    ScriptedPeer peer({[](PeerLink& c) { c.WaitClose(); }});
    TcpClient tcp;
    tcp.SetTimeoutMs(200);
    tcp.Connect("127.0.0.1", peer.Port());
    EXPECT_EQ(ThrownText([&] { tcp.ReadLine(); }), "Connection timed out");
    // Given up: nothing more is sent to a server that did not answer in time.
    EXPECT_FALSE(tcp.IsOpen());
    EXPECT_EQ(ThrownText([&] { tcp.SendLine("QUIT"); }), "Connection timed out");
}

// True once the client has closed its end.
bool ClientGone(const PeerLink& c) {
    char byte;
    return ::recv(c.Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Sends `piece` every `everyMs` until the client goes or `forMs` have passed, then `end`.
ScriptedPeer::Session Dripping(std::string first, std::string piece, int everyMs, int forMs, std::string end) {
    return [=](PeerLink& c) {
        c.Send(first);
        for (int spent = 0; spent < forMs && !ClientGone(c); spent += everyMs) {
            c.Send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        }
        c.Send(end);
    };
}

// The time-out bounds the whole wait for a line or a reply: a server that keeps
// sending a byte now and then cannot hold the client beyond it.
TEST(TcpClient, ADrippingPeerIsLeftAfterTheTimeOut) {
    {
        ScriptedPeer peer({Dripping("+OK ", "x", 50, 4000, "\r\n")});
        TcpClient tcp;
        tcp.SetTimeoutMs(500);
        tcp.Connect("127.0.0.1", peer.Port());
        EXPECT_EQ(ThrownText([&] { tcp.ReadLine(); }), "Connection timed out") << "one line";
        tcp.Close();
    }
    {
        ScriptedPeer peer({[](PeerLink& c) {
            c.ReadLine();
            Dripping("+OK\r\n", "line\r\n", 100, 4000, ".\r\n")(c);
        }});
        TcpClient tcp;
        tcp.SetTimeoutMs(500);
        tcp.Connect("127.0.0.1", peer.Port());
        tcp.SendLine("RETR 1");
        EXPECT_EQ(ThrownText([&] {
                      while (tcp.ReadLine() != ".") {
                      }
                  }),
                  "Connection timed out")
            << "a reply of many lines";
        tcp.Close();
    }
}

// Data that flows earns time: a large reply on a slow link is not cut at the time-out.
TEST(TcpClient, AReplyThatKeepsComingEarnsTime) {
    const std::string chunk(16 * 1024, 'y');
    ScriptedPeer peer({[&](PeerLink& c) {
        c.ReadLine();
        Dripping("+OK\r\n", chunk + "\r\n", 100, 1500, ".\r\n")(c);
    }});
    TcpClient tcp;
    tcp.SetTimeoutMs(500);
    tcp.Connect("127.0.0.1", peer.Port());
    tcp.SendLine("RETR 1");
    int lines = 0;
    EXPECT_EQ(ThrownText([&] {
                  for (std::string line = tcp.ReadLine(); line != "."; line = tcp.ReadLine()) ++lines;
              }),
              "(nothing thrown)");
    EXPECT_GE(lines, 10);
}

TEST(TcpClient, RefusedConnectionIsASocketError) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // nothing listens there now
    TcpClient tcp;
    EXPECT_EQ(ThrownText([&] { tcp.Connect("127.0.0.1", std::to_string(ntohs(addr.sin_port))); }),
              "Connection refused");
    EXPECT_EQ(tcp.LastError(), "Connection refused");
}

// Implicit TLS against the loopback Dovecot: its certificate is trusted only through the
// test CA file, or when verification is switched off for the mailbox.
TEST(TcpClient, ImplicitTlsVerifiesTheCertificate) {
    const std::string port = test::ServerVar("QB_POP3S_PORT");
    const std::string ca = test::ServerVar("QB_TEST_CA");
    struct Case {
        const char* name;
        std::string host;
        TlsOptions tls;
        bool ok;
    } cases[] = {
        {"trusted CA, address", "127.0.0.1", {true, ca}, true},
        {"trusted CA, host name", "localhost", {true, ca}, true},
        {"system store only", "127.0.0.1", {true, ""}, false},
        {"verification off", "127.0.0.1", {false, ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient tcp;
        tcp.SetTimeoutMs(5000);
        tcp.Connect(c.host, port);
        if (c.ok) {
            tcp.StartTls(c.tls);
            EXPECT_TRUE(tcp.IsTls());
            EXPECT_EQ(tcp.ReadLine().substr(0, 3), "+OK");
        } else {
            std::string text = ThrownText([&] { tcp.StartTls(c.tls); });
            EXPECT_NE(text.find("TLS: "), std::string::npos) << text;
            EXPECT_EQ(tcp.LastError(), text);
            EXPECT_FALSE(tcp.IsOpen());
        }
    }
}

// A peer that appends a forged reply to its "go ahead" in clear: the client must read
// only what arrives under TLS after the handshake.
TEST(TcpClient, UpgradeDropsWhatArrivedInClear) {
    const std::string ca = test::ServerVar("QB_TEST_CA");
    const std::string key = ca.substr(0, ca.rfind('/')) + "/key.pem";
    ScriptedPeer peer({[&](PeerLink& c) {
        c.Send("+OK ready\r\n");
        c.ReadLine();  // STLS
        c.Send("+OK begin TLS\r\n+OK forged\r\n");
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx, ca.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c.Fd());
        if (SSL_accept(ssl) == 1) {
            char buf[256];
            int n = SSL_read(ssl, buf, sizeof buf);  // NOOP
            if (n > 0) SSL_write(ssl, "+OK real\r\n", 10);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }});
    TcpClient tcp;
    tcp.SetTimeoutMs(5000);
    tcp.Connect("127.0.0.1", peer.Port());
    EXPECT_EQ(tcp.ReadLine(), "+OK ready");
    tcp.SendLine("STLS");
    EXPECT_EQ(tcp.ReadLine(), "+OK begin TLS");
    tcp.StartTls({true, ca});
    tcp.SendLine("NOOP");
    EXPECT_EQ(tcp.ReadLine(), "+OK real");
}

}  // namespace
}  // namespace qb::net
