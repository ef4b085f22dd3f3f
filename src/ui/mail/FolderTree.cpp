/*
 * A tree view over TFolderTreeModel that turns mouse, context-menu and drag-and-drop events into
 * the frame's callbacks (CanDrop, OnDrop, OnContextMenu) and the nodeFocused signal. nodeFocused
 * is emitted only from the selection model's current-index changes. The mouse and context-menu
 * overrides just move the current index, so they reach the frame by that same path. A drop is
 * taken only when it carries the message-ids MIME format, lands on a valid row and CanDrop
 * approves it.
 */
#include "ui/mail/FolderTree.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>

#include "ui/base/QtText.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/MessageListModel.h"

namespace qb::ui {

TFolderTreePane::TFolderTreePane(QWidget* parent) : QTreeView(parent), model_(new TFolderTreeModel(this)) {
    setObjectName(QStringLiteral("treeFolders"));
    setAccessibleName(U("Папки"));
    setModel(model_);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);  // hot tracking
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Every change of current index, whether from a click, the keys or the setCurrentIndex calls
    // below, is passed on as nodeFocused.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit nodeFocused(current); });
}

const mail::TFoldersData* TFolderTreePane::FocusedData() const { return model_->Data(currentIndex()); }

QModelIndex TFolderTreePane::ContextIndex() const {
    // contextIndex_ is set only while contextMenuEvent runs. A right click on empty space leaves
    // it invalid, and then the focused node is returned.
    return contextIndex_.isValid() ? QModelIndex(contextIndex_) : currentIndex();
}

// A right click selects the node first, so the menu's node is also the focused one.
void TFolderTreePane::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse request uses the row under the pointer, which may be invalid on empty space. A
    // keyboard request (the menu key) uses the focused node.
    const QModelIndex at = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (at.isValid() && at != currentIndex()) setCurrentIndex(at);
    contextIndex_ = at;
    const QPoint pos = event->reason() == QContextMenuEvent::Mouse
                           ? event->globalPos()
                           : viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft());
    if (OnContextMenu) OnContextMenu(pos);
    // It is cleared once OnContextMenu returns, so ContextIndex names the clicked node only during
    // that call.
    contextIndex_ = QPersistentModelIndex();
}

// A node opened or closed by its button or by a double click is the node the user is
// working with, so it becomes the focused node like a clicked one.
template <typename Handle>
void TFolderTreePane::followToggledNode(QMouseEvent* event, Handle&& handle) {
    // The index is persistent, so it still names the same node after the base handler has expanded
    // or collapsed rows.
    const QPersistentModelIndex at = indexAt(event->position().toPoint());
    const bool wasExpanded = at.isValid() && isExpanded(at);
    handle(event);
    // Only a real change of expansion counts here. A plain click on a row already moves the
    // current index inside the base handler.
    if (at.isValid() && isExpanded(at) != wasExpanded && currentIndex() != at) setCurrentIndex(at);
}

void TFolderTreePane::mousePressEvent(QMouseEvent* event) {
    followToggledNode(event, [this](QMouseEvent* e) { QTreeView::mousePressEvent(e); });
}

void TFolderTreePane::mouseReleaseEvent(QMouseEvent* event) {
    followToggledNode(event, [this](QMouseEvent* e) { QTreeView::mouseReleaseEvent(e); });
}

void TFolderTreePane::mouseDoubleClickEvent(QMouseEvent* event) {
    followToggledNode(event, [this](QMouseEvent* e) { QTreeView::mouseDoubleClickEvent(e); });
}

bool TFolderTreePane::accepts(QDropEvent* event) const {
    if (!event->mimeData()->hasFormat(MessageIdsMimeType())) return false;
    const QModelIndex target = indexAt(event->position().toPoint());
    // Both the MIME format and the frame have to agree. While CanDrop is unset, no drop is
    // accepted anywhere.
    return target.isValid() && CanDrop && CanDrop(target, event->source());
}

void TFolderTreePane::dragEnterEvent(QDragEnterEvent* event) {
    // On enter only the format is checked, because the row under the pointer is judged on each
    // move.
    if (event->mimeData()->hasFormat(MessageIdsMimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFolderTreePane::dragMoveEvent(QDragMoveEvent* event) {
    // The base call runs first for auto-scroll and the drop indicator. The accept or ignore after
    // it decides the outcome.
    QTreeView::dragMoveEvent(event);
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFolderTreePane::dropEvent(QDropEvent* event) {
    const QModelIndex target = indexAt(event->position().toPoint());
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    // Any action other than copy is handed on as a move.
    const bool copy = event->dropAction() == Qt::CopyAction;
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    if (OnDrop) OnDrop(target, event->source(), copy);
}

}  // namespace qb::ui
