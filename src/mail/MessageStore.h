#pragma once
// What the message list does to stored messages: moves and copies between folders,
// marking read, and deleting into the mailbox's trash. Each command runs in a
// transaction of its own and commits before it returns; errors reach the caller unless
// the method says otherwise.

#include <cstdint>
#include <vector>

#include "mail/FoldersData.h"

namespace qb::db {
class Connection;
}

namespace qb::mail {

class TMessageStore {
public:
    explicit TMessageStore(db::Connection& connection) : db_(connection) {}

    // Moves one message; false (nothing reported, nothing changed) on any error. A move
    // to kNoFolder or another id that is not positive never reaches the store.
    bool MoveMessage(std::int64_t folderId, std::int64_t messageId);
    // A copy of the message and its attachments in the folder (ZOLT$PR_COPYMSG).
    void CopyMessage(std::int64_t messageId, std::int64_t folderId);

    // Marks the message read unless `readFlag` says it is already; true when it wrote.
    bool MarkRead(int readFlag, std::int64_t messageId);
    // Marks every message read, in one transaction, in the order given.
    void MarkMessagesRead(const std::vector<std::int64_t>& ids);

    // Deletes messages shown in `folder`: outside the trash each moves into the
    // mailbox's trash in a transaction of its own (a failure leaves that one where it
    // was; without a trash nothing moves); in the trash they are deleted for good, in one
    // transaction.
    void DeleteMessages(const TFoldersData& folder, std::int64_t trashId, const std::vector<std::int64_t>& ids);

private:
    db::Connection& db_;
};

}  // namespace qb::mail
