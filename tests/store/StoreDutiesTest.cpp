#include <gtest/gtest.h>

#include "db/DbError.h"
#include "db/Statement.h"
#include "store/Store.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

using db::Statement;
using db::Transaction;

class StoreDutiesTest : public test::StoreTest {
protected:
    int createBox(Transaction& tr, const std::string& caption) {
        Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, :user_id)");
        q.SetText("caption", caption).SetInt("user_id", 0);
        q.Execute();
        EXPECT_FALSE(q.Eof());
        return q.Field("ID").AsInt();
    }
    int folderOfType(Transaction& tr, int box, int type) {
        Statement q(tr, "select id from ZOLT$FOLDERS where FOLDER_TYPE = :folder_type and box_id = :box_id");
        q.SetInt("folder_type", type).SetInt("box_id", box);
        q.Execute();
        return q.Eof() ? 0 : q.Field("ID").AsInt();
    }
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
    int rootId = folderOfType(tr, box, -1);
    for (q.Execute(); !q.Eof(); q.Next()) {
        int type = q.Field("FOLDER_TYPE").AsInt();
        types.push_back(type);
        EXPECT_EQ(q.Field("USER_ID").AsInt(), 0);
        EXPECT_EQ(q.Field("PARENT_ID").AsInt(), type == -1 ? 0 : rootId);
    }
    EXPECT_EQ(types, (std::vector<int>{-1, 1, 2, 3, 4}));
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$BOXES where status = 0 and user_id = 0"), 1);
}

TEST_F(StoreDutiesTest, CreateBoxRefusesEmptyAndDuplicateCaptions) {
    Transaction tr(db);
    ASSERT_GT(createBox(tr, "Box"), 0);
    for (const std::string caption : {std::string(""), std::string("   "), std::string("Box"), std::string(" box ")}) {
        Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, :user_id)");
        q.SetText("caption", caption).SetInt("user_id", 0);
        q.Execute();
        EXPECT_EQ(q.Field("ID").AsInt(), 0) << caption;
        EXPECT_FALSE(q.Field("MSG").AsText().empty()) << caption;
    }
    EXPECT_EQ(count(tr, "select count(*) from ZOLT$BOXES"), 1);
}
}  // namespace
}  // namespace qb
