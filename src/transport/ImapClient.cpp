/*
 * Runs an IMAP session over tcp_: connect, optional TLS, capability check and LOGIN, then SELECT,
 * UID SEARCH, batched UID FETCH and flag stores. Every command gets a tag "S" plus a running
 * counter; sendTagged writes it, switching to synchronising literals for pieces that cannot travel
 * in a line, and readReply or readFetchReply collect untagged lines and literals until the tagged
 * line. Literal sizes are checked against settings_.maxMessageBytes before any bytes are read. A
 * protocol fault records its text in protocolError_ before throwing, and the catching command
 * closes the connection, because the rest of that reply can no longer be read.
 */
#include "transport/ImapClient.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "net/NetError.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "transport/TlsRequired.h"

namespace qb {

namespace {

// A literal is read in pieces of this size, so an announced size costs nothing until
// the bytes are really there.
constexpr std::size_t kLiteralChunk = 64 * 1024;
// Servers limit a command line (RFC 7162 asks them to take at least 8,192 octets); a
// longer uid set goes out in several commands.
constexpr std::size_t kMaxSetText = 4000;

// rfind from position 0 only matches at the start, so this is a prefix test.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Splits on blanks only; runs of blanks yield no empty words, and tabs stay inside words.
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

enum class Literal { None, Sized, Invalid };

// literal = "{" number ["+"] "}" CRLF *CHAR8, announced at the end of a line. A line
// that ends in braces around something that is no number is no literal; a number that
// is negative or does not fit is Invalid.
Literal literalSize(const std::string& line, std::size_t& size) {
    // Examples: "{120}" and "{12+}" are Sized, "{abc}" and "{}" are None, and "{-5}" or a number
    // too large for size_t is Invalid.
    if (line.empty() || line.back() != '}') return Literal::None;
    std::size_t open = line.rfind('{');
    if (open == std::string::npos) return Literal::None;
    const char* b = line.data() + open + 1;
    const char* e = line.data() + line.size() - 1;
    // The "+" is dropped before parsing, so a non-synchronising literal is read like any other.
    if (e > b && e[-1] == '+') --e;  // a non-synchronising literal
    const char* digits = b < e && *b == '-' ? b + 1 : b;
    if (digits == e || !std::all_of(digits, e, [](char c) { return c >= '0' && c <= '9'; })) return Literal::None;
    // A leading minus passed the digit test only so that it can be reported as Invalid rather than
    // None.
    if (digits != b) return Literal::Invalid;
    auto [ptr, ec] = std::from_chars(b, e, size);
    return ec == std::errc{} && ptr == e ? Literal::Sized : Literal::Invalid;
}

}  // namespace

// CR, LF and NUL cannot appear in a quoted string, and bytes from 0x80 are sent as literals too.
bool ImapNeedsLiteral(const std::string& text) {
    for (unsigned char c : text)
        if (c == '\r' || c == '\n' || c == 0 || c >= 0x80) return true;
    return false;
}

// Only the double quote and the backslash are escaped; callers send text with the other forbidden
// bytes as a literal.
std::string ImapQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

TImapClient::TImapClient(ImapSettings settings) : settings_(std::move(settings)) {
    // The timeout is set once here and applies to every later connect, read and write.
    tcp_.SetTimeoutMs(settings_.timeoutMs);
}

TImapClient::~TImapClient() { tcp_.Close(); }

// Only the first piece carries the tag; after each literal the line is restarted empty, so the
// next piece continues the same command, and the last SendLine ends it.
void TImapClient::sendTagged(const std::string& tag, const std::vector<std::string>& pieces) {
    std::string line = tag;
    for (const auto& piece : pieces) {
        if (!ImapNeedsLiteral(piece)) {
            line += " " + piece;
            continue;
        }
        // A synchronising literal: the server must say "+" before the bytes follow.
        line += " {" + std::to_string(piece.size()) + "}";
        // Everything up to and including the literal's size announcement goes out now; the bytes
        // follow only after the server's continuation.
        tcp_.SendLine(line);
        std::string reply = tcp_.ReadLine();
        if (!startsWith(reply, "+")) throw net::NetError("literal refused: " + reply);
        tcp_.Send(piece);
        // When the literal is the last piece, the final SendLine sends only the CRLF that ends the
        // command.
        line.clear();
    }
    tcp_.SendLine(line);
}

ImapReply TImapClient::readReply(const std::string& tag) {
    ImapReply reply;
    // Every literal of one reply counts against the message size limit: a FETCH may
    // carry many.
    std::size_t literalBudget = settings_.maxMessageBytes;
    // The blank after the tag keeps tag S1 from matching a line tagged S10.
    const std::string prefix = tag + " ";
    std::string line;
    for (;;) {
        tcp_.ReadLine(line);
        if (startsWith(line, prefix)) {
            auto w = words(line.substr(prefix.size()));
            // The first word after the tag is the status (OK, NO or BAD), upper-cased so servers
            // writing "ok" compare equal.
            reply.result = w.empty() ? std::string() : UpperCase1251(w[0]);
            return reply;
        }
        std::size_t size = 0;
        Literal literal = literalSize(line, size);
        // The text from the last "{" onwards is the bad announcement that goes into the message.
        if (literal == Literal::Invalid) fault(W("неверный размер литерала: ") + line.substr(line.rfind('{')));
        // The line is kept before its literal, and the literal follows as its own element right
        // after it.
        reply.untagged.push_back(std::move(line));
        line.clear();
        if (literal == Literal::Sized) {
            if (size > literalBudget) fault(MessageTooLargeText(settings_.maxMessageBytes));
            // After the check the subtraction cannot wrap, so the remaining budget stays accurate
            // for the next literal.
            literalBudget -= size;
            readLiteral(size, reply.untagged.emplace_back());
        }
    }
}

void TImapClient::readLiteral(std::size_t size, std::string& into) {
    // The size was checked against the limit: room for it is only address space until
    // the bytes arrive, and spares copying a large message as it grows.
    into.reserve(into.size() + size + 2);
    std::string chunk;
    for (std::size_t done = 0; done < size; done += chunk.size()) {
        // Reads at most kLiteralChunk bytes per call; the loop advances by the size of the chunk
        // actually read.
        tcp_.ReadBytes(std::min(kLiteralChunk, size - done), chunk);
        into += chunk;
    }
}

void TImapClient::fault(const std::string& text) {
    // Set before the throw, so Command and UidFetchMany can tell a broken reply from an ordinary
    // network error.
    protocolError_ = text;
    throw net::NetError(text);
}

ImapReply TImapClient::Command(const std::string& command) {
    tcp_.ClearError();
    protocolError_.clear();
    // The counter grows across the whole session and restarts only in Login.
    const std::string tag = "S" + std::to_string(++counter_);
    try {
        sendTagged(tag, {command});
        return readReply(tag);
    } catch (const net::NetError&) {
        // The reply was left in the middle: nothing more can be read on this connection.
        if (!protocolError_.empty()) tcp_.Close();
        // An empty ImapReply with an empty result; Login reads that as the connection having
        // failed.
        return {};
    }
}

bool TImapClient::capability() {
    ImapReply r = Command("CAPABILITY");
    if (!r.Ok()) return false;
    // Cleared only after a successful reply, so a failed CAPABILITY keeps the previous list.
    capabilities_.clear();
    for (const auto& line : r.untagged) {
        if (!startsWith(line, "* CAPABILITY ")) continue;
        // 13 is the length of "* CAPABILITY ".
        for (auto& w : words(line.substr(13))) capabilities_.push_back(w);
    }
    return true;
}

bool TImapClient::login() {
    tcp_.ClearError();
    const std::string tag = "S" + std::to_string(++counter_);
    try {
        // Text that needs a literal is passed unquoted, because sendTagged sends it raw after the
        // size announcement.
        auto arg = [](const std::string& s) { return ImapNeedsLiteral(s) ? s : ImapQuoted(s); };
        sendTagged(tag, {"LOGIN", arg(settings_.user), arg(settings_.password)});
        return readReply(tag).Ok();
    } catch (const net::NetError&) {
        return false;
    }
}

bool TImapClient::Login() {
    tcp_.ClearError();
    // Each new connection starts its tags again at S1.
    counter_ = 0;
    try {
        tcp_.Connect(settings_.host, settings_.port);
        // fullSsl starts TLS before the greeting, so the greeting is already read over TLS.
        if (settings_.fullSsl) tcp_.StartTls(settings_.tls);
        std::string greeting = tcp_.ReadLine();
        // PREAUTH is accepted as a greeting, but the LOGIN below is still sent.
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
    // A server without IMAP4rev1 in its capabilities is refused before any login.
    if (!has("IMAP4rev1")) return false;
    if (settings_.autoTls && !settings_.fullSsl) {
        try {
            if (!has("STARTTLS")) tcp_.Abandon(NoTlsText());
            ImapReply r = Command("STARTTLS");
            if (r.result.empty()) return false;  // the connection failed: its own text
            if (!r.Ok()) tcp_.Abandon(NoTlsText());
            tcp_.StartTls(settings_.tls);
        } catch (const net::NetError&) {
            return false;
        }
        // Capabilities are asked again after STARTTLS, since the list sent before TLS may differ.
        if (!capability()) return false;
    }
    return login();
}

bool TImapClient::Select(const std::string& folder, std::string& uidValidity) {
    // The folder name is always quoted; a name that needs a literal is not converted here.
    ImapReply r = Command("SELECT " + ImapQuoted(folder));
    if (!r.Ok()) return false;
    uidValidity.clear();
    for (const auto& line : r.untagged) {
        std::size_t at = line.find("[UIDVALIDITY ");
        // The code is taken from "* OK [UIDVALIDITY n]"; if several such lines come the last one
        // wins, and none leaves it empty.
        if (!startsWith(line, "* OK") || at == std::string::npos) continue;
        // 13 is the length of "[UIDVALIDITY ".
        std::size_t b = at + 13, e = line.find(']', b);
        uidValidity = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    }
    return true;
}

bool TImapClient::UidSearchAll(std::vector<std::string>& uids) {
    ImapReply r = Command("UID SEARCH ALL");
    if (!r.Ok()) return false;
    uids.clear();
    // A server that names a uid twice still holds one message by it.
    std::unordered_set<std::string> seen;
    for (const auto& line : r.untagged) {
        // 8 is the length of "* SEARCH"; an empty result line yields no words.
        if (!startsWith(line, "* SEARCH")) continue;
        for (auto& uid : words(line.substr(8)))
            if (seen.insert(uid).second) uids.push_back(std::move(uid));
    }
    return true;
}

namespace {

// The uid a FETCH response names ("UID 17"), searched in its lines, not its literals.
std::string uidOf(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
        for (std::size_t at = line.find("UID "); at != std::string_view::npos; at = line.find("UID ", at + 1)) {
            // "UID " only counts at the start or after a blank or "(", so a name ending in UID is
            // not taken for it.
            if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '(') continue;
            std::size_t b = at + 4, e = b;
            while (e < line.size() && line[e] >= '0' && line[e] <= '9') ++e;
            // For "* 3 FETCH (UID 17 RFC822 {120}" the result is "17"; a "UID " with no digits
            // after it is skipped.
            if (e > b) return std::string(line.substr(b, e - b));
        }
    }
    return {};
}

}  // namespace

