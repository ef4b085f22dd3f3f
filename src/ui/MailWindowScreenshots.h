#pragma once
// Pictures of the windows that write mail and set up mailboxes, over the sample mailbox:
// the composer with a Cyrillic message and two attachments, each page of the
// new-mailbox wizard and each page of the mailbox properties.

#include <cstdint>

class QDir;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TmainForm;

// Saves compose.png, wizard-1.png ... wizard-5.png and params-general.png,
// params-transport.png, params-options.png into `dir`. `boxId` is a mailbox of user 0.
void TakeMailWindowScreenshots(const QDir& dir, TmainForm& mainForm, db::Connection& database, std::int64_t boxId);

}  // namespace qb::ui
