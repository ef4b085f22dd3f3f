#pragma once
// The listing job of the mail dispatcher: what lies on a mailbox's POP3 server, read
// from the message headers alone (LIST, then TOP i 0 for every line), without taking
// anything from the server. The listing always speaks POP3, whatever the mailbox's
// protocol, at its receiving host and port.
//
// Event order: OnListingStart; status lines; OnListingFinish and OnListing with the
// result once the connection is closed; after an error, a last status line with its
// text. Every job that delivered OnListingStart delivers the two end events, a cancel
// before the first command included, so a window waiting for the listing never stays
// waiting.
//
// The result is a JSON object whose "headers" array holds one object per message the
// server gave headers for, in server order; without "headers" when the listing was
// cancelled or failed. A message whose TOP the server refuses has no element. "read" is
// 1 for a message the mailbox has stored already (its unique id is known), else 0.

#include <memory>
#include <string>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>

#include "transport/MailThread.h"

namespace qb {

class TMailClient;
class TPop3Client;

// The keys of a listing result and of its elements.
namespace listing {
inline constexpr const char* kHeaders = "headers";
inline constexpr const char* kNumber = "number";
inline constexpr const char* kRead = "read";
inline constexpr const char* kReceive = "recieve";
inline constexpr const char* kDelete = "delete";
inline constexpr const char* kFromMail = "FromMail";
inline constexpr const char* kToMail = "ToMail";
inline constexpr const char* kSubject = "subject";
}  // namespace listing

// Makes a listing job from the client's current settings (not started).
std::unique_ptr<TMailThread> MakeListingJob(TMailClient& client);

class TListingJob {
public:
    explicit TListingJob(TMailThread& job);
    ~TListingJob();

    void ListServer();

private:
    void list(nlohmann::json& result);
    // The LIST numbers of the messages the mailbox has stored already (by unique id, UIDL).
    std::unordered_set<std::string> storedNumbers();
    void endSteps(const nlohmann::json& result);

    TMailThread& job_;
    std::unique_ptr<TPop3Client> pop_;
};

}  // namespace qb
