#pragma once
// TGetMailThread: the receive-all worker. On a thread of its own it receives the mail of
// every mailbox of one user, strictly one after another: for each mailbox the host (the
// mail frame) points the worker's client at it on the main thread (SetupBoxForReceive),
// then the mailbox's receive job runs prepared on the worker's thread, to its end,
// before the next mailbox is set up. The job's events reach the main thread as those of
// any job of the client do.
//
// A mailbox the host does not set up (its settings cannot be read, or it is being
// received already) is skipped, so no mailbox is ever received with the settings of the
// one before it. An error inside a mailbox's receive is that job's own (it reports it
// and ends); the walk goes on with the next mailbox. What ends the walk early: an error
// reading the list of mailboxes, an error raised by SetupBoxForReceive, a receive job
// that fails before it begins (a cancel at its first test, no store), and Stop.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace qb {

namespace db {
class Connection;
}
class TMailClient;

class IReceiveAllHost {
public:
    virtual ~IReceiveAllHost() = default;
    // On the main thread, before a mailbox's receive: points the worker's client (and
    // the engine that sorts for it) at the mailbox and loads its settings. False skips
    // the mailbox; the host has told the user why. An exception ends the walk.
    virtual bool SetupBoxForReceive(int64_t boxId) = 0;
    // On the main thread, after the receive of every mailbox SetupBoxForReceive accepted,
    // however the receive ended.
    virtual void BoxReceived(int64_t boxId) = 0;
    // Posted to the main thread as the worker's last hand-over: the walk is over. `error`
    // is the text of the error that ended it early; empty when it went through or was
    // stopped. The host lives until this has run; the handler must not destroy the worker
    // itself (its thread may not have returned).
    virtual void WalkEnded(const std::string& error) = 0;
};

class TGetMailThread {
public:
    // The mailboxes are those of `userId`, in the order they were created, read when the
    // walk begins.
    TGetMailThread(IReceiveAllHost& host, TMailClient& client, db::Connection& database, int64_t userId);
    // Waits for the worker's thread. The main thread must first see Finished(): the
    // worker may be waiting for a hand-over to it.
    ~TGetMailThread();
    TGetMailThread(const TGetMailThread&) = delete;
    TGetMailThread& operator=(const TGetMailThread&) = delete;

    void Start();
    // No further mailbox is set up, and the receive under way is cancelled.
    void Stop();
    // The thread has done its last hand-over.
    bool Finished() const { return finished_; }

private:
    void execute();
    void walk();
    void receiveOne();

    IReceiveAllHost& host_;
    TMailClient& client_;
    db::Connection& database_;
    int64_t userId_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace qb
