/*
 * Reads the server fixture's settings from servers.env and makes tokens that mark a test's mail.
 * It also waits for the sink to hold the messages that carry a given token.
 */
#include "support/TestServers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/TestStore.h"
#include "support/TestText.h"

namespace qb::test {

namespace {
// Lines without '=' are skipped. The value is everything after the first '=', and a later key
// overwrites an earlier one.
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

// Both lookups reread the file on each call; nothing is cached.
bool HasServerVar(const std::string& key) { return load().count(key) > 0; }

std::string ServerVar(const std::string& key) {
    auto vars = load();
    auto it = vars.find(key);
    if (it == vars.end()) throw std::runtime_error("servers.env has no " + key + " (is the servers fixture running?)");
    return it->second;
}

std::string UniqueToken() {
    // Example: pid 4242, first call, clock count ending in 004521 gives "t4242x0x4521".
    static int counter = 0;
    return "t" + std::to_string(::getpid()) + "x" + std::to_string(counter++) + "x" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

std::vector<std::string> DeliveredMessages(const std::string& token, std::size_t count) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ServerVar("QB_SMTP_SINK")) / "new";
    std::vector<std::string> found;
    // Exim delivers after its "250", in another process: wait for the files to appear.
    for (int attempt = 0; attempt < 600; ++attempt) {
        found.clear();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            const std::string text = content.str();
            // Crlf adds a CR before each LF of the stored file.
            if (text.find(token) != std::string::npos) found.push_back(Crlf(text));
        }
        if (found.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // More matching messages than count also fails this check.
    EXPECT_EQ(found.size(), count) << "messages delivered with " << token;
    return found;
}

}  // namespace qb::test
