#pragma once
// A transaction with the store's parameters: read_committed, rec_version, nowait. It
// starts on Start() or on first use by a statement; a transaction still active when it
// is destroyed is rolled back, so only an explicit Commit() keeps changes.

namespace Firebird {
class ITransaction;
}

namespace qb::db {

class Connection;

class Transaction {
public:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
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
    Firebird::ITransaction* handle_ = nullptr;
};

// Commits (commit true) or rolls back an active transaction, then starts it again so
// that the next statement sees the latest committed data.
void RestartTransaction(Transaction& transaction, bool commit);

}  // namespace qb::db
