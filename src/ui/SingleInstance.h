#pragma once
// One windowed copy per user: the first copy listens on a local socket; a later copy
// connects, asks the first to show its main window and ends. The request carries the
// later copy's main-window caption, and the first copy answers it only when the caption
// is its own (another version is left alone, though the later copy still ends).
//
// Which copy is the first is settled by an exclusive flock() on a lock file beside the
// socket ("<socket>.lock", owner-only, not followed when it is a link), held until the
// copy ends: of two copies started at the same moment exactly one gets it, and only
// that one ever removes or creates the socket. A later copy asks the holder, waiting a
// moment for it to listen. When no lock file can be had (another user's file), the
// socket alone decides, as a first connection attempt does.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace qb::ui {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's name as the platform knows it: a plain name lives in the user's
    // runtime folder ($XDG_RUNTIME_DIR, else a per-user name in the temp folder).
    static QString SocketPath(const QString& name);

    explicit TSingleInstance(QString name = QStringLiteral("quillbay"), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when another copy answered on the socket; it has been sent the request to show
    // a window captioned `caption`. False when this copy is the first: it now listens.
    bool SignalOtherCopy(const QString& caption);

    // Called on the main thread when a later copy asks to be shown with this caption.
    std::function<void(const QString& caption)> OnShowRequest;

private:
    enum class Lock { Taken, HeldByOther, Unavailable };
    Lock takeLock();
    // Connects and sends the request; false when nobody took it (with retry, nobody
    // within the handshake time).
    bool ask(const QString& caption, bool retry);
    void listen();
    void acceptConnections();

    QString path_;
    std::unique_ptr<QLocalServer> server_;
    int lockFd_ = -1;
};

}  // namespace qb::ui
