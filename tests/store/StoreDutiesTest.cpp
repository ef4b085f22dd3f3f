/*
 * Checks what the store's procedures, triggers and view do on their own. This covers creating
 * mailboxes with their folders, refusing bad captions, filling in columns of bare inserts,
 * cascading deletes, copying messages, the filter tree, the attachment flag of the messages view
 * and a lock conflict. The fixture helpers run ZOLT$PR_CREATEBOX, look up a mailbox's folder of a
 * given type and read a single count. They all run inside the test's own transaction, so they see
 * its uncommitted rows. The last test checks the view's DDL text without a store.
 */
#include <gtest/gtest.h>

#include "db/DbError.h"
#include "db/Statement.h"
#include "store/Store.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"

namespace qb {
namespace {

using db::Statement;
using db::Transaction;

class StoreDutiesTest : public test::StoreTest {
protected:
    // Returns the ID the procedure reports; an ID of 0 is how the procedure refuses a caption,
    // with the reason in MSG.
    int createBox(Transaction& tr, const std::string& caption) {
        Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, :user_id)");
        q.SetText("caption", caption).SetInt("user_id", 0);
        q.Execute();
        EXPECT_FALSE(q.Eof());
        return q.Field("ID").AsInt();
    }
    // The tests use -1 for the root, 1 for the inbox and 4 for the trash; the result is 0 when the
    // mailbox has no folder of that type.
    int folderOfType(Transaction& tr, int box, int type) {
        Statement q(tr, "select id from ZOLT$FOLDERS where FOLDER_TYPE = :folder_type and box_id = :box_id");
        q.SetInt("folder_type", type).SetInt("box_id", box);
        q.Execute();
        return q.Eof() ? 0 : q.Field("ID").AsInt();
    }
    // Reads the first column of the first row; the query must return a row.
    int count(Transaction& tr, const std::string& sql) {
        Statement q(tr, sql);
        q.Execute();
        return q.Field(0u).AsInt();
    }
};

TEST_F(StoreDutiesTest, NewMailboxHasRootAndFourSystemFolders) {
    Transaction tr(db);
    int box = createBox(tr, W("Рабочий"));
    ASSERT_GT(box, 0);
    Statement q(tr, "select folder_type, parent_id, box_id, user_id from ZOLT$FOLDERS where box_id = :b order by folder_type");
    q.SetInt("b", box);
    std::vector<int> types;
    // rootId is fetched before the loop so that each folder's parent can be checked against it.
    int rootId = folderOfType(tr, box, -1);
    for (q.Execute(); !q.Eof(); q.Next()) {
        int type = q.Field("FOLDER_TYPE").AsInt();
        types.push_back(type);
        EXPECT_EQ(q.Field("USER_ID").AsInt(), 0);
        // The root has parent 0, and every system folder hangs directly under the root.
        EXPECT_EQ(q.Field("PARENT_ID").AsInt(), type == -1 ? 0 : rootId);
    }
    EXPECT_EQ(types, (std::vector<int>{-1, 1, 2, 3, 4}));
    // The new mailbox is the only one with status 0 for user 0.
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$BOXES where status = 0 and user_id = 0"), 1);
}

TEST_F(StoreDutiesTest, CreateBoxRefusesEmptyAndDuplicateCaptions) {
    Transaction tr(db);
    ASSERT_GT(createBox(tr, "Box"), 0);
    const std::string longest(255, 'x'), tooLong(256, 'x'), farTooLong(100000, 'x');
    ASSERT_GT(createBox(tr, longest), 0);
    // An existing caption of the longest kind makes the longest reason.
    for (const std::string& caption : {std::string(), std::string("   "), std::string("Box"), std::string(" box "),
                                       tooLong, farTooLong, longest}) {
        // Each caption is refused: empty or blank, a duplicate even after trimming and ignoring
        // case as " box " shows, longer than 255 characters even by far, or a duplicate of the
        // 255-character caption.
        Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, :user_id)");
        q.SetText("caption", caption).SetInt("user_id", 0);
        q.Execute();
        EXPECT_EQ(q.Field("ID").AsInt(), 0) << caption.size();
        EXPECT_FALSE(q.Field("MSG").AsText().empty()) << caption.size();
        // Only over-long captions have a fixed reason to compare; for the others any reason will
        // do.
        if (caption.size() > 255) {
            EXPECT_EQ(q.Field("MSG").AsText(), W("Название почтового ящика длиннее 255 символов"));
        }
    }
    // Only the two accepted mailboxes exist, so no refused call inserted a row.
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$BOXES"), 2);
}
TEST_F(StoreDutiesTest, FolderInsertedWithFourColumnsInheritsFromParent) {
    Transaction tr(db);
    int box = createBox(tr, "Box");
    int inbox = folderOfType(tr, box, 1);
    // The insert names only id, parent, caption and sorting; the test expects box and user to be
    // taken from the parent and type 0 to be set.
    Statement ins(tr, "insert into ZOLT$FOLDERS (id, parent_id, CAPTION, SORTING) values (:id, :parent_id, :CAPTION, :SORTING)");
    ins.SetInt("id", 9000).SetInt("parent_id", inbox).SetText("CAPTION", W("Счета")).SetInt("SORTING", 0);
    ins.Execute();
    Statement q(tr, "select user_id, box_id, folder_type, caption from ZOLT$FOLDERS where id = 9000");
    q.Execute();
    EXPECT_EQ(q.Field("USER_ID").AsInt(), 0);
    EXPECT_EQ(q.Field("BOX_ID").AsInt(), box);
    EXPECT_EQ(q.Field("FOLDER_TYPE").AsInt(), 0);
    EXPECT_EQ(q.Field("CAPTION").AsText(), W("Счета"));
}

