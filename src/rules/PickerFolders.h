#pragma once
// The folder tree of one mailbox as the rule dialogs show it for choosing a folder (the
// target of a move or copy action, the folder a rule is tried on), and the path text a
// chosen folder is shown and stored under.

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

namespace db {
class Connection;
}

struct TPickerFolder {
    std::int64_t ID = 0;
    std::int64_t BoxID = 0;
    std::int64_t ParentID = 0;
    std::string Caption;
    int FolderType = 0;  // -1 the mailbox's root row, 0 user folder, 1..4 system folders
    std::vector<TPickerFolder> Children;
};

// The folders of the user's mailbox from its root rows down, siblings by their
// position. A read error ends the loading quietly: the folders read before it stay.
std::vector<TPickerFolder> LoadPickerFolders(db::Connection& database, std::int64_t userId, std::int64_t boxId);

// "\\" followed by each caption of the chain (from the top-level folder down), each
// followed by "\": \\Почта\Входящие\Счета\ (Windows-1251).
std::string PickerFolderPath(const std::vector<std::string>& captions);

}  // namespace qb
