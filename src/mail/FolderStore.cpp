/*
 * Runs the folder tree's store commands against the Firebird tables, each in a transaction of its
 * own. LoadTree reads all of a user's folder rows in one query and groups them by parent id. It
 * then walks that grouping depth first from parent 0, adding message counts through one reused
 * count statement. Deleting a subtree runs two private helpers in one write transaction:
 * rulesTargetFor picks where the subtree's filter rules go, then deleteFolderTree recurses
 * children first, moving rules and removing rows.
 */
#include "mail/FolderStore.h"

#include <map>
#include <set>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace qb::mail {

namespace {

// Both counts of one folder in one pass over its messages.
constexpr const char* kCountSql =
    "select count(*) as mails, count(iif(readflag = 0, 1, null)) as unread from ZOLT$MESSAGES "
    "where folder_id = :fid";

// q must be a statement of kCountSql. count() skips nulls, so the iif makes only unread rows
// count. The statement is closed after each read, so the same prepared statement can run again for
// the next folder. With no result row both counts stay 0.
TFolderCounts readCounts(db::Statement& q, std::int64_t folderId) {
    q.SetInt("fid", folderId).Execute();
    TFolderCounts c;
    if (!q.Eof()) {
        c.mails = q.Field("MAILS").AsInt();
        c.unread = q.Field("UNREAD").AsInt();
    }
    q.Close();
    return c;
}

}  // namespace

std::vector<TFolderTreeRow> TFolderStore::LoadTree(std::int64_t userId) {
    db::Transaction tr(db_, db::Access::ReadOnly);
    // Children of each parent id, in the order the store keeps them.
    std::map<std::int64_t, std::vector<TFoldersData>> children;
    {
        db::Statement q(tr,
                        "select id, parent_id, caption, box_id, folder_type from ZOLT$FOLDERS "
                        "where user_id = :uid order by sorting, id");
        q.SetInt("uid", userId);
        for (q.Execute(); !q.Eof(); q.Next()) {
            TFoldersData d;
            d.ID = q.Field("ID").AsInt64();
            d.ParentID = q.Field("PARENT_ID").AsInt64();
            d.Caption = q.Field("CAPTION").AsText();
            d.BoxID = q.Field("BOX_ID").AsInt64();
            d.FolderType = q.Field("FOLDER_TYPE").AsInt();
            children[d.ParentID].push_back(std::move(d));
        }
    }
    std::vector<TFolderTreeRow> rows;
    std::set<std::int64_t> seen;  // a damaged store could make a folder its own ancestor
    db::Statement count(tr, kCountSql);
    // Depth first with an explicit stack of (parent row, next child) positions.
    struct Level {
        int parentRow;
        const std::vector<TFoldersData>* kids;
        size_t next;
    };
    std::vector<Level> stack;
    // Only folders under parent 0 start the walk. A row is added before its children's level is
    // pushed, so each subtree follows its folder directly. For example, A(1) with children B(2)
    // and C(3), where B has child D(4), gives A, B, D, C with parents -1, 0, 1, 0.
    if (auto it = children.find(0); it != children.end()) stack.push_back({-1, &it->second, 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.kids->size()) {
            stack.pop_back();
            continue;
        }
        const TFoldersData& d = (*level.kids)[level.next++];
        // Id 0 is skipped together with its subtree. A folder met a second time is skipped without
        // pushing its children again, which ends any cycle.
        if (d.ID == 0 || !seen.insert(d.ID).second) continue;
        TFolderTreeRow row{d, level.parentRow};
        if (!d.IsBoxRoot()) {
            // Mailbox roots keep counts of 0; every other folder costs one count query inside this
            // transaction.
            const TFolderCounts c = readCounts(count, d.ID);
            row.data.Unread = c.unread;
            row.data.Mails = c.mails;
        }
        const int index = static_cast<int>(rows.size());
        rows.push_back(std::move(row));
        // level is a reference into stack; it is not used after this push, which may reallocate.
        if (auto it = children.find(d.ID); it != children.end()) stack.push_back({index, &it->second, 0});
    }
    tr.Commit();
    return rows;
}

// Goes through CountAll with a single id, so it uses one transaction and gets back one row.
TFolderCounts TFolderStore::Count(std::int64_t folderId) { return CountAll({folderId}).front(); }

std::vector<TFolderCounts> TFolderStore::CountAll(const std::vector<std::int64_t>& folderIds) {
    db::Transaction tr(db_, db::Access::ReadOnly);
    db::Statement q(tr, kCountSql);
    std::vector<TFolderCounts> out;
    out.reserve(folderIds.size());
    for (std::int64_t id : folderIds) out.push_back(readCounts(q, id));
    tr.Commit();
    return out;
}

std::int64_t TFolderStore::SpecialFolderID(int folderType, std::int64_t boxId) {
    try {
        db::Transaction tr(db_, db::Access::ReadOnly);
        db::Statement q(tr, "select id from ZOLT$FOLDERS where FOLDER_TYPE = :folder_type and box_id = :box_id");
        q.SetInt("folder_type", folderType).SetInt("box_id", boxId).Execute();
        // No order is given, so if several rows match, the first one the query returns is used.
        const std::int64_t id = q.Eof() ? kNoFolder : q.Field("ID").AsInt64();
        q.Close();
        tr.Commit();
        return id;
    } catch (const std::exception&) {
        return kNoFolder;
    }
}

