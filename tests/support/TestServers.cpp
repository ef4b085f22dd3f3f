#include "support/TestServers.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include "support/TestStore.h"

namespace qb::test {

namespace {
std::map<std::string, std::string> load() {
    std::map<std::string, std::string> vars;
    std::ifstream in(TestRoot() + "/servers/servers.env");
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return vars;
}
}  // namespace

bool HasServerVar(const std::string& key) { return load().count(key) > 0; }

std::string ServerVar(const std::string& key) {
    auto vars = load();
    auto it = vars.find(key);
    if (it == vars.end()) throw std::runtime_error("servers.env has no " + key + " (is the servers fixture running?)");
    return it->second;
}

}  // namespace qb::test
