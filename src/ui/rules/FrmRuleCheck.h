#pragma once
// The check of a rule: its condition as it stands in the designer, saved or not, tried
// on the messages of a folder the user picks, without any action. Lists the messages
// that match, with the count and the time taken; an invalid pattern or script shows
// its error. The run goes on a thread of its own and can be stopped.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "rules/RuleDryRun.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TfrmRuleCheck : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRuleCheck(QWidget* owner = nullptr);
    ~TfrmRuleCheck() override;

    // The mailbox whose folders are offered, the folder chosen at first (0: the inbox)
    // and the condition text to try.
    void Init(db::Connection* database, std::int64_t userId, std::int64_t boxId, std::int64_t folderId,
              std::string filterText);
    std::int64_t FolderID() const;

    // Starts a run on the chosen folder; Finished() follows on the UI thread.
    void Run();
    void Stop();
    bool Running() const { return worker_.joinable() && !done_; }
    // The outcome of the last finished run.
    const std::optional<TDryRunResult>& Result() const { return result_; }

    QComboBox* cbFolder;
    QPushButton* btnRun;
    QPushButton* btnStop;
    QLabel* lblResult;
    QTreeWidget* lvMatches;
    QPushButton* btnClose;

signals:
    void Finished();

private:
    void showResult(TDryRunResult result);
    void join();

    db::Connection* database_ = nullptr;
    std::string filterText_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool done_ = true;
    std::optional<TDryRunResult> result_;
};

}  // namespace qb::ui
