/*
 * Speaks SMTP for sending. Login connects, reads the greeting, sends EHLO, upgrades with STARTTLS
 * when asked, then tries CRAM-MD5, PLAIN and LOGIN in that order among the mechanisms the server
 * lists. Each command drops line breaks, clears the socket's error and reads one whole reply
 * through TSmtpReplyParser, keeping it in last_ for error text. After login a message goes through
 * MailFrom, RcptTo, Data and SendData; SIZE is declared only when EHLO listed it. Network failures
 * arrive as net::NetError, which Login and Quit catch.
 */
#include "transport/SmtpClient.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <sstream>

#include "mime/TransferEncoders.h"
#include "mime/TransferEncoding.h"
#include "net/NetError.h"
#include "text/Case1251.h"
#include "text/Hex.h"
#include "transport/SmtpDotStuffing.h"
#include "transport/TlsRequired.h"

namespace qb {
namespace {

// A CR or LF in a name or address would end the command line early and start another command, so
// both are dropped.
std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

// The text after "334 " of a server challenge, base64-decoded.
std::string challenge(const TSmtpReply& reply) {
    // The challenge is the text after the first four characters, and a shorter line decodes as
    // empty.
    std::string line = reply.LastLine();
    return mime::DecodeBase64(line.size() > 4 ? std::string_view(line).substr(4) : std::string_view());
}

}  // namespace

TSmtpClient::TSmtpClient(TSmtpSettings settings) : settings_(std::move(settings)) {
    // The reply time-out is set once on the socket for the client's whole life, and an empty
    // HeloName defaults to this machine's host name.
    tcp_.SetTimeoutMs(settings_.ReplyTimeoutMs);
    if (settings_.HeloName.empty()) settings_.HeloName = LocalHostName();
}

TSmtpClient::~TSmtpClient() {
    // The password copy does not outlive the client in freed memory.
    std::fill(settings_.Password.begin(), settings_.Password.end(), '\0');
}

std::string TSmtpClient::LocalHostName() {
    // Passing sizeof - 1 leaves the last byte zero, so the name ends even when gethostname
    // truncates it; a failure or an empty name gives "localhost".
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "localhost";
    return name;
}

TSmtpReply TSmtpClient::readReply() {
    TSmtpReplyParser parser;
    std::string line;
    do {
        // Lines are fed until the parser reports a complete reply, which may span several lines.
        tcp_.ReadLine(line);
    } while (!parser.Feed(line));
    last_ = parser.Take();
    return last_;
}

TSmtpReply TSmtpClient::command(std::string_view line) {
    tcp_.ClearError();
    tcp_.SendLine(withoutLineBreaks(line));
    return readReply();
}

bool TSmtpClient::hasExtension(std::string_view prefix) const {
    for (const std::string& ext : extensions_) {
        // Upper-cases each extension and tests whether it begins with `prefix`, so callers must
        // pass upper case.
        if (UpperCase1251(ext).rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool TSmtpClient::ehlo() {
    TSmtpReply reply = command("EHLO " + settings_.HeloName);
    // Any 25x code accepts EHLO. Later lines lose their code and separator, and a line of four
    // characters or fewer becomes an empty entry; a failed EHLO keeps the previous list.
    if (reply.code < 250 || reply.code > 259) return false;
    extensions_.clear();
    for (size_t i = 1; i < reply.lines.size(); ++i) {
        extensions_.push_back(reply.lines[i].size() > 4 ? reply.lines[i].substr(4) : std::string());
    }
    return true;
}

bool TSmtpClient::Login() {
    // All state from an earlier session is reset, so a second Login on the same client starts from
    // nothing.
    authenticated_ = false;
    sizeDeclared_ = false;
    extensions_.clear();
    socketError_.clear();
    last_ = TSmtpReply();
    try {
        tcp_.Connect(settings_.Host, settings_.Port);
        if (settings_.FullSSL) tcp_.StartTls(settings_.Tls);
        if (readReply().code != 220) return false;
        // HELO is still sent before returning false.
        if (!ehlo()) {
            // A HELO-only server takes no AUTH, so the login cannot be complete.
            command("HELO " + settings_.HeloName);
            return false;
        }
        if (!settings_.FullSSL && settings_.AutoTLS) {
            // When STARTTLS is not listed or not answered with 220, the connection is abandoned
            // with NoTlsText.
            if (!hasExtension("STARTTLS") || command("STARTTLS").code != 220) tcp_.Abandon(NoTlsText());
            tcp_.StartTls(settings_.Tls);
            // EHLO is sent again after the upgrade because the listing may differ under TLS. Its
            // result is not checked, so a refusal leaves the pre-TLS list in place.
            ehlo();
        }
        sizeDeclared_ = hasExtension("SIZE");
        // With neither a user nor a password no AUTH is tried, and Login returns false.
        if (!settings_.User.empty() || !settings_.Password.empty()) authenticated_ = authenticate();
        return authenticated_;
    } catch (const net::NetError& e) {
        // The socket's own last error is preferred over the exception text.
        socketError_ = tcp_.LastError().empty() ? e.what() : tcp_.LastError();
        return false;
    }
}

// A socket error wins; otherwise the text is the last reply line, such as the server's refusal of
// AUTH.
std::string TSmtpClient::LoginErrorText() const { return socketError_.empty() ? last_.LastLine() : socketError_; }

bool TSmtpClient::authenticate() {
    std::vector<std::string> mechanisms;
    for (const std::string& ext : extensions_) {
        std::string upper = UpperCase1251(ext);
        // Both the "AUTH " and the "AUTH=" forms list mechanisms after five characters, and every
        // such line adds to one list.
        if (upper.rfind("AUTH ", 0) != 0 && upper.rfind("AUTH=", 0) != 0) continue;
        std::istringstream words(upper.substr(5));
        for (std::string word; words >> word;) mechanisms.push_back(word);
    }
    auto named = [&](std::string_view m) {
        for (const std::string& n : mechanisms) {
            if (n == m) return true;
        }
        return false;
    };
    // A mechanism the server refuses falls through to the next one listed.
    if (named("CRAM-MD5") && authCramMd5()) return true;
    if (named("PLAIN") && authPlain()) return true;
    if (named("LOGIN") && authLogin()) return true;
    return false;
}

bool TSmtpClient::authCramMd5() {
    TSmtpReply reply = command("AUTH CRAM-MD5");
    if (reply.code != 334) return false;
    std::string text = challenge(reply);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    // The answer is HMAC-MD5 of the decoded challenge, keyed by the password, sent as Base64 of
    // the user, a space and the digest in lower-case hex.
    HMAC(EVP_md5(), settings_.Password.data(), static_cast<int>(settings_.Password.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &size);
    return command(mime::EncodeBase64(settings_.User + " " + LowerHex({reinterpret_cast<const char*>(digest), size}))).code == 235;
}

bool TSmtpClient::authPlain() {
    // The token is an empty authorisation identity, NUL, the user, NUL and the password, all in
    // one Base64 argument.
    std::string token = std::string(1, '\0') + settings_.User + std::string(1, '\0') + settings_.Password;
    return command("AUTH PLAIN " + mime::EncodeBase64(token)).code == 235;
}

bool TSmtpClient::authLogin() {
    if (command("AUTH LOGIN").code != 334) return false;
    if (command(mime::EncodeBase64(settings_.User)).code != 334) return false;
    return command(mime::EncodeBase64(settings_.Password)).code == 235;
}

TSmtpReply TSmtpClient::MailFrom(std::string_view address, size_t size) {
    std::string line = "MAIL FROM:<" + std::string(address) + ">";
    // SIZE is added only when the server listed it and the size is known; 0 leaves it off.
    if (sizeDeclared_ && size > 0) line += " SIZE=" + std::to_string(size);
    return command(line);
}

TSmtpReply TSmtpClient::RcptTo(std::string_view address) { return command("RCPT TO:<" + std::string(address) + ">"); }

TSmtpReply TSmtpClient::Data() { return command("DATA"); }

TSmtpReply TSmtpClient::SendData(std::string_view text) {
    tcp_.ClearError();
    // The body is dot-stuffed and sent raw, not through command, so its line breaks are kept; the
    // reply is the server's verdict on the whole message.
    tcp_.Send(DotStuffed(text));
    return readReply();
}

TSmtpReply TSmtpClient::Rset() { return command("RSET"); }

void TSmtpClient::Quit() {
    try {
        // QUIT is sent only on an open socket, and its failure is ignored so that Close still
        // runs.
        if (tcp_.IsOpen()) command("QUIT");
    } catch (const net::NetError&) {
        // The connection is going away anyway.
    }
    tcp_.Close();
}

}  // namespace qb
