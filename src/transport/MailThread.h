#pragma once
// TMailThread: one mail job (receive, send or server listing) with the settings it
// copied from its client when it was created, and the delivery of its events.
//
// The job's routine is given when the job is made, so each kind lives in a file of its
// own (ReceiveJob.h makes receive jobs). The routine runs once, either on a thread of
// its own (TMailClient::StartJob) or on the caller's thread (RunPrepared).

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "net/TcpClient.h"
#include "text/Error.h"
#include "transport/ZOLTMessage.h"

namespace qb {

namespace db {
class Connection;
}
class TMailClient;
class IMessageSorter;

enum TJobKind { JobReceive = 0, JobSend = 1, JobList = 2 };

// The error that ends a job the user cancelled.
class CancelledError : public qb::Error {
public:
    CancelledError();
};

// What a job copies from its client when it is created.
struct TJobSettings {
    std::string Host;
    std::string Port;  // decimal text
    std::string User;
    std::string Password;
    int TimeoutMs = 60000;
    int Protocol = 0;
    bool AutoTLS = false;  // receiving or sending flags, by job kind
    bool FullSSL = false;
    bool DelMail = false;
    IMessageSorter* Engine = nullptr;
    int64_t MessageId = 0;
    net::TlsOptions Tls;
    // The mailbox and the store as they were when the job was made, so that pointing
    // the client at another mailbox while the job runs does not redirect the job.
    int64_t BoxId = 0;
    db::Connection* Database = nullptr;
    std::size_t MaxMessageBytes = 0;  // receiving: a larger message is refused
    int CommitMessages = 1;           // receiving: group commit (ReceiveLimits.h)
    std::size_t CommitBytes = 0;
    int CommitMs = 0;
    // The send job's folders, taken with the mailbox.
    int64_t OutboxId = 0;
    int64_t SentId = 0;
};

// What every job kind copies alike: the login, the time-out and the TLS checks.
TJobSettings CommonJobSettings(const TMailClient& client);
// The common settings and what a job that reads the mailbox's server copies: the
// receiving server, the store and the message size limit.
TJobSettings ReadingJobSettings(const TMailClient& client);

class TMailThread {
public:
    using Routine = std::function<void(TMailThread& job)>;

    TMailThread(TMailClient& client, TJobKind kind, TJobSettings settings, Routine routine);
    ~TMailThread();
    TMailThread(const TMailThread&) = delete;
    TMailThread& operator=(const TMailThread&) = delete;

    TJobKind Kind() const { return kind_; }
    TMailClient& Client() const { return client_; }
    const TJobSettings& Settings() const { return settings_; }
    // Runs the job's routine on the calling thread.
    void Run() { routine_(*this); }

    // Refreshes the cancel copy; delivers OnStatus unless the text is blank.
    void SetStatus(const std::string& text);
    void DeliverStart();
    void DeliverFinish();
    void DeliverAfterReceive();
    void DeliverListingStart();
    void DeliverListingFinish();
    void DeliverListing(const nlohmann::json& result);
    // On the job's own thread.
    void DeliverMessage(TZOLTMessage& message);
    void NotifyNewMail(int count);
    void RunConverter();

    bool CancelCopy() const { return cancelCopy_; }
    void RefreshCancel();
    // Raises CancelledError when the cancel copy is set.
    void CheckCancel() const;

private:
    void onMain(const std::function<void()>& fn);

    TMailClient& client_;
    TJobKind kind_;
    TJobSettings settings_;
    Routine routine_;
    bool cancelCopy_ = false;
};

}  // namespace qb
