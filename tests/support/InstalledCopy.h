#pragma once
// A copy of the built program in a folder of its own, laid out as scripts/run installs
// it (quillbay, quillbay-store, options.ini, db/, auto.log beside them), sharing the
// tests' Firebird lock folder so that a test and the program coordinate on one store.
// Its store is either embedded (db/ZOLT.FDB) or a store on the loopback Firebird server
// of the "servers" fixture, named in the copy's options.ini.

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace qb::test {

enum class StoreKind { Embedded, Server };
std::string KindName(StoreKind kind);  // "Embedded", "Server": test names
inline void PrintTo(StoreKind kind, std::ostream* os) { *os << KindName(kind); }

// Runs argv in folder cwd with extra environment entries; the exit code, or -1 when
// the process did not exit normally.
int RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
               const std::vector<std::string>& env = {});
// Starts argv in folder cwd without waiting for it.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env = {});
// The exit code of a started process; -1 when it ended by a signal, -2 when it did not
// end within timeoutMs (it is then killed).
int WaitForExit(pid_t pid, int timeoutMs);

// Connection parameters for a new store file (not created yet) on the fixture's server.
db::ConnectionParams NewServerStoreParams();

class InstalledCopy {
public:
    InstalledCopy(const std::string& quillbay, const std::string& storeTool, StoreKind kind = StoreKind::Embedded);

    // Creates the store with the store tool: db/ZOLT.FDB, or a new store on the server,
    // which options.ini then names with its login.
    void CreateStore();
    // Points this copy at the server store of another copy (a second installation).
    void ShareStoreOf(const InstalledCopy& other);
    db::ConnectionParams StoreParams() const;
    // Runs the program with the parameters from a folder other than its own.
    int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const;
    // Starts the program like Run without waiting for it.
    pid_t Start(const std::vector<std::string>& args) const;
    std::string Log() const;  // auto.log, empty when missing
    std::string Options() const { return dir + "/options.ini"; }

    std::string dir;        // the program's folder
    std::string elsewhere;  // the current folder of its runs
    StoreKind kind;

private:
    void WriteStoreSettings(const db::ConnectionParams& params) const;
    db::ConnectionParams server_;
};

}  // namespace qb::test
