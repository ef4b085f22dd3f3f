/*
 * Tests a mailbox's receiving or sending login with the stored settings, and probes a server's
 * ports to learn which TLS mode it speaks. The login checks build a client's settings from
 * TServerSettings, call Login, take the socket error or refusal text on failure, and then leave
 * the session. ProbeServer walks a list of port and TLS-mode candidates, opening a fresh TcpClient
 * for each, and stops at the first that greets in the protocol's form; on a plain port it then
 * tries the upgrade command. Network failures arrive as net::NetError and become error text rather
 * than being passed on.
 */
#include "transport/ServerCheck.h"

#include <limits>
#include <vector>

#include "net/NetError.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StrToInt.h"
#include "transport/ImapClient.h"
#include "transport/Pop3Client.h"
#include "transport/SmtpClient.h"

namespace qb {

namespace {

// The reply time-out of the login test: the time-out field strictly as an integer, as
// the user is told when it is not one.
int timeoutMsOfField(const std::string& text) {
    const int seconds = StrToInt(text);
    // The cap keeps seconds * 1000 within an int, since kMaxSeconds is INT_MAX / 1000.
    constexpr int kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    // Negative seconds become 0, so "90" gives 90000 ms and "-5" gives 0.
    return std::min(std::max(seconds, 0), kMaxSeconds) * 1000;
}

// Maps the mailbox's AllowUntrustedCert switch onto peer verification and adds the installation's
// extra CA file; the probe takes its TlsOptions from the caller instead.
net::TlsOptions tlsOf(const TServerSettings& s, const std::string& caFile) {
    net::TlsOptions tls;
    tls.verifyPeer = !s.AllowUntrustedCert;
    tls.caFile = caFile;
    return tls;
}

std::string refusedText(const std::string& socketError) {
    // An empty socket error means the connection worked but the server said no, so a fixed refusal
    // text stands in; otherwise the socket's own text is passed on.
    return socketError.empty() ? W("сервер отказал во входе") : socketError;
}

template <class Client>
TLoginCheck loginAndLeave(Client& client, auto leave) {
    TLoginCheck result;
    result.ok = client.Login();
    if (!result.ok) result.errorText = refusedText(client.SocketError());
    leave(client);
    return result;
}

// --- the probe ---

struct Candidate {
    std::string port;
    bool implicitTls;
};

// A port the user gave is tried twice, implicit TLS first and then plain. Without one, each
// protocol's implicit-TLS port comes before its plain ports, so SMTP tries 465, then 587, then 25.
std::vector<Candidate> candidatesFor(TProbeKind kind, const std::string& port) {
    if (!port.empty()) return {{port, true}, {port, false}};
    switch (kind) {
        case TProbeKind::Pop3: return {{"995", true}, {"110", false}};
        case TProbeKind::Imap: return {{"993", true}, {"143", false}};
        case TProbeKind::Smtp: return {{"465", true}, {"587", false}, {"25", false}};
    }
    return {};
}

// Only the first prefix.size() bytes are upper-cased and compared, so `prefix` must be upper case
// to match, and a text shorter than the prefix never matches.
bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    return UpperCase1251(text.substr(0, prefix.size())) == prefix;
}

// A greeting of the wrong form, such as another protocol on the port, makes the candidate fail
// without counting as reached.
bool greets(TProbeKind kind, const std::string& line) {
    switch (kind) {
        case TProbeKind::Pop3: return line.starts_with("+OK");
        case TProbeKind::Imap: return line.starts_with("* OK") || line.starts_with("* PREAUTH");
        case TProbeKind::Smtp: return line.starts_with("220");
    }
    return false;
}

// One SMTP reply: lines up to the one whose fourth character is not "-".
std::vector<std::string> smtpReply(net::TcpClient& tcp) {
    std::vector<std::string> lines;
    // A continuation line has "-" after the three-digit code: "250-SIZE" continues the reply and
    // "250 HELP" ends it. A line of three characters or fewer also ends it.
    do lines.push_back(tcp.ReadLine());
    while (lines.back().size() > 3 && lines.back()[3] == '-');
    return lines;
}

// IMAP: the untagged lines of a reply up to its tagged line, which ends `lines`.
std::vector<std::string> imapReply(net::TcpClient& tcp, const std::string& tag) {
    std::vector<std::string> lines;
    // Every line up to and including the one that starts with the tag and a space is returned, so
    // the tagged status is always the last element.
    do lines.push_back(tcp.ReadLine());
    while (!lines.back().starts_with(tag + " "));
    return lines;
}

// After a plain greeting: whether the server offers the upgrade, and then the upgrade
// itself (CAPA + STLS, CAPABILITY + STARTTLS, EHLO + STARTTLS).
bool upgrade(net::TcpClient& tcp, TProbeKind kind, const net::TlsOptions& tls) {
    // `offered` is set only from the capability listing. The upgrade command is sent only when it
    // is set, and any negative reply returns false with the connection still plain.
    bool offered = false;
    switch (kind) {
        case TProbeKind::Pop3: {
            tcp.SendLine("CAPA");
            if (!tcp.ReadLine().starts_with("+OK")) return false;
            // The CAPA listing runs to a line holding a single dot, and each listed capability is
            // checked for STLS without regard to case.
            for (std::string line = tcp.ReadLine(); line != "."; line = tcp.ReadLine())
                if (startsWithNoCase(line, "STLS")) offered = true;
            if (!offered) return false;
            tcp.SendLine("STLS");
            if (!tcp.ReadLine().starts_with("+OK")) return false;
            break;
        }
        case TProbeKind::Imap: {
            tcp.SendLine("P1 CAPABILITY");
            // Appending a space and searching for " STARTTLS " matches the capability as a whole
            // word, even when it is last on the line, so a longer word such as "STARTTLSX" does
            // not count.
            for (const std::string& line : imapReply(tcp, "P1"))
                if (line.starts_with("* CAPABILITY") && UpperCase1251(line + " ").find(" STARTTLS ") != std::string::npos)
                    offered = true;
            if (!offered) return false;
            tcp.SendLine("P2 STARTTLS");
            if (!imapReply(tcp, "P2").back().starts_with("P2 OK")) return false;
            break;
        }
        case TProbeKind::Smtp: {
            tcp.SendLine("EHLO " + TSmtpClient::LocalHostName());
            const auto lines = smtpReply(tcp);
            if (!lines.front().starts_with("25")) return false;
            for (size_t i = 1; i < lines.size(); ++i)
                if (lines[i].size() > 4 && startsWithNoCase(lines[i].substr(4), "STARTTLS")) offered = true;
            if (!offered) return false;
            tcp.SendLine("STARTTLS");
            if (!smtpReply(tcp).back().starts_with("220")) return false;
            break;
        }
    }
    // This is reached only after the server agreed. A handshake that fails throws net::NetError,
    // which ProbeServer records as the error while autoTls stays false.
    tcp.StartTls(tls);
    return true;
}

// LOGOUT or QUIT is sent without waiting for a reply, and a failed send is ignored so that Close
// still runs.
void sayGoodbye(net::TcpClient& tcp, TProbeKind kind) {
    try {
        tcp.SendLine(kind == TProbeKind::Imap ? "P9 LOGOUT" : "QUIT");
    } catch (const net::NetError&) {
        // Leaving anyway.
    }
    tcp.Close();
}

}  // namespace

