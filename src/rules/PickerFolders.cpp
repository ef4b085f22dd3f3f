#include "rules/PickerFolders.h"

#include <exception>
#include <unordered_map>

#include "db/Statement.h"
#include "db/Transaction.h"

namespace qb {
namespace {

void attachChildren(TPickerFolder& parent, std::unordered_map<std::int64_t, std::vector<TPickerFolder>>& byParent,
                    int depth) {
    // A parent chain that loops back would otherwise recurse without end.
    constexpr int kMaxDepth = 256;
    const auto it = byParent.find(parent.ID);
    if (it == byParent.end() || depth > kMaxDepth) return;
    parent.Children = std::move(it->second);
    byParent.erase(it);
    for (TPickerFolder& child : parent.Children) attachChildren(child, byParent, depth + 1);
}

}  // namespace

std::vector<TPickerFolder> LoadPickerFolders(db::Connection& database, std::int64_t userId, std::int64_t boxId) {
    std::unordered_map<std::int64_t, std::vector<TPickerFolder>> byParent;
    try {
        db::Transaction tr(database);
        db::Statement q(tr, "select id, parent_id, caption, folder_type, box_id from ZOLT$FOLDERS where user_id = " +
                                std::to_string(userId) + " and box_id = " + std::to_string(boxId) +
                                " order by sorting, id");
        for (q.Execute(); !q.Eof(); q.Next()) {
            TPickerFolder f;
            f.ID = q.Field("ID").AsInt64();
            f.ParentID = q.Field("PARENT_ID").AsInt64();
            f.Caption = q.Field("CAPTION").AsText();
            f.FolderType = q.Field("FOLDER_TYPE").AsInt();
            f.BoxID = q.Field("BOX_ID").AsInt64();
            byParent[f.ParentID].push_back(std::move(f));
        }
    } catch (const std::exception&) {
    }
    TPickerFolder top;
    top.ID = 0;
    attachChildren(top, byParent, 0);
    return std::move(top.Children);
}

std::string PickerFolderPath(const std::vector<std::string>& captions) {
    std::string path = "\\\\";
    for (const std::string& caption : captions) path += caption + "\\";
    return path;
}

}  // namespace qb
