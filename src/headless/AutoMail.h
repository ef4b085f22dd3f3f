#pragma once
// TAutoMail: the headless run. Opens the store, receives the new mail of one mailbox
// (command=get box=ADDRESS) or of every mailbox of user 0 (box empty or missing), lets
// each mailbox's rules sort every message as it arrives, and writes every step to
// auto.log beside the executable. Everything runs in the calling thread.
//
// Exit codes (Run's result): 0 the run did what was asked; 1 an "ERROR: " line was
// written; 2 every requested mailbox was reached but at least one receive job ended
// with an error status (a refused login, a failed fetch); 128 + the signal's number
// (130 for SIGINT, 143 for SIGTERM) when a stop signal ended the run early.

#include <atomic>
#include <cstdint>
#include <string>

#include "db/Connection.h"
#include "headless/CommandLine.h"
#include "rules/FilterEngine.h"
#include "transport/MailClient.h"

namespace qb {

class TAutoMail {
public:
    enum ExitCode { kExitOk = 0, kExitError = 1, kExitReceiveFailed = 2, kExitSignalBase = 128 };

    TAutoMail();
    TAutoMail(const TAutoMail&) = delete;
    TAutoMail& operator=(const TAutoMail&) = delete;

    // The connection to use, how to open it, and where options.ini is.
    void SetDatabase(db::Connection& connection, const db::ConnectionParams& params,
                     const std::string& optionsPath);
    // Where the log goes (auto.log beside the executable unless set).
    void SetLogPath(const std::string& path) { logPath_ = path; }

    int Run(const CommandLine& commandLine);
    // A stop signal: the receive in progress is cancelled as the cancel command does
    // (what is stored stays), waits on servers end at once, no further mailbox is
    // started, and Run returns 128 + signal. Callable from any thread.
    void Stop(int signal);

    bool ConnectDatabase(std::string& errorText);
    bool RunBox(const std::string& email, std::string& errorText);
    void RunAllBoxes();
    int64_t FindBoxId(const std::string& email);
    void SetupEngine(int64_t boxId);
    void SetupClient(int64_t boxId);

    void LogStatus(TMailClient& sender, const std::string& text);
    void LogFetched(TMailClient& sender, TZOLTMessage& message);
    void LogSorted(TFilterEngine& sender, TFilterInfo& info);

private:
    void log(const std::string& text);

    db::Connection* db_ = nullptr;
    db::ConnectionParams params_;
    std::string optionsPath_;
    std::string logPath_;
    TMailClient client_;
    TFilterEngine engine_;
    bool errorLogged_ = false;
    bool receiveFailed_ = false;
    bool jobFinished_ = false;  // the current job's end events have been delivered
    std::atomic<int> stopSignal_{0};
};

}  // namespace qb
