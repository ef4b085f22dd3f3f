#include "rules/FilterEngineThread.h"

#include "db/DbError.h"
#include "db/LockRetry.h"
#include "rules/FilterEngine.h"
#include "rules/FilterEngineExtract.h"
#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {

namespace {

constexpr const char* kOneMessage = " from ZOLT$MESSAGES where id = :id order by id asc";
constexpr const char* kFolderMessages = " from ZOLT$MESSAGES where folder_id = :id order by id asc";
constexpr const char* kLastIdOfFolder = "select max(id) as LAST_ID from ZOLT$MESSAGES where folder_id = :id";
constexpr const char* kActiveRules = "select * from ZOLT$FILTERS where status = 1 and box_id = :box_id";

constexpr const char* kMoveSql = "update ZOLT$MESSAGES set FOLDER_ID = :fid where id=:id";
constexpr const char* kCopySql = "execute procedure ZOLT$PR_COPYMSG(:id, :fid)";
constexpr const char* kFlagSql = "update ZOLT$MESSAGES set READFLAG = :flag where id = :id";
constexpr const char* kAttachmentsSql = "select * from ZOLT$ATTCHS where MESSAGE_ID = :id";

constexpr const char* kFlagFailed = "Отметка о прочтении, ошибка: ";
constexpr const char* kExtractFailed = "Извлечение вложения, ошибка: ";
constexpr const char* kRuleFailed = "Правило \"";
constexpr const char* kRuleFailedReason = "\" пропущено, условие не проверено: ";

}  // namespace

TFilterEngineThread::TFilterEngineThread(TFilterEngine& owner, db::Connection* database, int mode)
    : owner_(owner), database_(database), mode_(mode) {
    if (database_) {
        trA_ = std::make_unique<db::Transaction>(*database_);
        trB_ = std::make_unique<db::Transaction>(*database_);
    }
}

TFilterEngineThread::~TFilterEngineThread() {
    // The tree reads the rows, the rows read the query: free them in that order, and
    // the statements before the transactions (whose destructors roll back what is open).
    terms_.reset();
    rows_.reset();
}

db::Transaction& TFilterEngineThread::TrA() {
    if (!trA_) throw Error(W("Не задано подключение к базе данных"));
    return *trA_;
}

db::Transaction& TFilterEngineThread::TrB() {
    if (!trB_) throw Error(W("Не задано подключение к базе данных"));
    return *trB_;
}

void TFilterEngineThread::OpenQueries(std::int64_t boxId) {
    db::Transaction& tr = TrB();
    auto messages = std::make_unique<db::Statement>(
        tr, std::string("select ") + kSortedMessageColumns + (mode_ == 1 ? kOneMessage : kFolderMessages));
    messages->SetInt("id", 0);
    messages->Execute();

    std::vector<TFilterRule> rules;
    db::Statement q(tr, kActiveRules);
    q.SetInt("box_id", boxId);
    for (q.Execute(); !q.Eof(); q.Next())
        rules.push_back({q.Field("FILTERTEXT").AsText(), q.Field("FILTER_ACTIONS").AsText(), q.Field("CAPTION").AsText(),
                         nullptr});
    // Only a complete set counts: a worker left without it opens them again when used.
    messageQuery_ = std::move(messages);
    rules_ = std::move(rules);
}

std::int64_t TFilterEngineThread::LastIdOfFolder(std::int64_t folderId) {
    if (!lastIdQuery_) lastIdQuery_ = std::make_unique<db::Statement>(TrB(), kLastIdOfFolder);
    lastIdQuery_->SetInt("id", folderId);
    lastIdQuery_->Execute();
    const std::int64_t last = lastIdQuery_->Eof() ? 0 : lastIdQuery_->Field("LAST_ID").AsInt64();
    lastIdQuery_->Close();
    return last;
}

void TFilterEngineThread::SortRows(std::int64_t id) {
    // A worker whose Prepare failed tries again, and fails in its turn.
    if (!messageQuery_) OpenQueries(owner_.BoxID);
    terms_.reset();
    rows_.reset();
    std::optional<std::int64_t> lastId;
    if (mode_ == 0) lastId = LastIdOfFolder(id);
    messageQuery_->Close();
    messageQuery_->SetInt("id", id);
    messageQuery_->Execute();

    rows_ = std::make_unique<TFilterEngineMessageRows>(*messageQuery_);
    rows_->SetLastId(lastId);
    terms_ = std::make_unique<TTerms>(rows_.get());
    terms_->KeepCase = false;
    if (mode_ == 1) terms_->FirstRow();

    try {
        SortMessages();
    } catch (...) {
        // What was done before the error stays done and is reported; when even that
        // commit fails, the error that stopped the call is the one reported.
        try {
            CommitActions();
        } catch (...) {
            held_.clear();
            try {
                TrA().Rollback();
            } catch (...) {
            }
        }
        throw;
    }
    CommitActions();
}