TEST_F(StoreDutiesTest, MessageInsertedBareGetsBoxUserTimesAndUnreadFlag) {
    Transaction tr(db);
    int box = createBox(tr, "Box");
    int inbox = folderOfType(tr, box, 1);
    // Only id, folder, subject and text are given; box, user, times and read flag are expected
    // from the store.
    Statement ins(tr, "insert into ZOLT$MESSAGES (id, folder_id, subj, lines) values (:id, :fid, :subj, :lines)");
    // 200000 bytes holding a NUL and a high byte check that the text round-trips byte for byte at
    // full length.
    std::string raw(200000, 'x');
    raw[5] = '\0';
    raw[6] = '\x98';
    ins.SetInt("id", 77).SetInt("fid", inbox).SetText("subj", W("Тема")).SetText("lines", raw);
    ins.Execute();
    Statement q(tr, "select box_id, user_id, recvdt, insertdt, readflag, lines, createdt from ZOLT$MESSAGES where id = 77");
    q.Execute();
    EXPECT_EQ(q.Field("BOX_ID").AsInt(), box);
    EXPECT_EQ(q.Field("USER_ID").AsInt(), 0);
    EXPECT_FALSE(q.Field("RECVDT").IsNull());
    EXPECT_FALSE(q.Field("INSERTDT").IsNull());
    // Times are counted in days, so 1/24/60 allows one minute between the stored time and now.
    EXPECT_NEAR(q.Field("RECVDT").AsDateTime(), NowLocal(), 1.0 / 24 / 60);
    // Of the times only the receive and insert times are filled in; CREATEDT stays null.
    EXPECT_TRUE(q.Field("CREATEDT").IsNull());
    EXPECT_FALSE(q.Field("READFLAG").IsNull());
    EXPECT_EQ(q.Field("READFLAG").AsInt(), 0);
    EXPECT_EQ(q.Field("LINES").AsText(), raw);
    // count(readflag) counts only non-null flags, so a result of 1 confirms that 0 was stored
    // rather than null.
    EXPECT_EQ(count(tr, "select count(readflag) from ZOLT$MESSAGES where readflag = 0 and folder_id = " + std::to_string(inbox)), 1);
}

