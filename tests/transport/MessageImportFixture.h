#pragma once
// A fresh store with one mailbox, a receive job's transaction and an importer on it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestStore.h"
#include "support/TestText.h"
#include "transport/MailBox.h"
#include "transport/MessageImport.h"

namespace qb::test {

struct StoredMessage {
    int64_t folderId = 0, boxId = 0;
    int status = -1, readFlag = -1, size = 0;
    std::string from, to, subject, body, lines, msgId, uidl;
    TDateTime created = -1;
    std::optional<std::string> attchs;
    std::vector<std::pair<std::string, std::string>> attachments;  // FILENAME, DATA in insert order
};

class MessageImportTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads a stored message in a transaction of its own.
    StoredMessage Stored(int64_t id);
    int CountWhere(const std::string& sql);

    int64_t boxId = 0;
    int64_t inboxId = 0;
    std::optional<db::Transaction> job;
    std::optional<TMessageImporter> importer;

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

}  // namespace qb::test
