// The single-instance rule inside one process: which copy is first is settled by the
// lock file, so a copy that holds it but does not listen yet is still the first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <thread>

#include "support/TestStore.h"
#include "ui/SingleInstance.h"

namespace qb::ui {
namespace {

// A first copy that has taken the lock and starts listening a moment later, as a copy
// started a few milliseconds earlier does: the later copy waits for it and hands over.
TEST(SingleInstanceTest, ALaterCopyWaitsForAFirstCopyThatIsStillStarting) {
    const QString socket = QString::fromStdString(test::NewTempFolder("instance") + "/quillbay");
    const QByteArray lockFile = QFile::encodeName(socket + QStringLiteral(".lock"));
    const int lock = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    QByteArray request;
    std::thread first([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QLocalServer server;
        ASSERT_TRUE(server.listen(socket));
        ASSERT_TRUE(server.waitForNewConnection(5000));
        QLocalSocket* later = server.nextPendingConnection();
        while (!later->canReadLine() && later->waitForReadyRead(5000)) {
        }
        request = later->readLine();
    });
    TSingleInstance second(socket);
    EXPECT_TRUE(second.SignalOtherCopy(QStringLiteral("Quillbay :: 1.2.3")));
    first.join();
    ::close(lock);
    EXPECT_EQ(request, "Quillbay :: 1.2.3\n");
}

// The first copy holds the lock for as long as it lives; a copy after it has ended is
// the first again, even over the socket file the earlier one left behind.
TEST(SingleInstanceTest, TheLockIsHeldForTheCopysLife) {
    const QString socket = QString::fromStdString(test::NewTempFolder("instance") + "/quillbay");
    {
        TSingleInstance first(socket);
        EXPECT_FALSE(first.SignalOtherCopy(QStringLiteral("a")));
        const QByteArray lockFile = QFile::encodeName(socket + QStringLiteral(".lock"));
        const int probe = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
        ::close(probe);
    }
    TSingleInstance next(socket);
    EXPECT_FALSE(next.SignalOtherCopy(QStringLiteral("a")));
}

}  // namespace
}  // namespace qb::ui
