#include <gtest/gtest.h>

#include "db/Blob.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestStore.h"

namespace qb::db {
namespace {

class BlobTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        Transaction tr(db);
        ExecuteImmediate(tr, "create table T (I integer, BIN blob sub_type binary)");
        tr.Commit();
    }
};

// Written in pieces of every awkward size around a segment, read back whole and by segments.
TEST_F(BlobTest, WrittenInPiecesReadsBackTheSameBytes) {
    std::string expected;
    Transaction tr(db);
    Blob blob = Blob::Create(tr);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, kBlobSegmentBytes - 1, kBlobSegmentBytes,
                          kBlobSegmentBytes + 1, 3 * kBlobSegmentBytes + 7}) {
        std::string piece(n, '\0');
        for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<char>((i * 7 + n) % 256);
        blob.Write(piece);
        expected += piece;
    }
    BlobId id = blob.Close();
    EXPECT_FALSE(blob.IsOpen());
    Statement ins(tr, "insert into T (I, BIN) values (1, :bin)");
    ins.SetBlob("bin", id).Execute();

    Statement q(tr, "select BIN from T");
    q.Execute();
    EXPECT_EQ(q.Field("BIN").AsText(), expected);

    Blob again = Blob::Open(tr, id);
    std::string bySegments;
    int calls = 0;
    while (again.ReadSegment(bySegments)) ++calls;
    EXPECT_EQ(bySegments, expected);
    EXPECT_GE(calls, static_cast<int>(expected.size() / kBlobSegmentBytes));
}

// A blob dropped before Close() is cancelled: the transaction goes on and commits the rest.
TEST_F(BlobTest, AbandonedBlobIsCancelledAndTheTransactionGoesOn) {
    Transaction tr(db);
    {
        Blob blob = Blob::Create(tr);
        blob.Write(std::string(100000, 'x'));
    }
    Blob moved = Blob::Create(tr);
    Blob target = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    target.Write("kept");
    Statement ins(tr, "insert into T (I, BIN) values (2, :bin)");
    ins.SetBlob("bin", target.Close()).Execute();
    tr.Commit();

    Transaction check(db);
    Statement q(check, "select BIN from T");
    q.Execute();
    const std::string kept = q.Field("BIN").AsText();
    EXPECT_EQ(kept, "kept");
    // A short blob's text holds no segment-sized buffer: a list of many such rows would.
    EXPECT_LT(kept.capacity(), 1024u);
    q.Next();
    EXPECT_TRUE(q.Eof());
    // A blob id goes only to a blob parameter; writing to a closed blob is refused.
    Statement wrong(check, "select I from T where I = :i");
    EXPECT_THROW(wrong.SetBlob("i", BlobId{}).Execute(), DbError);
    EXPECT_THROW(target.Write("more"), DbError);
}

}  // namespace
}  // namespace qb::db
