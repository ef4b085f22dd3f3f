/*
 * Tests Statement against a real store from StoreTest. Each test opens a Transaction on db, binds
 * named parameters through chained setters and executes. It then reads rows through Field by name
 * or position, with Next and Eof.
 */
#include <gtest/gtest.h>

#include "db/DbError.h"
#include "db/Statement.h"
#include "support/TestStore.h"

namespace qb::db {
namespace {

class StatementTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        Transaction tr(db);
        ExecuteImmediate(tr, "create table T (I integer, B bigint, N numeric(18,4), D timestamp, S varchar(50), "
                             "TX blob sub_type text, BIN blob sub_type binary)");
        // Without Commit the transaction's destructor would roll back and drop the table, as the
        // last test shows.
        tr.Commit();
    }
};

TEST_F(StatementTest, RoundTripsEveryTypeAndNull) {
    Transaction tr(db);
    Statement ins(tr, "insert into T (I, B, N, D, S, TX, BIN) values (:i, :b, :n, :d, :s, :tx, :bin)");
    std::string binary;
    // 70000 bytes cover every byte value and exceed 65535.
    for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>(i % 256));
    TDateTime when = EncodeDateTime({2024, 3, 15, 10, 30, 5, 0});
    // 1LL << 40 needs the bigint column, and the binary blob is bound through SetText.
    ins.SetInt("i", -7).SetInt("b", 1LL << 40).SetFloat("n", 12.3456).SetDateTime("d", when)
        .SetText("s", "\xD1\xF7\xE5\xF2 \x98").SetText("tx", "line\r\nline").SetText("bin", binary);
    ins.Execute();
    // The other bindings carry over, so the second row differs only in these four nulled columns.
    ins.SetNull("i").SetNull("s").SetNull("tx").SetNull("d");
    ins.Execute();
    // With "nulls last" the -7 row comes first.
    Statement q(tr, "select I, B, N, D, S, TX, BIN from T order by I nulls last");
    q.Execute();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field("I").AsInt(), -7);
    EXPECT_EQ(q.Field("B").AsInt64(), 1LL << 40);
    EXPECT_DOUBLE_EQ(q.Field("N").AsFloat(), 12.3456);
    EXPECT_DOUBLE_EQ(q.Field("D").AsDateTime(), when);
    EXPECT_EQ(q.Field("S").AsText(), "\xD1\xF7\xE5\xF2 \x98");
    EXPECT_EQ(q.Field("TX").AsText(), "line\r\nline");
    EXPECT_EQ(q.Field("BIN").AsText(), binary);
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_TRUE(q.Field("I").IsNull());
    // A null reads as 0 or "" through the accessors, and only IsNull tells it apart.
    EXPECT_EQ(q.Field("I").AsInt(), 0);
    EXPECT_EQ(q.Field("S").AsText(), "");
    EXPECT_TRUE(q.Field("TX").IsNull());
    EXPECT_EQ(q.Field("D").AsDateTime(), 0);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(StatementTest, ErrorsCarryFirebirdsText) {
    Transaction tr(db);
    try {
        // Preparing happens in the constructor, so the unknown column throws before any Execute.
        Statement bad(tr, "select nosuchcolumn from T");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("NOSUCHCOLUMN"), std::string::npos) << e.what();
    }
    Statement q(tr, "select I from T where I = :i");
    // Unknown parameter and field names throw DbError instead of being ignored.
    EXPECT_THROW(q.SetInt("nope", 1), DbError);
    EXPECT_THROW(q.Field("NOPE"), DbError);
}

TEST_F(StatementTest, RollbackOnDestructionKeepsNothing) {
    {
        Transaction tr(db);
        Statement ins(tr, "insert into T (I) values (1)");
        ins.Execute();
    }
    Transaction tr(db);
    Statement q(tr, "select count(*) from T");
    q.Execute();
    EXPECT_EQ(q.Field(0u).AsInt(), 0);
}

// A missing file's error names the path, and a text file throws and leaves the connection closed.
TEST(Connection, BadInputGivesClearErrors) {
    ConnectionParams p = test::NewStoreParams();
    p.database += ".missing";
    Connection c;
    try {
        c.Open(p);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find(".missing"), std::string::npos) << e.what();
    }
    // A file that is not a database.
    std::string junk = test::NewTempFolder("junk") + "/ZOLT.FDB";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a database\n", f);
    std::fclose(f);
    p.database = junk;
    EXPECT_THROW(c.Open(p), DbError);
    EXPECT_FALSE(c.IsOpen());
    // A server name reaches the network; with no server there the error says so.
    p.database = "127.0.0.1/1:/srv/ZOLT.FDB";
    // Port 1 on the loopback address has no server, so the error must mention the network.
    try {
        c.Open(p);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("network"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace qb::db
