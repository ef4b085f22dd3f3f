#pragma once
// Installation settings of the mail transport, section [Mail] of options.ini, read by
// both run modes:
//   CipherKey, CipherIV  the SERVERINI cipher (defaults: the values every stored
//                        mailbox was written with)
//   TlsCaFile            an extra CA file (PEM) trusted for TLS beside the system's

#include <string>

#include "transport/ServerIni.h"

namespace qb {

class TMailClient;

struct TransportSettings {
    ServerIniCipher Cipher;
    std::string TlsCaFile;

    static TransportSettings Load(const std::string& optionsPath);
    void ApplyTo(TMailClient& client) const;
};

}  // namespace qb
