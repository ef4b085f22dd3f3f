/*
 * Edits a tree of conditions: Bind builds a TTerms model over a row source with this widget as its
 * host, and the model asks CreateCollControl and CreateItemControl for a panel per block and per
 * row. LayoutRoot places those panels by hand on a canvas inside a scroll area, block within
 * block, and runs again when the viewport is resized or an item is deleted. The add and delete
 * actions work on the control holding the focus, falling back to the first one, and report changes
 * through OnModified. Every action does nothing until Bind has run.
 */
#include "ui/rules/FrTermsDesigner.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "rules/Terms.h"
#include "text/Cp1251.h"
#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/cron/FmCron.h"
#include "ui/rules/TermControls.h"

namespace qb::ui {

namespace {

// One notch of the mouse wheel scrolls the conditions this far.
constexpr int kWheelStep = 10;
// angleDelta units in one wheel notch. Example: a delta of 240 is 2 notches and moves the bar up
// by 2 × kWheelStep = 20.
constexpr int kWheelNotch = 120;

// The button takes the action's caption and enabled state, and shows text only.
QToolButton* barButton(QAction* action, const char* name) {
    auto* b = Named(new QToolButton, name);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The actions work on the control that has the focus: the buttons never take it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QAction* action(QObject* parent, const char* name, const char* caption, const char* hint) {
    auto* a = Named(new QAction(U(caption), parent), name);
    a->setToolTip(U(hint));
    a->setStatusTip(U(hint));
    return a;
}

// Every block's control comes from CreateCollControl as a TCollControl, which is what makes this
// cast hold.
TCollControl* blockControl(const TTermColl& block) { return static_cast<TCollControl*>(block.Control()); }

}  // namespace

TfrTermsDesigner::TfrTermsDesigner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frTermsDesigner"));
    // The qualified name reaches the free cron editor that this member of the same name would
    // otherwise hide; the member can be replaced after construction.
    EditCron = [](QWidget* owner, std::string& text) { return qb::ui::EditCron(owner, text); };

    pnMain = Named(new QFrame, "pnMain");
    pnMain->setAutoFillBackground(true);
    QPalette white = pnMain->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnMain->setPalette(white);
    sboxTerms = Named(new QScrollArea, "sboxTerms");
    sboxTerms->setFrameShape(QFrame::NoFrame);
    sboxTerms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sboxTerms->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With resizing off, the canvas keeps the size LayoutRoot gives it, and that size sets the
    // scroll range.
    sboxTerms->setWidgetResizable(false);
    sboxTerms->setPalette(white);
    sboxTerms->setAccessibleName(U("Условие"));
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("sboxTermsCanvas"));
    canvas_->setAutoFillBackground(true);
    canvas_->setPalette(white);
    sboxTerms->setWidget(canvas_);
    // The viewport's wheel and resize events reach eventFilter below.
    sboxTerms->viewport()->installEventFilter(this);
    auto* main = new QVBoxLayout(pnMain);
    main->setContentsMargins(4, 4, 4, 4);
    main->addWidget(sboxTerms);

    acAdd = action(this, "acAdd", "Добавить", "Добавить новое условие");
    acAddBlock = action(this, "acAddBlock", "Новый блок", "Добавить блок условий");
    acDelete = action(this, "acDelete", "Удалить", "Удалить условие");
    connect(acAdd, &QAction::triggered, this, &TfrTermsDesigner::acAddExecute);
    connect(acAddBlock, &QAction::triggered, this, &TfrTermsDesigner::acAddBlockExecute);
    connect(acDelete, &QAction::triggered, this, &TfrTermsDesigner::acDeleteExecute);

