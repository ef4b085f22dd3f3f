/*
 * Runs a POP3 session: connect and greeting, CAPA, an optional STLS upgrade, then APOP or
 * USER/PASS, followed by UIDL/LIST and pipelined TOP, RETR and DELE. Single-line commands go
 * through command(), which sends one line and reads one status line into reply_. Multi-line
 * replies are read by readMultiline or by the TOP and RETR readers, which undo dot-stuffing and
 * enforce maxMessageBytes. Login must come first, since Pipelining() reads the capabilities_ it
 * gathers. protocolError_ holds the size-limit text, is cleared at the start of each TopMany and
 * RetrMany run, and takes precedence in SocketError().
 */
#include "transport/Pop3Client.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>

#include "net/NetError.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "text/Hex.h"
#include "transport/TlsRequired.h"

namespace qb {

// The time stamp is hashed with its angle brackets, as connectAndGreet keeps them.
std::string ApopDigest(const std::string& timestamp, const std::string& password) {
    std::string data = timestamp + password;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    // Zeroes the concatenated copy, so no copy of the password is left in this string's buffer.
    std::fill(data.begin(), data.end(), '\0');
    return LowerHex({reinterpret_cast<const char*>(md), len});
}

std::string MessageTooLargeText(std::size_t limit) {
    return W("письмо больше ") + std::to_string(limit) + W(" байт");
}

TPop3Client::TPop3Client(Pop3Settings settings) : settings_(std::move(settings)) {
    tcp_.SetTimeoutMs(settings_.timeoutMs);
}

// Overwrites the password before the settings are destroyed.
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
        // Undoes dot-stuffing: a received "..x" is stored as ".x".
        lines.push_back(line[0] == '.' ? line.substr(1) : line);
    }
}

// Login calls this twice when APOP is refused, so it resets timestamp_ each time. With fullSsl,
// TLS starts before the greeting is read.
bool TPop3Client::connectAndGreet() {
    tcp_.Connect(settings_.host, settings_.port);
    if (settings_.fullSsl) tcp_.StartTls(settings_.tls);
    tcp_.ReadLine(reply_);
    if (!positive(reply_)) return false;
    timestamp_.clear();
    auto open = reply_.find('<');
    auto close = open == std::string::npos ? open : reply_.find('>', open);
    // "+OK ready <123.456@host>" keeps "<123.456@host>", from '<' to the first '>' after it.
    // Without that pair timestamp_ stays empty and APOP is not tried.
    if (close != std::string::npos) timestamp_ = reply_.substr(open, close - open + 1);
    return true;
}

bool TPop3Client::capa() {
    capabilities_.clear();
    // A refused CAPA leaves capabilities_ empty, so Pipelining() reports false.
    if (!command("CAPA")) return false;
    readMultiline(capabilities_);
    return true;
}

// STLS and the TLS handshake; a refusal gives up the connection.
void TPop3Client::stls() {
    if (!command("STLS")) tcp_.Abandon(NoTlsText());
    tcp_.StartTls(settings_.tls);
}

// With fullSsl the connection is already TLS, so STLS is never sent.
bool TPop3Client::tlsAskedFor() const { return settings_.autoTls && !settings_.fullSsl; }

