/*
 * Builds a job's settings as copies of its client's fields, and delivers the job's events through
 * the client's slots. A refresh reads the client's Cancelled flag into cancelCopy_, which is the
 * only thing CheckCancel tests, so a cancel takes effect only after the next refresh. Events other
 * than OnMessage and the new-mail notice go through MainThread->RunAndWait, so the job waits until
 * the handler returns.
 */
#include "transport/MailThread.h"

#include <nlohmann/json.hpp>

#include "shell/AppPaths.h"
#include "text/Cp1251.h"
#include "transport/MailClient.h"

namespace qb {

TJobSettings CommonJobSettings(const TMailClient& client) {
    TJobSettings s;
    s.TimeoutMs = client.TimeoutMs;
    s.User = client.User;
    s.Password = client.Password;
    // Allowing untrusted certificates turns off peer verification.
    s.Tls.verifyPeer = !client.AllowUntrustedCert;
    s.Tls.caFile = DiskPath(client.TlsCaFile);
    return s;
}

TJobSettings ReadingJobSettings(const TMailClient& client) {
    TJobSettings s = CommonJobSettings(client);
    s.Host = client.POP3Host;
    s.Port = std::to_string(client.POP3Port);
    s.AutoTLS = client.POP3AutoTLS;
    s.FullSSL = client.POP3FullSSL;
    s.Protocol = client.Protocol;
    s.Engine = client.Engine;
    s.BoxId = client.BoxId;
    s.Database = client.Database;
    s.MaxMessageBytes = client.MaxMessageBytes;
    return s;
}

CancelledError::CancelledError() : qb::Error(W("Прервано пользователем")) {}

TMailThread::TMailThread(TMailClient& client, TJobKind kind, TJobSettings settings, Routine routine)
    : client_(client), kind_(kind), settings_(std::move(settings)), routine_(std::move(routine)) {}

TMailThread::~TMailThread() {
    // The password copy does not outlive the job in freed memory.
    std::fill(settings_.Password.begin(), settings_.Password.end(), '\0');
}

void TMailThread::RefreshCancel() { cancelCopy_ = client_.Cancelled.load(); }

void TMailThread::CheckCancel() const {
    if (cancelCopy_) throw CancelledError();
}

void TMailThread::onMain(const std::function<void()>& fn) { client_.MainThread->RunAndWait(fn); }

void TMailThread::SetStatus(const std::string& text) {
    RefreshCancel();
    // Empty or all-whitespace text is skipped, but only after the cancel copy has been refreshed.
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return;
    if (client_.OnStatus) onMain([&] { client_.OnStatus(client_, text); });
    // Refreshed again so that a cancel made by the handler is seen at once.
    RefreshCancel();
}

void TMailThread::DeliverStart() {
    RefreshCancel();
    if (client_.OnStart) onMain([&] { client_.OnStart(client_); });
}

void TMailThread::DeliverFinish() {
    RefreshCancel();
    if (client_.OnFinish) onMain([&] { client_.OnFinish(client_); });
}

void TMailThread::DeliverAfterReceive() {
    RefreshCancel();
    if (client_.OnAfterReceive) onMain([&] { client_.OnAfterReceive(client_); });
}

void TMailThread::DeliverListingStart() {
    RefreshCancel();
    if (client_.OnListingStart) onMain([&] { client_.OnListingStart(client_); });
}

void TMailThread::DeliverListingFinish() {
    // Unlike the other deliveries, this one leaves the cancel copy as it was.
    if (client_.OnListingFinish) onMain([&] { client_.OnListingFinish(client_); });
}

void TMailThread::DeliverListing(const nlohmann::json& result) {
    RefreshCancel();
    if (client_.OnListing) onMain([&] { client_.OnListing(client_, result); });
}

void TMailThread::DeliverMessage(TZOLTMessage& message) {
    // Called on the job's thread, not through MainThread; the refresh follows the handler.
    if (client_.OnMessage) client_.OnMessage(client_, message);
    RefreshCancel();
}

void TMailThread::NotifyNewMail(int count) {
    if (client_.NotifyNewMail) {
        // The slot is copied so the posted call does not read the client's slot when it runs
        // later.
        auto notify = client_.NotifyNewMail;
        client_.MainThread->Post([notify, count] { notify(count); });
    }
}

void TMailThread::RunConverter() {
    if (!client_.RunConverter) return;
    // An empty text means the converter started.
    if (const std::string error = client_.RunConverter(); !error.empty()) SetStatus(error);
}

}  // namespace qb
