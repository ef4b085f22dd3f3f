/*
 * Drives the headless receive. Run connects the store and, for the get command, hands one mailbox,
 * or each mailbox of user 0 in id order, to RunBox. RunBox binds the shared client and filter
 * engine to that mailbox and runs one prepared receive job. Client and engine callbacks log each
 * step, and a status after a job's finish sets receiveFailed_. Stop may come from another thread
 * and acts only through the atomic stopSignal_ and the client's cancel.
 */
#include "headless/AutoMail.h"

#include <csignal>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "net/TcpClient.h"
#include "shell/AppPaths.h"
#include "shell/Func.h"
#include "text/Cp1251.h"
#include "transport/TransportSettings.h"
#include "text/Trim.h"

namespace qb {

namespace {

// auto.log keeps its last 10 MiB.
constexpr std::uintmax_t kLogLimit = 10485760;

}  // namespace

TAutoMail::TAutoMail() : logPath_(AutoLogPath()) {}

void TAutoMail::SetDatabase(db::Connection& connection, const db::ConnectionParams& params,
                            const std::string& optionsPath) {
    db_ = &connection;
    params_ = params;
    optionsPath_ = optionsPath;
    // Transport settings are read from the options file once, here, so later edits of the file do
    // not reach client_ during this run.
    TransportSettings::Load(optionsPath).ApplyTo(client_);
}

void TAutoMail::log(const std::string& text) { AppendLogLine(logPath_, text); }

void TAutoMail::Stop(int signal) {
    int none = 0;
    // Only the first signal is recorded; a second one returns here without cancelling again, and
    // the exit code reports the first.
    if (!stopSignal_.compare_exchange_strong(none, signal)) return;
    client_.Cancel();
    net::InterruptAllWaits();
}

int TAutoMail::Run(const CommandLine& commandLine) {
    TrimLogFile(logPath_, kLogLimit, false);
    try {
        std::string command = commandLine.Value("command").value_or("");
        std::string box = commandLine.Value("box").value_or("");
        std::string error;
        if (!ConnectDatabase(error)) throw Error(W("Ошибка соединения с базой: ") + error);
        // The command is compared with case, unlike the argument names, and any command other than
        // get connects and then exits with 0.
        if (command == "get") {
            box = std::string(TrimControls(box));
            if (box.empty()) {
                RunAllBoxes();
            } else if (!RunBox(box, error)) {
                throw Error(error);
            }
        }
    } catch (const std::exception& e) {
        log(std::string("ERROR: ") + e.what());
        errorLogged_ = true;
    }
    // A signal outranks an error: SIGTERM (15) gives 128 + 15 = 143 even when an ERROR line was
    // written.
    if (const int signal = stopSignal_.load(); signal != 0) {
        const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : std::to_string(signal);
        log(W("Работа прервана сигналом ") + name);
        return kExitSignalBase + signal;
    }
    if (errorLogged_) return kExitError;
    return receiveFailed_ ? kExitReceiveFailed : kExitOk;
}

bool TAutoMail::ConnectDatabase(std::string& errorText) {
    try {
        // Closing first makes every call reopen with params_. On failure Close runs again and its
        // own errors are dropped, so errorText keeps the open error.
        if (db_->IsOpen()) db_->Close();
        db_->Open(params_);
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        try {
            db_->Close();
        } catch (...) {
        }
        return false;
    }
}

int64_t TAutoMail::FindBoxId(const std::string& email) {
    try {
        db::Transaction tr(*db_);
        db::Statement q(tr, "select * from ZOLT$BOXES where email = :email");
        q.SetText("email", email).Execute();
        // Zero stands both for no such mailbox and for a failed query; RunBox turns it into the
        // not-found error. The transaction ends with the function and is rolled back.
        return q.Eof() ? 0 : q.Field("ID").AsInt64();
    } catch (const std::exception&) {
        return 0;
    }
}

void TAutoMail::SetupEngine(int64_t boxId) {
    engine_.Database = db_;
    engine_.BoxID = boxId;
    engine_.OnFiltered = [this](TFilterEngine& sender, TFilterInfo& info) { LogSorted(sender, info); };
    // A broken rule is named here once per run; the exit code does not change for it.
    engine_.OnStatus = [this](TFilterEngine&, const std::string& text) { log("FILTR - " + text); };
}

void TAutoMail::SetupClient(int64_t boxId) {
    client_.Database = db_;
    client_.BoxId = boxId;
    client_.Engine = &engine_;
    client_.OnMessage = [this](TMailClient& sender, TZOLTMessage& m) { LogFetched(sender, m); };
    client_.OnStatus = [this](TMailClient& sender, const std::string& text) { LogStatus(sender, text); };
    // Not logged; tells an error status after the job's end from its progress lines.
    client_.OnStart = [this](TMailClient&) { jobFinished_ = false; };
    client_.OnFinish = [this](TMailClient&) { jobFinished_ = true; };
}

bool TAutoMail::RunBox(const std::string& email, std::string& errorText) {
    try {
        int64_t id = FindBoxId(email);
        SetupEngine(id);
        SetupClient(id);
        if (id == 0) throw Error(W("Почтовый ящик не найден"));
        // A stop before the job starts counts as success here, and Run then reports the signal.
        if (stopSignal_ != 0) return true;
        log(W("Чтение параметров почтового ящика..."));
        std::string error;
        if (!client_.LoadBoxSettings(error))
            throw Error(W("Ошибка чтения параметров почтового ящика: ") + error);
        client_.PrepareReceive();
        // A stop that came while the job was made is not undone by the job's start.
        if (stopSignal_ != 0) client_.Cancel();
        try {
            // ReleasePrepared runs on the throwing path as well as the normal one, so the prepared
            // job is released either way.
            client_.RunPrepared();
        } catch (...) {
            client_.ReleasePrepared();
            throw;
        }
        client_.ReleasePrepared();
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

void TAutoMail::RunAllBoxes() {
    try {
        db::Transaction tr(*db_);
        // In creation order: without an order the engine may return rows as it finds them,
        // which on a shared store changes as other installations update them.
        db::Statement q(tr, "select id, email from ZOLT$BOXES where user_id = 0 order by id");
        // The stop check before each row lets the current mailbox finish its cancelled job and
        // starts no further one.
        for (q.Execute(); !q.Eof() && stopSignal_ == 0; q.Next()) {
            std::string error;
            // The first mailbox that fails ends the loop: the remaining mailboxes are skipped and
            // only that error is logged.
            if (!RunBox(q.Field("EMAIL").AsText(), error)) throw Error(error);
        }
    } catch (const std::exception& e) {
        log(std::string("ERROR: ") + e.what());
        errorLogged_ = true;
    }
}

void TAutoMail::LogStatus(TMailClient& sender, const std::string& text) {
    // A status that arrives after OnFinish is the job's error report, so it marks the run for exit
    // code 2.
    if (jobFinished_) receiveFailed_ = true;
    log(W("Ящик=") + sender.Email + ": " + text);
}

void TAutoMail::LogFetched(TMailClient&, TZOLTMessage& m) {
    log(W("FETCH - Получено письмо от ") + m.FromEmail + W(", размер: ") + std::to_string(m.Size) +
        W(" байт, тема: ") + "\"" + m.Subject + "\"");
}

void TAutoMail::LogSorted(TFilterEngine&, TFilterInfo& info) {
    log(W("FILTR - Отсортировано письмо от ") + info.FromEmail + W(" с темой ") + "\"" + info.Subj + "\"" +
        W(" размером ") + std::to_string(info.MsgSize) + W(" байт обработано правилом (") + "\"" +
        info.FilterCaption + "\"" + ")");
}

}  // namespace qb
