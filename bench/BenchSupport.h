#pragma once
// Small pieces the benchmarks share: the loopback servers' variables, running a
// command, and generated message text.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "db/Connection.h"
#include "db/FirebirdEnvironment.h"
#include "store/Store.h"
#include "transport/MailBox.h"

namespace qb::bench {

// KEY=VALUE lines of the servers.env that tests/servers/start writes.
inline std::map<std::string, std::string> LoadServerEnv(const std::string& file) {
    std::map<std::string, std::string> vars;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
    return vars;
}

// Runs a shell command of the benchmark's own making; throws when it fails.
inline void RunCommand(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Starts the loopback servers in `folder` and returns their servers.env.
inline std::map<std::string, std::string> StartServers(const std::string& folder) {
    RunCommand(std::string(QB_SOURCE_DIR) + "/tests/servers/start " + folder + " >/dev/null 2>&1");
    return LoadServerEnv(folder + "/servers.env");
}

inline void StopServers(const std::string& folder) {
    RunCommand(std::string(QB_SOURCE_DIR) + "/tests/servers/stop " + folder + " >/dev/null 2>&1");
}

// A new embedded store ZOLT.FDB in `folder`, with the engine's root beside it; the
// parameters to open it.
inline db::ConnectionParams CreateBenchStore(const std::string& folder) {
    db::SetFirebirdRoot(folder + "/firebird");
    db::ConnectionParams params;
    params.database = folder + "/ZOLT.FDB";
    params.password = "plumtree7";
    store::CreateStore(params);
    return params;
}

// A new mailbox sending through the loopback Exim of `env` with STARTTLS and a login.
inline int64_t CreateSendingMailbox(db::Connection& db, std::map<std::string, std::string>& env,
                                    const std::string& email = {}) {
    TBoxProperties box;
    box.Caption = "bench";
    box.Email = email;
    box.Server.SMTPHost = "127.0.0.1";
    box.Server.SMTPPort = env["QB_SMTP_PORT"];
    box.Server.SMTPAutoTLS = true;
    box.Server.User = env["QB_SMTP_USER"];
    box.Server.Password = env["QB_SMTP_PASSWORD"];
    return CreateMailbox(db, box);
}

// A new mailbox receiving from 127.0.0.1:port (protocol 0 POP3, 1 IMAP); its id.
inline int64_t CreateReceivingMailbox(db::Connection& db, const std::string& caption, const std::string& port,
                                      int protocol, const std::string& user, const std::string& password) {
    TBoxProperties box;
    box.Caption = caption;
    box.Server.POP3Host = "127.0.0.1";
    box.Server.POP3Port = port;
    box.Server.Protocol = protocol;
    box.Server.User = user;
    box.Server.Password = password;
    return CreateMailbox(db, box);
}

// About `bytes` of random base64 in lines of 76 characters, each ended by `eol`.
inline std::string Base64Lines(std::mt19937& rng, std::size_t bytes, const std::string& eol = "\n") {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t chars = (bytes + 2) / 3 * 4;
    out.reserve(chars + chars / 76 * eol.size() + eol.size());
    for (std::size_t i = 0; i < chars; ++i) {
        out += alphabet[rng() & 63];
        if (i % 76 == 75) out += eol;
    }
    return out + eol;
}

}  // namespace qb::bench
