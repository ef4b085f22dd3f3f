/*
 * Builds and drives the rules frame: a mailbox combo box and a two-column rule tree on the left,
 * and an editor panel (name, condition designer, actions list) on the right that is shown only
 * while a rule row is loaded. Data comes from the store through rows_ into TFilterItem rows;
 * LoadRule copies the chosen row's rule into filter_, the actions list and the designer's model,
 * and SaveRule reads them back. lastRow_ names the row the editor shows and stops it being
 * reloaded, while tree rebuilds and deletions block the tree's signals so no reload happens
 * mid-change. loading_ keeps changes made during a load from reaching OnModified.
 */
#include "ui/rules/FrameFilters.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "rules/DesignerColumns.h"
#include "rules/Terms.h"
#include "text/Cp1251.h"
#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/rules/FrTermsDesigner.h"
#include "ui/rules/FrmExtractAttach.h"
#include "ui/rules/FrmMoveAndCopy.h"

namespace qb::ui {

namespace {

// Column indices and pixel widths: the splitter gives the left side kLeftWidth (370) and the
// editor twice that (740) at start.
constexpr int kNameColumn = 0;
constexpr int kActiveColumn = 1;
constexpr int kNameWidth = 200;
constexpr int kActiveWidth = 60;
constexpr int kLeftWidth = 370;

// A rule tree row with the rule's (or the group's) data.
class TFilterItem : public QTreeWidgetItem {
public:
    // Rows built here, in LoadRules and in NewRule are all TFilterItems; RowData and filterItem
    // cast any tree row to this type without a check. refresh runs at construction so a new row
    // shows its caption and icon at once.
    explicit TFilterItem(TFilterData data) : QTreeWidgetItem(UserType), Data(std::move(data)) { refresh(); }
    void refresh() {
        setText(kNameColumn, ToQ(Data.Caption));
        // A file icon marks a rule row and a folder icon a group row.
        setIcon(kNameColumn, QApplication::style()->standardIcon(Data.IsRule() ? QStyle::SP_FileIcon
                                                                               : QStyle::SP_DirIcon));
        // The delegate paints no text in the Active column, so the status is also given as
        // accessible text; group rows get an empty string.
        setData(kActiveColumn, Qt::AccessibleTextRole,
                Data.IsRule() ? U(Data.Status == 1 ? "Активно" : "Отключено") : QString());
    }
    TFilterData Data;
};

// An unchecked downcast, valid only for rows created as TFilterItem.
TFilterItem* filterItem(QTreeWidgetItem* row) { return static_cast<TFilterItem*>(row); }

// The "Активно" cell: a check mark, centred, on rule rows only.
class TStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the normal cell background with its text removed, then a check box indicator centred
    // in the cell. With a 60-pixel cell whose centre x is 30 and an indicator 13 pixels wide, the
    // box starts at x = 30 - 6 = 24.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QStyle* style = background.widget ? background.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, background.widget);
        // showStatus leaves UserRole invalid on group rows, so they get the background only.
        const QVariant status = index.data(Qt::UserRole);
        if (!status.isValid()) return;
        QStyleOptionButton check;
        const int size = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, background.widget);
        check.rect = QRect(option.rect.center().x() - size / 2, option.rect.center().y() - size / 2, size, size);
        check.state = QStyle::State_Enabled | (status.toInt() == 1 ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, background.widget);
    }
};

void showStatus(TFilterItem* item) {
    // The delegate reads the status from UserRole; a group row gets an empty QVariant and
    // therefore no check mark.
    item->setData(kActiveColumn, Qt::UserRole, item->Data.IsRule() ? QVariant(int(item->Data.Status)) : QVariant());
    item->refresh();
}

