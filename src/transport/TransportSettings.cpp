/*
 * Load reads section [Mail] of the options file into a TransportSettings, keeping the defaults for
 * missing, zero or negative numbers and capping the commit limits; ApplyTo then copies each field
 * onto a mail client.
 */
#include "transport/TransportSettings.h"

#include <algorithm>

#include "shell/IniFile.h"
#include "transport/MailClient.h"

namespace qb {

TransportSettings TransportSettings::Load(const std::string& optionsPath) {
    TransportSettings s;
    IniFile ini(optionsPath);
    s.Cipher.key = ini.ReadString("Mail", "CipherKey", s.Cipher.key);
    s.Cipher.iv = ini.ReadString("Mail", "CipherIV", s.Cipher.iv);
    s.TlsCaFile = ini.ReadString("Mail", "TlsCaFile", "");
    const long long defaultMb = static_cast<long long>(kDefaultMaxMessageBytes >> 20);
    long long mb = ini.ReadInteger("Mail", "MaxMessageMB", defaultMb);
    // Megabytes become bytes by a 20-bit shift: MaxMessageMB=10 gives 10485760 bytes; 0 or a
    // negative value keeps the default.
    s.MaxMessageBytes = static_cast<std::size_t>(mb > 0 ? mb : defaultMb) << 20;
    auto positive = [&](const char* key, long long fallback) {
        long long v = ini.ReadInteger("Mail", key, fallback);
        return v > 0 ? v : fallback;
    };
    // Caps: at most 1 << 20 messages, 4096 MiB and 3600000 ms (one hour) per commit group, so the
    // casts to int and the shift stay in range.
    s.CommitMessages = static_cast<int>(std::min<long long>(positive("CommitMessages", kDefaultCommitMessages), 1 << 20));
    s.CommitBytes = static_cast<std::size_t>(std::min<long long>(positive("CommitMB", kDefaultCommitBytes >> 20), 4096))
                    << 20;
    s.CommitMs = static_cast<int>(std::min<long long>(positive("CommitMs", kDefaultCommitMs), 3600 * 1000));
    return s;
}

void TransportSettings::ApplyTo(TMailClient& client) const {
    client.Cipher = Cipher;
    client.TlsCaFile = TlsCaFile;
    client.MaxMessageBytes = MaxMessageBytes;
    client.CommitMessages = CommitMessages;
    client.CommitBytes = CommitBytes;
    client.CommitMs = CommitMs;
}

}  // namespace qb
