#include "transport/ImapClient.h"

#include <charconv>

#include "net/NetError.h"
#include "text/Case1251.h"

namespace qb {

namespace {

// A literal larger than this is not a message we can store (the store keeps a message
// as one text blob); the reply is treated as a broken connection.
constexpr std::size_t kMaxLiteralBytes = std::size_t{1} << 31;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t b = text.find_first_not_of(' ', i);
        if (b == std::string::npos) break;
        std::size_t e = text.find(' ', b);
        out.push_back(text.substr(b, e == std::string::npos ? std::string::npos : e - b));
        i = e == std::string::npos ? text.size() : e;
    }
    return out;
}

// The size of the literal announced at the end of the line, if any.
bool literalSize(const std::string& line, std::size_t& size) {
    if (line.empty() || line.back() != '}') return false;
    std::size_t open = line.rfind('{');
    if (open == std::string::npos) return false;
    const char* b = line.data() + open + 1;
    const char* e = line.data() + line.size() - 1;
    if (e > b && e[-1] == '+') --e;  // a non-synchronising literal
    auto [ptr, ec] = std::from_chars(b, e, size);
    return ec == std::errc{} && ptr == e;
}

}  // namespace

bool ImapNeedsLiteral(const std::string& text) {
    for (unsigned char c : text)
        if (c == '\r' || c == '\n' || c == 0 || c >= 0x80) return true;
    return false;
}

std::string ImapQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

TImapClient::TImapClient(ImapSettings settings) : settings_(std::move(settings)) {
    tcp_.SetTimeoutMs(settings_.timeoutMs);
}

TImapClient::~TImapClient() { tcp_.Close(); }

void TImapClient::sendTagged(const std::string& tag, const std::vector<std::string>& pieces) {
    std::string line = tag;
    for (const auto& piece : pieces) {
        if (!ImapNeedsLiteral(piece)) {
            line += " " + piece;
            continue;
        }
        // A synchronising literal: the server must say "+" before the bytes follow.
        line += " {" + std::to_string(piece.size()) + "}";
        tcp_.SendLine(line);
        std::string reply = tcp_.ReadLine();
        if (!startsWith(reply, "+")) throw net::NetError("literal refused: " + reply);
        tcp_.Send(piece);
        line.clear();
    }
    tcp_.SendLine(line);
}

ImapReply TImapClient::readReply(const std::string& tag) {
    ImapReply reply;
    const std::string prefix = tag + " ";
    std::string line;
    for (;;) {
        tcp_.ReadLine(line);
        if (startsWith(line, prefix)) {
            auto w = words(line.substr(prefix.size()));
            reply.result = w.empty() ? std::string() : UpperCase1251(w[0]);
            return reply;
        }
        std::size_t size = 0;
        bool literal = literalSize(line, size);
        reply.untagged.push_back(std::move(line));
        line.clear();
        if (literal) {
            if (size > kMaxLiteralBytes) throw net::NetError("literal too large");
            std::string bytes;
            tcp_.ReadBytes(size, bytes);
            reply.untagged.push_back(std::move(bytes));
        }
    }
}

ImapReply TImapClient::Command(const std::string& command) {
    tcp_.ClearError();
    const std::string tag = "S" + std::to_string(++counter_);
    try {
        sendTagged(tag, {command});
        return readReply(tag);
    } catch (const net::NetError&) {
        return {};
    }
}

bool TImapClient::capability() {
    ImapReply r = Command("CAPABILITY");
    if (!r.Ok()) return false;
    capabilities_.clear();
    for (const auto& line : r.untagged) {
        if (!startsWith(line, "* CAPABILITY ")) continue;
        for (auto& w : words(line.substr(13))) capabilities_.push_back(w);
    }
    return true;
}

bool TImapClient::login() {
    tcp_.ClearError();
    const std::string tag = "S" + std::to_string(++counter_);
    try {
        auto arg = [](const std::string& s) { return ImapNeedsLiteral(s) ? s : ImapQuoted(s); };
        sendTagged(tag, {"LOGIN", arg(settings_.user), arg(settings_.password)});
        return readReply(tag).Ok();
    } catch (const net::NetError&) {
        return false;
    }
}

bool TImapClient::Login() {
    tcp_.ClearError();
    counter_ = 0;
    try {
        tcp_.Connect(settings_.host, settings_.port);
        if (settings_.fullSsl) tcp_.StartTls(settings_.tls);
        std::string greeting = tcp_.ReadLine();
        if (!startsWith(greeting, "* PREAUTH") && !startsWith(greeting, "* OK")) return false;
    } catch (const net::NetError&) {
        return false;
    }
    if (!capability()) return false;
    auto has = [this](const char* name) {
        for (const auto& c : capabilities_)
            if (CompareNoCase1251(c, name) == 0) return true;
        return false;
    };
    if (!has("IMAP4rev1")) return false;
    if (settings_.autoTls && has("STARTTLS") && Command("STARTTLS").Ok()) {
        try {
            tcp_.StartTls(settings_.tls);
        } catch (const net::NetError&) {
            return false;
        }
        if (!capability()) return false;
    }
    return login();
}

bool TImapClient::Select(const std::string& folder, std::string& uidValidity) {
    ImapReply r = Command("SELECT " + ImapQuoted(folder));
    if (!r.Ok()) return false;
    uidValidity.clear();
    for (const auto& line : r.untagged) {
        std::size_t at = line.find("[UIDVALIDITY ");
        if (!startsWith(line, "* OK") || at == std::string::npos) continue;
        std::size_t b = at + 13, e = line.find(']', b);
        uidValidity = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    }
    return true;
}

bool TImapClient::UidSearchAll(std::vector<std::string>& uids) {
    ImapReply r = Command("UID SEARCH ALL");
    if (!r.Ok()) return false;
    uids.clear();
    for (const auto& line : r.untagged) {
        if (!startsWith(line, "* SEARCH")) continue;
        auto w = words(line.substr(8));
        uids.insert(uids.end(), w.begin(), w.end());
    }
    return true;
}

bool TImapClient::UidFetch(const std::string& uid, std::string& response) {
    ImapReply r = Command("UID FETCH " + uid + " (RFC822)");
    response.clear();
    if (!r.Ok()) return false;
    for (const auto& item : r.untagged) response.append(item).append("\r\n");
    return true;
}

void TImapClient::UidStoreDeleted(const std::string& uid) { Command("UID STORE " + uid + " +FLAGS.SILENT (\\Deleted)"); }

void TImapClient::Logout() {
    if (!tcp_.IsOpen()) return;
    Command("LOGOUT");
    tcp_.Close();
}

}  // namespace qb
