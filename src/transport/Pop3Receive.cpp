// The POP3 side of the receive job.

#include <charconv>
#include <optional>

#include "db/Transaction.h"
#include "rules/MessageSorter.h"
#include "text/Cp1251.h"
#include "transport/MailClient.h"
#include "transport/MessageImport.h"
#include "transport/Pop3Client.h"
#include "transport/ReceiveJob.h"

namespace qb {

namespace {

int MessageNumber(const std::string& text) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        throw Error("'" + text + W("' - недопустимое целое значение"));
    return value;
}

}  // namespace

void TReceiveJob::ReceivePop3() {
    const TJobSettings& s = job_.Settings();
    std::optional<TPop3Client> pop;
    std::string error;
    bool failed = false;
    try {
        pop.emplace(Pop3Settings{s.Host, s.Port, s.User, s.Password, s.TimeoutMs, s.AutoTLS, s.FullSSL, s.Tls});
        if (s.Engine) s.Engine->Prepare(1);
        const std::string where = s.Host + ":" + s.Port;
        job_.SetStatus(W("Подключение и авторизация к ") + where + "...");
        if (!pop->Login()) {
            std::string text = W("[~LOGIN]Ошибка авторизации(") + pop->SocketError() + ")";
            job_.SetStatus(text);
            throw Error(text);
        }
        job_.SetStatus(W("Подключение и авторизация к ") + where + " - OK");
        job_.SetStatus(W("Получение списка писем..."));
        if (!pop->Uidl(ServerList)) {
            std::string text = W("[UIDL]Ошибка получения списка ID(") + pop->SocketError() + ")";
            job_.SetStatus(text);
            throw Error(text);
        }
        job_.SetStatus(W("Получение списка писем - ОК"));
        FindNewMessages();
        PrepareImport();
        job_.CheckCancel();
        std::string raw;
        for (const std::string& entry : NewList) {
            std::size_t eq = entry.find('=');
            int number = MessageNumber(entry.substr(0, eq));
            std::string uid = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
            if (!pop->Retr(number, raw))
                throw Error(W("[UIDL]Ошибка получения сообщения: ") + uid + "(" + pop->SocketError() + ")");
            ImportMessage(raw, uid);
            // Only a committed message may go from the server.
            if (s.DelMail) pop->Dele(number);
            job_.DeliverMessage(message_);
            if (s.Engine) s.Engine->SortMessage(message_.Id);
            job_.CheckCancel();
        }
        job_.SetStatus(W("Соединение завершено - получено писем: ") + std::to_string(NewList.size()));
        if (!NewList.empty()) {
            job_.NotifyNewMail(static_cast<int>(NewList.size()));
            job_.RunConverter();
        }
    } catch (const std::exception& e) {
        failed = true;
        error = e.what();
        // Nothing half-stored survives; DELE has gone out only for committed messages.
        if (tr_ && tr_->Active()) {
            try {
                tr_->Rollback();
            } catch (const std::exception&) {
            }
        }
    }
    if (pop) pop->Quit();
    job_.DeliverFinish();
    job_.DeliverAfterReceive();
    pop.reset();
    release();
    if (failed) job_.SetStatus(error);
}

}  // namespace qb
