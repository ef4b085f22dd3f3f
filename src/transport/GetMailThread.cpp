#include "transport/GetMailThread.h"

#include <vector>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "transport/MailClient.h"
#include "transport/MailThread.h"

namespace qb {

namespace {

std::vector<int64_t> boxesOf(db::Connection& database, int64_t userId) {
    std::vector<int64_t> ids;
    db::Transaction tr(database);
    // In creation order, as the headless run walks them: without an order the engine
    // returns rows as it finds them, which changes as the rows are updated.
    db::Statement q(tr, "select id, email from ZOLT$BOXES where user_id = :id order by id");
    q.SetInt("id", userId);
    for (q.Execute(); !q.Eof(); q.Next()) ids.push_back(q.Field("ID").AsInt64());
    tr.Commit();
    return ids;
}

// Frees the prepared job on every way out of a mailbox's receive.
class PreparedReceive {
public:
    explicit PreparedReceive(TMailClient& client) : client_(client) { client_.PrepareReceive(); }
    ~PreparedReceive() { client_.ReleasePrepared(); }
    PreparedReceive(const PreparedReceive&) = delete;
    PreparedReceive& operator=(const PreparedReceive&) = delete;

private:
    TMailClient& client_;
};

}  // namespace

TGetMailThread::TGetMailThread(IReceiveAllHost& host, TMailClient& client, db::Connection& database, int64_t userId)
    : host_(host), client_(client), database_(database), userId_(userId) {}

TGetMailThread::~TGetMailThread() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

void TGetMailThread::Start() { thread_ = std::thread([this] { execute(); }); }

void TGetMailThread::Stop() {
    stop_ = true;
    client_.Cancel();
}

void TGetMailThread::execute() {
    std::string error;
    try {
        walk();
    } catch (const CancelledError&) {
        // The user's cancel of the receive under way ends the walk without a word.
    } catch (const std::exception& e) {
        error = e.what();
    }
    IReceiveAllHost* host = &host_;
    client_.MainThread->Post([host, error] { host->WalkEnded(error); });
    // The last touch of this object: once it is seen, the owner may free it.
    finished_ = true;
}

void TGetMailThread::walk() {
    for (int64_t boxId : boxesOf(database_, userId_)) {
        if (stop_) return;
        bool ready = false;
        client_.MainThread->RunAndWait([&] { ready = host_.SetupBoxForReceive(boxId); });
        if (!ready) continue;
        try {
            receiveOne();
        } catch (...) {
            client_.MainThread->RunAndWait([&] { host_.BoxReceived(boxId); });
            throw;
        }
        client_.MainThread->RunAndWait([&] { host_.BoxReceived(boxId); });
    }
}

void TGetMailThread::receiveOne() {
    PreparedReceive prepared(client_);
    // PrepareReceive clears the cancel flag: a Stop that came just before still counts.
    if (stop_) client_.Cancel();
    client_.RunPrepared();
}

}  // namespace qb
