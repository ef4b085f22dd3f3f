#pragma once
// The dialogs other windows provide to the mail frame. The main window (or the windowed
// start) fills these slots; while a slot is empty the frame shows a "not available yet"
// box instead.

#include <cstdint>
#include <functional>

namespace qb {
class TMailClient;
namespace db {
class Connection;
}
}  // namespace qb

namespace qb::ui {

class TframeMail;

struct TMailHooks {
    // The composer. `client` has been pointed at the focused node's mailbox with its
    // settings loaded (PrepareClient); it lives as long as the frame.
    std::function<void(TMailClient& client, db::Connection& db)> OpenNew;
    std::function<void(TMailClient& client, db::Connection& db, std::int64_t messageId)> OpenAnswer;
    std::function<void(TMailClient& client, db::Connection& db, std::int64_t messageId)> OpenForward;
    // A double click on a message of an outbox.
    std::function<void(TMailClient& client, db::Connection& db, std::int64_t messageId)> OpenEdit;

    // The new-mailbox wizard, modal. Returns the new mailbox's id, 0 when none was made
    // (the frame then rebuilds nothing).
    std::function<std::int64_t(std::int64_t userId, db::Connection& db)> CreateBox;
    // The mailbox properties dialog, modal.
    std::function<void(std::int64_t boxId, db::Connection& db)> ShowBoxParams;
    // The rules dialog, without modality.
    std::function<void(std::int64_t userId, std::int64_t boxId, db::Connection& db)> ShowFilters;
    // The mail dispatcher, modal. The frame's client and engine have been pointed at the
    // mailbox (PrepareSorter, PrepareClient); the dialog sets the listing events it needs.
    std::function<void(TMailClient& client, std::int64_t boxId)> ShowDispatcher;
};

}  // namespace qb::ui
