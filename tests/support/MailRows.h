#pragma once
// Mailboxes, folders, messages and rules written straight into a test store, for the
// tests of what the mail windows show and do.

#include <cstdint>
#include <string>

#include "db/Connection.h"

namespace qb::test {

// A mailbox made by ZOLT$PR_CREATEBOX (root and four system folders) for user 0; the
// caption is UTF-8 source text. Returns its id.
std::int64_t AddBox(db::Connection& db, const std::string& caption, const std::string& email = {});
// The id of the mailbox's folder of that type, 0 when it has none.
std::int64_t FolderOf(db::Connection& db, std::int64_t boxId, int folderType);
// A user folder under parentId (UTF-8 caption).
std::int64_t AddFolder(db::Connection& db, std::int64_t parentId, const std::string& caption, int sorting = 0);

struct SampleMessage {
    std::string subject;  // UTF-8 source text
    std::string from = "sender@example.com";
    std::string to = "rcpt@example.com\r\n";
    int readFlag = 0;
    int attachments = 0;  // ZOLT$ATTCHS rows to add
    std::string lines = {};  // the raw message (LINES), as is
    std::string body = {};   // MSGBODY (UTF-8)
};
std::int64_t AddMessage(db::Connection& db, std::int64_t folderId, const SampleMessage& sample);

// A rule filed under folderId for the mailbox (UTF-8 caption). Returns its id.
std::int64_t AddRule(db::Connection& db, std::int64_t boxId, std::int64_t folderId, const std::string& caption,
                     int sorting = 0);

// The first column of the first row of a statement, as an integer.
std::int64_t QueryInt(db::Connection& db, const std::string& sql);

}  // namespace qb::test
