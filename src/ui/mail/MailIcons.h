#pragma once
// The pictures of the mail frame, drawn rather than loaded so that they need no icon
// theme: the folder kinds of the tree, the tool bar's, the attachment clip of the list
// and the start page's four rows.

#include <QIcon>

namespace qb::ui {

// By FOLDER_TYPE: -1 mailbox, 0 user folder, 1 inbox, 2 outbox, 3 sent, 4 trash.
QIcon FolderIcon(int folderType);
QIcon GetMailIcon();
QIcon AllBoxesIcon();
QIcon AttachmentIcon();
QIcon NewMessageIcon();
QIcon ReplyIcon();
QIcon ForwardIcon();

enum class StartPicture { ReadMail, NewMessage, BoxParams, NewBox };
// 32 by 32.
QIcon StartPageIcon(StartPicture picture);

}  // namespace qb::ui
