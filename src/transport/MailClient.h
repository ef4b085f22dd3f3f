#pragma once
// TMailClient: the settings of one mailbox at a time, the starters of its mail jobs and
// the events through which the jobs report back.
//
// Events: every event but OnMessage is delivered on the main thread through
// `MainThread` (the job waits until the handler has returned); OnMessage runs on the
// job's own thread. An empty slot is skipped. Handlers get the client as the sender.
//
// A job started with StartReceive runs on a thread of its own and copies the settings
// it needs when it is created, the mailbox id and the store connection included; it
// reads Cancelled and the event slots from the client while it runs. The destructor cancels the jobs still
// running and waits for them, so the main thread must not destroy a client whose job
// waits for a hand-over to it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json_fwd.hpp>

#include "transport/MainThread.h"
#include "transport/ReceiveLimits.h"
#include "transport/ServerIni.h"
#include "transport/ZOLTMessage.h"

namespace qb {

namespace db {
class Connection;
}
class IMessageSorter;
class TMailThread;

class TMailClient {
public:
    using ClientEvent = std::function<void(TMailClient& sender)>;
    using StatusEvent = std::function<void(TMailClient& sender, const std::string& text)>;
    using MessageEvent = std::function<void(TMailClient& sender, TZOLTMessage& message)>;
    using ListingEvent = std::function<void(TMailClient& sender, const nlohmann::json& result)>;

    TMailClient();
    ~TMailClient();
    TMailClient(const TMailClient&) = delete;
    TMailClient& operator=(const TMailClient&) = delete;

    // Set by the owner.
    int64_t BoxId = 0;
    db::Connection* Database = nullptr;
    IMessageSorter* Engine = nullptr;  // none: jobs sort nothing
    IMainThread* MainThread = &DirectMainThreadInstance();
    ServerIniCipher Cipher;            // the installation's SERVERINI cipher
    std::string TlsCaFile;             // an extra CA file trusted for TLS; empty for none
    std::size_t MaxMessageBytes = kDefaultMaxMessageBytes;  // receiving: a larger message is refused
    int CommitMessages = kDefaultCommitMessages;            // receiving: group commit (ReceiveLimits.h)
    std::size_t CommitBytes = kDefaultCommitBytes;
    int CommitMs = kDefaultCommitMs;
    // Requests the new-mail notice with the number of new messages; posted to the main
    // thread without waiting.
    std::function<void(int count)> NotifyNewMail;
    // Starts the converter after new mail (does not wait for it); called on the job's
    // thread. Returns why it did not start, which the job reports as a status line.
    std::function<std::string()> RunConverter;
    // Shows a send job's final error to the user (a modal box with an OK button in the
    // windowed run); called on the main thread while the job waits.
    std::function<void(const std::string& text)> ShowErrorBox;

    // Set by LoadBoxSettings.
    std::string SMTPHost;
    int SMTPPort = 25;
    bool SMTPAutoTLS = false;
    bool SMTPFullSSL = false;
    std::string POP3Host;
    int POP3Port = 110;
    bool POP3AutoTLS = false;
    bool POP3FullSSL = false;
    int Protocol = 0;
    bool DelMail = false;
    std::string User;
    std::string Password;
    int TimeoutMs = 60000;
    bool AllowUntrustedCert = false;
    std::string Email;
    std::string Signature;
    int64_t InboxId = 0;
    int64_t OutboxId = 0;
    int64_t SentId = 0;

    std::atomic<bool> Cancelled{false};

    ClientEvent OnStart;
    StatusEvent OnStatus;
    MessageEvent OnMessage;
    ClientEvent OnFinish;
    ClientEvent OnAfterReceive;
    ClientEvent OnListingStart;
    ClientEvent OnListingFinish;
    ListingEvent OnListing;

    // Loads the mailbox BoxId; false with the error's text on failure. A missing row
    // leaves every setting at its default and the folder ids as they were.
    bool LoadBoxSettings(std::string& errorText);

    // A receive job held for RunPrepared, which runs it on the calling thread; an
    // error of the job's first cancel test reaches the caller of RunPrepared.
    void PrepareReceive();
    void RunPrepared();
    void ReleasePrepared();
    bool HasPrepared() const { return prepared_ != nullptr; }
    // True while a started job's thread has not been joined yet.
    bool HasJobs();

    // Starts a receive job on a thread of its own.
    void StartReceive();
    // Sending and the server listing are defined beside their jobs.
    void StartSend(int64_t messageId);
    void StartListing();

    void Cancel() { Cancelled = true; }
    // Waits until every job started on its own thread has ended.
    void WaitForJobs();

    // Starts a job on a thread of its own; the job is freed when it ends. For the
    // starters of the other job kinds.
    void StartJob(std::unique_ptr<TMailThread> job);

private:
    void reapFinished();

    struct Running {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::unique_ptr<TMailThread> prepared_;
    std::mutex runningMutex_;
    std::list<Running> running_;
};

}  // namespace qb
