#pragma once
// The worker of the sorting engine: the queries and transactions of one Prepare, and
// the sorting itself. It runs in the thread that calls it; it never starts a thread.
//
// Transaction B reads the rules (once, when the worker is made) and the messages;
// transaction A carries out the actions. A sort call commits A after every
// kCommitEvery messages acted upon and at its end, also when it ends with an error, and
// reports the matched rules (OnFiltered) right after the commit that made their actions
// durable. A store that writes every commit through to the disk spends tens of
// milliseconds per commit, which committing per matched rule would pay thousands of
// times in a folder of thousands of messages. No result changes: the message query
// never reads a row the actions of the same call have changed (see SortRows).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterEngineActions.h"
#include "rules/FilterEngineMessageRows.h"
#include "rules/Terms.h"

namespace qb {

class TFilterEngine;

// What OnFiltered reports about a message that matched a rule.
struct TFilterInfo {
    std::string FromEmail;
    std::int32_t MsgSize = 0;
    std::string FilterCaption;
    std::string Subj;
};

// One active rule of the mailbox as the rule query read it.
struct TFilterRule {
    std::string FilterText;
    std::string Actions;
    std::string Caption;
    // Parsed on first use within the worker's life: the text does not change.
    std::shared_ptr<const std::vector<TFilterAction>> ParsedActions;
    // Its condition failed (a bad pattern or script, a search cut off) and that was
    // reported: once per worker, that is once per receive or re-sort.
    bool FailureReported = false;
};

class TFilterEngineThread {
public:
    // mode 0: the messages of a folder; 1: one message.
    // Without a database every call fails with an error.
    TFilterEngineThread(TFilterEngine& owner, db::Connection* database, int mode);
    ~TFilterEngineThread();
    TFilterEngineThread(const TFilterEngineThread&) = delete;
    TFilterEngineThread& operator=(const TFilterEngineThread&) = delete;

    // Prepares the message query and reads the active rules of the mailbox. Throws.
    void OpenQueries(std::int64_t boxId);
    // Sorts the folder (mode 0) or the message (mode 1) with that id. Throws on the
    // first error; what was done before it stays done.
    void SortRows(std::int64_t id);
    // Carries out the actions of a rule on message m in transaction A and commits it.
    // False when the rule has no actions (nothing is done then).
    bool ApplyActions(const std::string& actionsText, std::int64_t m);

    // Messages acted upon between two commits of a sort call: bounds the work a crash
    // can lose and the notifications held back.
    static constexpr int kCommitEvery = 500;

    int Mode() const { return mode_; }
    bool Terminated = false;
    const std::vector<TFilterRule>& Rules() const { return rules_; }

private:
    // Runs the actions in transaction A, left open. False when there are none.
    bool RunActions(const std::vector<TFilterAction>& actions, std::int64_t m);
    void SortMessages();
    // Whether the rule's condition holds for the current message. A condition that
    // cannot be decided counts as false for this message: its error is reported once
    // and the other rules and messages are sorted as usual. A store error propagates.
    bool RuleMatches(TFilterRule& rule);
    // Commits transaction A, then reports the rules whose actions it held.
    void CommitActions();
    void RunAction(const TFilterAction& action, std::int64_t m);
    // Runs one of the action statements with :id := m and its value parameter. Throws
    // when it cannot be prepared or fails.
    void RunStatement(std::unique_ptr<db::Statement>& cached, const char* sql, const char* valueParam,
                      std::int64_t value, std::int64_t m);
    void ExtractAttachments(const TFilterAction& action, std::int64_t m);
    void HoldFiltered(const TFilterRule& rule);
    std::int64_t LastIdOfFolder(std::int64_t folderId);

    db::Transaction& TrA();
    db::Transaction& TrB();

    TFilterEngine& owner_;
    db::Connection* database_;
    int mode_;
    std::unique_ptr<db::Transaction> trA_;
    std::unique_ptr<db::Transaction> trB_;
    // Statements are prepared once per worker and run in whichever transaction is
    // current; declared after the transactions, so freed before them.
    std::unique_ptr<db::Statement> messageQuery_;
    std::unique_ptr<db::Statement> lastIdQuery_;
    std::unique_ptr<db::Statement> moveStatement_;
    std::unique_ptr<db::Statement> copyStatement_;
    std::unique_ptr<db::Statement> flagStatement_;
    std::unique_ptr<db::Statement> attachmentQuery_;
    std::vector<TFilterRule> rules_;
    std::unique_ptr<TFilterEngineMessageRows> rows_;
    std::unique_ptr<TTerms> terms_;  // reads rows_, so declared after it
    TFilterInfo info_;
    std::vector<TFilterInfo> held_;  // matched since the last commit, in order
};

}  // namespace qb
