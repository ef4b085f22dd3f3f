#pragma once
// The keys of SERVERINI (section "Main") as one record, read and written through one
// list of key names, so that the mail client, the new-mailbox wizard and the mailbox
// properties dialog cannot disagree on a name or a default.
//
// Ports and the time-out are kept as the text the user typed: the dialog shows them
// again as typed, while the mail client takes the number (or the default when the text
// is not a number, see NumberOr).

#include <string>
#include <string_view>

#include "transport/ServerIni.h"

namespace qb {

struct TServerSettings {
    std::string SMTPHost;
    std::string SMTPPort = "25";
    bool SMTPAutoTLS = false;
    bool SMTPFullSSL = false;
    std::string POP3Host;  // the receiving server, POP3 or IMAP
    std::string POP3Port = "110";
    bool POP3AutoTLS = false;
    bool POP3FullSSL = false;
    std::string User;
    std::string Password;
    bool DelMail = false;
    std::string ServerTimeOut = "60";  // seconds
    int Protocol = 0;                  // 0 POP3, any other value IMAP
    bool AllowUntrustedCert = false;

    // Every key that `ini` lacks (or cannot be read as its type) keeps its default.
    static TServerSettings Read(const TMemIni& ini);
    static TServerSettings FromStored(std::string_view stored, const ServerIniCipher& cipher = {});

    // The plain INI text as the properties dialog writes it: every key, in the order
    // of this record, booleans as 1 and 0.
    std::string Render() const;
    // The plain INI text of a new mailbox, in the wizard's order: POP3ConnType=0 first
    // and no DelMail (off by default).
    std::string RenderForNewBox() const;
};

// The decimal integer in `text` (an optional sign), or `def` when it is anything else;
// the same rule as TMemIni::ReadInteger.
long long NumberOr(std::string_view text, long long def);
// ServerTimeOut in milliseconds (60 s when it is not a number), kept within an int.
int TimeoutMsOf(std::string_view serverTimeOut);

}  // namespace qb
