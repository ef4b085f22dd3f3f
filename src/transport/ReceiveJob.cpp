/*
 * Runs one receive job for a mailbox: it takes a per-box lock, logs in, lists the server's uids
 * and splits them into already stored and new. A second thread fetches the new messages while this
 * one stores them in groups, each committed once a count, byte or time threshold is reached. tr_
 * is shared by importer_ and CommitGroup, and a message in group_ is delivered only after its
 * group commits. committed_ and StoredList decide what is deleted from the server when DelMail is
 * set. FindNewMessages, PrepareImport and ReceiveNew must run in that order, and release()
 * destroys the importer before the transaction.
 */
#include "transport/ReceiveJob.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/MessageSorter.h"
#include "text/Cp1251.h"
#include "text/Trim.h"
#include "transport/MailClient.h"
#include "transport/MessageImport.h"
#include "transport/ReceiveLock.h"
#include "transport/FetchQueue.h"
#include "transport/ReceiveServer.h"
#include "transport/StoredUid.h"

namespace qb {

// Adds the delete flag and the three commit thresholds to the read settings. The job body builds a
// TReceiveJob on the mail thread.
std::unique_ptr<TMailThread> MakeReceiveJob(TMailClient& client) {
    TJobSettings s = ReadingJobSettings(client);
    s.DelMail = client.DelMail;
    s.CommitMessages = client.CommitMessages;
    s.CommitBytes = client.CommitBytes;
    s.CommitMs = client.CommitMs;
    return std::make_unique<TMailThread>(client, JobReceive, std::move(s),
                                         [](TMailThread& job) { TReceiveJob(job).ReceiveMail(); });
}

TReceiveJob::TReceiveJob(TMailThread& job) : job_(job) {}

TReceiveJob::~TReceiveJob() { release(); }

void TReceiveJob::release() {
    // Goes first because the importer's statements belong to tr_.
    importer_.reset();
    tr_.reset();  // rolls back whatever was not committed
    ServerList.clear();
    NewList.clear();
}

void TReceiveJob::ReceiveMail() {
    job_.DeliverStart();
    job_.RefreshCancel();
    job_.CheckCancel();
    const TJobSettings& s = job_.Settings();
    if (!s.Database) throw Error(W("Нет соединения с базой данных"));
    tr_ = std::make_unique<db::Transaction>(*s.Database);
    // The lock is keyed by database and box id. When another run holds it, the job reports this
    // and returns without contacting the server.
    TReceiveLock guard(s.Database->Params().database, s.BoxId, s.Database);
    if (!guard.Owned()) {
        job_.DeliverFinish();
        job_.DeliverAfterReceive();
        release();
        job_.SetStatus(W("Получение почты этого ящика уже выполняется"));
        return;
    }
    // Any nonzero Protocol selects IMAP.
    Receive(s.Protocol != 0 ? MakeImapServer(s) : MakePop3Server(s));
}

void TReceiveJob::Receive(std::unique_ptr<IReceiveServer> server) {
    const TJobSettings& s = job_.Settings();
    std::string error;
    bool failed = false;
    int received = 0;
    try {
        if (s.Engine) s.Engine->Prepare(1);
        const std::string where = s.Host + ":" + s.Port;
        job_.SetStatus(W("Подключение и авторизация к ") + where + "...");
        if (!server->Login()) {
            // The throw is caught below, so Close, the delivery notices and release still happen.
            std::string text = W("[~LOGIN]Ошибка авторизации(") + server->SocketError() + ")";
            job_.SetStatus(text);
            throw Error(text);
        }
        job_.SetStatus(W("Подключение и авторизация к ") + where + " - OK");
        job_.SetStatus(W("Получение списка писем..."));
        if (!server->List(ServerList)) {
            std::string text = W("[UIDL]Ошибка получения списка ID(") + server->SocketError() + ")";
            job_.SetStatus(text);
            throw Error(text);
        }
        job_.SetStatus(W("Получение списка писем - ОК"));
        FindNewMessages();
        PrepareImport();
        job_.CheckCancel();
        received = ReceiveNew(*server);
        job_.SetStatus(W("Соединение завершено - получено писем: ") + std::to_string(received));
        if (received > 0 && server->NotifiesNewMail()) {
            job_.NotifyNewMail(received);
            job_.RunConverter();
        }
    } catch (const std::exception& e) {
        failed = true;
        // Only the group not yet committed is lost; groups already committed stay in committed_
        // and are still deleted below.
        error = e.what();
        // Nothing half-stored survives; a message leaves the server only once committed.
        if (tr_ && tr_->Active()) {
            try {
                tr_->Rollback();
            } catch (const std::exception&) {
            }
        }
    }
    // The committed messages, and those an earlier run stored but could not delete.
    if (s.DelMail) {
        // StoredList holds messages a previous run already stored; they are deleted again, since
        // that run may have stored them without deleting them. This also runs after a failure.
        std::vector<std::string> stored = StoredList;
        stored.insert(stored.end(), committed_.begin(), committed_.end());
        if (!stored.empty()) server->Delete(stored);
    }
    server->Close();
    job_.DeliverFinish();
    job_.DeliverAfterReceive();
    server.reset();
    release();
    // Set last, so the error is the final status shown.
    if (failed) job_.SetStatus(error);
}

namespace {

// How often the store side looks at the cancel flag while it waits for the network.
constexpr auto kCancelPoll = std::chrono::milliseconds(100);
// The bytes of fetched messages waiting for the store side. One message larger than this
// still passes, alone.
constexpr std::size_t kQueueBytes = std::size_t{16} << 20;

std::string oneLine(std::string text) {
    // Keeps an exception text on one status line.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

int TReceiveJob::ReceiveNew(IReceiveServer& server) {
    using Clock = std::chrono::steady_clock;
    const TJobSettings& s = job_.Settings();
    std::vector<std::string> numbers;
    std::unordered_map<std::string, std::string> uids;  // number -> stored uid
    for (const std::string& entry : NewList) {
        std::size_t eq = entry.find('=');
        numbers.push_back(entry.substr(0, eq));
        // "3=abc" gives the number "3" with StoredUid("abc"). An entry without '=' gets StoredUid
        // of an empty view.
        uids[numbers.back()] = StoredUid(eq == std::string::npos ? std::string_view() : std::string_view(entry).substr(eq + 1));
    }
    auto uidOf = [&](const std::string& number) {
        auto it = uids.find(number);
        // An unknown number stands in as its own uid in status texts.
        return it == uids.end() ? number : it->second;
    };

    TFetchQueue queue(kQueueBytes);
    std::thread fetcher([&] {
        try {
            server.FetchMany(numbers, [&](const std::string& number, FetchResult result, std::string& raw) {
                TFetched item{number, result, std::move(raw), {}};
                if (result == FetchResult::Failed)
                    item.error = W("[UIDL]Ошибка получения сообщения: ") + uidOf(number) + "(" + server.SocketError() + ")";
                // Returning false ends the fetch run, either when the queue is closed or after a
                // failed fetch.
                return queue.Push(std::move(item)) && result != FetchResult::Failed;
            });
        } catch (const std::exception& e) {
            // An exception from the server becomes one Failed item, so the store side ends with
            // its text.
            queue.Push(TFetched{{}, FetchResult::Failed, {}, e.what()});
        }
        queue.Finish();
    });
    // However the store side ends, the fetching stops (only replies on the way are read).
    struct Stopper {
        TFetchQueue& queue;
        std::thread& thread;
        ~Stopper() {
            queue.Close();
            if (thread.joinable()) thread.join();
        }
    } stopper{queue, fetcher};

    const auto commitAfter = std::chrono::milliseconds(s.CommitMs);
    std::string failure;
    int received = 0;
    TFetched item;
    for (;;) {
        // Waits at most 100 ms so cancellation is noticed. With CommitMs 2000 and a group started
        // at t, a pop at t+1950 waits only until t+2000.
        Clock::time_point deadline = Clock::now() + kCancelPoll;
        if (groupMessages_ > 0) deadline = std::min(deadline, groupStart_ + commitAfter);
        TFetchQueue::Popped popped = queue.Pop(item, deadline);
        job_.RefreshCancel();
        // On cancel, the messages staged so far are still committed after the loop.
        if (job_.CancelCopy() || popped == TFetchQueue::Popped::End) break;
        if (popped == TFetchQueue::Popped::Timeout) {
            if (groupMessages_ > 0 && Clock::now() >= groupStart_ + commitAfter) CommitGroup();
            continue;
        }
        if (item.result == FetchResult::Failed) {
            failure = item.error;
            break;
        }
        const std::string uid = uidOf(item.number);
        if (item.result == FetchResult::Gone) {
            // An entry with Id 0 carries only a status, shown at the next commit, and is not
            // counted as received.
            group_.push_back(Pending{{}, {}, W("Письмо ") + uid + W(" удалено с сервера до получения - пропущено")});
            continue;
        }
        try {
            // A throw here means even the unparsed form failed; its savepoint has already undone
            // that message.
            StageMessage(item.raw, uid, item.number);
        } catch (const std::exception& e) {
            failure = e.what();
            break;
        }
        ++received;
        groupBytes_ += item.raw.size();
        // Frees the message text before the next pop.
        item.raw = std::string();
        if (groupMessages_ >= s.CommitMessages || groupBytes_ >= s.CommitBytes) CommitGroup();
    }
    queue.Close();
    // Also runs after a failure or a cancel, so every staged message is committed and becomes
    // eligible for deletion.
    CommitGroup();
    if (!failure.empty()) throw Error(failure);
    job_.CheckCancel();
    return received;
}

void TReceiveJob::StageMessage(const std::string& raw, const std::string& uid, const std::string& number) {
    // A group's time limit counts from its first message.
    if (groupMessages_ == 0) groupStart_ = std::chrono::steady_clock::now();
    TZOLTMessage message;
    try {
        importer_->Stage(raw, uid, message);
    } catch (const std::exception& e) {
        // A message that cannot be stored whole would come back on every run: keep what
        // can be read of it, so the mailbox moves on.
        group_.push_back(Pending{{}, {}, W("Письмо ") + uid + W(" сохранено без разбора: ") + oneLine(e.what())});
        message = TZOLTMessage{};
        importer_->StageUnparsed(raw, uid, message);
    }
    group_.push_back(Pending{std::move(message), number, {}});
    ++groupMessages_;
}

void TReceiveJob::CommitGroup() {
    // When Commit throws, group_ is left intact and nothing is delivered.
    if (tr_->Active()) tr_->Commit();
    std::vector<Pending> group;
    group.swap(group_);
    groupMessages_ = 0;
    groupBytes_ = 0;
    const TJobSettings& s = job_.Settings();
    for (Pending& p : group) {
        if (p.message.Id == 0) {
            job_.SetStatus(p.status);
            continue;
        }
        // Only numbers of committed messages are added for deletion from the server.
        committed_.push_back(p.number);
        job_.DeliverMessage(p.message);
        if (s.Engine) s.Engine->SortMessage(p.message.Id);
    }
}

void TReceiveJob::PrepareImport() {
    importer_ = std::make_unique<TMessageImporter>(*tr_, job_.Settings().BoxId);
    importer_->Prepare();
    // The lookup of the inbox is no part of any group.
    tr_->Commit();
}

void TReceiveJob::FindNewMessages() {
    job_.SetStatus(W("Проверка новых писем (всего ") + std::to_string(ServerList.size()) + ")...");
    NewList.clear();
    StoredList.clear();
    const TJobSettings& s = job_.Settings();
    db::Transaction tr(*s.Database);
    db::Statement q(tr, "select id from ZOLT$MESSAGES where box_id = " + std::to_string(s.BoxId) +
                            " and MSGUIDL=:MSGUIDL");
    for (const std::string& line : ServerList) {
        std::size_t space = line.find(' ');
        // A UIDL line is "number uid". A line without a space is used whole, as both uid and
        // number.
        std::string_view uid = space == std::string::npos ? std::string_view(line) : std::string_view(line).substr(space + 1);
        // Uses the same StoredUid form that ReceiveNew passes to the importer, so stored rows
        // match.
        q.SetText("MSGUIDL", StoredUid(uid));
        q.Execute();
        bool known = !q.Eof();
        q.Close();
        if (known) {
            StoredList.emplace_back(TrimSpace(std::string_view(line).substr(0, space)));
            continue;
        }
        std::string entry = line;
        // "3 abc" becomes "3=abc", the form ReceiveNew splits.
        if (space != std::string::npos) entry[space] = '=';
        NewList.emplace_back(TrimSpace(entry));
    }
    // A short read-only transaction of its own, separate from tr_.
    tr.Commit();
    job_.SetStatus(W("Писем на сервере: ") + std::to_string(ServerList.size()) + W(" новых: ") +
                   std::to_string(NewList.size()));
}

}  // namespace qb
