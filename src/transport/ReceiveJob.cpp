#include "transport/ReceiveJob.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/MessageSorter.h"
#include "text/Cp1251.h"
#include "text/Trim.h"
#include "transport/MailClient.h"
#include "transport/MessageImport.h"
#include "transport/ReceiveLock.h"
#include "transport/ReceiveServer.h"
#include "transport/StoredUid.h"

namespace qb {

std::unique_ptr<TMailThread> MakeReceiveJob(TMailClient& client) {
    TJobSettings s = CommonJobSettings(client);
    s.Host = client.POP3Host;
    s.Port = std::to_string(client.POP3Port);
    s.AutoTLS = client.POP3AutoTLS;
    s.FullSSL = client.POP3FullSSL;
    s.Protocol = client.Protocol;
    s.DelMail = client.DelMail;
    s.Engine = client.Engine;
    s.BoxId = client.BoxId;
    s.Database = client.Database;
    s.MaxMessageBytes = client.MaxMessageBytes;
    return std::make_unique<TMailThread>(client, JobReceive, std::move(s),
                                         [](TMailThread& job) { TReceiveJob(job).ReceiveMail(); });
}

TReceiveJob::TReceiveJob(TMailThread& job) : job_(job) {}

TReceiveJob::~TReceiveJob() { release(); }

void TReceiveJob::release() {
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
    TReceiveLock guard(s.Database->Params().database, s.BoxId);
    if (!guard.Owned()) {
        job_.DeliverFinish();
        job_.DeliverAfterReceive();
        release();
        job_.SetStatus(W("Получение почты этого ящика уже выполняется"));
        return;
    }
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
        // Messages stored by an earlier run that ended before it could delete them.
        if (s.DelMail && !StoredList.empty()) server->Delete(StoredList);
        PrepareImport();
        job_.CheckCancel();
        std::string raw;
        for (const std::string& entry : NewList) {
            std::size_t eq = entry.find('=');
            std::string number = entry.substr(0, eq);
            std::string uid = StoredUid(eq == std::string::npos ? std::string_view() : std::string_view(entry).substr(eq + 1));
            FetchResult fetched = server->Fetch(number, raw);
            if (fetched == FetchResult::Failed)
                throw Error(W("[UIDL]Ошибка получения сообщения: ") + uid + "(" + server->SocketError() + ")");
            if (fetched == FetchResult::Gone) {
                job_.SetStatus(W("Письмо ") + uid + W(" удалено с сервера до получения - пропущено"));
                job_.CheckCancel();
                continue;
            }
            ImportMessage(raw, uid);
            ++received;
            // Only a committed message may go from the server.
            if (s.DelMail) server->Delete({number});
            job_.DeliverMessage(message_);
            if (s.Engine) s.Engine->SortMessage(message_.Id);
            job_.CheckCancel();
        }
        job_.SetStatus(W("Соединение завершено - получено писем: ") + std::to_string(received));
        if (received > 0 && server->NotifiesNewMail()) {
            job_.NotifyNewMail(received);
            job_.RunConverter();
        }
    } catch (const std::exception& e) {
        failed = true;
        error = e.what();
        // Nothing half-stored survives; a message leaves the server only once committed.
        if (tr_ && tr_->Active()) {
            try {
                tr_->Rollback();
            } catch (const std::exception&) {
            }
        }
    }
    server->Close();
    job_.DeliverFinish();
    job_.DeliverAfterReceive();
    server.reset();
    release();
    if (failed) job_.SetStatus(error);
}

void TReceiveJob::PrepareImport() {
    importer_ = std::make_unique<TMessageImporter>(*tr_, job_.Settings().BoxId);
    importer_->Prepare();
}

void TReceiveJob::ImportMessage(const std::string& raw, const std::string& uid) {
    message_ = TZOLTMessage{};
    try {
        importer_->Import(raw, uid, message_);
    } catch (const std::exception& e) {
        // A message that cannot be stored whole would come back on every run: keep what
        // can be read of it, so the mailbox moves on.
        std::string reason = e.what();
        std::replace_if(reason.begin(), reason.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        job_.SetStatus(W("Письмо ") + uid + W(" сохранено без разбора: ") + reason);
        message_ = TZOLTMessage{};
        importer_->ImportUnparsed(raw, uid, message_);
    }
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
        std::string_view uid = space == std::string::npos ? std::string_view(line) : std::string_view(line).substr(space + 1);
        q.SetText("MSGUIDL", StoredUid(uid));
        q.Execute();
        bool known = !q.Eof();
        q.Close();
        if (known) {
            StoredList.emplace_back(TrimSpace(std::string_view(line).substr(0, space)));
            continue;
        }
        std::string entry = line;
        if (space != std::string::npos) entry[space] = '=';
        NewList.emplace_back(TrimSpace(entry));
    }
    tr.Commit();
    job_.SetStatus(W("Писем на сервере: ") + std::to_string(ServerList.size()) + W(" новых: ") +
                   std::to_string(NewList.size()));
}

}  // namespace qb