TEST_F(StoreDutiesTest, DeletingMailboxLeavesNothingBehind) {
    Transaction tr(db);
    int box = createBox(tr, "Gone");
    int other = createBox(tr, "Stays");
    // Each mailbox gets a message with an attachment and a rule in its inbox, so the delete has
    // rows to remove in every dependent table.
    for (int b : {box, other}) {
        int inbox = folderOfType(tr, b, 1);
        Statement m(tr, "insert into ZOLT$MESSAGES (id, folder_id) values (:id, :fid)");
        m.SetInt("id", 100 + b).SetInt("fid", inbox).Execute();
        Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:MESSAGE_ID, :FILENAME, :DATA)");
        a.SetInt("MESSAGE_ID", 100 + b).SetText("FILENAME", "a.bin").SetText("DATA", std::string("\0\1\2", 3)).Execute();
        Statement r(tr, "insert into ZOLT$FILTERS (FOLDER_ID, CAPTION, BOX_ID) values (:f, 'r', :b)");
        r.SetInt("f", inbox).SetInt("b", b).Execute();
    }
    tr.Commit();
    Statement del(tr, "delete from ZOLT$BOXES where ID = :id");
    // Deleting the mailbox row alone must remove its folders, messages, attachments and rules.
    del.SetInt("id", box).Execute();
    tr.Commit();
    const std::string b = std::to_string(box);
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$FOLDERS where box_id = " + b), 0);
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$MESSAGES where box_id = " + b), 0);
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$ATTCHS where message_id = " + std::to_string(100 + box)), 0);
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$FILTERS where box_id = " + b), 0);
    // Five folders are left, the other mailbox's root and four system folders, with its one
    // attachment and one rule.
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$FOLDERS"), 5);
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$ATTCHS"), 1);
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$FILTERS"), 1);

    Statement delMsg(tr, "delete from ZOLT$MESSAGES where id = :msgid");
    // Deleting a message also removes its attachment rows.
    delMsg.SetInt("msgid", 100 + other).Execute();
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$ATTCHS"), 0);
}

TEST_F(StoreDutiesTest, CopyMessageCopiesAttachmentRowsAndKeepsSource) {
    Transaction tr(db);
    int box = createBox(tr, "Box");
    int inbox = folderOfType(tr, box, 1), trash = folderOfType(tr, box, 4);
    Statement m(tr, "insert into ZOLT$MESSAGES (id, folder_id, subj) values (5, :fid, 'hello')");
    m.SetInt("fid", inbox).Execute();
    for (const char* name : {"a.txt", "b.pdf"}) {
        Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (5, :n, :d)");
        a.SetText("n", name).SetText("d", std::string("data-") + name).Execute();
    }
    // Copies message 5 into the trash folder; the procedure returns no rows.
    Statement copy(tr, "execute procedure ZOLT$PR_COPYMSG(:id, :fid)");
    copy.SetInt("id", 5).SetInt("fid", trash).Execute();
    Statement q(tr, "select id, subj from ZOLT$MESSAGES where folder_id = :f");
    q.SetInt("f", trash).Execute();
    ASSERT_FALSE(q.Eof());
    // The copy is the only message in the trash, and it has a new ID.
    int copyId = q.Field("ID").AsInt();
    EXPECT_NE(copyId, 5);
    EXPECT_EQ(q.Field("SUBJ").AsText(), "hello");
    Statement att(tr, "select FILENAME, DATA from ZOLT$ATTCHS where MESSAGE_ID = :id order by FILENAME");
    att.SetInt("id", copyId);
    std::vector<std::string> rows;
    // Rows ordered by name compare as "name=data", so both attachments must be copied with their
    // data.
    for (att.Execute(); !att.Eof(); att.Next()) rows.push_back(att.Field("FILENAME").AsText() + "=" + att.Field("DATA").AsText());
    EXPECT_EQ(rows, (std::vector<std::string>{"a.txt=data-a.txt", "b.pdf=data-b.pdf"}));
    // The source message stays in the inbox.
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$MESSAGES where id = 5 and folder_id = " + std::to_string(inbox)), 1);
}

