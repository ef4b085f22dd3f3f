#include "ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace qb::ui {

namespace {

// How long a later copy waits for the first copy to take its request. Both copies run
// on one machine, so anything past this means the other side is hung, not slow.
constexpr int kHandshakeMs = 3000;
// Between attempts to reach a first copy that holds the lock but does not listen yet.
constexpr int kRetryMs = 20;

}  // namespace

QString TSingleInstance::SocketPath(const QString& name) {
    if (name.contains(QLatin1Char('/'))) return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(name + QLatin1Char('-') + QString::number(::getuid()));
}

TSingleInstance::TSingleInstance(QString name, QObject* parent) : QObject(parent), path_(SocketPath(name)) {}

TSingleInstance::~TSingleInstance() {
    server_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);  // drops the flock
}

TSingleInstance::Lock TSingleInstance::takeLock() {
    const QByteArray file = QFile::encodeName(path_ + QStringLiteral(".lock"));
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Lock::Unavailable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Lock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::HeldByOther : Lock::Unavailable;
    }
    lockFd_ = fd;
    return Lock::Taken;
}

bool TSingleInstance::ask(const QString& caption, bool retry) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (socket.waitForConnected(kHandshakeMs)) {
            socket.write(caption.toUtf8() + '\n');
            socket.waitForBytesWritten(kHandshakeMs);
            socket.disconnectFromServer();
            return true;
        }
        if (!retry || clock.elapsed() >= kHandshakeMs) return false;
        QThread::msleep(kRetryMs);
    }
}

bool TSingleInstance::SignalOtherCopy(const QString& caption) {
    switch (takeLock()) {
        case Lock::Taken:
            listen();
            return false;
        case Lock::HeldByOther:
            // The holder may still be on its way to listening. Should it never answer,
            // this copy ends all the same: one copy runs.
            ask(caption, true);
            return true;
        case Lock::Unavailable:
            break;
    }
    if (ask(caption, false)) return true;
    listen();
    return false;
}

// A socket left behind by a copy that crashed answers nobody; it is removed before
// listening, which is safe because this copy holds the lock (or, without a lock file,
// because connecting to it has just failed).
void TSingleInstance::listen() {
    QLocalServer::removeServer(path_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::acceptConnections);
    server_->listen(path_);
}

void TSingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QString caption = QString::fromUtf8(socket->readLine()).trimmed();
            if (OnShowRequest) OnShowRequest(caption);
        });
    }
}

}  // namespace qb::ui
