#pragma once
// The folder tree pane (treeFolders): every mailbox of the user as a root node with its
// folders below, over TFolderTreeModel. It reports what the user does (moving to a node,
// asking for the context menu, dropping message rows on a node) and leaves the commands
// to the frame.

#include <QTreeView>

#include <functional>

#include "mail/FoldersData.h"

namespace qb::ui {

class TFolderTreeModel;

class TFolderTreePane : public QTreeView {
    Q_OBJECT
public:
    explicit TFolderTreePane(QWidget* parent = nullptr);

    TFolderTreeModel& Model() const { return *model_; }
    // The focused node's record; nullptr without one.
    const mail::TFoldersData* FocusedData() const;
    // The node a context menu was opened on while it is open, else the focused node.
    QModelIndex ContextIndex() const;

    // A drop of message rows from `source` on `target` is allowed (the frame decides).
    std::function<bool(const QModelIndex& target, QObject* source)> CanDrop;
    // Message rows from `source` were dropped on `target`; copy when the user asked to.
    std::function<void(const QModelIndex& target, QObject* source, bool copy)> OnDrop;
    // The context menu's place was chosen; the frame shows its menu there.
    std::function<void(const QPoint& globalPos)> OnContextMenu;

signals:
    // The focused node changed (click, keys, or a node opened or closed with the mouse).
    void nodeFocused(const QModelIndex& index);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(QDropEvent* event) const;
    // Runs the view's own handling of a mouse event; a node it opened or closed becomes
    // the focused node.
    template <typename Handle>
    void followToggledNode(QMouseEvent* event, Handle&& handle);

    TFolderTreeModel* model_;
    QPersistentModelIndex contextIndex_;
};

}  // namespace qb::ui
