/*
 * Builds and runs the message composer: a form of sender, recipient and subject fields, an
 * attachment list and a body editor, shown in a self-freeing TAppForm that is found again by its
 * object name. The open() factory fills a TMessageDraft from the store and hands it to
 * LoadMessage; Draft() reads the fields back, and attachments_ is the one list both directions
 * share. Sending reads the draft on the GUI thread, stores it on a std::async thread into saving_,
 * and polls with savedTimer_ until the result arrives. Only then does startSend run and the window
 * close; while saving_ is valid the window refuses to close and the program waits on quit.
 */
#include "ui/mail/FrameMessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

#include "shell/Func.h"
#include "text/Cp1251.h"
#include "text/Trim.h"
#include "transport/MailClient.h"
#include "transport/Recipients.h"
#include "ui/base/AppForm.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"

namespace qb::ui {

namespace {

// The frame's design size; the window's client area takes it.
constexpr QSize kDesignSize(734, 471);
// Edge length of the attachment list's icons, in pixels.
constexpr int kIconSize = 32;
// Starting width of the attachment list inside the splitter; the body gets the rest of the design
// width.
constexpr int kPartsWidth = 190;

// One row of open()'s table: the object-name base and the window title for one Kind.
struct Opener {
    const char* name;  // the window's name; answer, forward and edit add the message id
    const char* caption;
};

// The object name that findWindow looks windows up by; for example "frmAnswerMessage_" with id 42
// gives "frmAnswerMessage_42", while id 0 leaves the base unchanged.
QString windowName(const char* base, int64_t messageId) {
    QString name = QString::fromLatin1(base);
    if (messageId != 0) name += QString::number(messageId);
    return name;
}

// Returns the first top-level TAppForm whose object name matches, or nullptr when none does.
TAppForm* findWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TAppForm*>(w); form && form->objectName() == name) return form;
    return nullptr;
}

// The static database is built once and reused; the type is judged by extension only, never by
// content, and the generic file icon is the fallback when the theme has no icon of that name.
QIcon attachmentIcon(const std::string& fileName) {
    static QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(ToQ(fileName), QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QFileIconProvider().icon(QFileIconProvider::File));
}

