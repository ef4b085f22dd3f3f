/*
 * Builds a folder node's label; the separator is built once, in a function-local static, and
 * reused.
 */
#include "mail/FoldersData.h"

#include "text/Cp1251.h"

namespace qb::mail {

std::string FolderNodeText(const TFoldersData& data) {
    if (data.IsBoxRoot()) return data.Caption;
    static const std::string of = W(" из ");
    return data.Caption + " (" + std::to_string(data.Unread) + of + std::to_string(data.Mails) + ")";
}

}  // namespace qb::mail
