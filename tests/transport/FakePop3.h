#pragma once
// A scripted POP3 server session for what Dovecot will not do: refuse APOP or UIDL,
// fail or cut a RETR, refuse a TOP, stay silent, greet without "+OK".

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/ScriptedPeer.h"

namespace qb::test {

struct FakePop3 {
    std::string greeting = "+OK ready";
    std::vector<std::pair<std::string, std::string>> messages;  // uid, raw (CR LF lines)
    bool refuseApop = false;
    bool hangUpOnApop = false;  // closes without a reply
    bool refuseUidl = false;
    int failRetr = 0;  // message number answered with -ERR
    int cutRetr = 0;   // message number whose reply is cut off half-way
    int failTop = 0;   // message number whose TOP is answered with -ERR
    bool silentAfterGreeting = false;
    std::function<void(int number)> onDele;  // runs on the peer thread
    std::function<void(int number)> onTop;   // runs on the peer thread before the reply

    // Serves one connection until QUIT or until the client goes.
    void operator()(PeerLink& c) const;

private:
    // A message as it goes on the wire: every line that begins with "." gets one more.
    static std::string stuffed(const std::string& raw);
};

}  // namespace qb::test
