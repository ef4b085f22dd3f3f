/*
 * Turns SIGINT and SIGTERM into calls on one shared handler. A detached thread waits for them with
 * sigwait and passes each to deliver, which records the first signal and calls the current
 * TStopSignalHandler's function under the shared mutex.
 */
#include "shell/StopSignals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace qb {

namespace {

struct State {
    std::mutex mutex;  // held while the handler is set, cleared or called
    std::function<void(int)> handler;
    std::atomic<int> received{0};
};

State& state() {
    static State s;
    return s;
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void deliver(int signal) {
    State& s = state();
    int none = 0;
    // Only the first signal is kept. It is stored before locking, so StopSignalReceived sees it
    // even while a handler call holds the mutex.
    s.received.compare_exchange_strong(none, signal);
    std::lock_guard lock(s.mutex);
    if (s.handler) s.handler(signal);
}

}  // namespace

void CatchStopSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t set = stopSet();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        // Waits for ever; the process ends with it still waiting.
        std::thread([set] {
            for (;;) {
                int signal = 0;
                if (sigwait(&set, &signal) == 0) deliver(signal);
            }
        }).detach();
    });
}

int StopSignalReceived() { return state().received.load(); }

TStopSignalHandler::TStopSignalHandler(std::function<void(int)> onStop) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.handler = std::move(onStop);
    // This catch-up call runs on the constructing thread, under the lock.
    if (const int signal = s.received.load(); signal != 0) s.handler(signal);
}

TStopSignalHandler::~TStopSignalHandler() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.handler = nullptr;
}

}  // namespace qb