TEST_F(StoreDutiesTest, FilterTreeListsFoldersNegatedWithRulesBeneath) {
    Transaction tr(db);
    int box = createBox(tr, "Box");
    int inbox = folderOfType(tr, box, 1);
    // Imported rules come without ID and STATUS; they must be active.
    Statement r(tr, "insert into ZOLT$FILTERS (FOLDER_ID, CAPTION, BOX_ID, SORTING) values (:f, :c, :b, :s)");
    // "second" is inserted first with the higher SORTING, so the expected order shows that rules
    // follow SORTING and not the order of insertion.
    r.SetInt("f", inbox).SetText("c", "second").SetInt("b", box).SetInt("s", 1).Execute();
    r.SetInt("f", inbox).SetText("c", "first").SetInt("b", box).SetInt("s", 0).Execute();
    // Rows with parent 0 are the folders; their IDs are negated folder IDs, apart from the
    // positive rule IDs.
    Statement top(tr, "select * from (select * from ZOLT$PR_FILTERTREE2(" + std::to_string(box) + ")) where parent_id = 0");
    std::vector<int> folderIds;
    for (top.Execute(); !top.Eof(); top.Next()) folderIds.push_back(top.Field("ID").AsInt());
    ASSERT_EQ(folderIds.size(), 5u);
    for (int id : folderIds) EXPECT_LT(id, 0);
    // The root folder comes first.
    EXPECT_EQ(folderIds[0], -folderOfType(tr, box, -1));
    // A rule row's parent is the negated ID of its folder.
    Statement rules(tr, "select * from (select * from ZOLT$PR_FILTERTREE2(" + std::to_string(box) + ")) where parent_id = " + std::to_string(-inbox));
    std::vector<std::string> captions;
    for (rules.Execute(); !rules.Eof(); rules.Next()) {
        captions.push_back(rules.Field("CAPTION").AsText());
        EXPECT_GT(rules.Field("ID").AsInt(), 0);
        // Status 1 is what an imported rule without STATUS gets.
        EXPECT_EQ(rules.Field("STATUS").AsInt(), 1);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"first", "second"}));
}

TEST_F(StoreDutiesTest, ViewAttchsReflectsAttachmentRowsNotTheColumn) {
    Transaction tr(db);
    int box = createBox(tr, "Box");
    int inbox = folderOfType(tr, box, 1);
    Statement m(tr, "insert into ZOLT$MESSAGES (id, folder_id, attchs) values (:id, :fid, :a)");
    // The ATTCHS column holds a text summary, which the view does not use.
    m.SetInt("id", 1).SetInt("fid", inbox).SetText("a", "[A.TXT:3]").Execute();  // summary but no rows
    m.SetInt("id", 2).SetInt("fid", inbox).SetNull("a").Execute();
    Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (2, 'x', 'abc')");
    a.Execute();
    Statement q(tr, "select id, attchs from VW_ZOLT$MESSAGES order by id");
    std::vector<int> flags;
    for (q.Execute(); !q.Eof(); q.Next()) flags.push_back(q.Field("ATTCHS").AsInt());
    // Message 1 has a summary but no rows and shows 0; message 2 has a null column but one row and
    // shows 1.
    EXPECT_EQ(flags, (std::vector<int>{0, 1}));
}

TEST_F(StoreDutiesTest, LockConflictFailsAtOnce) {
    Transaction writer(db), other(db);
    int box = createBox(writer, "Box");
    // Committed so that the other transaction can see the mailbox.
    writer.Commit();
    Statement u1(writer, "update ZOLT$BOXES set fio = 'a' where id = :id");
    // writer now holds an uncommitted change to the row.
    u1.SetInt("id", box).Execute();
    Statement u2(other, "update ZOLT$BOXES set fio = 'b' where id = :id");
    u2.SetInt("id", box);
    try {
        // Updating the same row from the other transaction must raise a lock conflict instead of
        // waiting for writer to end, which would hang the test.
        u2.Execute();
        FAIL() << "expected a lock conflict";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.IsLockConflict()) << e.what();
    }
}

TEST(MessagesViewSql, IsTheFixedStatementJoinedByCrLf) {
    // The view's DDL as a single string, with CRLF between its lines.
    std::string sql = store::MessagesViewSql();
    // rfind at position 0 checks that the text starts with this header.
    EXPECT_EQ(sql.rfind("CREATE OR ALTER VIEW VW_ZOLT$MESSAGES(\r\nID,\r\nUSER_ID,", 0), 0u);
    EXPECT_NE(sql.find("\r\nREADFLAG) \r\nAS \r\nselect \r\nid,\r\n"), std::string::npos);
    // The attachment flag is 1 when the message has any attachment row, else 0.
    EXPECT_NE(sql.find("box_id,\r\niif(coalesce((select count(*) from zolt$attchs a where a.message_id = m.id),0)>0,1,0),\r\nreadflag \r\nfrom zolt$messages m;"), std::string::npos);
    EXPECT_EQ(sql.back(), ';');
}

}  // namespace
}  // namespace qb