// Protocol 0 selects POP3 and any other value IMAP, and both clients take the same Pop3Settings
// record. The time-out comes from timeoutMsOfField, so a non-integer field ends this check as the
// header describes.
TLoginCheck CheckReceiveLogin(const TServerSettings& s, const std::string& caFile) {
    Pop3Settings settings{s.POP3Host, s.POP3Port,    s.User,       s.Password, timeoutMsOfField(s.ServerTimeOut),
                          s.POP3AutoTLS, s.POP3FullSSL, tlsOf(s, caFile)};
    if (s.Protocol == 0) {
        TPop3Client pop(std::move(settings));
        return loginAndLeave(pop, [](TPop3Client& c) { c.Quit(); });
    }
    TImapClient imap(std::move(settings));
    return loginAndLeave(imap, [](TImapClient& c) { c.Logout(); });
}

// The time-out goes through TimeoutMsOf, which falls back to 60 seconds for a non-number instead
// of raising an error. On failure the text is the socket error or the server's last reply line,
// and Quit runs either way.
TLoginCheck CheckSendLogin(const TServerSettings& s, const std::string& caFile) {
    TSmtpSettings settings;
    settings.Host = s.SMTPHost;
    settings.Port = s.SMTPPort;
    settings.User = s.User;
    settings.Password = s.Password;
    settings.AutoTLS = s.SMTPAutoTLS;
    settings.FullSSL = s.SMTPFullSSL;
    settings.Tls = tlsOf(s, caFile);
    settings.ReplyTimeoutMs = TimeoutMsOf(s.ServerTimeOut);
    TSmtpClient smtp(std::move(settings));
    TLoginCheck result;
    result.ok = smtp.Login();
    if (!result.ok) result.errorText = smtp.LoginErrorText();
    smtp.Quit();
    return result;
}

// Splits at the last colon, and keeps the whole text as host when the colon is last or the part
// after it is not all digits. "mail.example:995" gives "mail.example" and "995"; "[::1]:143"
// strips the brackets to "::1"; "::1" stays whole because a colon remains in the host part.
THostPort SplitHostPort(const std::string& text) {
    THostPort hp{text, {}};
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return hp;
    const std::string port = text.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos) return hp;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos) return hp;  // a bare IPv6 address
    return {host, port};
}

TServerProbe ProbeServer(TProbeKind kind, const std::string& host, const std::string& port,
                         const net::TlsOptions& tls, int timeoutMs) {
    // Each candidate gets its own connection. A connect, TLS or read failure records its text and
    // moves on, so when nothing answers `error` holds the last failure; a wrong greeting leaves
    // `error` untouched.
    TServerProbe probe;
    for (const Candidate& c : candidatesFor(kind, port)) {
        net::TcpClient tcp;
        tcp.SetTimeoutMs(timeoutMs);
        try {
            tcp.Connect(host, c.port);
            if (c.implicitTls) tcp.StartTls(tls);
            if (!greets(kind, tcp.ReadLine())) {
                sayGoodbye(tcp, kind);
                continue;
            }
        } catch (const net::NetError& e) {
            probe.error = e.what();
            continue;
        }
        // The first greeting wins: later candidates are not tried, and errors from earlier ones
        // are cleared.
        probe.reached = true;
        probe.error.clear();
        probe.port = c.port;
        probe.fullSsl = c.implicitTls;
        // Only a plain port is asked to upgrade. An upgrade error stays in `error` even though
        // `reached` is true.
        if (!c.implicitTls) {
            try {
                probe.autoTls = upgrade(tcp, kind, tls);
            } catch (const net::NetError& e) {
                // Offered but not working with our checks (a certificate that does not
                // verify): not counted as TLS; the reason goes to the user.
                probe.error = e.what();
            }
        }
        sayGoodbye(tcp, kind);
        return probe;
    }
    return probe;
}

}  // namespace qb
