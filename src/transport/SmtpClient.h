#pragma once
// The SMTP client of the send job (RFC 5321 with STARTTLS, RFC 3207, and AUTH,
// RFC 4954): the login conversation and one command per method.
//
// Socket-level failures (connect, TLS, a reply that does not come within the reply
// time-out, a closed connection) throw net::NetError from every method but Login and
// Quit. Commands never carry CR or LF from their arguments: those are dropped, so an
// address cannot smuggle in a command of its own.

#include <string>
#include <string_view>
#include <vector>

#include "net/TcpClient.h"
#include "transport/SmtpReply.h"

namespace qb {

struct TSmtpSettings {
    std::string Host;
    std::string Port;  // decimal text
    std::string User;
    std::string Password;
    bool AutoTLS = false;  // STARTTLS before AUTH; a server without it is left
    bool FullSSL = false;  // TLS from the first byte
    net::TlsOptions Tls;
    // Each reply line is awaited this long; the mailbox's own time-out is for receiving.
    int ReplyTimeoutMs = 60000;
    // The name given in EHLO/HELO; empty for the computer's host name.
    std::string HeloName;
};

class TSmtpClient {
public:
    explicit TSmtpClient(TSmtpSettings settings);
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    // Connects and runs greeting, EHLO (HELO when EHLO is refused), STARTTLS and AUTH
    // (CRAM-MD5, then PLAIN, then LOGIN, among those the server names). True only when
    // the server took the login and one mechanism authenticated us. With STARTTLS asked
    // for, a server that does not offer or refuses it is left before AUTH, with
    // NoTlsText() as the error text.
    bool Login();
    // Why Login failed: the socket error text when there was one, else the server's last
    // reply line. Never holds the credentials.
    std::string LoginErrorText() const;

    bool Authenticated() const { return authenticated_; }
    bool SizeDeclared() const { return sizeDeclared_; }
    const std::vector<std::string>& Extensions() const { return extensions_; }
    const TSmtpReply& LastReply() const { return last_; }

    // MAIL FROM:<address>[ SIZE=n]; the size goes along only when the server declared
    // SIZE and size is above 0.
    TSmtpReply MailFrom(std::string_view address, size_t size);
    TSmtpReply RcptTo(std::string_view address);
    // DATA; the server answers 354 when it waits for the text.
    TSmtpReply Data();
    // The text, dot-stuffed and ended by "."; the server's verdict on the message.
    TSmtpReply SendData(std::string_view text);
    TSmtpReply Rset();
    // QUIT and close; quiet on every failure, and harmless without a connection.
    void Quit();

    // The computer's host name, as EHLO names it.
    static std::string LocalHostName();

private:
    TSmtpReply command(std::string_view line);
    TSmtpReply readReply();
    bool ehlo();
    bool authenticate();
    bool authCramMd5();
    bool authPlain();
    bool authLogin();
    bool hasExtension(std::string_view prefix) const;

    TSmtpSettings settings_;
    net::TcpClient tcp_;
    TSmtpReply last_;
    std::vector<std::string> extensions_;
    bool authenticated_ = false;
    bool sizeDeclared_ = false;
    std::string socketError_;
};

}  // namespace qb
