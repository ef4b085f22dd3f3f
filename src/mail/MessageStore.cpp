/*
 * Each command opens its own transaction on the shared connection, runs one statement (once per id
 * for the list commands) and commits. Only MoveMessage catches errors; in the others an exception
 * leaves before Commit is reached.
 */
#include "mail/MessageStore.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace qb::mail {

bool TMessageStore::MoveMessage(std::int64_t folderId, std::int64_t messageId) {
    // kNoFolder and every other non-positive id return false before any transaction opens;
    // DeleteMessages relies on this when there is no trash.
    if (folderId <= 0) return false;
    try {
        db::Transaction tr(db_);
        db::Statement q(tr, "update ZOLT$MESSAGES set folder_id = :folder_id where id = :id");
        q.SetInt("folder_id", folderId).SetInt("id", messageId).Execute();
        tr.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TMessageStore::CopyMessage(std::int64_t messageId, std::int64_t folderId) {
    db::Transaction tr(db_);
    db::Statement q(tr, "execute procedure ZOLT$PR_COPYMSG(:id, :fid)");
    q.SetInt("id", messageId).SetInt("fid", folderId).Execute();
    tr.Commit();
}

bool TMessageStore::MarkRead(int readFlag, std::int64_t messageId) {
    // A positive readFlag means already read: nothing is written and false reports that. Zero or a
    // negative value writes READFLAG = 1.
    if (readFlag > 0) return false;
    db::Transaction tr(db_);
    db::Statement q(tr, "update ZOLT$MESSAGES set READFLAG = 1 where ID = :id");
    q.SetInt("id", messageId).Execute();
    tr.Commit();
    return true;
}

void TMessageStore::MarkMessagesRead(const std::vector<std::int64_t>& ids) {
    db::Transaction tr(db_);
    db::Statement q(tr, "update ZOLT$MESSAGES set readflag = 1 where id = :msgid");
    // One statement is executed again for each id; a failure partway throws before Commit, so
    // Commit is never reached for this call.
    for (std::int64_t id : ids) q.SetInt("msgid", id).Execute();
    tr.Commit();
}

void TMessageStore::DeleteMessages(const TFoldersData& folder, std::int64_t trashId,
                                   const std::vector<std::int64_t>& ids) {
    if (folder.FolderType != kFolderTrash) {
        // Each move is its own transaction and its result is ignored, so one failed move does not
        // stop the rest.
        for (std::int64_t id : ids) MoveMessage(trashId, id);
        return;
    }
    db::Transaction tr(db_);
    db::Statement q(tr, "delete from ZOLT$MESSAGES where id = :msgid");
    for (std::int64_t id : ids) q.SetInt("msgid", id).Execute();
    tr.Commit();
}

}  // namespace qb::mail
