#pragma once
// The sorting engine: applies the active rules of one mailbox to messages. Every rule
// whose condition holds for a message has its actions carried out on it (move, copy,
// extract the attachments, mark read), and each rule is tried on every message, in the
// order the store returns the rules.
//
//   engine.BoxID = box; engine.Database = &db; engine.OnStatus = ...;
//   engine.Prepare(0); engine.SortFolder(folderId); engine.Stop();   // re-sort a folder
//   engine.Prepare(1); ... engine.SortMessage(id) per stored message  // during a receive
//
// Everything runs in the calling thread. The rules are read at Prepare; rules changed
// later are seen after the next Prepare. Errors never leave the engine: a rule whose
// condition cannot be decided (a bad pattern or script, a search cut off) is skipped
// for that message and named in one status line per Prepare, and the other rules and
// messages are sorted as usual; any other error ends the current call and arrives as a
// status text. One engine must not be used by two threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rules/FilterEngineThread.h"
#include "rules/MessageSorter.h"

namespace qb {

namespace db {
class Connection;
}

class TFilterEngine : public IMessageSorter {
public:
    TFilterEngine();
    ~TFilterEngine() override;
    TFilterEngine(const TFilterEngine&) = delete;
    TFilterEngine& operator=(const TFilterEngine&) = delete;

    // Set before Prepare.
    std::int64_t BoxID = 0;
    db::Connection* Database = nullptr;

    // A status line or an error text (Windows-1251).
    std::function<void(TFilterEngine& sender, const std::string& text)> OnStatus;
    // A message matched a rule and the rule's actions were run. Called directly in the
    // calling thread, also when that is a receive job's thread.
    std::function<void(TFilterEngine& sender, TFilterInfo& info)> OnFiltered;
    // One SortFolder or SortMessage call has ended, whatever its outcome.
    std::function<void(TFilterEngine& sender)> OnFinished;
    // When set, OnStatus and OnFinished are handed to it, which runs them on the main
    // thread and waits; when unset they are called directly.
    std::function<void(const std::function<void()>& call)> RunOnMainThread;

    // mode 0: folder mode, 1: single-message mode. Replaces the worker; reports an error
    // as a status and keeps the new worker anyway.
    void Prepare(int mode) override;
    void SortFolder(std::int64_t folderId);
    void SortMessage(std::int64_t messageId) override;
    // Frees the worker.
    void Stop();

    TFilterEngineThread* Worker() const { return worker_.get(); }

    // Reports a status through OnStatus (used by the worker).
    void ReportStatus(const std::string& text);
    void ReportFiltered(TFilterInfo& info);

private:
    void SortRows(std::int64_t id);
    void Finished();
    void OnMain(const std::function<void()>& call);

    std::unique_ptr<TFilterEngineThread> worker_;
};

}  // namespace qb
