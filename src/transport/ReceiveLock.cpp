#include "transport/ReceiveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <set>

#include "db/DbError.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "shell/Func.h"

namespace qb {

namespace {

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

std::set<std::string>& Busy() {
    static std::set<std::string> s;
    return s;
}

}  // namespace

TReceiveLock::TReceiveLock(const std::string& storePath, int64_t boxId, db::Connection* store) {
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(storePath));
    key_ = std::string(hash) + "-" + std::to_string(boxId);
    {
        std::lock_guard lock(Mutex());
        inProcess_ = Busy().insert(key_).second;
    }
    if (!inProcess_) return;
    owned_ = LockOnThisMachine();
    if (owned_ && store) owned_ = LockInStore(*store, boxId);
}

bool TReceiveLock::LockOnThisMachine() {
    std::string folder;
    try {
        GetTempDir(folder);
    } catch (const std::exception&) {
        return true;
    }
    const std::string path = folder + "quillbay-receive-" + key_ + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

// Only a conflict means another holder; any other failure (a store without the inbox
// row, an error of the engine) leaves the receive to meet it on its own.
bool TReceiveLock::LockInStore(db::Connection& store, int64_t boxId) {
    try {
        auto tr = std::make_unique<db::Transaction>(store);
        {
            db::Statement q(*tr, "select id from ZOLT$FOLDERS where box_id = :box and folder_type = 1 with lock");
            q.SetInt("box", boxId);
            q.Execute();
        }
        held_ = std::move(tr);
    } catch (const db::DbError& e) {
        return !e.IsLockConflict();
    } catch (const std::exception&) {
    }
    return true;
}

TReceiveLock::~TReceiveLock() {
    held_.reset();  // rolls back, which drops the row lock
    if (fd_ >= 0) ::close(fd_);  // drops the flock
    if (inProcess_) {
        std::lock_guard lock(Mutex());
        Busy().erase(key_);
    }
}

}  // namespace qb