// The hint serves as both tooltip and accessible name.
QToolButton* toolButton(const char* name, QStyle::StandardPixmap icon, const char* hint) {
    auto* b = Named(new QToolButton, name);
    b->setIcon(QApplication::style()->standardIcon(icon));
    b->setToolTip(U(hint));
    b->setAccessibleName(U(hint));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

// The move/copy and extract dialogs are created once, owned by the frame, and reused by every
// action edit.
TframeFilters::TframeFilters(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frameFilters"));
    frmMoveAndCopy = new TfrmMoveAndCopy(this);
    frmExtractAttach = new TfrmExtractAttach(this);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(buildLeft());
    // The editor hides and shows inside a holder that keeps its place in the splitter.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(buildEditor());
    splitter->addWidget(holder);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    // The rule tree shows both its columns.
    splitter->setSizes({kLeftWidth, kLeftWidth * 2});
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(splitter);
    // The editor stays hidden until LoadRule loads a rule row.
    pnEditor->hide();
}

TframeFilters::~TframeFilters() {
    // The designer's model goes before the column list it reads.
    frTermsDesigner->Unbind();
}

QWidget* TframeFilters::buildLeft() {
    auto* left = new QWidget;
    edBox = Named(new QComboBox, "edBox");
    edBox->setAccessibleName(U("Ящик"));
    // activated fires only on a user's choice, so Init's setCurrentIndex does not reach this.
    // Selecting the first group afterwards loads it through currentItemChanged unless it is
    // already the shown row.
    connect(edBox, &QComboBox::activated, this, [this] {
        LoadRules();
        if (treeFilter->topLevelItemCount() > 0) treeFilter->setCurrentItem(treeFilter->topLevelItem(0));
    });

    tbNewRule = toolButton("tbNewRule", QStyle::SP_FileDialogNewFolder, "Новое правило");
    tbDeleteRule = toolButton("tbDeleteRule", QStyle::SP_TrashIcon, "Удалить");
    // Any exception from NewRule is shown as a message instead of leaving the slot.
    connect(tbNewRule, &QToolButton::clicked, this, [this] { runGuarded([this] { NewRule(); }); });
    // DeleteRule shows its own errors and handles a null row.
    connect(tbDeleteRule, &QToolButton::clicked, this, [this] { DeleteRule(treeFilter->currentItem()); });

    treeFilter = Named(new QTreeWidget, "treeFilter");
    treeFilter->setColumnCount(2);
    treeFilter->setHeaderLabels({U("Имя"), U("Активно")});
    treeFilter->setAccessibleName(U("Правила"));
    treeFilter->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeFilter->setItemDelegateForColumn(kActiveColumn, new TStatusDelegate(treeFilter));
    // The name column does not stretch and the Active column has a fixed width of 60.
    treeFilter->header()->setStretchLastSection(false);
    treeFilter->header()->setSectionResizeMode(kActiveColumn, QHeaderView::Fixed);
    treeFilter->setColumnWidth(kNameColumn, kNameWidth);
    treeFilter->setColumnWidth(kActiveColumn, kActiveWidth);
    treeFilter->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter catch the space bar before the tree does.
    treeFilter->installEventFilter(this);
    connect(treeFilter, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        // A row the editor already shows is not reloaded, so LoadRules and DeleteRule can set
        // lastRow_ or call LoadRule first without a second load.
        if (row != nullptr && row != lastRow_) LoadRule(row);
    });
    connect(treeFilter, &QTreeWidget::itemClicked, this, &TframeFilters::treeFilterClicked);
    connect(treeFilter, &QTreeWidget::customContextMenuRequested, this, &TframeFilters::treeFilterContextMenu);

    // The actions are given object names so treeFilterContextMenu can find them with findChild.
    pmFilters = Named(new QMenu(this), "pmFilters");
    QAction* miNew = Named(pmFilters->addAction(U("Новое правило")), "miNewRule");
    pmFilters->addSeparator();
    QAction* miImport = Named(pmFilters->addAction(U("Импорт...")), "miImport");
    QAction* miExport = Named(pmFilters->addAction(U("Экспорт...")), "miExport");
    pmFilters->addSeparator();
    QAction* miDelete = Named(pmFilters->addAction(U("Удалить")), "miDelete");
    connect(miNew, &QAction::triggered, this, [this] { runGuarded([this] { NewRule(); }); });
    connect(miImport, &QAction::triggered, this, [this] { ImportRule(SelectedBoxID()); });
    connect(miExport, &QAction::triggered, this, &TframeFilters::exportFocused);
    // Deletes the row under the cursor when the menu opened, not whichever row is current when the
    // action fires.
    connect(miDelete, &QAction::triggered, this, [this] { DeleteRule(menuRow_); });

    auto* tools = new QHBoxLayout;
    tools->addWidget(tbNewRule);
    tools->addWidget(tbDeleteRule);
    tools->addStretch(1);
    auto* layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(U("Ящик")));
    layout->addWidget(edBox);
    layout->addLayout(tools);
    layout->addWidget(treeFilter, 1);
    return left;
}

