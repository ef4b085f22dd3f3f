/*
 * Exercises TFolderStore against a test store: loading every mailbox as a flattened tree with
 * counts, looking up special folders, and creating, clearing and deleting folders and whole
 * mailboxes. It also covers listing the mailboxes offered for receiving. The fixture seeds one
 * mailbox and takes its inbox and trash ids through FolderOf. Each test adds rows through the
 * support helpers or raw SQL, calls the store, then checks the tables with count(*).
 */
#include <gtest/gtest.h>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "mail/FolderStore.h"
#include "rules/FilterRows.h"
#include "support/MailRows.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb::mail {
namespace {

using test::AddBox;
using test::AddFolder;
using test::AddMessage;
using test::AddRule;
using test::FolderOf;
using test::QueryInt;

class FolderStoreTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        box = AddBox(db, "Работа", "work@example.com");
        inbox = FolderOf(db, box, kFolderInbox);
        trash = FolderOf(db, box, kFolderTrash);
    }
    // The "select count(*) from " prefix lets callers pass a table with an optional where clause,
    // so count("ZOLT$MESSAGES") counts every message.
    std::int64_t count(const std::string& where) { return QueryInt(db, "select count(*) from " + where); }

    TFolderStore store{db};
    std::int64_t box = 0, inbox = 0, trash = 0;
};

TEST_F(FolderStoreTest, LoadsEveryMailboxAsATreeInStoredOrderWithCounts) {
    const std::int64_t second = AddBox(db, "Дом");
    const std::int64_t projects = AddFolder(db, inbox, "Проекты", 1);
    const std::int64_t archive = AddFolder(db, inbox, "Архив", 0);
    // This is a third level, and in the expected list Проекты sits at index 3, so 2024 has parent
    // 3.
    AddFolder(db, projects, "2024");
    // Five inbox messages with three unread produce the caption "(3 из 5)": unread first, then all
    // messages.
    for (int read : {0, 0, 0, 1, 1}) AddMessage(db, inbox, {.subject = "m", .readFlag = read});
    AddMessage(db, archive, {.subject = "a", .readFlag = 1});
    // A row with id 0 is never shown (its children would be the roots again).
    {
        db::Transaction tr(db);
        // The row is written by hand so that it has id 0 and names itself as parent, and the
        // expected list below shows it nowhere.
        db::ExecuteImmediate(tr,
                             "insert into ZOLT$FOLDERS (id, parent_id, caption, folder_type, box_id, user_id) "
                             "values (0, 0, 'zero', -1, " + std::to_string(box) + ", 0)");
        tr.Commit();
    }

    const auto rows = store.LoadTree(0);
    std::vector<std::string> texts;
    std::vector<int> parents;
    for (const auto& r : rows) {
        texts.push_back(Cp1251ToUtf8(FolderNodeText(r.data)));
        parents.push_back(r.parent);
    }
    // Rows come depth-first, each mailbox root followed by its folders and each folder by its
    // subtree. Архив was added with 0 and Проекты with 1, so Архив shows first even though it was
    // added later.
    EXPECT_EQ(texts, (std::vector<std::string>{"Работа", "Входящие (3 из 5)", "Архив (0 из 1)", "Проекты (0 из 0)",
                                               "2024 (0 из 0)", "Исходящие (0 из 0)", "Отправленные (0 из 0)",
                                               "Удаленные (0 из 0)", "Дом", "Входящие (0 из 0)",
                                               "Исходящие (0 из 0)", "Отправленные (0 из 0)",
                                               "Удаленные (0 из 0)"}));
    // Each parent is the index of the parent row in this same vector, and -1 marks a mailbox root;
    // the second mailbox's four folders all point at its root, index 8.
    EXPECT_EQ(parents, (std::vector<int>{-1, 0, 1, 1, 3, 0, 0, 0, -1, 8, 8, 8, 8}));
    EXPECT_EQ(rows[0].data.FolderType, kFolderBoxRoot);
    EXPECT_EQ(rows[8].data.BoxID, second);
    EXPECT_EQ(rows[2].data.ParentID, inbox);
    EXPECT_EQ(rows[1].data.Unread, 3);
    // Count gives for one folder the same unread and total numbers the tree caption shows.
    const TFolderCounts c = store.Count(inbox);
    EXPECT_EQ(c.unread, 3);
    EXPECT_EQ(c.mails, 5);
}

TEST_F(FolderStoreTest, SpecialFolderLookupAndTheMissingFolder) {
    EXPECT_EQ(store.SpecialFolderID(kFolderInbox, box), inbox);
    EXPECT_EQ(store.SpecialFolderID(kFolderTrash, box), trash);
    // An unknown mailbox yields kNoFolder rather than failing.
    EXPECT_EQ(store.SpecialFolderID(kFolderTrash, box + 100), kNoFolder);
}

TEST_F(FolderStoreTest, ANewFolderTakesItsParentsMailboxAndShowsAfterAReload) {
    // The last argument orders siblings as in AddFolder: the folder made with 0 lands at row 2,
    // right after the inbox at row 1, and the one made with 1 follows it.
    const std::int64_t id = store.CreateFolder(inbox, W("Счета"), 0);
    const std::int64_t second = store.CreateFolder(inbox, W("Письма"), 1);
    const auto rows = store.LoadTree(0);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[2].data.ID, id);
    EXPECT_EQ(rows[3].data.ID, second);
    EXPECT_EQ(rows[2].data.BoxID, box);
    EXPECT_EQ(rows[2].data.FolderType, kFolderUser);
    EXPECT_EQ(rows[2].data.Caption, W("Счета"));
}

