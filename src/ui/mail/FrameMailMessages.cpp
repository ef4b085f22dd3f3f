// The mail page's commands of the mail frame: the list of the current folder, the
// quick search, the preview with marking read, deleting, the attachments and the
// composer's openers.
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

#include "mail/AttachmentFiles.h"
#include "mail/FolderStore.h"
#include "mail/MessagePreview.h"
#include "mail/MessageStore.h"
#include "shell/Func.h"
#include "text/Cp1251.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageListModel.h"
#include "ui/mail/MessageViewer.h"

namespace qb::ui {

// The default dialogs, parented to `parent`. InputText shows `value` as the initial text and
// overwrites it only on OK. SaveFileName gives an empty path when the dialog is cancelled.
TMailDialogs TMailDialogs::Standard(QWidget* parent) {
    TMailDialogs d;
    d.MessageBox = [](const std::string& text, const std::string& title, unsigned flags) {
        return ShowMessageBox(text, title, flags);
    };
    d.InputText = [parent](const std::string& caption, const std::string& prompt, std::string& value) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(parent, ToQ(caption), ToQ(prompt), QLineEdit::Normal, ToQ(value), &ok);
        if (ok) value = FromQ(text);
        return ok;
    };
    d.SaveFileName = [parent](const std::string& title, const std::string& proposed) {
        return QFileDialog::getSaveFileName(parent, ToQ(title), ToQ(proposed)).toStdString();
    };
    d.OpenFile = [](const std::string& path, std::string& error) { return ShellOpen(path, "", error); };
    return d;
}

// The list always opens the folder recorded as current, not the focused tree node.
void TframeMail::OpenMessages() { grid_->OpenMessages(currentFolderId_); }

void TframeMail::ReopenMessages() { grid_->ReopenMessages(); }

void TframeMail::refreshData() { grid_->refreshData(); }

// The search box text goes to the list, which filters its own rows.
void TframeMail::QuickSearch() { grid_->QuickSearch(FromQ(edt1->text())); }

void TframeMail::ClearPreview() { viewer_->ClearPreview(); }

// tmMessage fired: preview the focused row, then mark it read.
void TframeMail::tmMessageTimer() {
    // Stopped so that one focus change previews once.
    grid_->MessageTimer().stop();
    const mail::TMessageRow* row = grid_->FocusedRow();
    if (!row) return;
    // Flag, ID and row position are copied before the preview and the store calls, which may
    // change the list.
    const int readFlag = row->ReadFlag;
    const std::int64_t id = row->ID;
    const int at = grid_->currentIndex().row();
    ShowMessageDetail();
    bool marked = false;
    // Counts and the row's read state change only when MarkRead reports a change; an error leaves
    // both as they were.
    guarded([&] { marked = MarkRead(readFlag, id); });
    if (!marked) return;
    guarded([&] { UpdateCounts(false); });
    // The row is read now; it stays where it is, focused.
    grid_->Model().SetRead(at);
}

// Reply and forward are enabled before the row check, so they stay on even when no row is focused.
// The preview is cleared first, so a failed load leaves it empty.
void TframeMail::ShowMessageDetail() {
    actForward_->setEnabled(true);
    actReply_->setEnabled(true);
    ClearPreview();
    const mail::TMessageRow* row = grid_->FocusedRow();
    if (!row || !database_) return;
    guarded([&] { viewer_->Show(mail::LoadMessagePreview(*database_, row->ID)); });
}

bool TframeMail::MarkRead(int readFlag, std::int64_t messageId) {
    return database_ && mail::TMessageStore(*database_).MarkRead(readFlag, messageId);
}

// The whole list is refreshed and every node recounted, since the selection can span many
// messages.
void TframeMail::MarkSelectedRead() {
    if (!database_) return;
    const std::vector<std::int64_t> ids = grid_->SelectedIds();
    guarded([&] { mail::TMessageStore(*database_).MarkMessagesRead(ids); });
    refreshData();
    guarded([&] { UpdateCounts(true); });
}