std::string TImapClient::readFetchReply(const std::string& tag,
                                        const std::function<void(const std::string&, std::string&)>& onMessage) {
    const std::string prefix = tag + " ";
    std::string line;
    for (;;) {
        tcp_.ReadLine(line);
        if (startsWith(line, prefix)) {
            auto w = words(line.substr(prefix.size()));
            return w.empty() ? std::string() : UpperCase1251(w[0]);
        }
        // One untagged response: a line, and while it ends with a literal, the literal
        // and the line that goes on after it. Every literal of one response counts
        // against the message size limit.
        std::size_t budget = settings_.maxMessageBytes;
        std::string response;
        // Offsets into response, so that uidOf searches only the protocol lines and never the
        // message bytes, which may themselves contain "UID 99".
        std::vector<std::pair<std::size_t, std::size_t>> lineSpans;  // the lines, not the literals
        bool hasLiteral = false;
        for (;;) {
            std::size_t size = 0;
            Literal literal = literalSize(line, size);
            if (literal == Literal::Invalid) fault(W("неверный размер литерала: ") + line.substr(line.rfind('{')));
            lineSpans.emplace_back(response.size(), line.size());
            response.append(line).append("\r\n");
            if (literal == Literal::None) break;
            if (size > budget) fault(MessageTooLargeText(settings_.maxMessageBytes));
            budget -= size;
            hasLiteral = true;
            readLiteral(size, response);
            response.append("\r\n");
            // A literal is always followed by the rest of its response line, which may announce
            // another literal.
            tcp_.ReadLine(line);
        }
        // Responses without a literal, or that are not FETCH responses, such as EXISTS or a FETCH
        // of flags only, are read and dropped.
        if (!hasLiteral || !startsWith(response, "* ") || response.find(" FETCH ") == std::string::npos) continue;
        std::vector<std::string_view> lines;
        for (auto [at, length] : lineSpans) lines.push_back(std::string_view(response).substr(at, length));
        // uidOf runs before onMessage receives the response, so the views into response are done
        // with before the callback can change it.
        onMessage(uidOf(lines), response);
    }
}