std::int64_t TFolderStore::CreateFolder(std::int64_t parentId, const std::string& caption, int sorting) {
    db::Transaction tr(db_);
    std::int64_t id = 0;
    {
        // The id is drawn from the generator before the insert so it can be returned. Firebird
        // does not undo a generator step on rollback, so a failed insert leaves a gap.
        db::Statement g(tr, "select gen_id(gen_zolt$folders_id, 1) as id from rdb$database");
        g.Execute();
        id = g.Field("ID").AsInt64();
    }
    db::Statement q(tr,
                    "insert into ZOLT$FOLDERS (id, parent_id, CAPTION, SORTING) "
                    "values (:id, :parent_id, :CAPTION, :SORTING)");
    q.SetInt("id", id).SetInt("parent_id", parentId).SetText("CAPTION", caption).SetInt("SORTING", sorting);
    q.Execute();
    tr.Commit();
    return id;
}

void TFolderStore::DeleteBox(std::int64_t boxId) {
    db::Transaction tr(db_);
    db::Statement q(tr, "delete from ZOLT$BOXES where ID = :id");
    q.SetInt("id", boxId).Execute();
    tr.Commit();
}

void TFolderStore::DeleteFolderTree(std::int64_t folderId) {
    db::Transaction tr(db_);
    // The target is looked up once, before any row is deleted, and every folder of the subtree
    // shares it.
    const std::int64_t target = rulesTargetFor(tr, folderId);
    deleteFolderTree(tr, folderId, target);
    tr.Commit();
}

// The inbox of the folder's mailbox, or its root when it has none; 0 when neither exists.
std::int64_t TFolderStore::rulesTargetFor(db::Transaction& tr, std::int64_t folderId) {
    db::Statement q(tr,
                    "select first 1 f.id from ZOLT$FOLDERS f where f.box_id = "
                    "(select box_id from ZOLT$FOLDERS where id = :id) and f.folder_type in (1, -1) "
                    "order by f.folder_type desc");
    q.SetInt("id", folderId).Execute();
    return q.Eof() ? 0 : q.Field("ID").AsInt64();
}

void TFolderStore::deleteFolderTree(db::Transaction& tr, std::int64_t folderId, std::int64_t rulesTarget) {
    std::vector<std::int64_t> kids;
    {
        // Child ids are collected and this statement is closed before recursing, so no cursor
        // stays open while deeper statements run in the same transaction.
        db::Statement q(tr, "select id from ZOLT$FOLDERS where parent_id = " + std::to_string(folderId));
        for (q.Execute(); !q.Eof(); q.Next()) kids.push_back(q.Field("ID").AsInt64());
    }
    for (std::int64_t kid : kids)
        if (kid != folderId) deleteFolderTree(tr, kid, rulesTarget);
    if (rulesTarget != 0) {
        // After the rules the target has already, in their own order.
        std::int64_t base = 0;
        {
            db::Statement n(tr, "select count(*) as n from ZOLT$FILTERS where folder_id = :target");
            n.SetInt("target", rulesTarget).Execute();
            // Moved rules go after those the target already has. With 3 rules there, moved rules
            // with sorting 0 and 1 become 3 and 4, and a null sorting counts as 0. The count is
            // read again for each folder, so rules of later folders follow earlier ones.
            base = n.Field("N").AsInt64();
        }
        db::Statement r(tr,
                        "update ZOLT$FILTERS set folder_id = :target, sorting = coalesce(sorting, 0) + :base "
                        "where folder_id = :fid");
        r.SetInt("target", rulesTarget).SetInt("base", base).SetInt("fid", folderId).Execute();
    }
    // The row is deleted only after its children's rows, so no remaining folder names it as
    // parent.
    db::ExecuteImmediate(tr, "delete from ZOLT$FOLDERS where id = " + std::to_string(folderId));
}

void TFolderStore::ClearFolder(const TFoldersData& folder) {
    // Anything outside types 0 to 4, mailbox roots included, is left alone.
    if (folder.FolderType < kFolderUser || folder.FolderType > kFolderTrash) return;
    // The trash is looked up in its own transaction before the write transaction starts. Without a
    // trash, nothing is emptied, not even a trash-type folder.
    const std::int64_t trash = SpecialFolderID(kFolderTrash, folder.BoxID);
    if (trash == kNoFolder) return;
    db::Transaction tr(db_);
    if (folder.FolderType == kFolderTrash) {
        db::Statement q(tr, "delete from ZOLT$MESSAGES where folder_id = :folder_id");
        // Deletes by the mailbox's looked-up trash id rather than by folder.ID.
        q.SetInt("folder_id", trash).Execute();
    } else {
        db::Statement q(tr, "update ZOLT$MESSAGES set folder_id = :trash_id where folder_id = :folder_id");
        q.SetInt("trash_id", trash).SetInt("folder_id", folder.ID).Execute();
    }
    tr.Commit();
}

std::vector<TBoxItem> TFolderStore::Boxes(std::int64_t userId) {
    db::Transaction tr(db_, db::Access::ReadOnly);
    db::Statement q(tr, "select id, email from ZOLT$BOXES where user_id = :id");
    q.SetInt("id", userId);
    std::vector<TBoxItem> boxes;
    for (q.Execute(); !q.Eof(); q.Next()) boxes.push_back({q.Field("ID").AsInt64(), q.Field("EMAIL").AsText()});
    q.Close();
    tr.Commit();
    return boxes;
}

}  // namespace qb::mail
