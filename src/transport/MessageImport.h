#pragma once
// Stores received messages in a mailbox's inbox: one ZOLT$MESSAGES row per message,
// one ZOLT$ATTCHS row per named MIME part and the ATTCHS summary of the row.
//
//   TMessageImporter importer(jobTransaction, boxId);
//   importer.Prepare();                       // once per receive job, before the first message
//   for (...) importer.Import(raw, uid, msg); // message by message
//
// Transactions. Each message has a transaction of its own on the job's transaction
// object: Import() commits whatever that transaction holds, starts it again, writes the
// message with its attachments and commits before it returns. When a step fails it
// rolls the transaction back, so no part of that message stays in the store, and
// rethrows (db::DbError or qb::Error with the Russian text). A message Import() returned
// for is durable: a receive job may delete it on the server right after. The caller
// commits nothing for the import and must not keep uncommitted work of its own on the
// transaction across a call.
//
// The importer holds its prepared statements until it is destroyed; destroy it before
// the transaction.

#include <cstdint>
#include <memory>
#include <string>

#include "transport/ZOLTMessage.h"

namespace qb {

namespace db {
class Transaction;
class Statement;
}  // namespace db

class TMessageImporter {
public:
    TMessageImporter(db::Transaction& transaction, int64_t boxId);
    ~TMessageImporter();
    TMessageImporter(const TMessageImporter&) = delete;
    TMessageImporter& operator=(const TMessageImporter&) = delete;

    // Looks up the mailbox's inbox and prepares the statements. Throws when the mailbox
    // has no inbox or the store refuses.
    void Prepare();

    // Parses raw (the message as received, lines ended by CR LF) and stores it with
    // MSGUIDL = uid. Fills out with the stored values and returns the new message id.
    int64_t Import(const std::string& raw, const std::string& uid, TZOLTMessage& out);

    // Stores a message that Import() could not store, with what can be read of it: the
    // header fields when they parse, the raw text, an empty body and no attachment rows,
    // so that the mailbox moves past it. Same transaction rules as Import().
    int64_t ImportUnparsed(const std::string& raw, const std::string& uid, TZOLTMessage& out);

    int64_t InboxId() const { return inboxId_; }

private:
    struct Statements;
    void store(const std::string& raw, const std::string& uid, TZOLTMessage& out);
    // Starts the message's transaction and inserts its row; fills m.Id.
    void insertRow(TZOLTMessage& m, const std::string& raw);

    db::Transaction& tr_;
    int64_t boxId_;
    int64_t inboxId_ = 0;
    std::unique_ptr<Statements> st_;
};

}  // namespace qb
