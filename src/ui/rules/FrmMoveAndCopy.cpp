/*
 * A fixed-size folder picker. On every showing it reloads the user's folder tree, keeps only one
 * mailbox's folders and expands them all. Clicking a folder below the top level, or moving to it
 * with the keyboard, builds its path from the captions and remembers its id. "ОК" accepts only
 * when such a folder has been chosen since the last reload. The results are copied into
 * folderPath_ and folderId_ only on accept, and done clears the path box however the window
 * closes, so a path preset with SetPath lasts for one showing.
 */
#include "ui/rules/FrmMoveAndCopy.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mail/FolderStore.h"
#include "rules/PickerFolders.h"
#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"

namespace qb::ui {

namespace {

// Item data role that carries the folder id, read back in treeFoldersClick.
constexpr int kIdRole = Qt::UserRole;

// Each listed folder type gets a stock style icon; any other type, 0 included, gets the plain
// folder icon.
QIcon folderIcon(int folderType) {
    QStyle* style = QApplication::style();
    switch (folderType) {
        case -1: return style->standardIcon(QStyle::SP_DriveHDIcon);
        case 1: return style->standardIcon(QStyle::SP_ArrowDown);
        case 2: return style->standardIcon(QStyle::SP_ArrowUp);
        case 3: return style->standardIcon(QStyle::SP_DialogApplyButton);
        case 4: return style->standardIcon(QStyle::SP_TrashIcon);
        default: return style->standardIcon(QStyle::SP_DirIcon);
    }
}

// A null parent makes a top-level item of the tree; the mailbox's root row is drawn in bold.
QTreeWidgetItem* folderItem(const mail::TFoldersData& f, QTreeWidgetItem* parent, QTreeWidget* tree) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQ(f.Caption));
    item->setIcon(0, folderIcon(f.FolderType));
    item->setData(0, kIdRole, QVariant::fromValue<qlonglong>(f.ID));
    if (f.IsBoxRoot()) {
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    return item;
}

}  // namespace

TfrmMoveAndCopy::TfrmMoveAndCopy(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmMoveAndCopy"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    edBoxPath = Named(new QLineEdit, "edBoxPath");
    edBoxPath->setReadOnly(true);
    edBoxPath->setAccessibleName(U("Папка назначения"));
    treeFolders = Named(new QTreeWidget, "treeFolders");
    treeFolders->setHeaderHidden(true);
    treeFolders->setRootIsDecorated(true);
    treeFolders->setAccessibleName(U("Папки"));
    btnOk = Named(new QPushButton(U("ОК")), "btnOk");
    btnCancel = Named(new QPushButton(U("Отмена")), "btnCancel");
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmMoveAndCopy::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(treeFolders, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { treeFoldersClick(item); });
    // Moving the current item counts as a choice only while the tree has focus, so the
    // current-item changes caused by clearing and refilling the tree set no path.
    connect(treeFolders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && treeFolders->hasFocus()) treeFoldersClick(item);
    });

    auto* buttons = DialogButtonRow({btnOk, btnCancel});
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(U("Папка назначения")));
    root->addWidget(edBoxPath);
    root->addWidget(treeFolders, 1);
    root->addLayout(buttons);
    setFixedSize(609, 376);
}

void TfrmMoveAndCopy::Init(db::Connection* database, const QString& caption, std::int64_t boxId,
                           std::int64_t userId) {
    database_ = database;
    boxId_ = boxId;
    userId_ = userId;
    setWindowTitle(caption);
}

void TfrmMoveAndCopy::SetPath(const std::string& path) { edBoxPath->setText(ToQ(path)); }

void TfrmMoveAndCopy::showEvent(QShowEvent* event) {
    loadFolders();
    QDialog::showEvent(event);
}

void TfrmMoveAndCopy::loadFolders() {
    treeFolders->setUpdatesEnabled(false);
    treeFolders->clear();
    // A choice from before the reload is dropped, so "ОК" needs a new click.
    chosenId_.reset();
    // The user's folder tree, of which this mailbox's part is shown; a read error ends
    // the loading quietly.
    std::vector<mail::TFolderTreeRow> rows;
    if (database_) {
        try {
            rows = mail::TFolderStore(*database_).LoadTree(userId_);
        } catch (const std::exception&) {
        }
    }
    // A row's parent is looked up by its index among the items built so far. A row whose parent
    // was skipped, or comes later in the list, is skipped as well.
    std::vector<QTreeWidgetItem*> items(rows.size(), nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const mail::TFolderTreeRow& row = rows[i];
        QTreeWidgetItem* parent = row.parent >= 0 ? items[row.parent] : nullptr;
        // Example: rows 0 (box 5, no parent), 1 (box 5, parent 0) and 2 (box 7, parent 1) show
        // rows 0 and 1 only, and any child of row 2 then finds items[2] null and is skipped too.
        if (row.data.BoxID != boxId_ || (row.parent >= 0 && parent == nullptr)) continue;
        items[i] = folderItem(row.data, parent, treeFolders);
    }
    treeFolders->expandAll();
    treeFolders->setUpdatesEnabled(true);
}

// A folder below the mailbox's top level shows its path from the top down.
void TfrmMoveAndCopy::treeFoldersClick(QTreeWidgetItem* item) {
    // A top-level item is never a target, and clicking it keeps the previous choice.
    if (item == nullptr || item->parent() == nullptr) return;
    std::vector<std::string> captions;
    // Captions are gathered from the item upward and each is inserted at the front, so the list
    // runs from the top down; Счета under Входящие under Почта gives {Почта, Входящие, Счета}.
    for (QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) captions.insert(captions.begin(), FromQ(i->text(0)));
    edBoxPath->setText(ToQ(PickerFolderPath(captions)));
    // The id is remembered together with the path shown, which is the pair btnOkClick requires.
    chosenId_ = item->data(0, kIdRole).toLongLong();
}

void TfrmMoveAndCopy::btnOkClick() {
    // A preset path alone chooses nothing: the path shown must be that of a folder chosen.
    if (edBoxPath->text().isEmpty() || !chosenId_) return;
    folderPath_ = FromQ(edBoxPath->text());
    // Copied only here, so a cancelled dialog leaves the last accepted choice in place.
    folderId_ = *chosenId_;
    accept();
}

// However the window closes, the next use starts with an empty path.
void TfrmMoveAndCopy::done(int result) {
    edBoxPath->clear();
    QDialog::done(result);
}

}  // namespace qb::ui
