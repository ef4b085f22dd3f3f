#pragma once
// One Firebird blob handle, created for writing or opened for reading.
//
//   Blob b = Blob::Create(tr);          // a new blob in the transaction
//   b.Write(part1); b.Write(part2);     // in segments, as the bytes come
//   BlobId id = b.Close();              // bind id to a blob parameter (Statement::SetBlob)
//
//   Blob r = Blob::Open(tr, id);
//   std::string all = r.ReadAll();
//
// A blob that is destroyed before Close() is cancelled (a new one) or closed (an opened
// one): an error path needs no hand-written release. Close() and the reads throw DbError;
// the destructor never throws.

#include <cstddef>
#include <string>
#include <string_view>

namespace Firebird {
class IBlob;
}

namespace qb::db {

class Transaction;

// The blob's id as the store hands it out (ISC_QUAD); only meaningful inside the
// transaction that made or read it.
struct BlobId {
    unsigned char bytes[8] = {};
};

// Bytes moved by one segment call. A segment's length travels as 16 bits (at most
// 65,535 bytes); 32 KiB keeps the copy per call small while the per-call cost stays
// negligible against the bytes.
inline constexpr std::size_t kBlobSegmentBytes = 32768;

class Blob {
public:
    static Blob Create(Transaction& transaction);
    static Blob Open(Transaction& transaction, const BlobId& id);
    ~Blob();
    Blob(Blob&& other) noexcept;
    Blob& operator=(Blob&& other) noexcept;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    // Appends the bytes to a created blob, in segments.
    void Write(std::string_view bytes);
    // Appends the next segment of an opened blob to out; false at the end (out unchanged).
    bool ReadSegment(std::string& out);
    // The remaining bytes of an opened blob.
    std::string ReadAll();
    // Ends the blob and gives its id; the handle is released.
    BlobId Close();
    const BlobId& Id() const { return id_; }
    bool IsOpen() const { return handle_ != nullptr; }

private:
    Blob(Firebird::IBlob* handle, const BlobId& id, bool created) : handle_(handle), id_(id), created_(created) {}
    void release() noexcept;

    Firebird::IBlob* handle_ = nullptr;
    BlobId id_;
    bool created_ = false;
};

}  // namespace qb::db
