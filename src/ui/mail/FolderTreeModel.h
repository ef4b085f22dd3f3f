#pragma once
// The folder tree's rows as a Qt model: one node per TFoldersData, the text with its
// counts, bold for a mailbox and for a folder with unread messages, and a picture by
// folder type. The model only maps the rows the core loads; it never reads the store.

#include <QAbstractItemModel>

#include <memory>
#include <vector>

#include "mail/FolderStore.h"
#include "mail/FoldersData.h"

namespace qb::ui {

class TFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    // Replaces every node by the loaded rows.
    void Reset(const std::vector<mail::TFolderTreeRow>& rows);
    // Appends a node as the last child of `parent`; returns its index.
    QModelIndex AddNode(const QModelIndex& parent, const mail::TFoldersData& data);
    // Removes the node with everything below it.
    void RemoveNode(const QModelIndex& index);
    void SetCounts(const QModelIndex& index, const mail::TFolderCounts& counts);

    // The record of a node; nullptr for an invalid index.
    const mail::TFoldersData* Data(const QModelIndex& index) const;
    // Every node in the tree's full order (children of collapsed nodes included).
    std::vector<QModelIndex> AllNodes() const;
    QModelIndex FindFolder(std::int64_t folderId) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(Node* node) const;

    std::unique_ptr<Node> root_;
};

}  // namespace qb::ui