QWidget* TframeFilters::buildEditor() {
    pnEditor = Named(new QWidget, "pnEditor");
    edFilterCaption = Named(new QLineEdit, "edFilterCaption");
    edFilterCaption->setAccessibleName(U("Имя"));
    // textEdited fires only for user typing, so LoadRule's setText does not count as a change.
    connect(edFilterCaption, &QLineEdit::textEdited, this, [this] { modified(); });
    frTermsDesigner = new TfrTermsDesigner;
    // Designer changes go through modified, which drops them while loading_ is set.
    frTermsDesigner->OnModified = [this] { modified(); };
    btnCheckRule = Named(new QPushButton(U("Проверить...")), "btnCheckRule");
    btnCheckRule->setToolTip(U("Показать письма папки, которые подходят под условие"));
    connect(btnCheckRule, &QPushButton::clicked, this, &TframeFilters::CheckRule);

    treeActions = Named(new QListWidget, "treeActions");
    treeActions->setAccessibleName(U("Действия"));
    treeActions->setMaximumHeight(120);
    btnAddAction = Named(new QPushButton(U("Добавить")), "btnAddAction");
    btnEditAction = Named(new QPushButton(U("Редактировать")), "btnEditAction");
    btnDeleteAction = Named(new QPushButton(U("Удалить")), "btnDeleteAction");
    btnDeleteAction->setAccessibleName(U("Удалить действие"));
    pmActions = buildActionsMenu();
    connect(btnAddAction, &QPushButton::clicked, this, [this] {
        // Pops the menu up just below the button.
        pmActions->popup(btnAddAction->mapToGlobal(QPoint(0, btnAddAction->height())));
    });
    connect(btnEditAction, &QPushButton::clicked, this, &TframeFilters::EditAction);
    connect(btnDeleteAction, &QPushButton::clicked, this, &TframeFilters::DeleteAction);

    auto* conditionBar = new QHBoxLayout;
    conditionBar->addWidget(new QLabel(U("Условие:")));
    conditionBar->addStretch(1);
    conditionBar->addWidget(btnCheckRule);
    auto* actionButtons = new QVBoxLayout;
    actionButtons->addWidget(btnAddAction);
    actionButtons->addWidget(btnEditAction);
    actionButtons->addWidget(btnDeleteAction);
    actionButtons->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(treeActions, 1);
    actions->addLayout(actionButtons);

    auto* layout = new QVBoxLayout(pnEditor);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(new QLabel(U("Имя:")));
    layout->addWidget(edFilterCaption);
    layout->addLayout(conditionBar);
    layout->addWidget(frTermsDesigner, 1);
    layout->addWidget(new QLabel(U("Действия:")));
    layout->addLayout(actions);
    return pnEditor;
}

// Setting the same connection again does nothing. The designer is unbound before columns_ is
// dropped because its model reads that column list; columns_ is rebuilt lazily by the next
// LoadRule. With a null database rows_ is null and the box and rule lists stay empty.
void TframeFilters::SetDB(db::Connection* database) {
    if (database == database_) return;
    frTermsDesigner->Unbind();
    columns_.reset();
    database_ = database;
    rows_ = database ? std::make_unique<TFilterRows>(*database) : nullptr;
}

void TframeFilters::modified() {
    // Changes made while a rule is being loaded are not reported.
    if (!loading_ && OnModified) OnModified();
}

// The general error display: a failing operation shows its text and changes nothing more.
void TframeFilters::runGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), W("Ошибка"), kMbOk | kMbIconError);
    }
}

