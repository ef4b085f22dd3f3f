#pragma once
// The loopback servers started by tests/servers/start for the "servers" fixture: their
// variables from $QB_TEST_ROOT/servers/servers.env (for instance QB_TEST_CA, the CA
// file to trust, and the ports and accounts each server piece writes).

#include <cstddef>
#include <string>
#include <vector>

namespace qb::test {

// The value of KEY in servers.env; fails the test (throws) when it is missing.
std::string ServerVar(const std::string& key);
bool HasServerVar(const std::string& key);

// The messages the loopback Exim delivered into its sink that hold `token`, lines ended
// by CR LF, once there are `count` of them; the test fails if they do not arrive.
std::vector<std::string> DeliveredMessages(const std::string& token, std::size_t count);
// A token no other test uses, for subjects and addresses that find a delivered message.
std::string UniqueToken();

}  // namespace qb::test
