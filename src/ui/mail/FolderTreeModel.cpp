/*
 * Holds the folder rows as a tree of Node objects that a hidden root owns through unique_ptr, and
 * shows them as a one-column QAbstractItemModel whose internal pointers are the Node addresses.
 * Reset rebuilds the whole tree. AddNode, RemoveNode and SetCounts each change one node and send
 * the matching begin/end or dataChanged notice, which keeps views and persistent indexes in step.
 * AllNodes and FindFolder walk the tree depth-first. A plain QModelIndex holds a raw Node pointer,
 * so it must not outlive a Reset or the removal of its node.
 */
#include "ui/mail/FolderTreeModel.h"

#include <QFont>

#include "ui/base/QtText.h"
#include "ui/mail/MailIcons.h"
#include "ui/mail/MessageListModel.h"

namespace qb::ui {

struct TFolderTreeModel::Node {
    mail::TFoldersData data;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // This is a linear search of the parent's children, run for every indexOf and parent call. The
    // root gives 0, and so does a node that is not found.
    int row() const {
        if (!parent) return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this) return static_cast<int>(i);
        return 0;
    }
};

TFolderTreeModel::TFolderTreeModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {}

TFolderTreeModel::~TFolderTreeModel() = default;

void TFolderTreeModel::Reset(const std::vector<mail::TFolderTreeRow>& rows) {
    beginResetModel();
    // The old nodes are freed between beginResetModel and endResetModel, so views have dropped
    // their indexes before those pointers go away.
    root_ = std::make_unique<Node>();
    std::vector<Node*> made;
    made.reserve(rows.size());
    for (const auto& row : rows) {
        // row.parent indexes the rows made so far, so each parent must come before its children. A
        // negative parent, or one not made yet, puts the row at the top level. For example, rows
        // A(-1), B(0), C(0) give A with children B and C.
        Node* parent = row.parent >= 0 && row.parent < static_cast<int>(made.size()) ? made[row.parent] : root_.get();
        auto node = std::make_unique<Node>();
        node->data = row.data;
        node->parent = parent;
        made.push_back(node.get());
        parent->children.push_back(std::move(node));
    }
    endResetModel();
}

QModelIndex TFolderTreeModel::AddNode(const QModelIndex& parentIndex, const mail::TFoldersData& data) {
    // An invalid parent index appends a top-level node.
    Node* parent = parentIndex.isValid() ? nodeOf(parentIndex) : root_.get();
    const int row = static_cast<int>(parent->children.size());
    beginInsertRows(parentIndex, row, row);
    auto node = std::make_unique<Node>();
    node->data = data;
    node->parent = parent;
    parent->children.push_back(std::move(node));
    endInsertRows();
    // The node went in last, so its row is the old child count.
    return index(row, 0, parentIndex);
}

void TFolderTreeModel::RemoveNode(const QModelIndex& index) {
    Node* node = nodeOf(index);
    // A valid index never names the root, so node->parent is set here.
    if (!node) return;
    const int row = index.row();
    beginRemoveRows(index.parent(), row, row);
    // Erasing the unique_ptr destroys the node's whole subtree.
    node->parent->children.erase(node->parent->children.begin() + row);
    endRemoveRows();
}

void TFolderTreeModel::SetCounts(const QModelIndex& index, const mail::TFolderCounts& counts) {
    Node* node = nodeOf(index);
    if (!node) return;
    node->data.Unread = counts.unread;
    node->data.Mails = counts.mails;
    // These three roles are the ones that depend on the counts: the text shows them, and the font
    // turns bold when there is unread mail.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::FontRole, Qt::AccessibleTextRole});
}

const mail::TFoldersData* TFolderTreeModel::Data(const QModelIndex& index) const {
    Node* node = nodeOf(index);
    return node ? &node->data : nullptr;
}

std::vector<QModelIndex> TFolderTreeModel::AllNodes() const {
    std::vector<QModelIndex> out;
    std::vector<Node*> stack;
    // Children are pushed in reverse so the first child is popped first. The result is pre-order:
    // A, then A's subtree in order, then B.
    for (auto it = root_->children.rbegin(); it != root_->children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        out.push_back(indexOf(n));
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

QModelIndex TFolderTreeModel::FindFolder(std::int64_t folderId) const {
    for (const QModelIndex& i : AllNodes())
        if (Data(i)->ID == folderId) return i;
    return {};
}

TFolderTreeModel::Node* TFolderTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::indexOf(Node* node) const {
    // The hidden root maps to the invalid index, which Qt takes as the parent of top-level rows.
    if (!node || node == root_.get()) return {};
    return createIndex(node->row(), 0, node);
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    Node* p = parent.isValid() ? nodeOf(parent) : root_.get();
    // Any column but 0 and any out-of-range row give an invalid index.
    if (column != 0 || row < 0 || row >= static_cast<int>(p->children.size())) return {};
    return createIndex(row, 0, p->children[static_cast<size_t>(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
    Node* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt expects for a tree model.
    if (parent.column() > 0) return 0;
    Node* p = parent.isValid() ? nodeOf(parent) : root_.get();
    return static_cast<int>(p->children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
    const mail::TFoldersData* d = Data(index);
    if (!d) return {};
    switch (role) {
        case Qt::DisplayRole:
        // The accessible text is the same as the display text, counts included.
        case Qt::AccessibleTextRole: return ToQ(mail::FolderNodeText(*d));
        case Qt::FontRole: {
            QFont font;
            font.setBold(d->IsBoxRoot() || d->Unread > 0);
            return font;
        }
        case Qt::DecorationRole: return FolderIcon(d->FolderType);
        default: return {};
    }
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const {
    const mail::TFoldersData* d = Data(index);
    if (!d) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Mailbox roots refuse drops, so messages can only land on folders.
    if (!d->IsBoxRoot()) f |= Qt::ItemIsDropEnabled;
    return f;
}

// Copy is offered as well as move. The pane chooses between them from the drop action.
Qt::DropActions TFolderTreeModel::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }

QStringList TFolderTreeModel::mimeTypes() const { return {MessageIdsMimeType()}; }

}  // namespace qb::ui
