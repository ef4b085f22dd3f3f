#pragma once
// Embedded Firebird opens a database file exclusively unless every process runs the
// engine in SuperClassic mode. Before the first Firebird call the program points
// FIREBIRD at a private root that says so, and FIREBIRD_LOCK at a lock folder shared
// by every process of one installation (the windowed run, the headless run, the store
// tool). An outside tool joins safely with the same two variables.

#include <string>

namespace qb::db {

// Sets the root folder used by the next call of PrepareFirebirdEnvironment. Defaults to
// the folder "firebird" beside the executable.
void SetFirebirdRoot(const std::string& folder);
std::string FirebirdRoot();

// Creates the root (firebird.conf, intl/) when missing and sets FIREBIRD and
// FIREBIRD_LOCK. Runs once per process; later calls do nothing.
void PrepareFirebirdEnvironment();

// The lock folder every process of the installation shares (FIREBIRD_LOCK): "lock" in
// the root. Other cross-process locks of the program live there too.
std::string FirebirdLockFolder();

}  // namespace qb::db