    apnBottom = Named(new QWidget, "apnBottom");
    agbtSave = barButton(acAdd, "agbtSave");
    agbtBlock = barButton(acAddBlock, "agbtBlock");
    agbtClose = barButton(acDelete, "agbtClose");
    auto* bar = new QHBoxLayout(apnBottom);
    bar->setContentsMargins(0, 2, 0, 0);
    bar->addWidget(agbtSave);
    bar->addWidget(agbtBlock);
    bar->addWidget(agbtClose);
    bar->addStretch(1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(pnMain, 1);
    root->addWidget(apnBottom);
}

// The model is dropped while the canvas and panels its controls sit on still exist.
TfrTermsDesigner::~TfrTermsDesigner() { Unbind(); }

void TfrTermsDesigner::Bind(IRowSource* rowSource) {
    // The previous model is released before the new one is made.
    Unbind();
    model_ = std::make_unique<TTerms>(rowSource, this);
}

void TfrTermsDesigner::Unbind() { model_.reset(); }

void TfrTermsDesigner::Modified() {
    // OnModified is optional; without it a change goes unreported.
    if (OnModified) OnModified();
}

// ---- ITermsHost ----------------------------------------------------------------------

std::unique_ptr<ICollControl> TfrTermsDesigner::CreateCollControl(TTermColl& block) {
    // The root block's panel goes on the canvas; a nested block's panel goes into the items panel
    // of the block holding its owning item, whose control must already exist.
    QWidget* host = block.IsRoot() ? canvas_ : blockControl(block.OwnerItem()->Collection())->ItemsPanel();
    return std::make_unique<TCollControl>(*this, block, host);
}

std::unique_ptr<IItemControl> TfrTermsDesigner::CreateItemControl(TTermItem& item) {
    return std::make_unique<TItemControl>(*this, item);
}

// Painting is held while the panels move, unless a whole text is being loaded, which
// holds it already (BeginUpdate).
void TfrTermsDesigner::LayoutRoot(TTermColl& root) {
    // A false here means BeginUpdate already holds painting; then this call neither disables nor
    // re-enables it, and EndUpdate repaints.
    const bool hold = updatesEnabled();
    if (hold) setUpdatesEnabled(false);
    const int width = sboxTerms->viewport()->width();
    const int height = layoutBlock(root, 0, width);
    // The canvas takes the viewport's width, so nothing scrolls sideways, and the full height of
    // the tree.
    canvas_->resize(width, height);
    sboxTerms->verticalScrollBar()->setSingleStep(kWheelStep);
    if (hold) setUpdatesEnabled(true);
}

// A block's outer panel spans the host's width less the indent of a nested block; its
// rows span its items panel, and a nested block sits kBlockGap below the item before it
// and kBlockGap above the item after it.
int TfrTermsDesigner::layoutBlock(TTermColl& block, int top, int hostWidth) {
    TCollControl* control = blockControl(block);
    // For the root w is the host width; a nested block is kBlockGap narrower than its host, and
    // its rows are a further kBlockIndent narrower.
    const int w = hostWidth - (block.IsRoot() ? 0 : kBlockGap);
    const int itemsWidth = w - kBlockIndent;
    int y = 0;
    bool afterBlock = false;
    for (std::size_t i = 0; i < block.Count(); ++i) {
        TTermItem& item = block.Item(i);
        if (item.IsBlock()) {
            TCollControl* nested = blockControl(*item.Block());
            // The nested panel gets this top, so nested->Panel()->y() equals y + kBlockGap and y
            // moves to the nested panel's bottom.
            const int h = layoutBlock(*item.Block(), y + kBlockGap, itemsWidth);
            y = nested->Panel()->y() + h;
            afterBlock = true;
        } else {
            // Example: row, block, row puts the first row at 0, the block at kRowHeight +
            // kBlockGap and the last row at kRowHeight + kBlockGap + h + kBlockGap.
            const int gap = afterBlock ? kBlockGap : 0;
            static_cast<TItemControl*>(item.Control())->Panel()->setGeometry(0, y + gap, itemsWidth, kRowHeight);
            y += gap + kRowHeight;
            afterBlock = false;
        }
    }
    // An empty block still gets kBlockHeader + kBlockGap of height, with an items panel of height
    // 0.
    const int height = y + kBlockHeader + kBlockGap;
    control->Panel()->setGeometry(0, top, w, height);
    // The frame around the items panel is inset 2 pixels on every side of the outer panel.
    control->ItemsPanel()->parentWidget()->setGeometry(2, 2, w - 4, height - 4);
    control->ItemsPanel()->setGeometry(kBlockIndent, kBlockHeader, itemsWidth, y);
    return height;
}

void TfrTermsDesigner::FocusJoinBox(TTermItem& item) {
    TTermControl* control = item.IsBlock() ? static_cast<TTermControl*>(blockControl(*item.Block()))
                                           : static_cast<TTermControl*>(static_cast<TItemControl*>(item.Control()));
    // An item with no control yet leaves the focus where it is.
    if (control == nullptr) return;
    // Scrolls first, so the box taking the focus is in view.
    sboxTerms->ensureWidgetVisible(control->JoinBox());
    control->JoinBox()->setFocus(Qt::OtherFocusReason);
}

void TfrTermsDesigner::BeginUpdate() { setUpdatesEnabled(false); }

void TfrTermsDesigner::EndUpdate() {
    setUpdatesEnabled(true);
    // One repaint once painting is back on.
    update();
}

// ---- focus and actions --------------------------------------------------------------

TTermControl* TfrTermsDesigner::CurrentControl() const {
    if (!model_) return nullptr;
    // Walks up from the focused widget, stopping at this designer, so the nearest control around
    // the focus wins.
    for (QWidget* w = QApplication::focusWidget(); w != nullptr && w != this; w = w->parentWidget())
        if (TTermControl* control = TTermControl::OfWidget(w)) return control;
    TTermColl& root = model_->Items();
    // With no focus inside, an empty root answers with its own control, otherwise the first
    // item's; the result is nullptr only without a model.
    if (root.Count() == 0) return blockControl(root);
    TTermItem& first = root.Item(0);
    if (first.IsBlock()) return blockControl(*first.Block());
    return static_cast<TItemControl*>(first.Control());
}

TTermColl& TfrTermsDesigner::targetBlock() const {
    TTermColl& root = model_->Items();
    if (root.Count() == 0) return root;
    TTermControl* control = CurrentControl();
    // A focused block gets the new item inside it; a focused row gets a sibling in its own block.
    if (control->IsBlock()) return static_cast<TCollControl*>(control)->Model();
    return static_cast<TItemControl*>(control)->Model().Collection();
}

void TfrTermsDesigner::acAddExecute() {
    if (!model_) return;
    targetBlock().AddItem("i");
    Modified();
}

void TfrTermsDesigner::acAddBlockExecute() {
    if (!model_) return;
    try {
        // AddBlock may throw; the error is shown and no change is reported.
        targetBlock().AddBlock("and");
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), W("Ошибка"), kMbOk | kMbIconError);
        return;
    }
    Modified();
}

