#pragma once
// TframeMessage: the composer. One window (a TAppForm that frees itself when closed)
// per new message, reply, forward or edit of a stored outbox message, named so that a
// second "Ответить" on the same message brings its window back instead of opening
// another. "Отправить" checks the recipients, stores the message in the mailbox's
// outbox ready to send, starts a send job for it and closes the window; the sending
// itself runs on the job's thread.
//
// What the composer does to data is TMessageDraft's (transport/MessageDraft.h); the
// frame maps the draft to its fields and its attachment list.

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <future>
#include <string>

#include "transport/MessageDraft.h"

class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace qb {
class TMailClient;
namespace db {
class Connection;
}
}  // namespace qb

namespace qb::ui {

class TframeMessage : public QWidget {
    Q_OBJECT
public:
    explicit TframeMessage(QWidget* parent = nullptr);

    // The openers. `client` is the mail client with the mailbox's settings loaded: it
    // gives the sender address, the signature and the outbox, and sends the message.
    // A window already open under the same name is brought to the front instead; a
    // reply, forward or edit window is filled afresh from the store.
    static TframeMessage* OpenNew(TMailClient& client, db::Connection& database);
    static TframeMessage* OpenAnswer(TMailClient& client, db::Connection& database, int64_t messageId);
    static TframeMessage* OpenForward(TMailClient& client, db::Connection& database, int64_t messageId);
    static TframeMessage* OpenEdit(TMailClient& client, db::Connection& database, int64_t messageId);

    db::Connection* DB() const { return database_; }
    void SetDB(db::Connection* database) { database_ = database; }
    // The outbox row this window writes; 0 until a new message is first stored.
    int64_t MessageID() const { return messageId_; }

    // Fills the fields, the body and the attachment list from the draft.
    void LoadMessage(const TMessageDraft& draft);
    // The list shows each attachment as "name <size> байт" with the icon of its type.
    void RefreshAttachList();
    // "Кому" reduced to its bare addresses; throws "Проверьте поле "Кому"!" when none is left.
    void CheckRecipients();
    // Stores the message in the outbox, ready to send; throws and leaves MessageID as it
    // was when the store refuses.
    void SaveMessage();
    // "Отправить": check, store, start the send job, close. An error is shown and the
    // window stays. Storing a message with large attachments takes a while: it runs on a
    // thread of its own while the window waits, disabled and not to be closed.
    void SendMessage();
    bool Saving() const { return saving_.valid(); }

    // "Прикрепить": a file the user picks; AddAttachmentFile adds one by its path.
    void AddAttachment();
    void AddAttachmentFile(const std::string& path);
    // The attachment list's menu: "Открыть", "Сохранить как...", "Удалить", for the
    // selected item.
    void OpenAttachment();
    void SaveAttachment();
    void DeleteAttachment();

    // The message as it stands in the fields.
    TMessageDraft Draft() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SaveResult {
        int64_t id = 0;
        std::string error;  // empty when stored
    };
    enum class Kind { New, Answer, Forward, Edit };
    static TframeMessage* open(Kind kind, TMailClient& client, db::Connection& database, int64_t messageId);
    void bindTo(TMailClient& client);
    int selectedAttachment() const;
    void showError(const std::exception& e);
    void savedForSending();
    void startSend();
    void setBusy(bool busy);

    QToolButton* btnSendMessage;
    QToolButton* btnAttach;
    QLineEdit* edFrom;
    QLineEdit* edTo;
    QLineEdit* edSubj;
    QPlainTextEdit* edBody;
    QListWidget* lvParts;
    QMenu* pmParts;

    db::Connection* database_ = nullptr;
    TMailClient* client_ = nullptr;
    int64_t boxId_ = 0;
    int64_t outboxId_ = 0;
    int64_t messageId_ = 0;
    std::vector<TDraftAttachment> attachments_;
    std::future<SaveResult> saving_;  // the store of "Отправить" under way; joined when freed
    QTimer savedTimer_;
};

}  // namespace qb::ui
