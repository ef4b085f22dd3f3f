#pragma once
// Stores received messages in a mailbox's inbox: one ZOLT$MESSAGES row per message,
// one ZOLT$ATTCHS row per named MIME part and the ATTCHS summary of the row.
//
//   TMessageImporter importer(jobTransaction, boxId);
//   importer.Prepare();                       // once per receive job, before the first message
//   for (...) importer.Stage(raw, uid, msg);  // message by message, then commit a group
//
// Transactions. Stage() writes a message with its attachments into the job's open
// transaction, inside a savepoint of its own, and commits nothing: when a step fails the
// savepoint is rolled back, so no part of that message stays while the messages staged
// before it do, and the error is rethrown (db::DbError or qb::Error with the Russian
// text). The caller commits a group of staged messages at once; only then are they
// durable and may leave the server. Import() is Stage() in a transaction of its own:
// it commits what the transaction held, stages the message and commits it.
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

    // Parses raw (the message as received, lines ended by CR LF) and writes it with
    // MSGUIDL = uid. Fills out with the stored values and returns the new message id.
    int64_t Stage(const std::string& raw, const std::string& uid, TZOLTMessage& out);
    // Writes a message that Stage() could not write, with what can be read of it: the
    // header fields when they parse, the raw text, an empty body and no attachment rows,
    // so that the mailbox moves past it.
    int64_t StageUnparsed(const std::string& raw, const std::string& uid, TZOLTMessage& out);
    // Stage() and StageUnparsed() each in a committed transaction of its own.
    int64_t Import(const std::string& raw, const std::string& uid, TZOLTMessage& out);

    int64_t ImportUnparsed(const std::string& raw, const std::string& uid, TZOLTMessage& out);

    int64_t InboxId() const { return inboxId_; }

private:
    struct Statements;
    void store(const std::string& raw, const std::string& uid, TZOLTMessage& m);
    // Inserts the message's row; fills m.Id.
    void insertRow(TZOLTMessage& m, const std::string& raw);
    template <class Fn>
    int64_t committed(Fn stage);
    template <class Fn>
    void inSavepoint(Fn write);

    db::Transaction& tr_;
    int64_t boxId_;
    int64_t inboxId_ = 0;
    std::unique_ptr<Statements> st_;
};

}  // namespace qb
