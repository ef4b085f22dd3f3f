#pragma once
// The send job: the outbox rows of a mailbox that are ready to go (STATUS 0), or one
// such row, go out over one SMTP connection, and every row the server accepted moves
// to the sent folder, marked read.
//
// Event order: OnStart; status lines; after the rows (or an empty outbox, or an error
// once the job has begun) QUIT, the summary line, OnFinish and OnAfterReceive; after an
// error, a last status line with its text and the client's error box. A row that fails
// is reported in its own status line and the job goes on with the next row.

#include <cstdint>
#include <memory>
#include <string>

#include "transport/MailThread.h"

namespace qb {

namespace db {
class Transaction;
}
namespace mime {
class TOutgoingMessage;
}
class TMailClient;
class TSmtpClient;

// Makes a send job from the client's current settings (not started): one outbox row,
// or the whole outbox when messageId is 0. The job keeps the store, the mailbox and its
// outbox and sent folder as they were when it was made.
std::unique_ptr<TMailThread> MakeSendJob(TMailClient& client, int64_t messageId);

class TSendJob {
public:
    explicit TSendJob(TMailThread& job);
    ~TSendJob();

    void SendMail();
    // Sends one row; its errors end in a status line of their own, and in a job for that
    // one row, in the error box when the job ends.
    void SendOne(const std::string& from, const std::string& to, int64_t id, const std::string& subject,
                 const std::string& body, const std::string& lines);
    // The composed body of a row without a stored source: the text and the row's
    // attachments.
    void BuildBody(const std::string& body, mime::TOutgoingMessage& message, int64_t id);
    // Moves the row to the sent folder and marks it read, in a transaction of its own.
    void MarkSent(int64_t id);

    // Rows the server accepted.
    int Accepted() const { return accepted_; }

private:
    void sendRows();
    void sendRow(const std::string& from, const std::string& to, int64_t id, const std::string& subject,
                 const std::string& body, const std::string& lines);
    void endSteps();
    void reportError(const std::string& text);
    void showErrorBox(const std::string& text);

    TMailThread& job_;
    std::unique_ptr<db::Transaction> work_;  // attachments and MarkSent
    std::unique_ptr<db::Transaction> rows_;  // the selected rows
    std::unique_ptr<TSmtpClient> smtp_;
    int processed_ = 0;
    int accepted_ = 0;
    std::string rowError_;  // a job for one row: why that row failed
    // A row broke off inside a mail transaction; the next one starts with RSET.
    bool transactionOpen_ = false;
};

}  // namespace qb
