/*
 * Loads one mailbox's settings and folder ids from the store and runs its mail jobs, either one
 * held job on the caller's thread or each started job on a thread of its own. Started threads are
 * nodes of running_ under runningMutex_. Each thread sets its node's done flag when its job ends.
 * StartJob joins and erases done nodes before adding one, and WaitForJobs takes the whole list and
 * joins it, so a finished thread counts for HasJobs until one of those reaps it.
 */
#include "transport/MailClient.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/Cp1251.h"
#include "transport/MailThread.h"
#include "transport/ReceiveJob.h"
#include "transport/ServerSettings.h"

namespace qb {

TMailClient::TMailClient() = default;

// Cancel first so running jobs can stop at their next cancel test, then join them while the client
// they refer to still exists; the password bytes are overwritten last.
TMailClient::~TMailClient() {
    Cancel();
    WaitForJobs();
    std::fill(Password.begin(), Password.end(), '\0');
}

bool TMailClient::LoadBoxSettings(std::string& errorText) {
    try {
        if (!Database) throw Error(W("Нет соединения с базой данных"));
        db::Transaction tr(*Database);
        std::string serverIni;
        {
            db::Statement q(tr, "select * from ZOLT$BOXES where id = :ID");
            q.SetInt("ID", BoxId);
            q.Execute();
            // With no row, serverIni stays empty, and Signature and Email below come out empty.
            if (!q.Eof()) serverIni = q.Field("SERVERINI").AsText();
            const TServerSettings ini = TServerSettings::FromStored(serverIni, Cipher);
            SMTPHost = ini.SMTPHost;
            SMTPPort = static_cast<int>(NumberOr(ini.SMTPPort, 25));
            SMTPAutoTLS = ini.SMTPAutoTLS;
            SMTPFullSSL = ini.SMTPFullSSL;
            Signature = q.Eof() ? std::string() : q.Field("SIGNATURE").AsText();
            Email = q.Eof() ? std::string() : q.Field("EMAIL").AsText();
            Protocol = ini.Protocol;
            DelMail = ini.DelMail;
            POP3Host = ini.POP3Host;
            POP3Port = static_cast<int>(NumberOr(ini.POP3Port, 110));
            User = ini.User;
            Password = ini.Password;
            POP3AutoTLS = ini.POP3AutoTLS;
            POP3FullSSL = ini.POP3FullSSL;
            TimeoutMs = TimeoutMsOf(ini.ServerTimeOut);
            AllowUntrustedCert = ini.AllowUntrustedCert;
        }
        // Only folder types 1, 2 and 3 are read; a type with no row leaves its id as it was.
        db::Statement f(tr, "select id, folder_type from ZOLT$FOLDERS where FOLDER_TYPE in (1,2,3) and box_id = " +
                                std::to_string(BoxId));
        for (f.Execute(); !f.Eof(); f.Next()) {
            int64_t id = f.Field("ID").AsInt64();
            switch (f.Field("FOLDER_TYPE").AsInt()) {
                case 1: InboxId = id; break;
                case 2: OutboxId = id; break;
                case 3: SentId = id; break;
            }
        }
        tr.Commit();
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

void TMailClient::PrepareReceive() {
    Cancelled = false;
    prepared_ = MakeReceiveJob(*this);
}

void TMailClient::RunPrepared() {
    if (!prepared_) return;
    // The job stays held until ReleasePrepared; running it twice receives nothing twice.
    auto job = std::move(prepared_);
    job->Run();
}

void TMailClient::ReleasePrepared() { prepared_.reset(); }

void TMailClient::StartReceive() {
    Cancelled = false;
    StartJob(MakeReceiveJob(*this));
}

void TMailClient::reapFinished() {
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->done) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

void TMailClient::StartJob(std::unique_ptr<TMailThread> job) {
    std::lock_guard lock(runningMutex_);
    reapFinished();
    Running& slot = running_.emplace_back();
    // slot refers to a std::list node, whose address stays the same while other nodes are added,
    // erased or spliced away.
    slot.thread = std::thread([job = std::move(job), &slot]() mutable {
        try {
            job->Run();
        } catch (...) {
            // An error that escapes the routine ends the thread without a report.
        }
        job.reset();
        slot.done = true;
    });
}

bool TMailClient::HasJobs() {
    std::lock_guard lock(runningMutex_);
    return !running_.empty();
}

void TMailClient::WaitForJobs() {
    std::list<Running> all;
    {
        std::lock_guard lock(runningMutex_);
        // Joining after the lock is released lets StartJob go on meanwhile; jobs started after the
        // splice are not waited for.
        all.splice(all.end(), running_);
    }
    for (auto& r : all) r.thread.join();
}

}  // namespace qb