bool TImapClient::UidFetchMany(const std::vector<std::string>& uids, std::size_t perCommand,
                               const std::function<bool(const std::string&, std::string&)>& sink) {
    // A perCommand of 0 is treated as 1, so the loop always advances.
    perCommand = std::max<std::size_t>(perCommand, 1);
    bool stop = false;
    for (std::size_t first = 0; first < uids.size() && !stop; first += perCommand) {
        std::vector<std::string> chunk(uids.begin() + static_cast<std::ptrdiff_t>(first),
                                       uids.begin() + static_cast<std::ptrdiff_t>(std::min(uids.size(), first + perCommand)));
        // Each uid delivered is erased, so a repeat from the server or a uid not asked for is
        // ignored.
        std::unordered_set<std::string> missing(chunk.begin(), chunk.end());
        tcp_.ClearError();
        protocolError_.clear();
        const std::string tag = "S" + std::to_string(++counter_);
        std::string result;
        try {
            std::string set;
            // All sets of the chunk are joined into the one command; with no numeric uid "0" is
            // sent, which names no message since UIDs are never zero.
            for (const std::string& piece : UidSets(chunk)) set += (set.empty() ? "" : ",") + piece;
            sendTagged(tag, {"UID FETCH " + (set.empty() ? std::string("0") : set) + " (RFC822)"});
            result = readFetchReply(tag, [&](const std::string& uid, std::string& response) {
                // A single-uid command knows its message even when the server leaves the
                // UID item out.
                const std::string& which = uid.empty() && chunk.size() == 1 ? chunk.front() : uid;
                // Once the sink has returned false, later responses are still read to the tagged
                // line but no longer passed on.
                if (stop || !missing.erase(which)) return;
                stop = !sink(which, response);
            });
        } catch (const net::NetError&) {
            if (!protocolError_.empty()) tcp_.Close();
            return false;
        }
        // A NO or BAD fails the call even if some messages of the chunk were already delivered.
        if (result != "OK") return false;
        for (const std::string& uid : chunk) {
            if (stop || !missing.count(uid)) continue;
            std::string none;
            // Uids the server sent nothing for go to the sink with an empty message, as chunk
            // {5,6,7} with replies for 5 and 7 gives sink("6", "").
            stop = !sink(uid, none);
        }
    }
    return true;
}

