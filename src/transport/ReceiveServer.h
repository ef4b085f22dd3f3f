#pragma once
// What the receive job needs of a mail server, one adapter per protocol: the job's
// steps, status lines and order are the same for POP3 and IMAP.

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
    // Fetches the message `number` (the part of a new-list entry before "=").
    virtual FetchResult Fetch(const std::string& number, std::string& raw) = 0;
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
