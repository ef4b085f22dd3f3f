#pragma once
// Checking a mailbox's servers before the settings are saved: the login test of the
// properties dialog ("Тест") and the probe of the new-mailbox wizard, which finds out
// whether a server speaks TLS from the first byte or after STARTTLS/STLS, so that a new
// mailbox sends its password in clear only when the server offers nothing better.
//
// Both block for as long as the servers take (each wait bounded by a time-out) and run
// on any thread.

#include <string>

#include "net/TcpClient.h"
#include "transport/ServerSettings.h"

namespace qb {

struct TLoginCheck {
    bool ok = false;
    std::string errorText;  // the socket error text, or why the server refused
};

// Logs in to the receiving server (POP3, or IMAP for any other Protocol) with the
// settings as they stand, and logs out. The reply time-out is ServerTimeOut seconds;
// throws qb::Error "'<text>' - недопустимое целое значение" when that is not an integer.
// `caFile` is the installation's extra CA file.
TLoginCheck CheckReceiveLogin(const TServerSettings& settings, const std::string& caFile);
// Logs in to the SMTP server (STARTTLS and AUTH as a send job does) and says goodbye.
TLoginCheck CheckSendLogin(const TServerSettings& settings, const std::string& caFile);

// What the probe of one server found.
struct TServerProbe {
    bool reached = false;  // a greeting came on one of the ports tried
    std::string port;      // the port to use
    bool autoTls = false;  // upgrade with STARTTLS/STLS
    bool fullSsl = false;  // TLS from the first byte
    // Nothing tried answered: the last failure, for the user.
    std::string error;
    bool Encrypted() const { return autoTls || fullSsl; }
};

// "host" or "host:port" as a user types it into a server field.
struct THostPort {
    std::string host;
    std::string port;  // empty when not given
};
THostPort SplitHostPort(const std::string& text);

enum class TProbeKind { Pop3, Imap, Smtp };

// Tries TLS from the first byte, then the upgrade after a plain greeting: on the
// protocol's standard ports (995/110, 993/143, 465/587/25) or, when `port` is given,
// on that port alone. A TLS that does not come up with `tls` (a certificate that does
// not verify) counts as not offered. Sends no credentials.
TServerProbe ProbeServer(TProbeKind kind, const std::string& host, const std::string& port,
                         const net::TlsOptions& tls, int timeoutMs);

}  // namespace qb
