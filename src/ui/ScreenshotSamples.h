#pragma once
// Sample mail for the pictures of the windows: two mailboxes with folders and messages
// of every kind the viewer shows (HTML, plain text with attachments, Cyrillic text in
// another charset), stored through the same import as received mail.

#include <cstdint>

namespace qb::db {
class Connection;
}

namespace qb::ui {

struct TSampleMail {
    std::int64_t box = 0;
    std::int64_t inbox = 0;
    std::int64_t htmlMessage = 0;
    std::int64_t attachmentMessage = 0;
    std::int64_t cyrillicMessage = 0;
};

TSampleMail FillSampleMail(db::Connection& db);

}  // namespace qb::ui
