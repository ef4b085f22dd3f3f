/*
 * Checks UpgradeStore against a test store set back to an older schema. The missing columns, index
 * and view must be recreated, and the user told once through the notice callback. makeOld undoes
 * the newer schema objects, hasIndex and hasColumn query the engine's system tables to see the
 * result, and record keeps each notice. A second run and a run on a current store must add no
 * notice.
 */
#include <gtest/gtest.h>

#include "db/Statement.h"
#include "shell/Dm.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

using db::ExecuteImmediate;
using db::Statement;
using db::Transaction;

class UpgradeStoreTest : public test::StoreTest {
protected:
    // Takes the store back to the shape of an older version.
    void makeOld() {
        // Older stores had no code that names the rules' mailbox.
        for (const char* ddl : {"ALTER TRIGGER ZOLT$BOXES_BD AS BEGIN END",
                                "ALTER PROCEDURE ZOLT$PR_FILTERTREE2 (BOX_ID INTEGER) RETURNS (ID INTEGER, "
                                "CAPTION VARCHAR(255), PARENT_ID INTEGER, STATUS INTEGER) AS BEGIN END",
                                "DROP VIEW VW_ZOLT$MESSAGES", "DROP INDEX IX_ZOLT$FILTERS_BOX",
                                "DROP INDEX IX_ZOLT$MESSAGES_FOLDER_DESC",
                                "ALTER TABLE ZOLT$FILTERS DROP BOX_ID", "ALTER TABLE ZOLT$BOXES DROP SIGNATURE"}) {
            // Each statement commits in a transaction of its own. The trigger and procedure bodies
            // are emptied and the view and indexes dropped before the two columns, since the
            // engine refuses to drop a column that other objects still depend on.
            Transaction tr(db);
            ExecuteImmediate(tr, ddl);
            tr.Commit();
        }
    }
    // True when an index of that name exists; callers pass the name in upper case, as the engine
    // stores it.
    bool hasIndex(const char* name) {
        Transaction tr(db);
        Statement q(tr, "select 1 from rdb$indices where rdb$index_name = :n");
        q.SetText("n", name).Execute();
        return !q.Eof();
    }
    // True when the table has that column, by the same upper-case lookup in the system table.
    bool hasColumn(const char* table, const char* column) {
        Transaction tr(db);
        Statement q(tr, "select 1 from rdb$relation_fields where rdb$relation_name = :t and rdb$field_name = :c");
        q.SetText("t", table).SetText("c", column).Execute();
        return !q.Eof();
    }
    std::vector<std::string> notices;
    // Each notice is kept as title and text joined by '|', so a test can compare the whole of it
    // at once.
    NoticeCallback record = [this](const std::string& title, const std::string& text) {
        notices.push_back(title + "|" + text);
    };
};

TEST_F(UpgradeStoreTest, BringsAnOldStoreUpToDateOnceAndNoticesOnce) {
    makeOld();
    ASSERT_FALSE(hasColumn("ZOLT$FILTERS", "BOX_ID"));
    UpgradeStore(db, record);
    EXPECT_TRUE(hasColumn("ZOLT$FILTERS", "BOX_ID"));
    EXPECT_TRUE(hasColumn("ZOLT$BOXES", "SIGNATURE"));
    EXPECT_TRUE(hasIndex("IX_ZOLT$MESSAGES_FOLDER_DESC"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], W("Обновление|Обновление структуры, фильтры сообщений нужно перенастроить"));
    {
        Transaction tr(db);
        // The recreated view can be queried; with no messages its count is 0.
        Statement q(tr, "select count(*) from VW_ZOLT$MESSAGES");
        q.Execute();
        EXPECT_EQ(q.Field(0u).AsInt(), 0);
    }
    // Running again finds nothing to do and adds no notice.
    UpgradeStore(db, record);
    EXPECT_EQ(notices.size(), 1u);
}

// An older store's mailbox procedure took the caption as a 255-character parameter.
TEST_F(UpgradeStoreTest, TheMailboxProcedureOfAnOldStoreRefusesALongCaption) {
    {
        Transaction tr(db);
        // Replaces the mailbox procedure with one that takes the caption as a DM_NAME, so an
        // over-long caption already fails when the parameter is passed.
        ExecuteImmediate(tr,
                         "ALTER PROCEDURE ZOLT$PR_CREATEBOX (CAPTION DM_NAME, USER_ID INTEGER) "
                         "RETURNS (ID INTEGER, MSG VARCHAR(255)) AS BEGIN ID = 1; SUSPEND; END");
        tr.Commit();
    }
    auto create = [this](const std::string& caption) {
        Transaction tr(db);
        Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, 0)");
        q.SetText("caption", caption).Execute();
        return std::make_pair(q.Field("ID").AsInt(), q.Field("MSG").AsText());
    };
    // 300 characters do not fit the old parameter, so the call throws.
    EXPECT_ANY_THROW(create(std::string(300, 'x')));
    UpgradeStore(db, record);
    // After the upgrade the procedure accepts the long caption as a parameter and refuses it with
    // ID 0 and a reason.
    EXPECT_EQ(create(std::string(300, 'x')), std::make_pair(0, W("Название почтового ящика длиннее 255 символов")));
    EXPECT_GT(create(W("Рабочий")).first, 0);
    // This part of the upgrade gives no notice.
    EXPECT_TRUE(notices.empty());
}

TEST_F(UpgradeStoreTest, CurrentStoreGetsNoNotice) {
    UpgradeStore(db, record);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(hasColumn("ZOLT$FILTERS", "BOX_ID"));
}

}  // namespace
}  // namespace qb
