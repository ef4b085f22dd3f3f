#include "transport/ReceiveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>

#include "db/DbError.h"
#include "db/FirebirdEnvironment.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace qb {

namespace {

constexpr const char* kFolderName = "quillbay-receive";

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

std::set<std::string>& Busy() {
    static std::set<std::string> s;
    return s;
}

// The lock folder, made on first use; -1 when it is not a folder of this user's own
// that nobody else may write to (a link, another user's folder, wider permissions).
int OpenOwnFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string TReceiveLock::Folder() { return db::FirebirdLockFolder() + "/" + kFolderName; }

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

// False only when another process holds the file.
bool TReceiveLock::LockOnThisMachine() {
    const int folder = OpenOwnFolder(Folder());
    if (folder < 0) return true;
    const std::string name = key_ + ".lock";
    fd_ = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    if (fd_ < 0) return true;
    path_ = Folder() + "/" + name;
    return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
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
