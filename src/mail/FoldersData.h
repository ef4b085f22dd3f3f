#pragma once
// The record behind one node of a folder tree (the mail frame's tree, the folder picker):
// one ZOLT$FOLDERS row with its message counts.

#include <cstdint>
#include <string>

namespace qb::mail {

// FOLDER_TYPE codes.
enum FolderType : int {
    kFolderBoxRoot = -1,
    kFolderUser = 0,
    kFolderInbox = 1,
    kFolderOutbox = 2,
    kFolderSent = 3,
    kFolderTrash = 4,
};

// What SpecialFolderID answers for a mailbox without a folder of the asked type. Never
// a real id (ids are positive), so no statement is ever run with it.
constexpr std::int64_t kNoFolder = -100;

struct TFoldersData {
    std::int64_t ID = 0;
    std::int64_t BoxID = 0;
    std::int64_t ParentID = 0;  // 0 for a mailbox root
    std::string Caption;        // Windows-1251
    int FolderType = kFolderUser;
    int Unread = 0;  // messages with READFLAG 0
    int Mails = 0;   // all messages

    bool IsBoxRoot() const { return FolderType < 0; }
    bool IsSystemFolder() const { return FolderType >= kFolderInbox && FolderType <= kFolderTrash; }
};

// The node's text: the caption alone for a mailbox root, else
// caption + " (" + unread + " из " + mails + ")".
std::string FolderNodeText(const TFoldersData& data);

}  // namespace qb::mail
