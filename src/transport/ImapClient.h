#pragma once
// An IMAP4rev1 client (RFC 3501) for receiving: CAPABILITY, STARTTLS, LOGIN, SELECT,
// UID SEARCH, UID FETCH, UID STORE and LOGOUT on the blocking TcpClient.
//
// Commands go out as "S<n> <command>" with n counting from 1 per connection. A reply is
// read up to the line that starts with the tag; every line before it is an untagged
// item, and a line ending in "{size}" is followed by a literal of exactly that many
// bytes, kept as an item of its own; the literals of one reply may add up to at most
// maxMessageBytes. Commands return false for a refusal or a
// socket-level failure; SocketError() then holds the failure's description and stays
// empty when only the server refused. The password is sent only inside LOGIN.

#include <functional>
#include <string>
#include <vector>

#include "net/TcpClient.h"
#include "transport/Pop3Client.h"

namespace qb {

// The receiving-server settings serve both protocols.
using ImapSettings = Pop3Settings;

struct ImapReply {
    std::string result;                  // "OK", "NO", "BAD", or empty after a socket failure
    std::vector<std::string> untagged;   // lines and literals before the tagged line
    bool Ok() const { return result == "OK"; }
};

class TImapClient {
public:
    explicit TImapClient(ImapSettings settings);
    ~TImapClient();
    TImapClient(const TImapClient&) = delete;
    TImapClient& operator=(const TImapClient&) = delete;

    // Connect (TLS at once when asked), greeting "* OK" or "* PREAUTH", CAPABILITY with
    // the IMAP4rev1 test, STARTTLS when asked for, then LOGIN. With STARTTLS asked for, a
    // server that does not offer or refuses it fails the login before LOGIN, with
    // NoTlsText() as the socket error text.
    bool Login();
    // SELECT "folder"; the folder's UIDVALIDITY when the server names it.
    bool Select(const std::string& folder, std::string& uidValidity);
    // UID SEARCH ALL: the unique ids of every message, in the server's order, each once.
    bool UidSearchAll(std::vector<std::string>& uids);
    // UID FETCH uid-set (RFC822) of many uids, at most perCommand of them in each
    // command. Each message goes to sink(uid, response) as soon as its FETCH response is
    // read, response being that untagged response with every line and literal followed
    // by CR LF; after each command the uids the server
    // did not return go to sink with an empty response. sink returns false to stop: the
    // rest of the command's reply is then read and dropped. False when a command was
    // refused or failed (SocketError()); the messages before it were handed over.
    bool UidFetchMany(const std::vector<std::string>& uids, std::size_t perCommand,
                      const std::function<bool(const std::string& uid, std::string& response)>& sink);
    // UID STORE uid-set +FLAGS.SILENT (\Deleted), runs of uids as ranges; the result is
    // ignored.
    void UidStoreDeleted(const std::vector<std::string>& uids);
    // LOGOUT (result ignored) and close; never throws.
    void Logout();

    const std::string& SocketError() const { return protocolError_.empty() ? tcp_.LastError() : protocolError_; }
    bool IsTls() const { return tcp_.IsTls(); }
    const std::vector<std::string>& Capabilities() const { return capabilities_; }

    // Sends one tagged command and reads its reply; a socket failure gives an empty result.
    ImapReply Command(const std::string& command);

private:
    bool capability();
    bool login();
    // Sends the tag and the command's pieces; a literal waits for the server's "+".
    void sendTagged(const std::string& tag, const std::vector<std::string>& pieces);
    ImapReply readReply(const std::string& tag);
    void readLiteral(std::size_t size, std::string& into);
    // Reads the reply to a UID FETCH, handing each complete FETCH response on.
    std::string readFetchReply(const std::string& tag,
                               const std::function<void(const std::string& uid, std::string& response)>& onMessage);
    // A reply the client cannot follow: remembered for SocketError(), then thrown.
    [[noreturn]] void fault(const std::string& text);

    ImapSettings settings_;
    net::TcpClient tcp_;
    std::string protocolError_;
    int counter_ = 0;
    std::vector<std::string> capabilities_;
};

// The uids (decimal text; others are left out) as sequence sets "1:3,7", each short
// enough for one command line.
std::vector<std::string> UidSets(const std::vector<std::string>& uids);

// An IMAP string for a LOGIN argument: a quoted string with "\" and the double quote
// escaped, or a literal "{n}\r\n" + bytes when the text holds CR, LF, NUL or 8-bit
// bytes, so that no value can end the command or start another.
std::string ImapQuoted(const std::string& text);
bool ImapNeedsLiteral(const std::string& text);

}  // namespace qb
