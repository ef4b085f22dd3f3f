#pragma once
// How a mail job hands its events to the main thread. The windowed run implements this
// with its event loop; the headless run and the tests use DirectMainThread, which calls
// at once on the calling thread.

#include <functional>

namespace qb {

class IMainThread {
public:
    virtual ~IMainThread() = default;
    // Runs fn on the main thread and returns when it has run; called on the main thread
    // itself, it runs fn directly. Exceptions thrown by fn reach the caller.
    virtual void RunAndWait(const std::function<void()>& fn) = 0;
    // Queues fn to run on the main thread later and returns at once.
    virtual void Post(std::function<void()> fn) = 0;
};

class DirectMainThread : public IMainThread {
public:
    void RunAndWait(const std::function<void()>& fn) override { fn(); }
    void Post(std::function<void()> fn) override { fn(); }
};

// The process's DirectMainThread, for clients nobody gave another one.
IMainThread& DirectMainThreadInstance();

}  // namespace qb
