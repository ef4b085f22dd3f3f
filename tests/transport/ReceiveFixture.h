#pragma once
// Shared setup of the receive tests: a fresh store with one mailbox, its server settings,
// maildirs of the loopback Dovecot users, and a client whose events are recorded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestMaildir.h"
#include "support/TestStore.h"
#include "transport/MailClient.h"

namespace qb::test {

struct PopBox {
    std::string host = "127.0.0.1";
    std::string port;
    std::string user;
    std::string password;
    bool autoTls = false;
    bool fullSsl = false;
    bool delMail = false;
    int timeoutSec = 10;
    int protocol = 0;  // 0 POP3, 1 IMAP
};

class ReceiveTest : public StoreTest {
protected:
    void SetUp() override;

    // Creates a mailbox with these server settings and points the client at it.
    int64_t CreateBox(const PopBox& box);
    // Receives on the calling thread (prepared job).
    void Receive();
    // Status lines of the last receive(s), converted to UTF-8 for readable failures.
    std::vector<std::string> StatusLines() const;
    // Every event as "start", "status:<text>", "message:<uid>", "finish", "after".
    std::vector<std::string> events;

    // Store queries.
    int CountMessages();
    std::vector<std::string> StoredUids();  // by id


    TMailClient client;
    int64_t boxId = 0;

private:
    int boxes_ = 0;
};

// The status lines of a receive that logs in to host:port, finds `onServer` messages
// of which `fresh` are new, and fetches them all.
std::vector<std::string> SuccessLines(const std::string& where, int onServer, int fresh);

// A small message with CR LF line ends.
std::string SimpleMessage(const std::string& subject, const std::string& body = "Hello\r\n");

}  // namespace qb::test
