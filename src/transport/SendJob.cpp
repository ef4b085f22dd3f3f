/*
 * Sends ready outbox rows over SMTP on a job thread. MakeSendJob copies the client's settings into
 * the job; SendMail calls sendRows, which opens two transactions, selects the rows, logs in and
 * passes each row through SendOne to sendRow. sendRow builds the message, runs one SMTP mail
 * transaction and commits the move to the sent folder through MarkSent. SendOne catches a row's
 * errors so the job goes on with the next row. A job-level error is held until endSteps has quit,
 * reported and rolled back, so its status line comes last.
 */
#include "transport/SendJob.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "mime/CommaList.h"
#include "mime/MimeWriter.h"
#include "text/Cp1251.h"
#include "transport/MailClient.h"
#include "transport/SmtpClient.h"

namespace qb {
namespace {

std::string trimmed(const std::string& text) { return std::string(mime::TrimBlanks(text)); }

// The command texts carry the opening "[", so the message reads as the command, then the server's
// reply in brackets.
[[noreturn]] void refused(const char* command, const TSmtpReply& reply) {
    throw qb::Error(W(command) + reply.Text() + "]");
}

}  // namespace

// The job receives copies of the host, port, TLS flags, store and folder ids, so later changes to
// the client do not reach a job that is already made.
std::unique_ptr<TMailThread> MakeSendJob(TMailClient& client, int64_t messageId) {
    TJobSettings s = CommonJobSettings(client);
    s.Host = client.SMTPHost;
    s.Port = std::to_string(client.SMTPPort);
    s.AutoTLS = client.SMTPAutoTLS;
    s.FullSSL = client.SMTPFullSSL;
    s.MessageId = messageId;
    s.BoxId = client.BoxId;
    s.Database = client.Database;
    s.OutboxId = client.OutboxId;
    s.SentId = client.SentId;
    return std::make_unique<TMailThread>(client, JobSend, std::move(s),
                                         [](TMailThread& job) { TSendJob(job).SendMail(); });
}

void TMailClient::StartSend(int64_t messageId) {
    Cancelled = false;
    StartJob(MakeSendJob(*this, messageId));
}

TSendJob::TSendJob(TMailThread& job) : job_(job) {}

TSendJob::~TSendJob() = default;

void TSendJob::SendMail() {
    job_.DeliverStart();
    try {
        job_.CheckCancel();
    } catch (const qb::Error& e) {
        // Cancelled before anything began: no end steps.
        reportError(e.what());
        return;
    }
    // Errors are caught here only to be reported after endSteps, which keeps the order QUIT,
    // summary, OnFinish, OnAfterReceive, then the error line and the box.
    std::string error;
    try {
        sendRows();
    } catch (const std::exception& e) {
        error = e.what();
    }
    endSteps();
    // A job-level error outranks a row error: only one box is shown.
    if (!error.empty())
        reportError(error);
    else if (!rowError_.empty())
        showErrorBox(rowError_);
}

void TSendJob::sendRows() {
    const TJobSettings& s = job_.Settings();
    if (!s.Database) throw Error(W("Нет соединения с базой данных"));
    // Two transactions are needed: rows_ holds the open cursor over the selected rows for the
    // whole loop, while work_ is restarted and committed for every row by MarkSent, and that must
    // not end the cursor.
    work_ = std::make_unique<db::Transaction>(*s.Database);
    rows_ = std::make_unique<db::Transaction>(*s.Database);
    TSmtpSettings smtp;
    smtp.Host = s.Host;
    smtp.Port = s.Port;
    smtp.User = s.User;
    smtp.Password = s.Password;
    smtp.AutoTLS = s.AutoTLS;
    smtp.FullSSL = s.FullSSL;
    smtp.Tls = s.Tls;
    smtp_ = std::make_unique<TSmtpClient>(std::move(smtp));

    // With a MessageId the query matches that row only while its status is still 0; otherwise it
    // matches every status-0 row of the outbox fixed when the job was made.
    std::string sql = s.MessageId != 0 ? "select * from ZOLT$MESSAGES where id = " + std::to_string(s.MessageId) +
                                             " and status=0"
                                       : "select * from ZOLT$MESSAGES where folder_id = " +
                                             std::to_string(s.OutboxId) + " and status = 0";
    db::Statement q(*rows_, sql);
    q.Execute();
    // An empty selection ends the job here with no login; endSteps still runs after the return.
    if (q.Eof()) {
        job_.SetStatus(W("Нет писем, подготовленных к отправке"));
        return;
    }
    std::string server = s.Host + ":" + s.Port;
    job_.SetStatus(W("Подключение и авторизация к ") + server + "...");
    job_.CheckCancel();
    if (!smtp_->Login()) throw qb::Error(W("Ошибка Login: ") + smtp_->LoginErrorText());
    job_.SetStatus(W("Подключение и авторизация к ") + server + " - OK");
    job_.CheckCancel();
    for (; !q.Eof(); q.Next()) {
        ++processed_;
        SendOne(q.Field("FROMEMAIL").AsText(), q.Field("TOEMAIL").AsText(), q.Field("ID").AsInt64(),
                q.Field("SUBJ").AsText(), q.Field("MSGBODY").AsText(), q.Field("LINES").AsText());
        // Cancel is checked between rows, so the row that has started finishes before the job
        // stops.
        job_.CheckCancel();
    }
}

void TSendJob::endSteps() {
    if (smtp_) smtp_->Quit();
    // The count is of the rows the server accepted, failed rows left out.
    job_.SetStatus(W("Отправка писем - завершено (отправлено писем: ") + std::to_string(accepted_) + ")");
    job_.DeliverFinish();
    job_.DeliverAfterReceive();
    smtp_.reset();
    // Both members are handled through pointers to the unique_ptrs, so each is rolled back when
    // active and then reset. Neither holds anything uncommitted, because work_ is committed per
    // row and rows_ only reads.
    for (auto* tr : {&work_, &rows_}) {
        if (*tr && (*tr)->Active()) {
            try {
                (*tr)->Rollback();
            } catch (const std::exception&) {
                // Nothing of ours is left uncommitted in them; the connection cleans up.
            }
        }
        tr->reset();
    }
}

void TSendJob::reportError(const std::string& text) {
    job_.SetStatus(text);
    showErrorBox(text);
}

void TSendJob::showErrorBox(const std::string& text) {
    TMailClient& client = job_.Client();
    if (client.ShowErrorBox) {
        auto show = client.ShowErrorBox;
        // The callback runs on the client's main thread; text is captured by reference, which
        // holds only while RunAndWait returns after the call.
        client.MainThread->RunAndWait([&] { show(text); });
    }
}

void TSendJob::SendOne(const std::string& from, const std::string& to, int64_t id, const std::string& subject,
                       const std::string& body, const std::string& lines) {
    std::string recipient = trimmed(to);
    job_.SetStatus(W("Отправка письма для ") + recipient + "...");
    try {
        sendRow(from, recipient, id, subject, body, lines);
    } catch (const std::exception& e) {
        const std::string text = W("Ошибка отправки письма для ") + recipient + ": " + e.what();
        job_.SetStatus(text);
        // A job for one message (the composer's) has nothing else to report: the user
        // learns of the refusal as of any other failure of the job.
        if (job_.Settings().MessageId != 0) rowError_ = text;
    }
}

void TSendJob::sendRow(const std::string& from, const std::string& to, int64_t id, const std::string& subject,
                       const std::string& body, const std::string& lines) {
    // A stored source is parsed and then has its recipients, sender and subject replaced by the
    // row's columns; a row with no source gets its body built from the text and the attachments.
    mime::TOutgoingMessage message = mime::TOutgoingMessage::Parse(lines);
    message.to = mime::SplitCommaList(to);
    message.from = from;
    message.subject = subject;
    std::string recipients = mime::RenderCommaList(message.to);
    if (lines.empty()) BuildBody(body, message, id);
    std::string text = message.Serialise();

    // What an earlier row left half done must not spoil this one.
    if (transactionOpen_) smtp_->Rset();
    // The flag is set before MAIL FROM, so any refusal below leaves it true and the next row first
    // sends RSET.
    transactionOpen_ = true;
    TSmtpReply reply = smtp_->MailFrom(mime::AddressOf(from), text.size());
    if (!reply.Positive()) refused("Команда MAIL FROM. [", reply);
    // The rendered list is split outside quotes, so a comma inside a quoted display name does not
    // split an address. A single refused recipient throws and abandons the whole row.
    for (const std::string& item : mime::SplitOutsideQuotes(recipients)) {
        std::string address = trimmed(mime::AddressOf(item));
        if (address.empty()) continue;
        reply = smtp_->RcptTo(address);
        if (!reply.Positive()) refused("Команда MAIL TO. [", reply);
    }
    reply = smtp_->Data();
    // Only 354 lets the data follow; any other reply, even a positive one, is a refusal.
    if (reply.code != 354) refused("Команда MAIL DATA. [", reply);
    reply = smtp_->SendData(text);
    if (!reply.Positive()) refused("Команда MAIL DATA. [", reply);
    transactionOpen_ = false;
    // The row is counted as soon as the server takes the data, before RSET and MarkSent run.
    ++accepted_;

    reply = smtp_->Rset();
    if (!reply.Positive()) refused("Команда RSET. [", reply);
    MarkSent(id);
}

void TSendJob::BuildBody(const std::string& body, mime::TOutgoingMessage& message, int64_t id) {
    // The alternate container gets the text part first, then one part for each attachment row of
    // the message, read through work_.
    mime::TComposedPart top = mime::MakeAlternateContainer();
    top.children.push_back(mime::MakeTextPart(body));
    db::Statement q(*work_, "select * from ZOLT$ATTCHS where MESSAGE_ID=" + std::to_string(id));
    for (q.Execute(); !q.Eof(); q.Next()) {
        top.children.push_back(mime::MakeAttachmentPart(q.Field("FILENAME").AsText(), q.Field("DATA").AsText()));
    }
    message.SetBody(std::move(top));
}

void TSendJob::MarkSent(int64_t id) {
    // A 0 id skips the update. Each row's commit is its own, so rows already sent stay in the sent
    // folder even when a later row or the job fails.
    if (id == 0) return;
    db::RestartTransaction(*work_, true);
    db::Statement q(*work_, "update ZOLT$MESSAGES set readflag = 1, folder_id = " +
                                std::to_string(job_.Settings().SentId) + " where id = " + std::to_string(id));
    q.Execute();
    work_->Commit();
}

}  // namespace qb