// ---- mailboxes and the rule tree ------------------------------------------------------

void TframeFilters::Init(std::int64_t userId, std::int64_t boxId) {
    // Init runs in this order: boxes, box selection, rule tree, first row.
    userId_ = userId;
    boxId_ = boxId;
    LoadBoxes();
    // Leaves no box selected when boxId is not in the list; if the ID appears twice, the later
    // entry wins.
    edBox->setCurrentIndex(-1);
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].ID == boxId) edBox->setCurrentIndex(static_cast<int>(i));
    LoadRules();
    // LoadRules may have kept the previous row as current. Clearing lastRow_ makes the first row
    // load either way: through currentItemChanged when it was not current yet, or through the
    // explicit call below when it already was and no signal fires.
    lastRow_ = nullptr;
    if (QTreeWidgetItem* first = treeFilter->topLevelItem(0)) {
        treeFilter->setCurrentItem(first);
        if (lastRow_ != first) LoadRule(first);
    } else {
        // An empty tree clears filter_ and keeps the editor hidden.
        LoadRule(nullptr);
    }
}

void TframeFilters::LoadBoxes() {
    boxes_.clear();
    edBox->clear();
    if (!rows_) return;
    // boxes_ is only assigned when the load succeeds, so a failure leaves the list empty after the
    // error is shown.
    runGuarded([this] { boxes_ = rows_->LoadBoxes(); });
    for (const TBoxEntry& box : boxes_) edBox->addItem(ToQ(box.Caption));
}

std::int64_t TframeFilters::SelectedBoxID() const {
    const int i = edBox->currentIndex();
    // An index beyond boxes_ can only appear if the combo box and boxes_ differ; it yields -1 like
    // no selection.
    return i >= 0 && i < static_cast<int>(boxes_.size()) ? boxes_[i].ID : -1;
}

void TframeFilters::LoadRules() {
    // Remembers the ID of the shown row; hadRow keeps the 0 default from matching any row when
    // nothing was shown.
    const std::int32_t currentId = lastRow_ ? RowData(lastRow_).ID : 0;
    const bool hadRow = lastRow_ != nullptr;
    treeFilter->setUpdatesEnabled(false);
    // lastRow_ is cleared before clear() deletes the items it may point to, and clear runs with
    // signals blocked so no currentItemChanged is handled during the rebuild.
    lastRow_ = nullptr;
    {
        const QSignalBlocker block(treeFilter);
        treeFilter->clear();
    }
    const std::int64_t box = SelectedBoxID();
    std::vector<TFilterNode> tree;
    // Without a selected box or a store the tree stays empty; a failed load is shown and leaves it
    // empty.
    if (box >= 0 && rows_) runGuarded([&] { tree = rows_->LoadRules(box); });
    QTreeWidgetItem* keep = nullptr;
    for (TFilterNode& group : tree) {
        auto* groupItem = new TFilterItem(group.Data);
        showStatus(groupItem);
        treeFilter->addTopLevelItem(groupItem);
        // Group and rule rows are matched by ID alike; the last matching row in tree order is
        // kept.
        if (hadRow && group.Data.ID == currentId) keep = groupItem;
        for (TFilterNode& rule : group.Children) {
            auto* ruleItem = new TFilterItem(rule.Data);
            groupItem->addChild(ruleItem);
            showStatus(ruleItem);
            if (hadRow && rule.Data.ID == currentId) keep = ruleItem;
        }
    }
    treeFilter->expandAll();
    if (keep != nullptr) {
        // The editor keeps what it shows: it is that row's rule.
        lastRow_ = keep;
        const QSignalBlocker block(treeFilter);
        // Signals are blocked so selecting the kept row does not run LoadRule and reset the
        // editor's unsaved state; lastRow_ already points at the new item.
        treeFilter->setCurrentItem(keep);
    }
    treeFilter->setUpdatesEnabled(true);
}

const TFilterData& TframeFilters::RowData(const QTreeWidgetItem* row) {
    return static_cast<const TFilterItem*>(row)->Data;
}

