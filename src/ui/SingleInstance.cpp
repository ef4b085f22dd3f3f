#include "ui/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace qb::ui {

namespace {

// How long a later copy waits for the first copy to take its request. Both copies run
// on one machine, so anything past this means the other side is hung, not slow.
constexpr int kHandshakeMs = 3000;

}  // namespace

QString TSingleInstance::SocketPath(const QString& name) {
    if (name.contains(QLatin1Char('/'))) return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(name + QLatin1Char('-') + QString::number(::getuid()));
}

TSingleInstance::TSingleInstance(QString name, QObject* parent) : QObject(parent), path_(SocketPath(name)) {}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::SignalOtherCopy(const QString& caption) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (socket.waitForConnected(kHandshakeMs)) {
        socket.write(caption.toUtf8() + '\n');
        socket.waitForBytesWritten(kHandshakeMs);
        socket.disconnectFromServer();
        return true;
    }
    listen();
    return false;
}

// A socket left behind by a copy that crashed answers nobody; it is removed before
// listening, which is safe because connecting to it has just failed.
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
