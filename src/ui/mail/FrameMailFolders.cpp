// The folder tree's commands of the mail frame: loading and counting, folders and
// mailboxes created and deleted, clearing and re-sorting a folder, the mailbox dialogs,
// and messages dropped on a folder.
#include <QTimer>

#include "mail/FolderStore.h"
#include "mail/MessageStore.h"
#include "text/Cp1251.h"
#include "text/Trim.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/MessageList.h"

namespace qb::ui {

namespace {

// Puts the caption between double quotes for the question texts, so the folder "Inbox" reads as
// "\"Inbox\"" in the message box.
std::string quoted(const std::string& caption) { return "\"" + caption + "\""; }

}  // namespace

// Reloads the tree and focuses its first node. The focus change is normally reported as
// nodeFocused, which makes the node current. When that report does not come and currentNodeId_ is
// still -1, the node is switched to directly. This way the right side follows the first node
// either way.
void TframeMail::BuildTree() {
    loadTree();
    TFolderTreeModel& model = treeFolders->Model();
    const QModelIndex first = model.index(0, 0);
    // Cleared before focusing so that the check below can tell whether the focus report made a
    // node current.
    currentNodeId_ = -1;
    // No rows means the user has no mailbox: the right side is hidden and no node stays current.
    if (!first.isValid()) {
        showPageFor(nullptr);
        return;
    }
    treeFolders->setCurrentIndex(first);  // reported as nodeFocused: the node is switched to
    treeFolders->setFocus(Qt::OtherFocusReason);
    if (currentNodeId_ == -1) onNodeFocused(first);
}

// An error while reading leaves the tree as far as it got; nothing is reported.
void TframeMail::loadTree() {
    // With no database, the rows stay empty and the tree is emptied.
    std::vector<mail::TFolderTreeRow> rows;
    if (database_) {
        try {
            rows = mail::TFolderStore(*database_).LoadTree(userId_);
        } catch (const std::exception&) {
        }
    }
    treeFolders->Model().Reset(rows);
    treeFolders->expandAll();
}

// Gathers the node indexes, then their IDs, and asks the store for all counts in one call.
// counts[i] is paired with nodes[i] by position, so CountAll's result must follow the order of
// ids. With all false and no current node, nothing is counted.
void TframeMail::UpdateCounts(bool all) {
    if (!database_) return;
    TFolderTreeModel& model = treeFolders->Model();
    std::vector<QModelIndex> nodes;
    if (all)
        nodes = model.AllNodes();
    else if (treeFolders->currentIndex().isValid())
        nodes.push_back(treeFolders->currentIndex());
    std::vector<std::int64_t> ids;
    for (const QModelIndex& i : nodes) ids.push_back(model.Data(i)->ID);
    const auto counts = mail::TFolderStore(*database_).CountAll(ids);
    for (size_t i = 0; i < nodes.size(); ++i) model.SetCounts(nodes[i], counts[i]);
}

// Without a database this gives kNoFolder rather than asking the store.
std::int64_t TframeMail::SpecialFolderID(int folderType, std::int64_t boxId) {
    return database_ ? mail::TFolderStore(*database_).SpecialFolderID(folderType, boxId) : mail::kNoFolder;
}

// False without a database; otherwise the store's own result.
bool TframeMail::MoveMessage(std::int64_t folderId, std::int64_t messageId) {
    return database_ && mail::TMessageStore(*database_).MoveMessage(folderId, messageId);
}

// 0 when no node is focused; ReceiveBox and NewMessage treat a box ID of 0 as an empty mailbox
// list.
std::int64_t TframeMail::FocusedBoxID() const {
    const mail::TFoldersData* d = treeFolders->FocusedData();
    return d ? d->BoxID : 0;
}

// Like FocusedBoxID, but for the node the context menu was opened on.
std::int64_t TframeMail::ContextBoxID() const {
    const mail::TFoldersData* d = treeFolders->Model().Data(treeFolders->ContextIndex());
    return d ? d->BoxID : 0;
}

// The new folder goes under the context node. Its sorting is the parent's current child count,
// which puts it after its siblings: a parent with 3 children gives sorting 3.
void TframeMail::CreateFolder() {
    const QModelIndex parentIndex = treeFolders->ContextIndex();
    const mail::TFoldersData* parent = treeFolders->Model().Data(parentIndex);
    if (!parent || !database_) return;
    std::string name;
    // A missing InputText hook or a cancelled dialog creates nothing.
    if (!Dialogs.InputText || !Dialogs.InputText(W("Создание новой папки"), W("Введите название папки"), name))
        return;
    // Surrounding spaces are dropped; a name of spaces only cancels the command.
    name = std::string(TrimSpace(name));
    if (name.empty()) return;
    // The parent's data is copied because AddNode changes the model that `parent` points into.
    const mail::TFoldersData parentData = *parent;
    const int sorting = treeFolders->Model().rowCount(parentIndex);
    // If the store throws, no node is added and guarded shows the error.
    guarded([&] {
        mail::TFoldersData d;
        d.ID = mail::TFolderStore(*database_).CreateFolder(parentData.ID, name, sorting);
        d.BoxID = parentData.BoxID;
        d.ParentID = parentData.ID;
        d.Caption = name;
        d.FolderType = mail::kFolderUser;
        treeFolders->Model().AddNode(parentIndex, d);
        treeFolders->expand(parentIndex);
    });
}

void TframeMail::CreateBox() {
    if (!database_) return;
    if (!Hooks.CreateBox) {
        notAvailable();
        return;
    }
    // A nonzero result from the hook means a mailbox was made; the whole tree is rebuilt and its
    // first node focused.
    if (Hooks.CreateBox(userId_, *database_) != 0) BuildTree();
}

void TframeMail::DeleteNode() {
    const QModelIndex index = treeFolders->ContextIndex();
    const mail::TFoldersData* node = treeFolders->Model().Data(index);
    if (!node || !database_) return;
    // Copied, since RemoveNode below frees the node the pointer refers to.
    const mail::TFoldersData d = *node;
    if (d.IsSystemFolder()) {
        ask(W("Системные папки удалять нельзя!"), W("Внимание"), kMbOk | kMbIconWarning);
        return;
    }
    // A mailbox root deletes the whole mailbox; any other node deletes the folder with its
    // subfolders.
    const std::string question = d.IsBoxRoot() ? W("Удалить ящик ") + quoted(d.Caption) + "?"
                                                : W("Удалить папку ") + quoted(d.Caption) + "?";
    if (ask(question, W("Вопрос"), kMbYesNo | kMbIconQuestion) != kIdYes) return;
    bool removed = false;
    guarded([&] {
        mail::TFolderStore store(*database_);
        if (d.IsBoxRoot())
            store.DeleteBox(d.BoxID);
        else
            store.DeleteFolderTree(d.ID);
        removed = true;
    });
    // A failed delete keeps the node in the tree; guarded has already shown the error.
    if (!removed) return;
    // Taken before removal: the current node is the deleted one, or one of its direct children.
    // Only then does the right side need a new node.
    const bool wasCurrent = treeFolders->currentIndex() == index ||
                            treeFolders->Model().parent(treeFolders->currentIndex()) == index;
    treeFolders->Model().RemoveNode(index);
    // The tree moves its focus to a neighbour, which is switched to; with none left
    // the right side is hidden.
    if (!treeFolders->currentIndex().isValid()) {
        // Reset so that the next focused node is treated as a new one.
        currentNodeId_ = -1;
        ClearPreview();
        showPageFor(nullptr);
        grid_->Clear();
    } else if (wasCurrent) {
        onNodeFocused(treeFolders->currentIndex());
    }
}

// Mailbox roots cannot be cleared. The list is reopened only when the cleared folder is the one
// shown.
void TframeMail::ClearFolder() {
    const mail::TFoldersData* node = treeFolders->Model().Data(treeFolders->ContextIndex());
    if (!node || !database_ || node->IsBoxRoot()) return;
    const mail::TFoldersData d = *node;
    if (ask(W("Вы уверены что хотите очистить папку ") + quoted(d.Caption) + "?", W("Вопрос"),
            kMbYesNo | kMbIconQuestion) != kIdYes)
        return;
    guarded([&] { mail::TFolderStore(*database_).ClearFolder(d); });
    if (d.ID == currentFolderId_) OpenMessages();
}

// The context index only has to be valid; the folder re-sorted is the tree's current node, and it
// must not be a mailbox root.
void TframeMail::ResortFolder() {
    if (!treeFolders->ContextIndex().isValid() || !database_) return;
    const QModelIndex focused = treeFolders->currentIndex();
    const mail::TFoldersData* node = treeFolders->Model().Data(focused);
    if (!node || !focused.parent().isValid()) return;  // a mailbox root is level 0
    const mail::TFoldersData d = *node;
    if (ask(W("Пересортировать письма папки ") + quoted(d.Caption) + " ?", W("Подтверждение"),
            kMbYesNo | kMbIconQuestion) != kIdYes)
        return;
    // Runs synchronously on the frame's Engine, whose OnFinished refreshes the counts and the
    // list. Any error is shown in a box prefixed with FilterMessages.
    try {
        PrepareSorter(d.BoxID);
        Engine.SortFolder(d.ID);
        Engine.Stop();
        ask(W("Сортировка писем завершена"), W("Информация"), kMbOk | kMbIconInformation);
    } catch (const std::exception& e) {
        ask("FilterMessages: " + std::string(e.what()), W("Ошибка"), kMbOk | kMbIconError);
    }
}

// Needs a positive box ID, while ShowFilters below only refuses 0.
void TframeMail::ShowBoxParams() {
    const std::int64_t box = ContextBoxID();
    if (box <= 0 || !database_) return;
    if (!Hooks.ShowBoxParams) {
        notAvailable();
        return;
    }
    Hooks.ShowBoxParams(box, *database_);
}

void TframeMail::ShowFilters() {
    const std::int64_t box = ContextBoxID();
    if (box == 0 || !database_) return;
    if (!Hooks.ShowFilters) {
        notAvailable();
        return;
    }
    Hooks.ShowFilters(userId_, box, *database_);
}

// Points the frame's Engine and Client at the mailbox first. A mailbox whose settings cannot be
// read ends here after an error box.
void TframeMail::ShowDispatcher() {
    const std::int64_t box = ContextBoxID();
    if (box <= 0 || !database_) return;
    if (!Hooks.ShowDispatcher) {
        notAvailable();
        return;
    }
    PrepareSorter(box);
    if (!PrepareClient(box)) return;
    Hooks.ShowDispatcher(Client, box);
}

// A drop needs a folder under the pointer other than the current one, and rows of this
// frame's message list.
bool TframeMail::canDrop(const QModelIndex& target, QObject* source) const {
    // Refuses mailbox roots, the current folder and any source other than this frame's list.
    const mail::TFoldersData* d = treeFolders->Model().Data(target);
    return d && source == grid_ && target != treeFolders->currentIndex() && !d->IsBoxRoot();
}

// The rows move after the drag has ended, so that the list is not reloaded under it.
void TframeMail::dropMessages(const QModelIndex& target, QObject* source, bool copy) {
    // The selected IDs are taken now, before the deferred call, because the selection can change
    // by then.
    const mail::TFoldersData* d = treeFolders->Model().Data(target);
    if (!d || !database_) return;
    const std::int64_t folderId = d->ID;
    const std::vector<std::int64_t> ids = source == grid_ ? grid_->SelectedIds() : std::vector<std::int64_t>{};
    QTimer::singleShot(0, this, [this, folderId, ids, copy] {
        // The database may have been unset between the drop and this queued call.
        if (!database_) return;
        mail::TMessageStore store(*database_);
        for (std::int64_t id : ids) {
            // Each copy is guarded on its own, so a failing copy shows its error and the loop goes
            // on with the next ID.
            if (copy)
                guarded([&] { store.CopyMessage(id, folderId); });
            else
                store.MoveMessage(folderId, id);
        }
        refreshData();
        guarded([&] { UpdateCounts(true); });
    });
}

}  // namespace qb::ui
