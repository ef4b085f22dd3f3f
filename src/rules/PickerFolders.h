#pragma once
// The path text under which the rule dialogs show and store a chosen folder (the target
// of a move or copy action).

#include <string>
#include <vector>

namespace qb {

// "\\" followed by each caption of the chain (from the top-level folder down), each
// followed by "\": \\Почта\Входящие\Счета\ (Windows-1251).
std::string PickerFolderPath(const std::vector<std::string>& captions);

}  // namespace qb
