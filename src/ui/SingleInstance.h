#pragma once
// One windowed copy per user: the first copy listens on a local socket; a later copy
// connects, asks the first to show its main window and ends. The request carries the
// later copy's main-window caption, and the first copy answers it only when the caption
// is its own (another version is left alone, though the later copy still ends).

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
    void listen();
    void acceptConnections();

    QString path_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace qb::ui
