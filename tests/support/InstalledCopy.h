#pragma once
// A copy of the built program in a folder of its own, laid out as scripts/run installs
// it (quillbay, quillbay-store, db/, auto.log beside them), sharing the tests' Firebird
// lock folder so that a test and the program coordinate on one store.

#include <string>
#include <vector>

#include "db/Connection.h"

namespace qb::test {

// Runs argv in folder cwd with extra environment entries; the exit code, or -1 when
// the process did not exit normally.
int RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
               const std::vector<std::string>& env = {});

class InstalledCopy {
public:
    InstalledCopy(const std::string& quillbay, const std::string& storeTool);

    // Creates db/ZOLT.FDB with the store tool.
    void CreateStore();
    db::ConnectionParams StoreParams() const;
    // Runs the program with the parameters from a folder other than its own.
    int Run(const std::vector<std::string>& args) const;
    std::string Log() const;  // auto.log, empty when missing

    std::string dir;        // the program's folder
    std::string elsewhere;  // the current folder of its runs
};

}  // namespace qb::test
