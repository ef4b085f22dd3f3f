#include "support/InstalledCopy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TestStore.h"

namespace fs = std::filesystem;

namespace qb::test {

int RunProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

InstalledCopy::InstalledCopy(const std::string& quillbay, const std::string& storeTool) {
    dir = NewTempFolder("dist");
    elsewhere = NewTempFolder("cwd");
    fs::copy_file(quillbay, dir + "/quillbay");
    fs::copy_file(storeTool, dir + "/quillbay-store");
    // The root must be a real folder (the engine refuses a linked charset library); the
    // lock folder is the tests' own.
    fs::create_directories(dir + "/firebird");
    fs::create_directory_symlink(TestRoot() + "/firebird/lock", dir + "/firebird/lock");
}

void InstalledCopy::CreateStore() {
    fs::create_directories(dir + "/db");
    ASSERT_EQ(RunProcess({dir + "/quillbay-store", "create", dir + "/db/ZOLT.FDB"}, elsewhere), 0);
}

db::ConnectionParams InstalledCopy::StoreParams() const {
    db::ConnectionParams p = NewStoreParams();
    p.database = dir + "/db/ZOLT.FDB";
    return p;
}

int InstalledCopy::Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{dir + "/quillbay"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, elsewhere);
}

std::string InstalledCopy::Log() const {
    std::ifstream in(dir + "/auto.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qb::test
