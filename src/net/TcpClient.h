#pragma once
// A blocking line-oriented TCP client for the mail protocols, with TLS from the start
// (implicit TLS) or after an upgrade command (STLS / STARTTLS), through OpenSSL.
//
// The time-out bounds each whole wait, not each read: connecting, the TLS handshake,
// sending a command, and the reply that follows it, however many lines and literals it
// has. A reply that brings data earns time for it at kMinBytesPerSecond, so a large
// message on a slow link still arrives, while a server that drips a byte a second is
// left after the time-out; earned time is for more data, and no single silence lasts
// past the time-out. A time-out closes the connection (IsOpen() turns false; a later
// command fails at once with the time-out's text), so a run waits out at most one
// time-out per connection and never reads what is left of an abandoned reply.
//
// Socket-level failures throw NetError and are remembered in LastError(), the "socket
// error text"; a protocol layer above clears it with ClearError() before a command, so
// it stays empty when only the server refused the command.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qb::net {

// Ends every wait on a socket of this process, now and later, with NetError: the
// program is ending (a stop signal, the main window closed) and nothing a job waits for
// matters any more. Callable from any thread; there is no way back.
void InterruptAllWaits();

struct TlsOptions {
    // Check the certificate chain against the trust store and the host name. Off only
    // when a mailbox explicitly allows an untrusted certificate.
    bool verifyPeer = true;
    // An extra CA file (PEM) trusted beside the system's trust store; empty for none.
    std::string caFile;
};

class TcpClient {
public:
    TcpClient();
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // The slowest transfer that still counts as progress: each byte received or sent
    // beyond the time-out's own allowance earns 1/kMinBytesPerSecond seconds.
    static constexpr std::uint64_t kMinBytesPerSecond = 8 * 1024;

    void SetTimeoutMs(int ms) { timeoutMs_ = ms > 0 ? ms : 1; }
    int TimeoutMs() const { return timeoutMs_; }
    // Starts a new wait with the whole time-out. Connect, StartTls and each Send start
    // one by themselves (a sent command starts the wait for its reply).
    void BeginWait();

    // Connects to host:port (port as decimal text or a service name), closing any
    // earlier connection first.
    void Connect(const std::string& host, const std::string& port);
    // TLS handshake on the open connection. Whatever the peer sent before it and was
    // not read yet is dropped, so nothing sent in clear can pose as a reply under TLS.
    void StartTls(const TlsOptions& options);
    bool IsTls() const;
    bool IsOpen() const { return fd_ >= 0; }
    // Closes quietly (a TLS close notice is sent when possible); never throws.
    void Close();

    // Sends the bytes as they are.
    void Send(std::string_view data);
    // Sends the line followed by CR LF.
    void SendLine(std::string_view line);
    // Reads one line into `line` without its line end (CR LF or a bare LF). Throws
    // NetError on time-out or when the peer closes before a line end.
    void ReadLine(std::string& line);
    std::string ReadLine();
    // Reads exactly `count` bytes (an IMAP literal). Throws NetError like ReadLine.
    void ReadBytes(std::size_t count, std::string& out);

    const std::string& LastError() const { return lastError_; }
    void ClearError() { lastError_.clear(); }
    // Gives up the connection for a reason of the protocol above (the server offers no
    // TLS): closes it, makes `text` the socket error text and throws NetError with it.
    [[noreturn]] void Abandon(std::string text);

private:
    [[noreturn]] void fail(std::string text);
    // Reads more bytes into the buffer; throws on time-out, close or error.
    void fill();
    void waitFor(bool forWrite);
    // What is left of the current wait, in milliseconds (0 or less: none).
    long long remainingMs() const;
    long rawRead(char* buffer, std::size_t size);

    struct Tls;
    int fd_ = -1;
    std::string host_;
    std::unique_ptr<Tls> tls_;
    std::string buffer_;
    std::size_t pos_ = 0;
    int timeoutMs_ = 60000;
    std::chrono::steady_clock::time_point waitStart_;
    std::uint64_t waitBytes_ = 0;
    std::string lastError_;
    bool timedOut_ = false;  // closed by a time-out: later use fails with its text
};

}  // namespace qb::net