void TImapClient::UidStoreDeleted(const std::vector<std::string>& uids) {
    // One command per set; their replies are not checked.
    for (const std::string& set : UidSets(uids)) Command("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)");
}

std::vector<std::string> UidSets(const std::vector<std::string>& uids) {
    std::vector<unsigned long> numbers;
    for (const auto& uid : uids) {
        unsigned long n = 0;
        auto [ptr, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), n);
        // Texts that are not whole decimal numbers, and 0, are dropped.
        if (ec == std::errc{} && ptr == uid.data() + uid.size() && n > 0) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    // Sorting and removing duplicates lets consecutive numbers form ranges:
    // "7","3","4","5","x","3" becomes 3, 4, 5, 7.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<std::string> sets;
    std::string set;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!set.empty()) set += ',';
        set += std::to_string(numbers[i]);
        // That example gives "3:5,7"; a lone number gets no range.
        if (j > i) set += ':' + std::to_string(numbers[j]);
        // A set is closed once it passes kMaxSetText, so it may exceed the limit by the length of
        // its last item.
        if (set.size() > kMaxSetText) sets.push_back(std::move(set)), set.clear();
        i = j + 1;
    }
    if (!set.empty()) sets.push_back(std::move(set));
    return sets;
}

void TImapClient::Logout() {
    // Without an open connection nothing is sent.
    if (!tcp_.IsOpen()) return;
    Command("LOGOUT");
    tcp_.Close();
}

}  // namespace qb
