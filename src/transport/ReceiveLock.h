#pragma once
// Keeps two receives of one mailbox of one store from running at once, in this process
// or in another one on this machine (the windowed program and a scheduled headless
// run): both would fetch the same new messages and store them twice.
//
// The lock is an exclusive flock() on a file in the temporary folder named after the
// store and the mailbox; the system drops it when its holder ends, however it ends.
// When the lock file cannot be opened (another user's file), only this process's own
// receives are kept apart.

#include <cstdint>
#include <string>

namespace qb {

class TReceiveLock {
public:
    TReceiveLock(const std::string& storePath, int64_t boxId);
    ~TReceiveLock();
    TReceiveLock(const TReceiveLock&) = delete;
    TReceiveLock& operator=(const TReceiveLock&) = delete;

    // False when another receive of the mailbox holds the lock.
    bool Owned() const { return owned_; }

private:
    std::string key_;
    int fd_ = -1;
    bool owned_ = false;
    bool inProcess_ = false;
};

}  // namespace qb
