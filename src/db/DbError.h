#pragma once

#include "text/Error.h"

namespace qb::db {

// A Firebird failure; the message is Firebird's own error text, except for a lock
// conflict, which is told in words of its own (IsLockConflict).
class DbError : public qb::Error {
public:
    explicit DbError(const std::string& message, bool lockConflict = false)
        : qb::Error(message), lockConflict_(lockConflict) {}
    // True for the nowait conflicts (deadlock, update conflict, concurrent transaction).
    bool IsLockConflict() const { return lockConflict_; }

private:
    bool lockConflict_;
};

}  // namespace qb::db
