#pragma once
// What the folder tree does to the store: the user's folders with their message counts,
// the special-folder lookup, creating, deleting and clearing folders, deleting
// mailboxes, and the mailbox list of the receive menu. Every command runs in a
// transaction of its own on the given connection and commits before it returns; an
// error rolls it back and reaches the caller (a DbError with Firebird's text) unless
// the method says otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "mail/FoldersData.h"

namespace qb::db {
class Connection;
class Transaction;
}  // namespace qb::db

namespace qb::mail {

// One node of a loaded tree: its record and the index of its parent's row (-1 for a
// mailbox root). Rows come in the tree's full order: a node, then its children with
// their own children, siblings by SORTING.
struct TFolderTreeRow {
    TFoldersData data;
    int parent = -1;
};

struct TFolderCounts {
    int unread = 0;
    int mails = 0;
};

struct TBoxItem {
    std::int64_t id = 0;
    std::string email;
};

class TFolderStore {
public:
    explicit TFolderStore(db::Connection& connection) : db_(connection) {}

    // The user's folders under parent id 0. A row with id 0 is left out together with
    // everything below it; a row whose parent is not reached from 0 is not shown.
    // Folders (not mailbox roots) get their counts.
    std::vector<TFolderTreeRow> LoadTree(std::int64_t userId);
    TFolderCounts Count(std::int64_t folderId);
    // Counts of several folders in one transaction, in the order given.
    std::vector<TFolderCounts> CountAll(const std::vector<std::int64_t>& folderIds);

    // The id of the mailbox's folder of that type; kNoFolder when there is none or the
    // lookup fails (nothing is reported).
    std::int64_t SpecialFolderID(int folderType, std::int64_t boxId);

    // A user folder under parentId at position `sorting`; the store fills its mailbox,
    // user and type from the parent. Returns the new id.
    std::int64_t CreateFolder(std::int64_t parentId, const std::string& caption, int sorting);
    // The mailbox row; the store removes its folders, messages and rules with it.
    void DeleteBox(std::int64_t boxId);
    // The folder and every folder below it, deepest first, in one transaction. Rules
    // filed under any of them move to the end of the mailbox's inbox (its root when it
    // has none), so that they stay visible and can be switched off; the store removes
    // the folders' messages.
    void DeleteFolderTree(std::int64_t folderId);
    // Folders of types 0 to 3: their messages move to the mailbox's trash (nothing
    // happens when it has none). The trash: its messages are deleted. A mailbox root:
    // nothing.
    void ClearFolder(const TFoldersData& folder);

    // The user's mailboxes as the receive menu lists them.
    std::vector<TBoxItem> Boxes(std::int64_t userId);

private:
    void deleteFolderTree(db::Transaction& tr, std::int64_t folderId, std::int64_t rulesTarget);
    std::int64_t rulesTargetFor(db::Transaction& tr, std::int64_t folderId);

    db::Connection& db_;
};

}  // namespace qb::mail
