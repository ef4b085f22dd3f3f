// The IMAP side of the receive job.
//
// Messages are identified by their unique ids, never by sequence numbers: once another
// client removes messages the sequence numbers shift, and a scheme built on them would
// skip new mail. MSGUIDL holds "uidvalidity.uid", so a mailbox whose UIDVALIDITY
// changes gets its messages again (a duplicate, never a loss).

#include <optional>

#include "db/Transaction.h"
#include "rules/MessageSorter.h"
#include "text/Cp1251.h"
#include "transport/ImapClient.h"
#include "transport/MailClient.h"
#include "transport/ReceiveJob.h"

namespace qb {

void TReceiveJob::ReceiveImap() {
    const TJobSettings& s = job_.Settings();
    std::optional<TImapClient> imap;
    std::string error;
    bool failed = false;
    try {
        imap.emplace(ImapSettings{s.Host, s.Port, s.User, s.Password, s.TimeoutMs, s.AutoTLS, s.FullSSL, s.Tls});
        if (s.Engine) s.Engine->Prepare(1);
        const std::string where = s.Host + ":" + s.Port;
        job_.SetStatus(W("Подключение и авторизация к ") + where + "...");
        if (!imap->Login()) {
            std::string text = W("[~LOGIN]Ошибка авторизации(") + imap->SocketError() + ")";
            job_.SetStatus(text);
            throw Error(text);
        }
        job_.SetStatus(W("Подключение и авторизация к ") + where + " - OK");
        job_.SetStatus(W("Получение списка писем..."));
        std::string validity;
        if (imap->Select("INBOX", validity)) {
            std::vector<std::string> uids;
            if (!imap->UidSearchAll(uids)) {
                std::string text = W("[UIDL]Ошибка получения списка ID(") + imap->SocketError() + ")";
                job_.SetStatus(text);
                throw Error(text);
            }
            // "uid uidvalidity.uid": FindNewMessages looks up the part after the blank.
            for (const auto& uid : uids) ServerList.push_back(uid + " " + validity + "." + uid);
        }
        job_.SetStatus(W("Получение списка писем - ОК"));
        FindNewMessages();
        PrepareImport();
        job_.CheckCancel();
        std::string response;
        for (const std::string& entry : NewList) {
            std::size_t eq = entry.find('=');
            std::string uid = entry.substr(0, eq);
            std::string id = eq == std::string::npos ? uid : entry.substr(eq + 1);
            if (!imap->UidFetch(uid, response))
                throw Error(W("[UIDL]Ошибка получения сообщения: ") + id + "(" + imap->SocketError() + ")");
            ImportMessage(response, id);
            // Only a committed message is flagged for deletion.
            if (s.DelMail) imap->UidStoreDeleted(uid);
            job_.DeliverMessage(message_);
            if (s.Engine) s.Engine->SortMessage(message_.Id);
            job_.CheckCancel();
        }
        job_.SetStatus(W("Соединение завершено - получено писем: ") + std::to_string(NewList.size()));
    } catch (const std::exception& e) {
        failed = true;
        error = e.what();
        if (tr_ && tr_->Active()) {
            try {
                tr_->Rollback();
            } catch (const std::exception&) {
            }
        }
    }
    if (imap) imap->Logout();
    job_.DeliverFinish();
    job_.DeliverAfterReceive();
    imap.reset();
    release();
    if (failed) job_.SetStatus(error);
}

}  // namespace qb
