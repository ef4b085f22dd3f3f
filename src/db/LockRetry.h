#pragma once
// Runs a step of a nowait transaction again when it meets a lock conflict: another
// attachment (another copy of the program, another machine on a shared server store)
// has changed the same row and not committed yet. Most such holders commit within a
// moment, so a few short pauses are enough; after the last attempt the conflict goes to
// the caller (DbError, IsLockConflict, with a text in words). A failed statement undoes
// only itself, so the transaction may run it again.

#include <chrono>
#include <thread>

#include "db/DbError.h"

namespace qb::db {

// Attempts and the first pause; each pause doubles (20 + 40 + 80 + 160 ms at most).
inline constexpr int kLockAttempts = 5;
inline constexpr std::chrono::milliseconds kFirstLockPause{20};

template <typename Step>
decltype(auto) RetryOnLockConflict(Step&& step) {
    auto pause = kFirstLockPause;
    for (int attempt = 1;; ++attempt) {
        try {
            return step();
        } catch (const DbError& e) {
            if (!e.IsLockConflict() || attempt == kLockAttempts) throw;
        }
        std::this_thread::sleep_for(pause);
        pause *= 2;
    }
}

}  // namespace qb::db
