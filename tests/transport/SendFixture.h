#pragma once
// Shared setup of the send tests: a fresh store with one mailbox whose SMTP settings
// point at the loopback Exim (or a scripted peer), outbox rows, a client whose events
// are recorded, and the messages Exim delivered into its sink.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestStore.h"
#include "transport/MailClient.h"

namespace qb::test {

struct SmtpBox {
    std::string port;  // empty: the loopback Exim's STARTTLS port
    bool autoTls = true;
    bool fullSsl = false;
    std::string password;  // empty: the right one
};

struct OutboxRow {
    std::string from;  // Windows-1251 throughout
    std::string to;
    std::string subject;
    std::string body;
    std::string lines;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> attachments;  // file name, bytes
};

struct StoredRow {
    int64_t folderId = 0;
    int readFlag = 0;
    int status = 0;
};

class SendTest : public StoreTest {
protected:
    void SetUp() override;

    void CreateBox(const SmtpBox& box);
    int64_t AddOutgoing(const OutboxRow& row);
    StoredRow Row(int64_t id);
    // Runs a send job on the calling thread.
    void Send(int64_t messageId = 0);
    // Status lines, UTF-8 for readable failures.
    std::vector<std::string> StatusLines() const;
    // The sink files holding `token`, once there are `count` of them, lines ended by
    // CR LF; the test fails if they do not arrive.
    static std::vector<std::string> Delivered(const std::string& token, size_t count);
    // A token no other test uses, for subjects and addresses.
    static std::string Token();

    // Every event: "start", "status:<text>", "finish", "after", "box:<text>" (UTF-8).
    std::vector<std::string> events;
    TMailClient client;
    int64_t boxId = 0;
};

}  // namespace qb::test
