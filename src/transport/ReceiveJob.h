#pragma once
// The receive job: log in to the mailbox's server, find the messages the store does not
// have yet (by their unique ids), fetch and store them, delete them on the server when
// the mailbox says so, and have the sorting engine sort each.
//
// Fetching and storing overlap: a thread of the job fetches the next messages (several
// requests outstanding) into a queue bounded in bytes while the job's thread stores.
// Messages are stored in groups, one transaction per group and a savepoint per message
// (ReceiveLimits.h says when a group is committed). Only after its group's commit does a
// message get its OnMessage and its sort, in the server's order, with the status lines
// that came between the messages; the deletions on the server follow the last commit.
//
// Event order: OnStart; status lines; per message OnMessage on the job's thread, then
// the sort; at the end OnFinish and OnAfterReceive after the connection is closed, and,
// after an error, a last status line with the error's text. A cancel is seen within a
// fraction of a second: what is complete is committed, sorted and reported, the rest is
// left for the next run.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "transport/MailThread.h"

namespace qb {

namespace db {
class Transaction;
}
class TMailClient;
class TMessageImporter;
class IReceiveServer;

// Makes a receive job from the client's current settings (not started).
std::unique_ptr<TMailThread> MakeReceiveJob(TMailClient& client);

class TReceiveJob {
public:
    explicit TReceiveJob(TMailThread& job);
    ~TReceiveJob();

    void ReceiveMail();

    // Fills NewList with the ServerList entries whose unique id the mailbox does not
    // have yet, as "number=uid" in server order, and StoredList with the numbers of the
    // others. Ids are compared in their stored form (StoredUid.h). Shared by the POP3
    // and IMAP receives.
    void FindNewMessages();

    std::vector<std::string> ServerList;  // "number uid" as the server sent them
    std::vector<std::string> NewList;     // "number=uid"
    std::vector<std::string> StoredList;  // numbers of messages the mailbox has already

private:
    // The steps shared by both protocols, on the server the mailbox names.
    void Receive(std::unique_ptr<IReceiveServer> server);
    void PrepareImport();
    // Stores the message; one that cannot be stored whole is stored as far as it can be
    // read, with a status line.
    void StageMessage(const std::string& raw, const std::string& uid, const std::string& number);
    // Fetches and stores the new list; returns the number of messages stored. Throws the
    // fetch's error or CancelledError after committing what is complete.
    int ReceiveNew(IReceiveServer& server);
    // Commits the group, then reports and sorts its messages in order.
    void CommitGroup();
    void release();

    // What a group holds until its commit: a staged message or a status line.
    struct Pending {
        TZOLTMessage message;  // Id 0 for a status line
        std::string number;
        std::string status;
    };

    TMailThread& job_;
    std::unique_ptr<db::Transaction> tr_;
    std::unique_ptr<TMessageImporter> importer_;
    std::vector<Pending> group_;
    int groupMessages_ = 0;
    std::size_t groupBytes_ = 0;
    std::chrono::steady_clock::time_point groupStart_;
    std::vector<std::string> committed_;  // numbers of the messages committed so far
};

}  // namespace qb