QTreeWidgetItem* TframeFilters::groupOf(QTreeWidgetItem* row) const {
    // A rule row maps to its parent group; a group row or null maps to itself.
    return row && RowData(row).IsRule() ? row->parent() : row;
}

// Copies the data of the two tree levels (groups and their rules) in display order; nothing deeper
// is read.
std::vector<TFilterNode> TframeFilters::treeNodes() const {
    std::vector<TFilterNode> nodes;
    for (int g = 0; g < treeFilter->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = treeFilter->topLevelItem(g);
        TFilterNode node{RowData(group), {}};
        for (int r = 0; r < group->childCount(); ++r) node.Children.push_back({RowData(group->child(r)), {}});
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// ---- one rule ---------------------------------------------------------------------------

void TframeFilters::NewRule() {
    // Works from the current row's group; with no current row or no store nothing happens. The
    // index passed is childCount, so a group with 3 rules gets the new rule at position 3, the
    // end. The new rule is not loaded into the editor.
    QTreeWidgetItem* group = groupOf(treeFilter->currentItem());
    if (group == nullptr || !rows_) return;
    const TFilterData& g = RowData(group);
    auto* item = new TFilterItem(rows_->NewRule(SelectedBoxID(), g.ID, group->childCount()));
    group->addChild(item);
    showStatus(item);
    group->setExpanded(true);
    modified();
}

void TframeFilters::LoadRule(QTreeWidgetItem* row) {
    // The editor is hidden and the designer unbound first, so a null or group row leaves the
    // editor hidden with no model.
    pnEditor->hide();
    frTermsDesigner->Unbind();
    lastRow_ = row;
    ruleLoaded_ = false;
    filter_ = {};
    if (row == nullptr) return;
    const TFilterData& data = RowData(row);
    filter_.Caption = data.Caption;
    filter_.ID = data.ID;
    filter_.ParentID = data.ParentID;
    // A group row fills only the caption, ID and ParentID of filter_; ruleLoaded_ stays false, so
    // SaveRule writes nothing for it.
    if (!data.IsRule()) return;

    // While loading_ is set, the designer's and caption box's changes do not reach OnModified.
    loading_ = true;
    // ActionsFromJson appends, so the old actions are cleared first.
    actions_.clear();
    treeActions->clear();
    pnEditor->show();
    try {
        const TFilter stored = rows_->LoadRule(data);
        filter_.FilterText = stored.FilterText;
        filter_.FilterActions = stored.FilterActions;
        // The column list is created on the first rule shown and needs database_ set through
        // SetDB.
        if (!columns_) columns_ = std::make_unique<TDesignerColumns>(*database_);
        edFilterCaption->setText(ToQ(filter_.Caption));
        ActionsFromJson(filter_.FilterActions);
        // Bind creates the model, so it must run before Model() is used.
        frTermsDesigner->Bind(columns_.get());
        frTermsDesigner->Model()->SetText(filter_.FilterText);
        ruleLoaded_ = true;
    } catch (const std::exception& e) {
        // A rule that cannot be shown whole is not written over with the part shown.
        ShowMessageBox(W("Ошибка загрузки фильтра! ") + e.what(), W("Ошибка"), kMbOk | kMbIconError);
    }
    loading_ = false;
    // Showing a rule changes nothing, unless the designer had to show a stored token it
    // does not know (an operator outside its table, a join other than "and" and "or"):
    // the rule then reads differently from what is stored, which saving would write.
    if (ruleLoaded_ && frTermsDesigner->Model() && frTermsDesigner->Model()->GetText() != filter_.FilterText)
        modified();
}

void TframeFilters::SaveRule() {
    // Without a loaded rule row or a bound model, the call writes nothing.
    if (lastRow_ == nullptr || !ruleLoaded_ || frTermsDesigner->Model() == nullptr) return;
    filter_.FilterText = frTermsDesigner->Model()->GetText();
    filter_.Caption = FromQ(edFilterCaption->text());
    filter_.FilterActions = ActionsToJson();
    // If the store write throws, the tree row keeps its old caption because the update below is
    // skipped.
    rows_->SaveRule(filter_);
    auto* item = filterItem(lastRow_);
    item->Data.Caption = filter_.Caption;
    item->refresh();
}

void TframeFilters::ToggleStatus(QTreeWidgetItem* row) {
    if (row == nullptr || !RowData(row).IsRule()) return;
    auto* item = filterItem(row);
    // 0 becomes 1 and any other status becomes 0.
    const int status = item->Data.Status == 0 ? 1 : 0;
    // The store is written first; if it throws, the row keeps its old status.
    rows_->SetStatus(item->Data.ID, status);
    item->Data.Status = static_cast<std::uint8_t>(status);
    showStatus(item);
    modified();
}

void TframeFilters::DeleteRule(QTreeWidgetItem* row) {
    if (row == nullptr) return;
    // The row above is taken before the row is deleted. Deleting a group's second rule makes its
    // first rule current and loaded; deleting its first rule makes the group row current, which
    // hides the editor.
    QTreeWidgetItem* before = treeFilter->itemAbove(row);
    const TFilterData data = RowData(row);
    // Only rule rows are deleted, and only after the user answers Yes.
    if (data.IsRule() &&
        ShowMessageBox(W("Удалить фильтр ") + data.Caption + "?", W("Вопрос"), kMbYesNo | kMbIconQuestion) == kIdYes) {
        try {
            rows_->DeleteRule(data.ID);
        } catch (const std::exception& e) {
            ShowMessageBox(e.what(), W("Ошибка"), kMbOk | kMbIconError);
            // A failed delete leaves the tree and the selection unchanged.
            return;
        }
        // Both row pointers are cleared before the delete so neither keeps pointing at the freed
        // row.
        if (lastRow_ == row) lastRow_ = nullptr;
        if (menuRow_ == row) menuRow_ = nullptr;
        // Signals are blocked so the current-row change caused by the delete does not start a load
        // here.
        const QSignalBlocker block(treeFilter);
        delete row;
    }
    if (before != nullptr) {
        treeFilter->setCurrentItem(before);
        if (lastRow_ != before) LoadRule(before);
    } else if (lastRow_ == nullptr) {
        LoadRule(nullptr);
    }
    modified();
}

// A click on the check mark of a rule switches it, also when the click makes the row
// current; the row is then the one the editor shows.
void TframeFilters::treeFilterClicked(QTreeWidgetItem* row, int column) {
    if (row == nullptr) return;
    // The row is loaded first, so the status switch always applies to the row the editor shows.
    if (row != lastRow_) LoadRule(row);
    if (column == kActiveColumn && RowData(row).IsRule()) runGuarded([&] { ToggleStatus(row); });
}

// The space bar switches the current rule as a click on its check mark does.
bool TframeFilters::eventFilter(QObject* watched, QEvent* event) {
    if (watched == treeFilter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        QTreeWidgetItem* row = treeFilter->currentItem();
        // Space only switches a rule the editor already shows; the key is consumed so the tree
        // does not handle it, and every other event goes to the base class.
        if (row != nullptr && row == lastRow_ && RowData(row).IsRule()) {
            runGuarded([&] { ToggleStatus(row); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TframeFilters::treeFilterContextMenu(const QPoint& pos) {
    // A right click on empty space leaves menuRow_ null. Making the clicked row current loads it
    // through currentItemChanged.
    menuRow_ = treeFilter->itemAt(pos);
    if (menuRow_) treeFilter->setCurrentItem(menuRow_);
    const auto actions = pmFilters->actions();
    for (QAction* a : actions) a->setEnabled(true);
    // Delete needs a row under the cursor and Export needs a rule row; the other entries are
    // always enabled.
    pmFilters->findChild<QAction*>(QStringLiteral("miDelete"))->setEnabled(menuRow_ != nullptr);
    pmFilters->findChild<QAction*>(QStringLiteral("miExport"))
        ->setEnabled(menuRow_ != nullptr && RowData(menuRow_).IsRule());
    pmFilters->popup(treeFilter->viewport()->mapToGlobal(pos));
}

}  // namespace qb::ui
