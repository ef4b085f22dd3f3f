#pragma once
// The loopback servers started by tests/servers/start for the "servers" fixture: their
// variables from $QB_TEST_ROOT/servers/servers.env (for instance QB_TEST_CA, the CA
// file to trust, and the ports and accounts each server piece writes).

#include <string>

namespace qb::test {

// The value of KEY in servers.env; fails the test (throws) when it is missing.
std::string ServerVar(const std::string& key);
bool HasServerVar(const std::string& key);

}  // namespace qb::test
