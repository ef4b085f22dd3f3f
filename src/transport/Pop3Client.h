#pragma once
// A POP3 client (RFC 1939) with CAPA, STLS (RFC 2595), APOP and implicit TLS, on the
// blocking TcpClient.
//
// Commands return true for a positive reply ("+OK ...") and false for a refusal or a
// socket-level failure; SocketError() then holds the failure's description, and stays
// empty when only the server refused. The password is sent only inside commands and
// never appears in an error text.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "net/TcpClient.h"
#include "transport/ReceiveLimits.h"

namespace qb {

struct Pop3Settings {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    int timeoutMs = 60000;
    bool autoTls = false;  // STLS before any credential; a server without it is left
    bool fullSsl = false;  // TLS from the first byte
    net::TlsOptions tls;
    std::size_t maxMessageBytes = kDefaultMaxMessageBytes;  // a larger message is refused
};

class TPop3Client {
public:
    explicit TPop3Client(Pop3Settings settings);
    ~TPop3Client();
    TPop3Client(const TPop3Client&) = delete;
    TPop3Client& operator=(const TPop3Client&) = delete;

    // Connect, greeting, CAPA, STLS when asked for, then APOP when the greeting carries a
    // time stamp, falling back to USER/PASS on a new connection. With STLS asked for, a
    // server that does not offer or refuses it fails the login before any credential,
    // with NoTlsText() as the socket error text.
    bool Login();
    // UIDL: the reply lines ("number uid") in the server's order.
    bool Uidl(std::vector<std::string>& lines);
    // LIST (no argument): the reply lines ("number size") in the server's order.
    bool List(std::vector<std::string>& lines);
    // TOP number lines: the header and the first `lines` lines of the body, dot-stuffing
    // undone, one entry per line. A reply past maxMessageBytes is refused as RETR does.
    bool Top(int number, int lines, std::vector<std::string>& reply);
    // TOP of each number in turn with up to `window` commands outstanding (give 1
    // without PIPELINING). Each reply goes to sink(index, ok, lines) as soon as it is
    // read; ok false for a refusal (SocketError() empty: the run goes on) or for a broken
    // connection or a reply past the limit (the run ends). sink returning false ends the
    // run: the replies still on the way are then read and dropped.
    void TopMany(const std::vector<int>& numbers, int lines, int window,
                 const std::function<bool(std::size_t index, bool ok, std::vector<std::string>& lines)>& sink);
    // RETR of each number in turn with up to `window` commands outstanding (RFC 2449
    // PIPELINING; give 1 when the server does not announce it). Each reply goes to
    // sink(index, ok, message) as soon as it is read, each line of the message followed
    // by CR LF and dot-stuffing undone. A message past maxMessageBytes is refused and the
    // connection closed, since the rest of it is still on the way; SocketError() then
    // says so. ok false (a refusal, a broken connection, a message past the limit) ends
    // the run, and so does sink returning false: the replies still on the way are then
    // read and dropped.
    void RetrMany(const std::vector<int>& numbers, int window,
                  const std::function<bool(std::size_t index, bool ok, std::string& message)>& sink);
    // The server announced PIPELINING in its capabilities.
    bool Pipelining() const;
    // DELE of each number, up to `window` commands in one write (give 1 without
    // PIPELINING); the replies are read and ignored.
    void DeleMany(const std::vector<int>& numbers, int window);
    // QUIT (reply ignored) and close; never throws.
    void Quit();

    const std::string& SocketError() const { return protocolError_.empty() ? tcp_.LastError() : protocolError_; }
    bool UsedApop() const { return usedApop_; }
    bool IsTls() const { return tcp_.IsTls(); }
    const std::vector<std::string>& Capabilities() const { return capabilities_; }

private:
    bool connectAndGreet();
    bool command(const std::string& line);
    void readMultiline(std::vector<std::string>& lines);
    bool capa();
    enum class RetrReply { Message, Refused, TooLarge };
    // Reads one RETR reply: its status line, then the message when it is positive.
    RetrReply readRetrReply(std::string& message);
    // Reads one TOP reply: its status line, then its lines when it is positive.
    RetrReply readTopReply(std::vector<std::string>& reply);
    void stls();
    // STLS on a plain connection: without it no credential goes out.
    bool tlsAskedFor() const;
    static bool positive(const std::string& line) { return line.rfind("+OK", 0) == 0; }

    Pop3Settings settings_;
    net::TcpClient tcp_;
    std::string reply_;
    std::string protocolError_;  // a fault of the server's data rather than the socket
    std::string timestamp_;
    std::vector<std::string> capabilities_;
    bool usedApop_ = false;
};

// The reason given for a message past the size limit.
std::string MessageTooLargeText(std::size_t limit);

// The APOP digest: lower-case hexadecimal MD5 of the time stamp followed by the password.
std::string ApopDigest(const std::string& timestamp, const std::string& password);

}  // namespace qb
