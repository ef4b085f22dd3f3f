#pragma once
// A blocking line-oriented TCP client for the mail protocols, with TLS from the start
// (implicit TLS) or after an upgrade command (STLS / STARTTLS), through OpenSSL.
//
// Every wait (connect, handshake, each reply line, each write) is bounded by the
// time-out. Socket-level failures throw NetError and are remembered in LastError(),
// the "socket error text"; a protocol layer above clears it with ClearError() before
// a command, so it stays empty when only the server refused the command.

#include <memory>
#include <string>
#include <string_view>

namespace qb::net {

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

    void SetTimeoutMs(int ms) { timeoutMs_ = ms > 0 ? ms : 1; }
    int TimeoutMs() const { return timeoutMs_; }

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

private:
    [[noreturn]] void fail(std::string text);
    // Reads more bytes into the buffer; throws on time-out, close or error.
    void fill();
    void waitFor(bool forWrite);
    long rawRead(char* buffer, std::size_t size);

    struct Tls;
    int fd_ = -1;
    std::string host_;
    std::unique_ptr<Tls> tls_;
    std::string buffer_;
    std::size_t pos_ = 0;
    int timeoutMs_ = 60000;
    std::string lastError_;
};

}  // namespace qb::net
