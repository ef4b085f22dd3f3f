#pragma once
// The mail frame that fills the main window: the tool bar, the folder tree on the left
// and, on the right, the start page of a mailbox or the mail page of a folder (the
// message list above the preview). The frame coordinates its panes and carries out the
// folder, message and receive commands; what they do to the store is the core's
// (mail/FolderStore.h, mail/MessageStore.h).
//
// Receives: each receive gets a mail client and a sorting engine of its own, made from
// the frame's, so that a running job never sees its mailbox, store or events changed by
// a later command; a second receive of a mailbox that is being received is refused with
// a journal line. The frame's own Client and Engine serve the composer, the dispatcher
// and the re-sort of a folder.

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "mail/FoldersData.h"
#include "rules/FilterEngine.h"
#include "transport/MailClient.h"
#include "ui/base/QtMainThread.h"
#include "ui/mail/MailDialogs.h"
#include "ui/mail/MailHooks.h"

class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class IJournal;
class TFolderTreePane;
class TMessageListPane;
class TMessageViewerPane;
class TReceiveAllWalk;
class TStartPage;

class TframeMail : public QWidget {
    Q_OBJECT
public:
    explicit TframeMail(QWidget* parent = nullptr);
    ~TframeMail() override;

    // Cancels the mail jobs still running and waits for them to end, handing their
    // events over meanwhile (a job may be waiting for the UI thread). Runs an event loop,
    // so the owner calls it at the end of the run, before anything is destroyed.
    void StopJobs();

    // The frame's mail client and sorting engine; their events reach the UI thread
    // through MainThread. The main window gives the client its cipher, TLS and
    // notification settings, which every receive copies.
    TQtMainThread MainThread;
    TMailClient Client;
    TFilterEngine Engine;

    // The dialogs other windows provide, and the frame's own questions.
    TMailHooks Hooks;
    TMailDialogs Dialogs;

    // DataBase: the store every pane and command works on.
    void SetDataBase(db::Connection* connection);
    db::Connection* DataBase() const { return database_; }
    std::int64_t UserID() const { return userId_; }
    // SetUser: the user whose mailboxes are shown; builds the tree.
    void SetUser(std::int64_t userId);
    // Where the grid layout is kept (settings.ini beside the executable).
    void SetLayoutPath(const std::string& path);

    // The journal the event handlers write to (it lives as long as the program).
    void SetJournal(IJournal* journal) { journal_ = journal; }
    IJournal* Journal() const { return journal_; }

    // --- the folder tree ---
    void BuildTree();
    void SelectFolder(const mail::TFoldersData* node);
    std::int64_t CurrentFolderID() const { return currentFolderId_; }
    // Recounts every node (all) or the focused node.
    void UpdateCounts(bool all);
    std::int64_t SpecialFolderID(int folderType, std::int64_t boxId);
    bool MoveMessage(std::int64_t folderId, std::int64_t messageId);
    std::int64_t FocusedBoxID() const;
    std::int64_t ContextBoxID() const;
    void CreateFolder();
    void CreateBox();
    void DeleteNode();
    void ClearFolder();
    void ResortFolder();
    void ShowBoxParams();
    void ShowFilters();
    void ShowDispatcher();

    // --- the message list and the preview ---
    void OpenMessages();
    void ReopenMessages();
    void refreshData();
    void QuickSearch();
    void ShowMessageDetail();
    void ClearPreview();
    bool MarkRead(int readFlag, std::int64_t messageId);
    void MarkSelectedRead();
    void DeleteSelectedMessages();
    void OpenAttachment();
    void SaveAttachment();
    void NewMessage(bool checkEmpty = true);
    void AnswerMessage();
    void ForwardMessage();

    // --- receiving ---
    void PrepareSorter(std::int64_t boxId);
    bool PrepareClient(std::int64_t boxId);
    void ReceiveBox(std::int64_t boxId);
    void FillReceiveMenu();
    // Receives every mailbox of the user, one after another (TReceiveAllWalk); refused
    // with a journal line while a walk is under way.
    void ReceiveAll();
    bool ReceivingAll() const { return walk_ != nullptr; }
    // Published completion handler: recounts every node and reopens the list.
    void DoAfterRecieve();
    // The automatic check: every mailbox, as ReceiveAll, reporting to the journal only;
    // nothing when a walk is under way.
    void AutoRecieveTimer();
    // A receive of the mailbox may start (false while one runs); EndReceive frees it.
    bool BeginReceive(std::int64_t boxId);
    void EndReceive(std::int64_t boxId);
    bool Receiving(std::int64_t boxId) const { return receiving_.count(boxId) != 0; }
    // Gives a receive's own client what the main window gave the frame's client.
    void CopyReceiveSettings(TMailClient& client) const;

