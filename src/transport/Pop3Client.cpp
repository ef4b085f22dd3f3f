#include "transport/Pop3Client.h"

#include <openssl/evp.h>

#include "net/NetError.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"

namespace qb {

std::string ApopDigest(const std::string& timestamp, const std::string& password) {
    std::string data = timestamp + password;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    std::fill(data.begin(), data.end(), '\0');
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

std::string MessageTooLargeText(std::size_t limit) {
    return W("письмо больше ") + std::to_string(limit) + W(" байт");
}

TPop3Client::TPop3Client(Pop3Settings settings) : settings_(std::move(settings)) {
    tcp_.SetTimeoutMs(settings_.timeoutMs);
}

TPop3Client::~TPop3Client() { std::fill(settings_.password.begin(), settings_.password.end(), '\0'); }

bool TPop3Client::command(const std::string& line) {
    tcp_.SendLine(line);
    tcp_.ReadLine(reply_);
    return positive(reply_);
}

// multi-line = *(line CRLF) "." CRLF ; a line beginning with "." has one more "." in front
void TPop3Client::readMultiline(std::vector<std::string>& lines) {
    std::string line;
    for (;;) {
        tcp_.ReadLine(line);
        if (line == ".") return;
        lines.push_back(line[0] == '.' ? line.substr(1) : line);
    }
}

bool TPop3Client::connectAndGreet() {
    tcp_.Connect(settings_.host, settings_.port);
    if (settings_.fullSsl) tcp_.StartTls(settings_.tls);
    tcp_.ReadLine(reply_);
    if (!positive(reply_)) return false;
    timestamp_.clear();
    auto open = reply_.find('<');
    auto close = open == std::string::npos ? open : reply_.find('>', open);
    if (close != std::string::npos) timestamp_ = reply_.substr(open, close - open + 1);
    return true;
}

bool TPop3Client::capa() {
    capabilities_.clear();
    if (!command("CAPA")) return false;
    readMultiline(capabilities_);
    return true;
}

bool TPop3Client::stls() {
    if (!command("STLS")) return false;
    tcp_.StartTls(settings_.tls);
    return true;
}

bool TPop3Client::Login() {
    tcp_.ClearError();
    usedApop_ = false;
    try {
        if (!connectAndGreet()) return false;
        bool upgraded = false;
        if (capa() && settings_.autoTls) {
            bool offered = false;
            for (const auto& c : capabilities_)
                if (UpperCase1251(c.substr(0, 4)) == "STLS") offered = true;
            if (offered) {
                if (!stls()) return false;
                upgraded = true;
                capa();
            }
        }
        if (!timestamp_.empty()) {
            bool accepted = false;
            try {
                accepted = command("APOP " + settings_.user + " " + ApopDigest(timestamp_, settings_.password));
            } catch (const net::NetError&) {
                // A server that hangs up on APOP is treated like one that refuses it.
            }
            if (accepted) {
                usedApop_ = true;
                return true;
            }
            if (!connectAndGreet()) return false;
            // The new connection is protected as the first one was before USER/PASS
            // send the password.
            if (upgraded && !stls()) return false;
        }
        if (!command("USER " + settings_.user)) return false;
        return command("PASS " + settings_.password);
    } catch (const net::NetError&) {
        return false;
    }
}

bool TPop3Client::Uidl(std::vector<std::string>& lines) {
    tcp_.ClearError();
    lines.clear();
    try {
        if (!command("UIDL")) return false;
        readMultiline(lines);
        return true;
    } catch (const net::NetError&) {
        return false;
    }
}

bool TPop3Client::Retr(int number, std::string& message) {
    tcp_.ClearError();
    protocolError_.clear();
    message.clear();
    try {
        if (!command("RETR " + std::to_string(number))) return false;
        std::string line;
        for (;;) {
            tcp_.ReadLine(line);
            if (line == ".") return true;
            std::size_t skip = !line.empty() && line[0] == '.' ? 1 : 0;
            message.append(line, skip).append("\r\n");
            if (message.size() > settings_.maxMessageBytes) {
                protocolError_ = MessageTooLargeText(settings_.maxMessageBytes);
                message.clear();
                message.shrink_to_fit();
                tcp_.Close();
                return false;
            }
        }
    } catch (const net::NetError&) {
        message.clear();
        return false;
    }
}

void TPop3Client::Dele(int number) {
    try {
        command("DELE " + std::to_string(number));
    } catch (const net::NetError&) {
        // The reply is ignored; a lost connection shows at the next command.
    }
}

void TPop3Client::Quit() {
    if (!tcp_.IsOpen()) return;
    try {
        command("QUIT");
    } catch (const net::NetError&) {
        // Nothing is left to tell the server.
    }
    tcp_.Close();
}

}  // namespace qb