void TfrTermsDesigner::acDeleteExecute() {
    if (!model_ || model_->Items().Count() == 0) return;
    TTermControl* control = CurrentControl();
    TTermItem* item = nullptr;
    if (control->IsBlock()) {
        TTermColl& block = static_cast<TCollControl*>(control)->Model();
        // The root block cannot be deleted, so focus on it makes this a no-op.
        if (block.IsRoot()) return;
        item = block.OwnerItem();
    } else {
        item = &static_cast<TItemControl*>(control)->Model();
    }
    TTermColl& parent = item->Collection();
    std::size_t index = 0;
    while (index < parent.Count() && &parent.Item(index) != item) ++index;
    parent.DeleteItem(index);
    // Layout runs before the focus moves, so ensureWidgetVisible scrolls to the new positions.
    LayoutRoot(model_->Items());
    focusAfterRemoval(parent, index);
    Modified();
}

// The item now at the removed position takes the focus, or the last one; an emptied
// block focuses its own join box.
void TfrTermsDesigner::focusAfterRemoval(TTermColl& block, std::size_t removed) {
    if (block.Count() == 0) {
        blockControl(block)->JoinBox()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Example: with three items and index 2 removed, two remain and min(2, 1) focuses the last;
    // removing index 0 focuses the new first item.
    FocusJoinBox(block.Item(std::min(removed, block.Count() - 1)));
}

bool TfrTermsDesigner::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        // Over the conditions, also over a box, the wheel scrolls: it never changes a box.
        const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / kWheelNotch;
        QScrollBar* bar = sboxTerms->verticalScrollBar();
        bar->setValue(bar->value() - notches * kWheelStep);
        // Returning true stops the event here, so it is not scrolled a second time.
        return true;
    }
    if (watched == sboxTerms->viewport() && event->type() == QEvent::Resize && model_) {
        // Panels follow the viewport's width after every resize.
        LayoutRoot(model_->Items());
    }
    // Entering the value box of an interval opens the cron dialog; the focus coming back
    // with the window (after that dialog, or from another window) does not.
    const auto reason = event->type() == QEvent::FocusIn ? static_cast<QFocusEvent*>(event)->reason() : Qt::NoFocusReason;
    if (event->type() == QEvent::FocusIn && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        auto* row = dynamic_cast<TItemControl*>(TTermControl::OfWidget(edit));
        if (row != nullptr && edit == row->ValueEdit1()) {
            // After the focus change has finished: the dialog takes the focus itself.
            QPointer<QLineEdit> guard(edit);
            QTimer::singleShot(0, this, [this, guard] {
                // The edit may be gone or unfocused by the time the queued call runs, so both are
                // checked and the row is looked up again.
                if (guard && guard->hasFocus())
                    if (auto* r = dynamic_cast<TItemControl*>(TTermControl::OfWidget(guard))) r->EditCronValue();
            });
        }
    }
    // Every other event goes on to its target.
    return QWidget::eventFilter(watched, event);
}

}  // namespace qb::ui