// Every active rule is tried on every message; the conditions see the values the
// message query read before any action. The query only ever reads rows the actions
// have not changed: an action touches the current message, which is read already, or
// adds copies, which a folder sort does not reach (TFilterEngineMessageRows::SetLastId).
void TFilterEngineThread::SortMessages() {
    int actedUpon = 0;
    while (!rows_->Eof()) {
        const std::int64_t m = rows_->Id();
        bool acted = false;
        for (TFilterRule& rule : rules_) {
            if (!RuleMatches(rule)) continue;
            if (!rule.ParsedActions)
                rule.ParsedActions =
                    std::make_shared<const std::vector<TFilterAction>>(ParseFilterActions(rule.Actions));
            if (RunActions(*rule.ParsedActions, m)) {
                HoldFiltered(rule);
                acted = true;
            }
        }
        if (acted && ++actedUpon % kCommitEvery == 0) CommitActions();
        terms_->NextRow();
    }
}

bool TFilterEngineThread::RuleMatches(TFilterRule& rule) {
    try {
        terms_->SetText(rule.FilterText);
        return terms_->Evaluate();
    } catch (const db::DbError&) {
        throw;
    } catch (const std::exception& e) {
        if (!rule.FailureReported) {
            rule.FailureReported = true;
            owner_.ReportStatus(W(kRuleFailed) + rule.Caption + W(kRuleFailedReason) + e.what());
        }
        return false;
    }
}

void TFilterEngineThread::HoldFiltered(const TFilterRule& rule) {
    info_.FromEmail = messageQuery_->Field("FROMEMAIL").AsText();
    info_.MsgSize = messageQuery_->Field("MSGSIZE").AsInt();
    info_.FilterCaption = rule.Caption;
    info_.Subj = messageQuery_->Field("SUBJ").AsText();
    held_.push_back(info_);
}

void TFilterEngineThread::CommitActions() {
    if (trA_ && trA_->Active()) trA_->Commit();
    std::vector<TFilterInfo> held;
    held.swap(held_);
    for (TFilterInfo& info : held) {
        info_ = info;
        owner_.ReportFiltered(info_);
    }
}

bool TFilterEngineThread::ApplyActions(const std::string& actionsText, std::int64_t m) {
    const bool any = RunActions(ParseFilterActions(actionsText), m);
    if (any) TrA().Commit();
    return any;
}

bool TFilterEngineThread::RunActions(const std::vector<TFilterAction>& actions, std::int64_t m) {
    if (actions.empty()) return false;
    db::Transaction& tr = TrA();
    if (!tr.Active()) tr.Start();
    for (const TFilterAction& action : actions) RunAction(action, m);
    return true;
}

void TFilterEngineThread::RunAction(const TFilterAction& action, std::int64_t m) {
    switch (ActionKindOf(action.Operation)) {
        case akMove:
            try {
                RunStatement(moveStatement_, kMoveSql, "fid", action.IntValue, m);
            } catch (const std::exception&) {
                // A move that fails leaves the message where it is; the rule still counts.
            }
            break;
        case akCopy:
            try {
                RunStatement(copyStatement_, kCopySql, "fid", action.IntValue, m);
            } catch (const std::exception&) {
            }
            break;
        case akExtract:
            ExtractAttachments(action, m);
            break;
        case akFlag:
            try {
                RunStatement(flagStatement_, kFlagSql, "flag", action.IntValue & 0xFF, m);
            } catch (const std::exception& e) {
                owner_.ReportStatus(W(kFlagFailed) + e.what());
            }
            break;
        default:
            break;
    }
}

void TFilterEngineThread::RunStatement(std::unique_ptr<db::Statement>& cached, const char* sql,
                                       const char* valueParam, std::int64_t value, std::int64_t m) {
    if (!cached) cached = std::make_unique<db::Statement>(TrA(), sql);
    cached->SetInt(valueParam, value);
    cached->SetInt("id", m);
    // Another copy of the program may be changing the same message at this moment.
    db::RetryOnLockConflict([&] { cached->Execute(); });
    cached->Close();
}

// Each attachment is written on its own: one that cannot be written is a status line,
// and the attachments after it are still written. A folder that cannot be opened, or
// attachments that cannot be read, are a status line too; the other actions of the rule
// run in any case.
void TFilterEngineThread::ExtractAttachments(const TFilterAction& action, std::int64_t m) {
    try {
        TAttachmentFolder folder(action.TextValue);
        if (!attachmentQuery_) attachmentQuery_ = std::make_unique<db::Statement>(TrA(), kAttachmentsSql);
        db::Statement& q = *attachmentQuery_;
        q.SetInt("id", m);
        try {
            for (q.Execute(); !q.Eof(); q.Next()) {
                const std::string name = q.Field("FILENAME").AsText();
                const std::string data = q.Field("DATA").AsText();
                try {
                    folder.Write(name, data, static_cast<int>(action.IntValue));
                } catch (const std::exception& e) {
                    owner_.ReportStatus(W(kExtractFailed) + "\"" + name + "\": " + e.what());
                }
            }
        } catch (...) {
            q.Close();
            throw;
        }
    } catch (const std::exception& e) {
        owner_.ReportStatus(W(kExtractFailed) + e.what());
    }
}

}  // namespace qb
