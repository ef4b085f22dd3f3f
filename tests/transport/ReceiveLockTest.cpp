// The lock that keeps two receives of one mailbox apart across processes: where it
// lives, who may touch it, and that another process's hold is seen.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "db/FirebirdEnvironment.h"
#include "support/TestStore.h"
#include "transport/ReceiveLock.h"

namespace fs = std::filesystem;

namespace qb::test {
namespace {

class ReceiveLockTest : public StoreTest {
protected:
    // The lock file of the mailbox, made and released once.
    std::string LockFile(int64_t boxId) { return TReceiveLock(params.database, boxId).Path(); }
};

// In the folder every process of the installation shares, whatever TMPDIR says, in a
// folder and a file only this user may open.
TEST_F(ReceiveLockTest, LivesOwnerOnlyInTheStoresLockFolder) {
    const std::string tmp = NewTempFolder("tmpdir");
    setenv("TMPDIR", tmp.c_str(), 1);
    TReceiveLock lock(params.database, 41);
    ASSERT_TRUE(lock.Owned());
    EXPECT_EQ(fs::path(TReceiveLock::Folder()).parent_path(), fs::path(db::FirebirdLockFolder()));
    EXPECT_TRUE(fs::is_empty(tmp));
    struct stat st;
    ASSERT_EQ(::lstat(TReceiveLock::Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(fs::path(lock.Path()).parent_path(), fs::path(TReceiveLock::Folder()));
    ASSERT_EQ(::lstat(lock.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Another process holding the mailbox's lock file keeps this one's receive out, and
// lets it in once that process is gone.
TEST_F(ReceiveLockTest, AHoldByAnotherProcessIsSeen) {
    const std::string path = LockFile(42);
    ASSERT_FALSE(path.empty());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Only system calls between fork and exit: the test process has threads.
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
        if (::write(ready[1], "x", 1) != 1) _exit(1);
        ::pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(TReceiveLock(params.database, 42).Owned());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(TReceiveLock(params.database, 42).Owned());
    ::close(ready[0]);
    ::close(ready[1]);
}

// A link planted where the lock file goes is not followed: nothing is created or
// locked through it.
TEST_F(ReceiveLockTest, APlantedLinkIsNotFollowed) {
    const std::string path = LockFile(43);
    ASSERT_FALSE(path.empty());
    const std::string target = NewTempFolder("target") + "/victim";
    fs::remove(path);
    fs::create_symlink(target, path);
    {
        TReceiveLock lock(params.database, 43);
        EXPECT_TRUE(lock.Owned());  // kept apart within this process only
        EXPECT_TRUE(lock.Path().empty());
        EXPECT_FALSE(fs::exists(target));
    }
    fs::remove(path);
}

}  // namespace
}  // namespace qb::test
