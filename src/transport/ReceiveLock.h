#pragma once
// Keeps two receives of one mailbox of one store from running at once, in this process,
// in another one of the same installation (the windowed program and a scheduled
// headless run), or, given the store's connection, on another machine sharing a store
// on a server: both would fetch the same new messages and store them twice.
//
// On this machine the lock is an exclusive flock() on a file named after the store and
// the mailbox, in a folder of this user's own ("quillbay-receive", mode 0700) inside the
// store's lock folder, the one folder every process of an installation shares whatever
// its environment. The file is created owner-only and opened without following links,
// and the system drops the lock when its holder ends, however it ends. When the folder
// or the file cannot be used (another user's, or a link), only this process's own
// receives are kept apart. In the store the lock is the row of the mailbox's inbox,
// locked by a transaction of its own for the life of the lock; the engine drops it when
// the holder's attachment ends. Meanwhile the inbox row itself (its caption, its place)
// cannot be changed by anyone else.

#include <cstdint>
#include <memory>
#include <string>

namespace qb {

namespace db {
class Connection;
class Transaction;
}  // namespace db

class TReceiveLock {
public:
    TReceiveLock(const std::string& storePath, int64_t boxId, db::Connection* store = nullptr);
    ~TReceiveLock();
    TReceiveLock(const TReceiveLock&) = delete;
    TReceiveLock& operator=(const TReceiveLock&) = delete;

    // False when another receive of the mailbox holds the lock.
    bool Owned() const { return owned_; }

    // The folder of the lock files: "quillbay-receive" in the store's lock folder.
    static std::string Folder();
    // This mailbox's lock file, empty when none could be opened.
    const std::string& Path() const { return path_; }

private:
    bool LockOnThisMachine();
    bool LockInStore(db::Connection& store, int64_t boxId);

    std::string key_;
    std::string path_;
    int fd_ = -1;
    bool owned_ = false;
    bool inProcess_ = false;
    std::unique_ptr<db::Transaction> held_;
};

}  // namespace qb
