#include "db/Blob.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/FbApi.h"
#include "db/Transaction.h"

namespace qb::db {

using namespace detail;

namespace {

bool failed(Status& st) { return (st.operator&()->getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

}  // namespace

Blob Blob::Create(Transaction& transaction) {
    Status st;
    ISC_QUAD quad{};
    Firebird::IBlob* handle = transaction.Db().Handle()->createBlob(&st, transaction.Handle(), &quad, 0, nullptr);
    st.Check();
    BlobId id;
    std::memcpy(id.bytes, &quad, sizeof quad);
    return Blob(handle, id, true);
}

Blob Blob::Open(Transaction& transaction, const BlobId& id) {
    Status st;
    ISC_QUAD quad;
    std::memcpy(&quad, id.bytes, sizeof quad);
    Firebird::IBlob* handle = transaction.Db().Handle()->openBlob(&st, transaction.Handle(), &quad, 0, nullptr);
    st.Check();
    return Blob(handle, id, false);
}

Blob::~Blob() { release(); }

Blob::Blob(Blob&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(other.id_), created_(other.created_) {}

Blob& Blob::operator=(Blob&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
        id_ = other.id_;
        created_ = other.created_;
    }
    return *this;
}

// cancel() and close() free the handle when they succeed; after a failure it is still
// alive and only release() lets it go.
void Blob::release() noexcept {
    if (!handle_) return;
    Status st;
    if (created_)
        handle_->cancel(&st);
    else
        handle_->close(&st);
    if (failed(st)) handle_->release();
    handle_ = nullptr;
}

void Blob::Write(std::string_view bytes) {
    if (!handle_ || !created_) throw DbError("Blob is not open for writing");
    Status st;
    for (std::size_t pos = 0; pos < bytes.size(); pos += kBlobSegmentBytes) {
        auto len = static_cast<unsigned>(std::min(kBlobSegmentBytes, bytes.size() - pos));
        handle_->putSegment(&st, len, bytes.data() + pos);
        st.Check();
    }
}

bool Blob::ReadSegment(std::string& out) {
    if (!handle_ || created_) throw DbError("Blob is not open for reading");
    Status st;
    std::size_t at = out.size();
    out.resize(at + kBlobSegmentBytes);
    unsigned got = 0;
    int rc = handle_->getSegment(&st, static_cast<unsigned>(kBlobSegmentBytes), out.data() + at, &got);
    out.resize(at + (failed(st) ? 0 : got));
    st.Check();
    // A segment longer than the buffer comes in pieces (RESULT_SEGMENT); each is data.
    return rc != Firebird::IStatus::RESULT_NO_DATA;
}

// Segments are read into one buffer of a whole segment's size and appended from there,
// so that a short blob does not keep a segment's worth of capacity for its whole life
// (a page of list rows would hold megabytes).
std::string Blob::ReadAll() {
    std::string out;
    std::string segment;
    while (ReadSegment(segment)) {
        out.append(segment);
        segment.clear();
    }
    return out;
}

BlobId Blob::Close() {
    if (!handle_) throw DbError("Blob is not open");
    Status st;
    handle_->close(&st);
    st.Check();  // still alive after a failure: the destructor cancels it
    handle_ = nullptr;
    return id_;
}

}  // namespace qb::db
