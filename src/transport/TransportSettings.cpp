#include "transport/TransportSettings.h"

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
    s.MaxMessageBytes = static_cast<std::size_t>(mb > 0 ? mb : defaultMb) << 20;
    return s;
}

void TransportSettings::ApplyTo(TMailClient& client) const {
    client.Cipher = Cipher;
    client.TlsCaFile = TlsCaFile;
    client.MaxMessageBytes = MaxMessageBytes;
}

}  // namespace qb
