#pragma once
// A transaction with the store's parameters: read_committed, rec_version, nowait. It
// starts on Start() or on first use by a statement; a transaction still active when it
// is destroyed is rolled back, so only an explicit Commit() keeps changes.
//
// A read-only transaction (ReadOnly) may stay open for long, behind a cursor that is
// read a page at a time: the server counts a read-only read-committed transaction as
// committed from its start, so it holds back no other transaction's garbage.

namespace Firebird {
class ITransaction;
}

namespace qb::db {

class Connection;

enum class Access { ReadWrite, ReadOnly };

class Transaction {
public:
    explicit Transaction(Connection& connection, Access access = Access::ReadWrite)
        : connection_(&connection), access_(access) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Start();
    void Commit();
    void Rollback();
    bool Active() const { return handle_ != nullptr; }
    // Starts the transaction when it is not active yet.
    Firebird::ITransaction* Handle();
    Connection& Db() const { return *connection_; }

private:
    Connection* connection_;
    Access access_;
    Firebird::ITransaction* handle_ = nullptr;
};

// Commits (commit true) or rolls back an active transaction, then starts it again so
// that the next statement sees the latest committed data.
void RestartTransaction(Transaction& transaction, bool commit);

}  // namespace qb::db
