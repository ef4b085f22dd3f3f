#pragma once
// The receive job: log in to the mailbox's server, find the messages the store does not
// have yet (by their unique ids), fetch and store them one by one, delete them on the
// server when the mailbox says so, and have the sorting engine sort each.
//
// Event order: OnStart; status lines; per message OnMessage on the job's thread, then
// the sort; at the end OnFinish and OnAfterReceive after the connection is closed, and,
// after an error, a last status line with the error's text.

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
    void ImportMessage(const std::string& raw, const std::string& uid);
    void release();

    TMailThread& job_;
    std::unique_ptr<db::Transaction> tr_;
    std::unique_ptr<TMessageImporter> importer_;
    TZOLTMessage message_;
};

}  // namespace qb
