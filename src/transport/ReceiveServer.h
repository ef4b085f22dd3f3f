#pragma once
// What the receive job needs of a mail server, one adapter per protocol: the job's
// steps, status lines and order are the same for POP3 and IMAP. The fetching runs on a
// thread of its own while the job stores; the other calls come from the job's thread
// while no fetching runs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qb {

struct TJobSettings;

enum class FetchResult {
    Fetched,  // raw holds the message
    Gone,     // the server answered, but no longer has the message (another client removed it)
    Failed,   // refused or broken off: SocketError() says why
};

class IReceiveServer {
public:
    virtual ~IReceiveServer() = default;
    virtual bool Login() = 0;
    // The server list, "number uid" per message in the server's order; false when the
    // server refused to list.
    virtual bool List(std::vector<std::string>& serverList) = 0;
    // Receives a fetched message; false asks the server to stop fetching.
    using FetchSink = std::function<bool(const std::string& number, FetchResult result, std::string& raw)>;
    // Fetches the messages `numbers` (the parts of new-list entries before "="), several
    // requests outstanding where the protocol allows it, and hands each to sink as soon
    // as it is complete. A Failed message ends the fetching (SocketError() says why).
    // After sink asks to stop, only the replies already on the way are read.
    virtual void FetchMany(const std::vector<std::string>& numbers, const FetchSink& sink) = 0;
    // Removes (POP3) or flags (IMAP) the messages; the replies are ignored.
    virtual void Delete(const std::vector<std::string>& numbers) = 0;
    // Says goodbye and closes; never throws.
    virtual void Close() = 0;
    virtual const std::string& SocketError() const = 0;
    // Whether new mail asks for the tray notice and the converter (POP3 only).
    virtual bool NotifiesNewMail() const = 0;
};

// POP3 by unique-id listing (UIDL), IMAP by unique ids (see ImapReceive.cpp).
std::unique_ptr<IReceiveServer> MakePop3Server(const TJobSettings& settings);
std::unique_ptr<IReceiveServer> MakeImapServer(const TJobSettings& settings);

}  // namespace qb
