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

class QToolBar;
class QToolButton;
class QMenu;

namespace qb {
struct TZOLTMessage;
namespace db {
class Connection;
}
}  // namespace qb

namespace qb::ui {

class TfrmStatus;

class TframeMail : public QWidget {
    Q_OBJECT
public:
    explicit TframeMail(QWidget* parent = nullptr);

    void SetDataBase(db::Connection* connection) { database_ = connection; }
    db::Connection* DataBase() const { return database_; }
    // The user whose mailboxes and folders the frame shows.
    void SetUserID(std::int64_t userId) { userId_ = userId; }
    std::int64_t UserID() const { return userId_; }

    // The journal the event handlers write to (it lives as long as the program).
    void SetJournal(TfrmStatus* journal) { journal_ = journal; }
    TfrmStatus* Journal() const { return journal_; }

    // Journal lines of the mail job's and the engine's events. OnMessageInfo and
    // OnFilterInfo are called on the job's thread.
    void OnStatus(std::int64_t boxId, const std::string& text);
    void OnFilterStatus(const std::string& text);
    void OnMessageInfo(const TZOLTMessage& message);
    void OnFilterInfo(const std::string& from, std::int64_t size, const std::string& ruleCaption,
                      const std::string& subject);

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
    TfrmStatus* journal_ = nullptr;
    QTimer autoRecieve_;
    QToolBar* tbMain;
    QToolButton* btnTools;
    QMenu* pmTools;
};

}  // namespace qb::ui
