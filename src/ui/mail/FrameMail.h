#pragma once
// The mail frame that fills the main window: its tool bar, the automatic-check timer and
// the handlers that turn the mail jobs' and the sorting engine's events into journal
// lines. The folder tree, the message list and the receive commands live here too once
// they exist.

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "rules/FilterEngine.h"
#include "transport/MailClient.h"
#include "ui/base/QtMainThread.h"

class QToolBar;
class QToolButton;
class QMenu;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class IJournal;

class TframeMail : public QWidget {
    Q_OBJECT
public:
    explicit TframeMail(QWidget* parent = nullptr);

    // Cancels the mail jobs still running and waits for them to end, handing their
    // events over meanwhile (a job may be waiting for the UI thread). Runs an event loop,
    // so the owner calls it at the end of the run, before anything is destroyed; the
    // client's own destructor only waits.
    void StopJobs();

    // The one mail client and sorting engine of the run; their events reach the UI
    // thread through MainThread.
    TQtMainThread MainThread;
    TMailClient Client;
    TFilterEngine Engine;

    void SetDataBase(db::Connection* connection) { database_ = connection; }
    db::Connection* DataBase() const { return database_; }
    // The user whose mailboxes and folders the frame shows.
    void SetUserID(std::int64_t userId) { userId_ = userId; }
    std::int64_t UserID() const { return userId_; }

    // The journal the event handlers write to (it lives as long as the program).
    void SetJournal(IJournal* journal) { journal_ = journal; }
    IJournal* Journal() const { return journal_; }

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

private:
    void addJournalLine(const std::string& line);

    db::Connection* database_ = nullptr;
    std::int64_t userId_ = -1;
    IJournal* journal_ = nullptr;
    QTimer autoRecieve_;
    QToolBar* tbMain;
    QToolButton* btnTools;
    QMenu* pmTools;
};

}  // namespace qb::ui