void TframeMail::DeleteSelectedMessages() {
    const mail::TFoldersData* node = treeFolders->FocusedData();
    if (!node || !database_) return;
    const mail::TFoldersData folder = *node;
    // The trash of the focused folder's own mailbox is passed, together with the folder, to the
    // store's DeleteMessages.
    const std::int64_t trash = SpecialFolderID(mail::kFolderTrash, folder.BoxID);
    const std::vector<std::int64_t> ids = grid_->SelectedIds();
    guarded([&] { mail::TMessageStore(*database_).DeleteMessages(folder, trash, ids); });
    refreshData();
    guarded([&] { UpdateCounts(true); });
}

void TframeMail::OpenAttachment() {
    const mail::TPreviewAttachment* a = viewer_->SelectedAttachment();
    if (!a) return;
    std::string path;
    try {
        // The attachment is written to a temporary file first; if writing fails, the error is
        // shown and nothing is opened.
        path = mail::WriteTempAttachment(a->data, a->fileName, a->subType);
    } catch (const std::exception& e) {
        showError(e.what());
        return;
    }
    std::string error;
    // An opener failure is shown in a box titled with the program name.
    if (Dialogs.OpenFile && !Dialogs.OpenFile(path, error)) ask(error, "Quillbay", kMbOk);
}

void TframeMail::SaveAttachment() {
    const mail::TPreviewAttachment* a = viewer_->SelectedAttachment();
    // The proposed file name is converted from CP1251 to UTF-8; it is empty when no attachment is
    // selected.
    const std::string proposed = Cp1251ToUtf8(a ? mail::AttachmentFileName(a->fileName, a->subType) : std::string());
    if (!Dialogs.SaveFileName) return;
    const std::string path = Dialogs.SaveFileName(W("Сохранить вложение..."), proposed);
    // The dialog is shown even without an attachment; nothing is saved then, nor after a cancel.
    if (!a || path.empty()) return;
    guarded([&] { mail::SaveAttachmentFile(a->data, path); });
}

// The frame's Client is pointed at the focused mailbox, which is 0 when nothing is focused. With
// checkEmpty, a client left at box 0 stops the command with a warning; otherwise the composer
// opens anyway.
void TframeMail::NewMessage(bool checkEmpty) {
    if (!database_) return;
    if (!Hooks.OpenNew) {
        notAvailable();
        return;
    }
    if (!PrepareClient(FocusedBoxID())) return;
    if (checkEmpty && Client.BoxId == 0) {
        ask(W("Список почтовых ящиков пуст"), W("Внимание"), kMbOk | kMbIconWarning);
        return;
    }
    Hooks.OpenNew(Client, *database_);
}

void TframeMail::AnswerMessage() {
    const mail::TMessageRow* row = grid_->FocusedRow();
    if (!row || !database_) return;
    // The ID is copied before the hook check, while the row pointer is still known to be current.
    const std::int64_t id = row->ID;
    if (!Hooks.OpenAnswer) {
        notAvailable();
        return;
    }
    if (PrepareClient(FocusedBoxID())) Hooks.OpenAnswer(Client, *database_, id);
}

void TframeMail::ForwardMessage() {
    const mail::TMessageRow* row = grid_->FocusedRow();
    if (!row || !database_) return;
    const std::int64_t id = row->ID;
    if (!Hooks.OpenForward) {
        notAvailable();
        return;
    }
    if (PrepareClient(FocusedBoxID())) Hooks.OpenForward(Client, *database_, id);
}

// A double click on a stored outbox message opens it for editing.
void TframeMail::onRowActivated() {
    const mail::TFoldersData* node = treeFolders->FocusedData();
    const mail::TMessageRow* row = grid_->FocusedRow();
    if (!node || !row || !database_ || node->FolderType != mail::kFolderOutbox) return;
    const std::int64_t id = row->ID;
    if (!Hooks.OpenEdit) {
        notAvailable();
        return;
    }
    if (PrepareClient(node->BoxID)) Hooks.OpenEdit(Client, *database_, id);
}

}  // namespace qb::ui
