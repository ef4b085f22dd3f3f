#pragma once
// SIGINT and SIGTERM (Ctrl+C, a scheduler's stop, the end of a session) end the program
// the way its own exit does: the run that is going on is asked to stop, finishes what it
// can and returns, instead of the process dying in the middle of a write or, since the
// store engine installs handlers of its own for these signals, not ending at all.
//
// CatchStopSignals blocks both signals in the calling thread, so in every thread
// started after it, and takes them on a thread of its own; call it first in main,
// before anything starts a thread. The run in progress says what a stop means through a
// TStopSignalHandler.

#include <functional>

namespace qb {

void CatchStopSignals();

// The first stop signal received (SIGINT or SIGTERM), 0 when none came.
int StopSignalReceived();

// While it lives, each stop signal calls `onStop(signal)` on the signal thread; a
// signal that came before it was made is passed on at once. One handler at a time; the
// destructor waits for a call in progress.
class TStopSignalHandler {
public:
    explicit TStopSignalHandler(std::function<void(int signal)> onStop);
    ~TStopSignalHandler();
    TStopSignalHandler(const TStopSignalHandler&) = delete;
    TStopSignalHandler& operator=(const TStopSignalHandler&) = delete;
};

}  // namespace qb
