#pragma once
// The data module: the store connection, its default transaction and the program
// settings, created first in both run modes.

#include <functional>
#include <string>

#include "db/Connection.h"
#include "db/Transaction.h"
#include "shell/ProgramSettings.h"
#include "shell/StoreSettings.h"

namespace qb {

// Shows a notice to the user (the windowed run turns it into a tray balloon).
using NoticeCallback = std::function<void(const std::string& title, const std::string& text)>;

class Tdm {
public:
    // optionsPath empty: options.ini beside the executable. Reads nothing yet.
    explicit Tdm(const std::string& optionsPath = {});
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    // Opens the connection with the store settings of options.ini (both run modes).
    // Throws DbError with Firebird's text.
    void Connect();
    // The windowed start: Connect, then bring an older store up to date.
    void OpenStore(const NoticeCallback& notice);

    db::Connection db;
    db::Transaction trDefault{db};
    TProgramSettings Settings;
};

// The upgrade steps of a windowed start (the filter column, the signature column, the
// message view, the mailbox procedure), in one transaction committed at the end.
// Errors of a step are swallowed; an error of the final commit reaches the caller.
void UpgradeStore(db::Connection& connection, const NoticeCallback& notice);

}  // namespace qb
