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
    return s;
}

void TransportSettings::ApplyTo(TMailClient& client) const {
    client.Cipher = Cipher;
    client.TlsCaFile = TlsCaFile;
}

}  // namespace qb
