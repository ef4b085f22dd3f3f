#include "transport/ReceiveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <set>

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

TReceiveLock::TReceiveLock(const std::string& storePath, int64_t boxId) {
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(storePath));
    key_ = std::string(hash) + "-" + std::to_string(boxId);
    {
        std::lock_guard lock(Mutex());
        inProcess_ = Busy().insert(key_).second;
    }
    if (!inProcess_) return;
    std::string folder;
    try {
        GetTempDir(folder);
    } catch (const std::exception&) {
        owned_ = true;
        return;
    }
    const std::string path = folder + "quillbay-receive-" + key_ + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        owned_ = true;
        return;
    }
    owned_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

TReceiveLock::~TReceiveLock() {
    if (fd_ >= 0) ::close(fd_);  // drops the flock
    if (inProcess_) {
        std::lock_guard lock(Mutex());
        Busy().erase(key_);
    }
}

}  // namespace qb
