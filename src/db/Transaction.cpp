/*
 * Wraps one Firebird transaction handle from Start, or the first Handle call, to Commit, Rollback
 * or destruction. A null handle_ is the only mark of an inactive transaction, so every ending path
 * clears it, and RestartTransaction chains an ending with a new Start.
 */
#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/FbApi.h"

namespace qb::db {

using namespace detail;

namespace {
const unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                              isc_tpb_nowait};
const unsigned char kReadOnlyTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                      isc_tpb_nowait};
}

Transaction::~Transaction() {
    if (!handle_) return;
    Status st;
    handle_->rollback(&st);
    // A successful rollback disposes of the handle in the Firebird API, so release() is called
    // only when it failed; the destructor reports no error either way.
    if (st.operator&()->getState() & Firebird::IStatus::STATE_ERRORS) handle_->release();
    handle_ = nullptr;
}

void Transaction::Start() {
    if (handle_) throw DbError("Transaction is already active");
    Status st;
    const bool readOnly = access_ == Access::ReadOnly;
    Firebird::ITransaction* tr = connection_->Handle()->startTransaction(
        &st, readOnly ? sizeof kReadOnlyTpb : sizeof kTpb, readOnly ? kReadOnlyTpb : kTpb);
    st.Check();
    handle_ = tr;
}

void Transaction::Commit() {
    if (!handle_) return;
    Status st;
    handle_->commit(&st);
    st.Check();  // on failure the transaction stays active; the caller rolls back
    handle_ = nullptr;
}

void Transaction::Rollback() {
    if (!handle_) return;
    Status st;
    handle_->rollback(&st);
    // The handle is cleared before the status is checked, so even a failed rollback leaves the
    // object inactive and ready for Start.
    Firebird::ITransaction* failed = handle_;
    handle_ = nullptr;
    if (st.operator&()->getState() & Firebird::IStatus::STATE_ERRORS) {
        failed->release();
        st.Check();
    }
}

Firebird::ITransaction* Transaction::Handle() {
    if (!handle_) Start();
    return handle_;
}

void RestartTransaction(Transaction& transaction, bool commit) {
    if (transaction.Active()) {
        if (commit)
            transaction.Commit();
        else
            transaction.Rollback();
    }
    transaction.Start();
}

}  // namespace qb::db