// The subtree goes with its messages; rules filed under it move to the end of the
// inbox's rules instead of staying active under a folder nobody can see.
TEST_F(FolderStoreTest, DeletingAFolderTreeKeepsItsRulesUnderTheInbox) {
    const std::int64_t top = AddFolder(db, inbox, "Клиенты");
    const std::int64_t mid = AddFolder(db, top, "Москва");
    const std::int64_t deep = AddFolder(db, mid, "Центр");
    const std::int64_t other = AddFolder(db, inbox, "Прочее");
    AddMessage(db, deep, {.subject = "deep"});
    AddMessage(db, other, {.subject = "stays"});
    AddRule(db, box, inbox, "already in inbox", 0);
    const std::int64_t topRule = AddRule(db, box, top, "top rule", 0);
    const std::int64_t deepRule = AddRule(db, box, deep, "deep rule", 0);

    store.DeleteFolderTree(top);

    for (std::int64_t id : {top, mid, deep})
        EXPECT_EQ(count("ZOLT$FOLDERS where id = " + std::to_string(id)), 0) << id;
    EXPECT_EQ(count("ZOLT$FOLDERS where id = " + std::to_string(other)), 1);
    EXPECT_EQ(count("ZOLT$MESSAGES where folder_id = " + std::to_string(other)), 1);
    EXPECT_EQ(count("ZOLT$MESSAGES where subj = 'deep'"), 0);
    for (std::int64_t rule : {topRule, deepRule}) {
        // Rules of the deleted folders now point at the inbox with a sorting of at least 1, which
        // places them after the rule already there with 0.
        EXPECT_EQ(QueryInt(db, "select folder_id from ZOLT$FILTERS where id = " + std::to_string(rule)), inbox);
        EXPECT_GE(QueryInt(db, "select sorting from ZOLT$FILTERS where id = " + std::to_string(rule)), 1);
    }
    // All three rules of the mailbox still have status 1, so moving two of them did not switch
    // them off.
    EXPECT_EQ(count("ZOLT$FILTERS where status = 1 and box_id = " + std::to_string(box)), 3);

    // The rules dialog lists them under the inbox, after the rule that was there.
    std::vector<std::string> underInbox;
    // LoadRules groups rules by folder and marks each group with the negated folder id, hence the
    // comparison with -inbox.
    for (const TFilterNode& group : TFilterRows(db).LoadRules(box))
        if (group.Data.ID == -inbox)
            for (const TFilterNode& rule : group.Children) underInbox.push_back(rule.Data.Caption);
    EXPECT_EQ(underInbox, (std::vector<std::string>{"already in inbox", "deep rule", "top rule"}));
}

TEST_F(FolderStoreTest, DeletingAMailboxLeavesNothingOfIt) {
    AddMessage(db, inbox, {.subject = "x", .attachments = 1});
    AddRule(db, box, inbox, "r");
    store.DeleteBox(box);
    const std::string b = std::to_string(box);
    EXPECT_EQ(count("ZOLT$FOLDERS where box_id = " + b), 0);
    EXPECT_EQ(count("ZOLT$MESSAGES"), 0);
    EXPECT_EQ(count("ZOLT$ATTCHS"), 0);
    EXPECT_EQ(count("ZOLT$FILTERS"), 0);
    // With the only mailbox gone the tree has no rows at all, not even a root.
    EXPECT_TRUE(store.LoadTree(0).empty());
}

TEST_F(FolderStoreTest, ClearingMovesToTheTrashEmptiesTheTrashAndLeavesRootsAlone) {
    const std::int64_t user = AddFolder(db, inbox, "Своя");
    for (int i = 0; i < 2; ++i) AddMessage(db, user, {.subject = "u"});
    AddMessage(db, inbox, {.subject = "i"});
    const auto rows = store.LoadTree(0);
    // Finds a folder's loaded data by id and returns an empty TFoldersData when it is absent. The
    // rows are loaded once, before the trash row is deleted below.
    auto node = [&](std::int64_t id) {
        for (const auto& r : rows)
            if (r.data.ID == id) return r.data;
        return TFoldersData{};
    };
    // Clearing a user folder moves its two messages into the trash instead of deleting them.
    store.ClearFolder(node(user));
    EXPECT_EQ(store.Count(user).mails, 0);
    EXPECT_EQ(store.Count(trash).mails, 2);
    store.ClearFolder(rows[0].data);  // the mailbox root: nothing
    EXPECT_EQ(store.Count(inbox).mails, 1);
    // Clearing the trash itself deletes, which leaves only the single inbox message in the table.
    store.ClearFolder(node(trash));
    EXPECT_EQ(store.Count(trash).mails, 0);
    EXPECT_EQ(count("ZOLT$MESSAGES"), 1);

    // Without a trash nothing moves.
    {
        db::Transaction tr(db);
        db::ExecuteImmediate(tr, "delete from ZOLT$FOLDERS where id = " + std::to_string(trash));
        tr.Commit();
    }
    // The trash row is gone, so clearing the inbox leaves its message where it is.
    store.ClearFolder(node(inbox));
    EXPECT_EQ(store.Count(inbox).mails, 1);
}

TEST_F(FolderStoreTest, BoxesOfTheReceiveMenu) {
    const std::int64_t second = AddBox(db, "Дом", "home@example.com");
    // The mailboxes come back in the order they were added, each with its id and address.
    const auto boxes = store.Boxes(0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, box);
    EXPECT_EQ(boxes[0].email, "work@example.com");
    EXPECT_EQ(boxes[1].id, second);
}

}  // namespace
}  // namespace qb::mail
