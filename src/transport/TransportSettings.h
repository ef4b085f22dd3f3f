#pragma once
// Installation settings of the mail transport, section [Mail] of options.ini, read by
// both run modes:
//   CipherKey, CipherIV  the SERVERINI cipher (defaults: the values every stored
//                        mailbox was written with)
//   TlsCaFile            an extra CA file (PEM) trusted for TLS beside the system's
//   MaxMessageMB         the largest message a receive takes, in MiB (default 256)
//   CommitMessages, CommitMB, CommitMs
//                        a receive's group commit (defaults 200, 32, 1000; see ReceiveLimits.h)

#include <string>

#include "transport/ReceiveLimits.h"
#include "transport/ServerIni.h"

namespace qb {

class TMailClient;

struct TransportSettings {
    ServerIniCipher Cipher;
    std::string TlsCaFile;
    std::size_t MaxMessageBytes = kDefaultMaxMessageBytes;
    int CommitMessages = kDefaultCommitMessages;
    std::size_t CommitBytes = kDefaultCommitBytes;
    int CommitMs = kDefaultCommitMs;

    static TransportSettings Load(const std::string& optionsPath);
    void ApplyTo(TMailClient& client) const;
};

}  // namespace qb