// Texts cross into the memo with LF line ends and come back with CR LF.
QString memoText(const std::string& text) { return ToQ(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// Reverse of memoText, e.g. "a\nb" becomes "a\r\nb"; the argument is copied because replace()
// changes its string in place.
std::string storeText(const QString& text) {
    return FromQ(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

// A file name from a message is only a name: no folder part can take the file elsewhere.
std::string plainFileName(const std::string& name) {
    // Every '/' becomes '_', e.g. "docs/a.txt" gives "docs_a.txt"; an empty name or "." or ".." is
    // replaced by the fixed default name.
    std::string out;
    for (char c : name) out += c == '/' ? '_' : c;
    if (out.empty() || out == "." || out == "..") out = W("Письмо.txt");
    return out;
}

// A text-only button, named so it can be found by object name, appended to the bar.
QToolButton* toolButton(QToolBar* bar, const char* text, const char* name) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(U(text));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

}  // namespace

// Builds the toolbar, the form fields, the splitter of attachment list and body, the list's
// context menu and the save poll timer. Everything is parented to this frame through layouts or
// explicit parents.
TframeMessage::TframeMessage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frameMessage"));
    resize(kDesignSize);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbMessage"));
    btnSendMessage = toolButton(bar, "Отправить", "btnSendMessage");
    btnAttach = toolButton(bar, "Прикрепить", "btnAttach");
    btnAttach->setToolTip(U("Прикрепить файл к этому сообщению"));
    connect(btnSendMessage, &QToolButton::clicked, this, &TframeMessage::SendMessage);
    connect(btnAttach, &QToolButton::clicked, this, &TframeMessage::AddAttachment);

    edFrom = new QLineEdit;
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edTo = new QLineEdit;
    edTo->setObjectName(QStringLiteral("edTo"));
    edSubj = new QLineEdit;
    edSubj->setObjectName(QStringLiteral("edSubj"));
    auto* fields = new QFormLayout;
    // The caption without its colon becomes the accessible name, e.g. "Кому:" gives "Кому".
    for (auto [caption, edit] : {std::pair{"От:", edFrom}, {"Кому:", edTo}, {"Тема:", edSubj}}) {
        edit->setAccessibleName(U(caption).remove(QLatin1Char(':')));
        fields->addRow(U(caption), edit);
    }

    lvParts = new QListWidget;
    lvParts->setObjectName(QStringLiteral("lvParts"));
    lvParts->setAccessibleName(U("Вложения"));
    lvParts->setIconSize(QSize(kIconSize, kIconSize));
    lvParts->setWordWrap(true);
    // The menu is popped up by the customContextMenuRequested handler below instead of by Qt's
    // default handling.
    lvParts->setContextMenuPolicy(Qt::CustomContextMenu);
    edBody = new QPlainTextEdit;
    edBody->setObjectName(QStringLiteral("edBody"));
    edBody->setAccessibleName(U("Текст письма"));
    edBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(lvParts);
    split->addWidget(edBody);
    // Only the body stretches, so extra window width goes to the text and the list keeps its
    // width.
    split->setStretchFactor(1, 1);
    // With the design width of 734 this starts the list at 190 and the body at 544.
    split->setSizes({kPartsWidth, kDesignSize.width() - kPartsWidth});

    pmParts = new QMenu(this);
    pmParts->setObjectName(QStringLiteral("pmParts"));
    connect(pmParts->addAction(U("Открыть")), &QAction::triggered, this, &TframeMessage::OpenAttachment);
    connect(pmParts->addAction(U("Сохранить как...")), &QAction::triggered, this, &TframeMessage::SaveAttachment);
    connect(pmParts->addAction(U("Удалить")), &QAction::triggered, this, &TframeMessage::DeleteAttachment);
    connect(lvParts, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmParts->popup(lvParts->viewport()->mapToGlobal(at)); });
    connect(lvParts, &QListWidget::itemDoubleClicked, this, &TframeMessage::OpenAttachment);

    // How often savedForSending checks whether the background store has finished.
    constexpr int kSavedPollMs = 20;
    savedTimer_.setInterval(kSavedPollMs);
    connect(&savedTimer_, &QTimer::timeout, this, &TframeMessage::savedForSending);
    // The program does not end under a store still being written.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Blocks quitting until the store's thread returns, so the database is not torn down under
        // it.
        if (Saving()) saving_.wait();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(bar);
    layout->addLayout(fields);
    layout->addWidget(split, 1);
}

// The four public openers only pick a Kind; New always passes id 0, so every new message shares
// the one name "frmNewMessage".
TframeMessage* TframeMessage::OpenNew(TMailClient& client, db::Connection& database) {
    return open(Kind::New, client, database, 0);
}
TframeMessage* TframeMessage::OpenAnswer(TMailClient& client, db::Connection& database, int64_t messageId) {
    return open(Kind::Answer, client, database, messageId);
}
TframeMessage* TframeMessage::OpenForward(TMailClient& client, db::Connection& database, int64_t messageId) {
    return open(Kind::Forward, client, database, messageId);
}
TframeMessage* TframeMessage::OpenEdit(TMailClient& client, db::Connection& database, int64_t messageId) {
    return open(Kind::Edit, client, database, messageId);
}

// Finds or makes the window for this kind and id, fills it from a fresh draft, binds it to the
// client and shows it.
TframeMessage* TframeMessage::open(Kind kind, TMailClient& client, db::Connection& database, int64_t messageId) {
    // Indexed by Kind, so the order of these rows must stay New, Answer, Forward, Edit.
    static const Opener kOpeners[] = {{"frmNewMessage", "Новое письмо"},
                                      {"frmAnswerMessage_", "Ответ на письмо"},
                                      {"frmReSendMessage_", "Пересылка письма"},
                                      {"frmEditMessage_", "Редактирование письма"}};
    const Opener& opener = kOpeners[static_cast<int>(kind)];
    const QString name = windowName(opener.name, kind == Kind::New ? 0 : messageId);
    TAppForm* form = findWindow(name);
    TframeMessage* frame = form ? form->findChild<TframeMessage*>() : nullptr;
    // A second new message while one is being written: that window comes forward.
    if (frame && kind == Kind::New) {
        form->showNormal();
        form->raise();
        form->activateWindow();
        return frame;
    }
    // The sender address and signature come from the client as it is now; the draft builders get
    // only this pair, not the client.
    const TDraftMailbox box{client.Email, client.Signature};
    TMessageDraft draft;
    switch (kind) {
        case Kind::New: draft = DraftForNew(box); break;
        case Kind::Answer: draft = DraftForAnswer(database, messageId, box); break;
        case Kind::Forward: draft = DraftForForward(database, messageId, box); break;
        case Kind::Edit: draft = DraftForEdit(database, messageId); break;
    }
    if (!frame) {
        // The object name set here is what a later open() finds this window by.
        form = new TAppForm;
        form->setObjectName(name);
        // A closed window gives its name up at once, before it is freed.
        form->OnClose = [form](TAppForm::CloseAction&) { form->setObjectName(QString()); };
        form->SetFreeOnClose(true);
        frame = new TframeMessage(form);
        // The frame filters its own form's events so that eventFilter can veto a close while a
        // store runs.
        form->installEventFilter(frame);
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        form->resize(kDesignSize);
        // Centres the window on the primary screen's available area when there is a primary
        // screen.
        if (const QScreen* screen = QApplication::primaryScreen())
            form->move(screen->availableGeometry().center() - form->rect().center());
    }
    frame->SetDB(&database);
    frame->bindTo(client);
    // Only an edit writes back over its own outbox row; an answer or forward starts at 0 and gets
    // a new row when stored.
    frame->messageId_ = kind == Kind::Edit ? messageId : 0;
    frame->LoadMessage(draft);
    form->setWindowTitle(U(opener.caption));
    form->show();
    form->raise();
    form->activateWindow();
    return frame;
}

// Copies the mailbox and outbox ids at open time; startSend restores BoxId from this copy.
void TframeMessage::bindTo(TMailClient& client) {
    client_ = &client;
    boxId_ = client.BoxId;
    outboxId_ = client.OutboxId;
}

void TframeMessage::LoadMessage(const TMessageDraft& draft) {
    edFrom->setText(ToQ(draft.From));
    edTo->setText(ToQ(draft.To));
    edSubj->setText(ToQ(draft.Subject));
    edBody->setPlainText(memoText(draft.Body));
    // The list widget is rebuilt from this vector, so list rows and vector indexes stay in the
    // same order.
    attachments_ = draft.Attachments;
    RefreshAttachList();
}

// Rebuilds every item from attachments_; the size shown is that of the data after TrimControls,
// and the list is hidden while there is nothing in it.
void TframeMessage::RefreshAttachList() {
    lvParts->clear();
    for (const TDraftAttachment& a : attachments_) {
        const size_t size = TrimControls(a.Data).size();
        auto* item = new QListWidgetItem(attachmentIcon(a.FileName), ToQ(a.FileName + " " + std::to_string(size)) +
                                                                         U(" байт"));
        lvParts->addItem(item);
    }
    lvParts->setVisible(!attachments_.empty());
}

// Body line ends are turned back into CR LF by storeText; attachments are copied as they are held.
TMessageDraft TframeMessage::Draft() const {
    TMessageDraft d;
    d.From = FromQ(edFrom->text());
    d.To = FromQ(edTo->text());
    d.Subject = FromQ(edSubj->text());
    d.Body = storeText(edBody->toPlainText());
    d.Attachments = attachments_;
    return d;
}

// Writes the cleaned recipient text back into the field; when qb::CheckRecipients throws, the
// field keeps what the user typed.
void TframeMessage::CheckRecipients() { edTo->setText(ToQ(qb::CheckRecipients(FromQ(edTo->text())))); }

void TframeMessage::SaveMessage() {
    if (!database_) throw Error(W("Нет соединения с базой данных"));
    // The id returned replaces messageId_, so a later store goes to the same outbox row; when
    // SaveToOutbox throws, the assignment never happens.
    messageId_ = SaveToOutbox(*database_, outboxId_, Draft(), messageId_);
}

void TframeMessage::SendMessage() {
    // A second click while a store is under way does nothing.
    if (Saving()) return;
    TMessageDraft draft;
    // Every widget read happens here on the GUI thread; the thread below receives the finished
    // draft by value.
    try {
        CheckRecipients();
        if (!database_) throw Error(W("Нет соединения с базой данных"));
        draft = Draft();
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // Disables the form before the thread starts, so nothing can change the draft while it is
    // stored.
    setBusy(true);
    saving_ = std::async(std::launch::async,
                         [database = database_, outbox = outboxId_, id = messageId_, d = std::move(draft)] {
                             // Starts from the current id so that a failed store reports the id
                             // unchanged.
                             SaveResult r{id, {}};
                             try {
                                 r.id = SaveToOutbox(*database, outbox, d, id);
                             } catch (const std::exception& e) {
                                 r.error = e.what();
                             }
                             return r;
                         });
    // savedForSending now polls until the future is ready.
    savedTimer_.start();
}

void TframeMessage::savedForSending() {
    // A zero wait checks without blocking; a timer tick that comes before the result, or after the
    // future was taken, returns at once.
    if (!Saving() || saving_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    savedTimer_.stop();
    // get() leaves saving_ invalid, so Saving() turns false and the close veto in eventFilter
    // lifts.
    const SaveResult saved = saving_.get();
    setBusy(false);
    // On a store error the form is enabled again and the window stays open for another try.
    if (!saved.error.empty()) {
        showError(Error(saved.error));
        return;
    }
    // Kept even when startSend fails, so another try overwrites this same row.
    messageId_ = saved.id;
    try {
        startSend();
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // Reached only after the send was started; every earlier failure leaves the window open.
    window()->close();
}

void TframeMessage::startSend() {
    // The client may have been pointed at another mailbox since the window opened.
    client_->BoxId = boxId_;
    std::string error;
    // LoadBoxSettings reports failure through its error text, which is thrown here and shown by
    // savedForSending.
    if (!client_->LoadBoxSettings(error)) throw Error(error);
    client_->StartSend(messageId_);
}

void TframeMessage::setBusy(bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{btnSendMessage, btnAttach, edFrom, edTo, edSubj, edBody, lvParts})
        w->setEnabled(!busy);
    // The busy cursor goes on the whole window, not only on the disabled widgets.
    if (busy)
        window()->setCursor(Qt::BusyCursor);
    else
        window()->unsetCursor();
}

// While the message is being stored the window stays: closing it would drop the send.
bool TframeMessage::eventFilter(QObject* watched, QEvent* event) {
    // Only the close of this frame's own window is vetoed, and only while the store's future is
    // still valid.
    if (watched == window() && event->type() == QEvent::Close && Saving()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Every error of this composer goes through one error box, with the exception's text as its
// message.
void TframeMessage::showError(const std::exception& e) { ShowMessageBox(e.what(), W("Ошибка"), kMbOk | kMbIconError); }

void TframeMessage::AddAttachment() {
    const QString path = QFileDialog::getOpenFileName(this, U("Прикрепить файл(ы)"));
    // A cancelled dialog returns an empty path and adds nothing.
    if (!path.isEmpty()) AddAttachmentFile(path.toStdString());
}

void TframeMessage::AddAttachmentFile(const std::string& path) {
    TMessageDraft d;
    try {
        // An empty draft's AddFile reads the file into an attachment; on failure the error is
        // shown and attachments_ is left unchanged.
        d.AddFile(path);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // Moves the attachment that AddFile put into the empty draft over to this window's list.
    attachments_.push_back(std::move(d.Attachments.front()));
    RefreshAttachList();
}

int TframeMessage::selectedAttachment() const {
    const int row = lvParts->currentRow();
    // Returns the row only when it is in range and actually selected; a current row without
    // selection gives -1, so the menu actions do nothing.
    return row >= 0 && row < static_cast<int>(attachments_.size()) && lvParts->currentItem()->isSelected() ? row : -1;
}

void TframeMessage::DeleteAttachment() {
    const int row = selectedAttachment();
    if (row < 0) return;
    attachments_.erase(attachments_.begin() + row);
    RefreshAttachList();
}

void TframeMessage::SaveAttachment() {
    const int row = selectedAttachment();
    if (row < 0) return;
    const TDraftAttachment& a = attachments_[static_cast<size_t>(row)];
    // The proposed name has its folder parts neutralised by plainFileName.
    const QString path = QFileDialog::getSaveFileName(this, U("Сохранить вложение..."), ToQ(plainFileName(a.FileName)));
    if (path.isEmpty()) return;
    try {
        // An error while writing is shown and leaves the attachment as it is.
        SaveTextToFile(a.Data, path.toStdString());
    } catch (const std::exception& e) {
        showError(e);
    }
}

// Written to the temporary folder and started with the desktop's program for it.
void TframeMessage::OpenAttachment() {
    // Writes the attachment under the temporary folder and hands it to ShellOpen.
    const int row = selectedAttachment();
    if (row < 0) return;
    const TDraftAttachment& a = attachments_[static_cast<size_t>(row)];
    std::string path;
    GetTempDir(path);
    // The stored name is converted from Windows-1251 to UTF-8, the encoding used for paths.
    path += Cp1251ToUtf8(plainFileName(a.FileName));
    std::string error;
    try {
        SaveTextToFile(a.Data, path);
        // On success there is no message; a ShellOpen failure or a write exception both end in the
        // box below with its error text.
        if (ShellOpen(path, "", error)) return;
    } catch (const std::exception& e) {
        error = e.what();
    }
    ShowMessageBox(error, "Quillbay", kMbOk);
}

}  // namespace qb::ui
