// The receive commands of the mail frame: pointing a client and an engine at a mailbox,
// the "Получить" button and its menu, the automatic check, and what the frame does when
// a receive or a sort has ended.
#include <QCoreApplication>
#include <QMenu>
#include <QThread>

#include <thread>

#include "mail/FolderStore.h"
#include "text/Cp1251.h"
#include "ui/base/Journal.h"
#include "ui/base/JournalLines.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/MailIcons.h"
#include "ui/mail/ReceiveAllWalk.h"

namespace qb::ui {

// The frame's Engine runs DoAfterRecieve directly when it finishes, without coalescing.
void TframeMail::PrepareSorter(std::int64_t boxId) { prepareSorter(Engine, boxId, false); }

bool TframeMail::PrepareClient(std::int64_t boxId) { return prepareClient(Client, Engine, boxId); }

// RunOnMainThread blocks the engine's thread until the UI thread has run the call. For that reason
// StopJobs keeps handling events while it waits. With coalesceRefresh, finishes go through
// tmAfterReceive_ rather than refreshing at once.
void TframeMail::prepareSorter(TFilterEngine& engine, std::int64_t boxId, bool coalesceRefresh) {
    engine.BoxID = boxId;
    engine.Database = database_;
    engine.OnStatus = [this](TFilterEngine& e, const std::string& text) { OnFilterStatus(e, text); };
    engine.OnFiltered = [this](TFilterEngine& e, TFilterInfo& info) { OnFilterInfo(e, info); };
    if (coalesceRefresh)
        engine.OnFinished = [this](TFilterEngine&) { scheduleAfterReceive(); };
    else
        engine.OnFinished = [this](TFilterEngine&) { DoAfterRecieve(); };
    engine.RunOnMainThread = [this](const std::function<void()>& call) { MainThread.RunAndWait(call); };
    engine.Prepare(0);
}

// Database, box, engine and OnMessage are set before the settings are read. When reading fails,
// the start, finish, status and after-receive handlers keep whatever they held before.
bool TframeMail::prepareClient(TMailClient& client, TFilterEngine& engine, std::int64_t boxId, bool quiet) {
    client.Database = database_;
    client.BoxId = boxId;
    client.Engine = &engine;
    client.OnMessage = [this](TMailClient& c, TZOLTMessage& m) { OnMessageInfo(c, m); };
    std::string error;
    if (!client.LoadBoxSettings(error)) {
        if (quiet)
            addJournalLine(BoxStatusLine(boxId, error));
        else
            ask(error, "Quillbay", kMbOk);
        return false;
    }
    client.OnStart = [this](TMailClient& c) { addJournalLine(BoxStartedLine(c.BoxId)); };
    client.OnFinish = [this](TMailClient& c) { addJournalLine(BoxFinishedLine(c.BoxId)); };
    client.OnStatus = [this](TMailClient& c, const std::string& text) { OnStatus(c, text); };
    // Every client's after-receive refreshes at once, including a session's; only a session
    // engine's finish is coalesced.
    client.OnAfterReceive = [this](TMailClient&) { DoAfterRecieve(); };
    return true;
}

// True only for the first claim: set::insert reports false when the box is already marked.
bool TframeMail::BeginReceive(std::int64_t boxId) { return receiving_.insert(boxId).second; }

void TframeMail::EndReceive(std::int64_t boxId) { receiving_.erase(boxId); }

// Box 0 means the user has no mailbox. A second receive of a running box is refused with a journal
// line.
void TframeMail::ReceiveBox(std::int64_t boxId) {
    if (!database_) return;
    if (boxId == 0) {
        ask(W("Список почтовых ящиков пуст"), W("Внимание"), kMbOk | kMbIconWarning);
        return;
    }
    if (!BeginReceive(boxId)) {
        addJournalLine(BoxStatusLine(boxId, W("Получение почты этого ящика уже выполняется")));
        return;
    }
    startSession(boxId);
}

void TframeMail::CopyReceiveSettings(TMailClient& c) const {
    c.MainThread = Client.MainThread;
    c.Cipher = Client.Cipher;
    c.TlsCaFile = Client.TlsCaFile;
    c.NotifyNewMail = Client.NotifyNewMail;
    c.RunConverter = Client.RunConverter;
    c.ShowErrorBox = Client.ShowErrorBox;
}

// The order matters: settings are copied first, then the engine is prepared, then the client. A
// failure frees the receiving mark again. The waiter holds a reference to the session's client. It
// stays valid after the session is moved into sessions_, because the unique_ptr keeps the same
// object.
void TframeMail::startSession(std::int64_t boxId) {
    auto session = std::make_unique<ReceiveSession>();
    TMailClient& c = session->client;
    CopyReceiveSettings(c);
    prepareSorter(session->engine, boxId, true);
    if (!prepareClient(c, session->engine, boxId)) {
        EndReceive(boxId);
        return;
    }
    c.StartReceive();
    session->waiter = std::thread([this, &c, boxId] {
        c.WaitForJobs();
        // endSession is queued to the UI thread, which frees the session there and not on the
        // waiter thread.
        QMetaObject::invokeMethod(this, [this, boxId] { endSession(boxId); }, Qt::QueuedConnection);
    });
    sessions_[boxId] = std::move(session);
}

void TframeMail::endSession(std::int64_t boxId) {
    // Erasing destroys the session, whose destructor joins the waiter; by then the waiter has only
    // to return.
    sessions_.erase(boxId);
    EndReceive(boxId);
}

void TframeMail::FillReceiveMenu() {
    // The menu is rebuilt on each fill: one item per mailbox, then the "all mailboxes" item.
    pmRecieve->clear();
    if (database_) {
        std::vector<mail::TBoxItem> boxes;
        guarded([&] { boxes = mail::TFolderStore(*database_).Boxes(userId_); });
        for (const mail::TBoxItem& box : boxes) {
            QAction* item = pmRecieve->addAction(ToQ(box.email));
            const std::int64_t id = box.id;
            connect(item, &QAction::triggered, this, [this, id] { ReceiveBox(id); });
        }
    }
    pmRecieve->addSeparator();
    QAction* all = pmRecieve->addAction(AllBoxesIcon(), U("Получить почту(все ящики)"));
    all->setObjectName(QStringLiteral("miReceiveAll"));
    connect(all, &QAction::triggered, this, &TframeMail::ReceiveAll);
}

void TframeMail::ReceiveAll() { startWalk(false); }

void TframeMail::AutoRecieveTimer() { startWalk(true); }

void TframeMail::startWalk(bool byTimer) {
    if (!database_) return;
    if (walk_) {
        // The walk under way reaches every mailbox anyway; a tick need not say so.
        if (!byTimer) addJournalLine(W("Получение почты всех ящиков уже выполняется"));
        return;
    }
    // The walk is kept in walk_ until walkEnded; while it exists, ReceivingAll is true.
    walk_ = std::make_unique<TReceiveAllWalk>(*this, byTimer);
    walk_->Start();
}

void TframeMail::walkEnded(TReceiveAllWalk* walk) {
    // The reset is queued so the walk is not destroyed inside its own call. It frees the walk only
    // if it is still the one in walk_.
    QMetaObject::invokeMethod(
        this,
        [this, walk] {
            if (walk_.get() == walk) walk_.reset();
        },
        Qt::QueuedConnection);
}

void TframeMail::SetAutoCheck(bool enabled, int ms) {
    // The interval is stored even when the timer is stopped, so it applies on the next start.
    autoRecieve_.setInterval(ms);
    // An interval of 0 would tick without pause; such a timer never fires instead.
    if (enabled && ms > 0)
        autoRecieve_.start();
    else
        autoRecieve_.stop();
}

// The timer is started only if it is idle, so finishes before it fires share one DoAfterRecieve,
// which stops it.
void TframeMail::scheduleAfterReceive() {
    if (!tmAfterReceive_.isActive()) tmAfterReceive_.start();
}

// The counts and the list follow the store. A failure is noted in the journal rather
// than shown: it happens while a receive waits for this handler.
void TframeMail::DoAfterRecieve() {
    // Stopping here keeps a scheduled refresh from running again right after this one.
    tmAfterReceive_.stop();
    try {
        UpdateCounts(true);
        if (const mail::TFoldersData* node = treeFolders->FocusedData()) {
            SelectFolder(node);
            OpenMessages();
        }
    } catch (const std::exception& e) {
        addJournalLine(e.what());
    }
}

// Cancels every job, then waits for the frame's client on a helper thread. Meanwhile events are
// handled, at most 50 ms per wait, until the client is done. Each session's queued endSession must
// empty sessions_, and the walk's queued reset must clear walk_.
void TframeMail::StopJobs() {
    Client.Cancel();
    for (auto& [box, session] : sessions_) session->client.Cancel();
    if (walk_) walk_->Stop();
    std::atomic<bool> clientDone{false};
    std::thread waiter([&] {
        Client.WaitForJobs();
        clientDone = true;
    });
    // Jobs may be waiting for the UI thread, so events keep being handled meanwhile.
    while (!clientDone || !sessions_.empty() || walk_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    waiter.join();
}

}  // namespace qb::ui