bool TPop3Client::Login() {
    tcp_.ClearError();
    usedApop_ = false;
    try {
        if (!connectAndGreet()) return false;
        // Remembers whether CAPA answered at all. When STLS is required, a refused CAPA counts the
        // same as STLS not being offered.
        const bool listed = capa();
        if (tlsAskedFor()) {
            bool offered = false;
            for (const auto& c : capabilities_)
                if (UpperCase1251(c.substr(0, 4)) == "STLS") offered = true;
            if (!listed || !offered) tcp_.Abandon(NoTlsText());
            stls();
            // The capability list read over the plain connection is replaced by one read over TLS.
            capa();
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
            // The fresh greeting replaces timestamp_. Control goes on to USER/PASS whatever the
            // new greeting carries.
            if (!connectAndGreet()) return false;
            // The new connection is protected as the first one was before USER/PASS
            // send the password.
            if (tlsAskedFor()) stls();
        }
        // A refused USER means PASS is never sent.
        if (!command("USER " + settings_.user)) return false;
        return command("PASS " + settings_.password);
    } catch (const net::NetError&) {
        // Any network failure during login gives false; SocketError() then describes it.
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

bool TPop3Client::List(std::vector<std::string>& lines) {
    tcp_.ClearError();
    lines.clear();
    try {
        if (!command("LIST")) return false;
        readMultiline(lines);
        return true;
    } catch (const net::NetError&) {
        return false;
    }
}

TPop3Client::RetrReply TPop3Client::readTopReply(std::vector<std::string>& reply) {
    reply.clear();
    tcp_.ReadLine(reply_);
    if (!positive(reply_)) return RetrReply::Refused;
    std::string line;
    std::size_t bytes = 0;
    for (;;) {
        tcp_.ReadLine(line);
        if (line == ".") return RetrReply::Message;
        std::size_t skip = !line.empty() && line[0] == '.' ? 1 : 0;
        // Counts each line as received, with its stuffed dot and CR LF. With a limit of 100, a
        // first line of 98 bytes makes 100 and passes, and any further line goes over.
        bytes += line.size() + 2;
        if (bytes > settings_.maxMessageBytes) {
            // The rest of the reply is still on the way: the connection cannot go on.
            protocolError_ = MessageTooLargeText(settings_.maxMessageBytes);
            reply.clear();
            // The unread rest of the reply would be taken for the next replies, so the connection
            // is closed.
            tcp_.Close();
            return RetrReply::TooLarge;
        }
        reply.push_back(line.substr(skip));
    }
}

bool TPop3Client::Top(int number, int lines, std::vector<std::string>& reply) {
    bool ok = false;
    // One number and a sink that never stops the run. A broken connection still reaches the sink,
    // with ok false.
    TopMany({number}, lines, 1, [&](std::size_t, bool read, std::vector<std::string>& r) {
        ok = read;
        reply = std::move(r);
        return true;
    });
    if (!ok) reply.clear();
    return ok;
}

void TPop3Client::TopMany(const std::vector<int>& numbers, int lines, int window,
                          const std::function<bool(std::size_t, bool, std::vector<std::string>&)>& sink) {
    tcp_.ClearError();
    protocolError_.clear();
    // A window of zero or less is treated as 1.
    const std::size_t limit = static_cast<std::size_t>(std::max(window, 1));
    const std::string tail = " " + std::to_string(lines);
    std::size_t sent = 0, read = 0;
    bool stop = false;
    std::vector<std::string> reply;
    try {
        // The first window goes out in one write; then one command per reply read.
        std::string burst;
        // With 20 numbers and a window of 8, eight commands go out in one write. After each reply
        // is read, one more is sent, so up to 8 stay outstanding.
        for (; sent < numbers.size() && sent < limit; ++sent) burst += "TOP " + std::to_string(numbers[sent]) + tail + "\r\n";
        if (!burst.empty()) tcp_.Send(burst);
        for (; read < sent; ++read) {
            const RetrReply r = readTopReply(reply);
            // readTopReply has already closed the connection, so the run ends at once.
            if (r == RetrReply::TooLarge) {
                if (!stop) sink(read, false, reply);
                return;
            }
            // After a stop, the remaining outstanding replies are still read so the stream stays
            // in step. The sink sees none of them and no new command is sent.
            if (!stop) stop = !sink(read, r == RetrReply::Message, reply);
            if (!stop && sent < numbers.size()) tcp_.SendLine("TOP " + std::to_string(numbers[sent++]) + tail);
        }
    } catch (const net::NetError&) {
        reply.clear();
        // Reports the reply at index read as failed, unless the caller has already stopped.
        if (!stop && read < numbers.size()) sink(read, false, reply);
    }
}

namespace {

// "+OK 1234 octets": the size the server announces for the message, 0 when it names none.
std::size_t announcedOctets(const std::string& reply) {
    // Takes the first run of digits anywhere in the reply: "+OK 1234 octets" gives 1234 and a bare
    // "+OK" gives 0.
    std::size_t at = reply.find_first_of("0123456789");
    if (at == std::string::npos) return 0;
    std::size_t size = 0;
    // A value too large for size_t leaves size at 0, since from_chars does not assign on overflow.
    std::from_chars(reply.data() + at, reply.data() + reply.size(), size);
    return size;
}

}  // namespace

TPop3Client::RetrReply TPop3Client::readRetrReply(std::string& message) {
    message.clear();
    tcp_.ReadLine(reply_);
    if (!positive(reply_)) return RetrReply::Refused;
    // Room for the announced size, at most the limit, is only address space until the
    // bytes arrive; it spares copying a large message as it grows.
    message.reserve(std::min(announcedOctets(reply_), settings_.maxMessageBytes) + 2);
    std::string line;
    for (;;) {
        tcp_.ReadLine(line);
        if (line == ".") return RetrReply::Message;
        std::size_t skip = !line.empty() && line[0] == '.' ? 1 : 0;
        message.append(line, skip).append("\r\n");
        // Checked after the append, so the limit applies to the rebuilt message including its CR
        // LF pairs.
        if (message.size() > settings_.maxMessageBytes) {
            protocolError_ = MessageTooLargeText(settings_.maxMessageBytes);
            message.clear();
            // Releases the reserved buffer as well as the text.
            message.shrink_to_fit();
            // The rest of the message is still on the way: this connection is done.
            tcp_.Close();
            return RetrReply::TooLarge;
        }
    }
}

bool TPop3Client::Pipelining() const {
    for (const auto& c : capabilities_)
        if (UpperCase1251(c.substr(0, 10)) == "PIPELINING") return true;
    return false;
}

void TPop3Client::RetrMany(const std::vector<int>& numbers, int window,
                           const std::function<bool(std::size_t, bool, std::string&)>& sink) {
    tcp_.ClearError();
    protocolError_.clear();
    const std::size_t limit = static_cast<std::size_t>(std::max(window, 1));
    // An empty list sends nothing and never calls the sink.
    if (numbers.empty()) return;
    std::size_t sent = 0, read = 0;
    bool stop = false;
    std::string message;
    try {
        // The first window goes out in one write; then one command per reply read.
        std::string burst;
        for (; sent < numbers.size() && sent < limit; ++sent) burst += "RETR " + std::to_string(numbers[sent]) + "\r\n";
        tcp_.Send(burst);
        for (; read < sent; ++read) {
            RetrReply r = readRetrReply(message);
            if (r == RetrReply::TooLarge) {
                sink(read, false, message);
                return;
            }
            // Unlike TopMany, a refusal also stops the run. The sink still receives it with ok
            // false, and the replies on the way are drained.
            if (!stop) stop = !sink(read, r == RetrReply::Message, message) || r != RetrReply::Message;
            if (!stop && sent < numbers.size()) tcp_.SendLine("RETR " + std::to_string(numbers[sent++]));
        }
    } catch (const net::NetError&) {
        std::string none;
        if (!stop && read < numbers.size()) sink(read, false, none);
    }
}

void TPop3Client::DeleMany(const std::vector<int>& numbers, int window) {
    const std::size_t limit = static_cast<std::size_t>(std::max(window, 1));
    try {
        // 130 numbers with a window of 64 give writes of 64, 64 and 2. Each write's replies are
        // read before the next write.
        for (std::size_t first = 0; first < numbers.size(); first += limit) {
            const std::size_t count = std::min(limit, numbers.size() - first);
            std::string burst;
            for (std::size_t i = 0; i < count; ++i) burst += "DELE " + std::to_string(numbers[first + i]) + "\r\n";
            tcp_.Send(burst);
            // The replies are read only to keep the stream in step.
            for (std::size_t i = 0; i < count; ++i) tcp_.ReadLine(reply_);
        }
    } catch (const net::NetError&) {
        // The replies are ignored; a lost connection shows at the next command.
    }
}

void TPop3Client::Quit() {
    // Does nothing when there is no connection.
    if (!tcp_.IsOpen()) return;
    try {
        command("QUIT");
    } catch (const net::NetError&) {
        // Nothing is left to tell the server.
    }
    tcp_.Close();
}

}  // namespace qb
