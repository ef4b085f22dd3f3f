// The actions list of the rules frame: adding an action through its dialog, editing
// and deleting one, and the list's stored text.

#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "rules/FilterActionsJson.h"
#include "text/Cp1251.h"
#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/rules/FrameFilters.h"
#include "ui/rules/FrmExtractAttach.h"
#include "ui/rules/FrmMoveAndCopy.h"

namespace qb::ui {

namespace {
const char* const kMoveCaption = "Перемещение письма в папку";
const char* const kCopyCaption = "Копирование письма в папку";
const char* const kExtractCaption = "Извлечение прикрепленных файлов";
}  // namespace

// Each entry carries a tag (0 move, 1 copy, 2 extract, 3 mark as read) that the lambda passes to
// addActionFromMenu; the Flags submenu's own action gets -1.
QMenu* TframeFilters::buildActionsMenu() {
    auto* menu = Named(new QMenu(this), "pmActions");
    auto item = [&](QMenu* into, const char* caption, int tag) {
        QAction* a = into->addAction(U(caption));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { addActionFromMenu(tag); });
    };
    item(menu, "Переместить письмо в папку", 0);
    item(menu, "Копировать письмо в папку", 1);
    item(menu, "Извлечь прикрепленные файлы", 2);
    QMenu* flags = menu->addMenu(U("Флажки"));
    flags->menuAction()->setData(-1);
    item(flags, "Пометить письмо как прочитанное", 3);
    return menu;
}

// The folder picker shows the folders of the mailbox whose rules are shown.
void TframeFilters::addActionFromMenu(int tag) {
    // The dialog returns the folder path in CP1251, which is converted because AddAction takes
    // UTF-8. Cancelling returns before modified, so nothing counts as changed.
    if (tag == 0 || tag == 1) {
        frmMoveAndCopy->Init(database_, U(tag == 0 ? kMoveCaption : kCopyCaption), SelectedBoxID(), userId_);
        if (frmMoveAndCopy->exec() != QDialog::Accepted) return;
        AddAction(Cp1251ToUtf8(frmMoveAndCopy->FolderPath()), frmMoveAndCopy->FolderID(), tag == 0 ? akMove : akCopy);
    } else if (tag == 2) {
        frmExtractAttach->Init(U(kExtractCaption));
        if (frmExtractAttach->exec() != QDialog::Accepted) return;
        AddAction(frmExtractAttach->TargetDir(), frmExtractAttach->CollisionMode(), akExtract);
    } else if (tag == 3) {
        // Mark as read has no text and the integer value 1.
        AddAction("", 1, akFlag);
    } else {
        return;
    }
    modified();
}

// actions_ and treeActions stay index-aligned: list row i shows actions_[i], which EditAction and
// DeleteAction rely on. The caller reports the change, so loading through ActionsFromJson does not
// count as one.
void TframeFilters::AddAction(const std::string& textValueUtf8, std::int64_t intValue, int kind) {
    actions_.push_back(MakeAction(kind, textValueUtf8, intValue));
    treeActions->addItem(ToQ(actions_.back().Caption));
}

void TframeFilters::EditAction() {
    const int row = treeActions->currentRow();
    if (row < 0 || row >= static_cast<int>(actions_.size())) return;
    TFilterAction& action = actions_[row];
    // Kinds other than move, copy and extract (such as the flag) have no dialog and return
    // unchanged.
    const int kind = ActionKindOf(action.Operation);
    if (kind == akMove || kind == akCopy) {
        frmMoveAndCopy->Init(database_, U(kind == akMove ? kMoveCaption : kCopyCaption), SelectedBoxID(), userId_);
        frmMoveAndCopy->SetPath(Utf8ToCp1251(action.TextValue));
        if (frmMoveAndCopy->exec() != QDialog::Accepted) return;
        action.TextValue = Cp1251ToUtf8(frmMoveAndCopy->FolderPath());
        action.IntValue = frmMoveAndCopy->FolderID();
    } else if (kind == akExtract) {
        frmExtractAttach->Init(U(kExtractCaption));
        frmExtractAttach->SetValues(action.TextValue, action.IntValue);
        if (frmExtractAttach->exec() != QDialog::Accepted) return;
        action.TextValue = frmExtractAttach->TargetDir();
        action.IntValue = frmExtractAttach->CollisionMode();
    } else {
        return;
    }
    // The caption is rebuilt from the kind and the new text, and the list row is updated to match
    // it.
    action.Caption = ActionCaption(kind, action.TextValue);
    treeActions->item(row)->setText(ToQ(action.Caption));
    modified();
}

void TframeFilters::DeleteAction() {
    const int row = treeActions->currentRow();
    if (row < 0 || row >= static_cast<int>(actions_.size())) return;
    // The action and its list row are removed at the same index, keeping both lists aligned.
    actions_.erase(actions_.begin() + row);
    delete treeActions->takeItem(row);
    modified();
}

std::string TframeFilters::ActionsToJson() const { return qb::ActionsToJson(actions_); }

void TframeFilters::ActionsFromJson(const std::string& text) {
    treeActions->setUpdatesEnabled(false);
    // Appends to what is already there; LoadRule clears both lists before calling this.
    for (const TFilterAction& action : qb::ActionsFromJson(text)) {
        actions_.push_back(action);
        treeActions->addItem(ToQ(action.Caption));
    }
    treeActions->setUpdatesEnabled(true);
}

}  // namespace qb::ui