    // Journal lines of the mail client's OnStatus and OnMessage and of the engine's
    // OnStatus and OnFiltered. OnMessageInfo and OnFilterInfo run on the job's thread.
    void OnStatus(TMailClient& sender, const std::string& text);
    void OnFilterStatus(TFilterEngine& sender, const std::string& text);
    void OnMessageInfo(TMailClient& sender, TZOLTMessage& message);
    void OnFilterInfo(TFilterEngine& sender, TFilterInfo& info);

    // Arms the automatic check: `ms` between ticks, or off.
    void SetAutoCheck(bool enabled, int ms);
    QTimer& AutoRecieve() { return autoRecieve_; }

    // "Настройки" of the tools menu; the main window opens its settings dialog here.
    std::function<void()> OnSettingsClick;
    // "Журнал работы" of the tools menu.
    void miJournalClick();

    // The panes and controls, for the main window's layout and for tests.
    TFolderTreePane& Tree() const { return *treeFolders; }
    TMessageListPane& List() const { return *grid_; }
    TMessageViewerPane& Viewer() const { return *viewer_; }
    TStartPage& StartPage() const { return *startPage_; }
    QStackedWidget& Pages() const { return *pcMail; }
    QLineEdit& SearchBox() const { return *edt1; }
    QTimer& FolderTimer() { return tmFolders_; }
    QMenu& FoldersMenu() const { return *pmFolders; }
    QMenu& ReceiveMenu() const { return *pmRecieve; }
    QMenu& BoxMenu() const { return *pmBox; }
    QMenu& ToolsMenu() const { return *pmTools; }
    QToolButton& GetMailButton() const { return *btnGetMail; }
    QAction& ReplyAction() const { return *actReply_; }
    QAction& ForwardAction() const { return *actForward_; }

private:
    friend class TReceiveAllWalk;

    // One receive's own client and engine. The waiter thread sees the job end and hands
    // the session back to the UI thread to be freed.
    struct ReceiveSession {
        TMailClient client;
        TFilterEngine engine;
        std::thread waiter;
        ~ReceiveSession() {
            if (waiter.joinable()) waiter.join();
        }
    };

    void buildToolBar();
    void buildMenus();
    void buildPages();
    void connectPanes();

    void loadTree();
    void showPageFor(const mail::TFoldersData* node);
    void switchToNode(const QModelIndex& index);
    void onNodeFocused(const QModelIndex& index);
    void tmFoldersTimer();
    void tmMessageTimer();
    bool canDrop(const QModelIndex& target, QObject* source) const;
    void dropMessages(const QModelIndex& target, QObject* source, bool copy);
    void onRowActivated();

    void prepareSorter(TFilterEngine& engine, std::int64_t boxId, bool coalesceRefresh);
    // `quiet`: a mailbox whose settings cannot be read is reported in the journal, not in
    // a message box.
    bool prepareClient(TMailClient& client, TFilterEngine& engine, std::int64_t boxId, bool quiet = false);
    void startSession(std::int64_t boxId);
    void endSession(std::int64_t boxId);
    void scheduleAfterReceive();
    void startWalk(bool byTimer);
    // The walk's last hand-over: it is freed once the call has returned.
    void walkEnded(TReceiveAllWalk* walk);

    void addJournalLine(const std::string& line);
    int ask(const std::string& text, const std::string& title, unsigned flags);
    void showError(const std::string& text);
    void notAvailable();
    // Runs a command; its error goes to the error box.
    void guarded(const std::function<void()>& command);

    db::Connection* database_ = nullptr;
    std::int64_t userId_ = -1;
    std::int64_t currentFolderId_ = 0;
    std::int64_t currentNodeId_ = -1;  // the node last made current
    IJournal* journal_ = nullptr;
    QTimer autoRecieve_;
    QTimer tmFolders_;
    QTimer tmAfterReceive_;

    std::map<std::int64_t, std::unique_ptr<ReceiveSession>> sessions_;
    std::set<std::int64_t> receiving_;
    std::unique_ptr<TReceiveAllWalk> walk_;

    QToolBar* tbMain;
    QToolButton* btnGetMail;
    QToolButton* btnBox;
    QToolButton* btnTools;
    QAction* actNew_;
    QAction* actReply_;
    QAction* actForward_;
    QAction* actFilters_;
    QAction* actSearch_;
    QLineEdit* edt1;
    QMenu* pmRecieve;
    QMenu* pmBox;
    QMenu* pmTools;
    QMenu* pmFolders;
    QSplitter* splMain;
    QSplitter* splMail;
    TFolderTreePane* treeFolders;
    QStackedWidget* pcMail;
    TStartPage* startPage_;
    TMessageListPane* grid_;
    TMessageViewerPane* viewer_;
};

}  // namespace qb::ui
