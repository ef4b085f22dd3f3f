/*
 * Tests TMessageStore's moving, copying, read marking and deleting against a mailbox with two
 * inbox messages, where a carries two attachments. folderOf and readFlag read a message's columns
 * straight from ZOLT$MESSAGES. node builds the folder data that DeleteMessages takes. Results are
 * therefore checked in the tables rather than through the store.
 */
#include <gtest/gtest.h>

#include "mail/FolderStore.h"
#include "mail/MessageStore.h"
#include "support/MailRows.h"
#include "support/TestStore.h"

namespace qb::mail {
namespace {

using test::AddBox;
using test::AddMessage;
using test::FolderOf;
using test::QueryInt;

class MessageStoreTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        box = AddBox(db, "Работа");
        inbox = FolderOf(db, box, kFolderInbox);
        trash = FolderOf(db, box, kFolderTrash);
        a = AddMessage(db, inbox, {.subject = "a", .attachments = 2});
        b = AddMessage(db, inbox, {.subject = "b"});
    }
    std::int64_t folderOf(std::int64_t id) {
        return QueryInt(db, "select folder_id from ZOLT$MESSAGES where id = " + std::to_string(id));
    }
    std::int64_t readFlag(std::int64_t id) {
        return QueryInt(db, "select readflag from ZOLT$MESSAGES where id = " + std::to_string(id));
    }
    // Only the id, the mailbox and the folder type are set; the other fields stay zero or empty.
    TFoldersData node(std::int64_t id, int type) { return TFoldersData{id, box, 0, "", type, 0, 0}; }

    TMessageStore store{db};
    std::int64_t box = 0, inbox = 0, trash = 0, a = 0, b = 0;
};

TEST_F(MessageStoreTest, MovesAndCopies) {
    // MoveMessage returns true when the message moved, and the two calls after this one return
    // false and leave b in the inbox.
    EXPECT_TRUE(store.MoveMessage(trash, a));
    EXPECT_EQ(folderOf(a), trash);
    // The missing-folder id never reaches the store.
    EXPECT_FALSE(store.MoveMessage(kNoFolder, b));
    EXPECT_EQ(folderOf(b), inbox);
    EXPECT_FALSE(store.MoveMessage(999999, b));  // a folder that does not exist: silent
    EXPECT_EQ(folderOf(b), inbox);

    // Copying duplicates the message together with its attachments, so a's two attachments become
    // four rows while the original stays in the trash.
    store.CopyMessage(a, inbox);
    EXPECT_EQ(QueryInt(db, "select count(*) from ZOLT$MESSAGES where subj = 'a'"), 2);
    EXPECT_EQ(QueryInt(db, "select count(*) from ZOLT$ATTCHS"), 4);
    EXPECT_EQ(folderOf(a), trash);
}

TEST_F(MessageStoreTest, MarkingRead) {
    // The first argument is the read flag the caller already holds, and with 1 nothing is written
    // even though the stored flag is 0.
    EXPECT_FALSE(store.MarkRead(1, a));  // already read by the list's flag: nothing written
    EXPECT_EQ(readFlag(a), 0);
    EXPECT_TRUE(store.MarkRead(0, a));
    EXPECT_EQ(readFlag(a), 1);
    const std::int64_t c = AddMessage(db, inbox, {.subject = "c"});
    // Every listed id is marked in one call, and since a was marked above, no unread message
    // remains.
    store.MarkMessagesRead({b, c});
    EXPECT_EQ(QueryInt(db, "select count(*) from ZOLT$MESSAGES where readflag = 0"), 0);
}

TEST_F(MessageStoreTest, DeletingMovesToTheTrashAndDeletesInTheTrash) {
    // Outside the trash, deleting moves the messages into the trash folder passed in.
    store.DeleteMessages(node(inbox, kFolderInbox), trash, {a, b});
    EXPECT_EQ(folderOf(a), trash);
    EXPECT_EQ(folderOf(b), trash);
    // Inside the trash the message row and its attachment rows are removed, while b stays.
    store.DeleteMessages(node(trash, kFolderTrash), trash, {a});
    EXPECT_EQ(QueryInt(db, "select count(*) from ZOLT$MESSAGES"), 1);
    EXPECT_EQ(QueryInt(db, "select count(*) from ZOLT$ATTCHS"), 0);
    // A mailbox without a trash keeps its messages.
    const std::int64_t c = AddMessage(db, inbox, {.subject = "c"});
    // With kNoFolder as the trash the message is neither moved nor deleted.
    store.DeleteMessages(node(inbox, kFolderInbox), kNoFolder, {c});
    EXPECT_EQ(folderOf(c), inbox);
}

}  // namespace
}  // namespace qb::mail
