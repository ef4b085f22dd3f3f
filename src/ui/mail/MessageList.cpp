/*
 * Shows the current folder's messages as a QTableView over TMessageListModel, with a header that
 * caches its height and a delegate that draws plain-text cells with one text layout. Opening,
 * searching and refreshing all go through openQuery or refreshData, which raise restoring_ while
 * the model resets so that the row changes of the reset do not start the preview. Clicks,
 * current-row changes and Up or Down keys start the single-shot tmMessage_ timer, whose timeout
 * becomes previewRequested. Column order, widths, visibility, sort and colours move between the
 * header and mail::TGridLayout through currentLayout and applyLayout, on which RestoreLayout,
 * SaveLayout and the wizard build.
 */
#include "ui/mail/MessageList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/base/QtText.h"
#include "ui/mail/FrmGridWizard.h"
#include "ui/mail/MessageListModel.h"

namespace qb::ui {

namespace {

// A row change starts the preview only after this pause, and the isActive() guards keep further
// changes within it from pushing the preview later.
constexpr int kPreviewDelayMs = 200;
// Section of the layout file that RestoreLayout and SaveLayout read and write.
constexpr const char* kLayoutSection = "mails";

// An empty text is not parsed at all and a text QFont::fromString rejects is dropped; in both
// cases the caller's font comes back.
QFont fontFrom(const std::string& text, const QFont& fallback) {
    QFont f = fallback;
    if (!text.empty() && f.fromString(QString::fromStdString(text))) return f;
    return fallback;
}

// The grid's header. Its captions never change with the rows, yet the view asks for its
// size after every reset of the list, and the stock answer measures every shown caption.
// The height is kept until the font, the style or the shown columns change.
class TMessageListHeader : public QHeaderView {
public:
    explicit TMessageListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    // The key compared here changes with the section count and with each hidden flag, so showing
    // or hiding a column measures again; the width is always the present length().
    QSize sizeHint() const override {
        const std::uint64_t hidden = hiddenSections();
        if (height_ < 0 || hidden != hidden_) {
            height_ = QHeaderView::sizeHint().height();
            hidden_ = hidden;
        }
        return {length(), height_};
    }

protected:
    void changeEvent(QEvent* event) override {
        // Only these two events change what the stock answer measures, so only they drop the
        // cached height.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) height_ = -1;
        QHeaderView::changeEvent(event);
    }

private:
    std::uint64_t hiddenSections() const {
        // The count sits in the low 8 bits and section i's hidden flag in bit i + 8; e.g. 18
        // sections with sections 1 and 15 hidden give 18 | 1<<9 | 1<<23.
        std::uint64_t bits = count();
        for (int i = 0; i < count() && i < 56; ++i)
            if (isSectionHidden(i)) bits |= std::uint64_t{1} << (i + 8);
        return bits;
    }

    // -1 means not measured yet; both fields are mutable because the const sizeHint fills them.
    mutable int height_ = -1;
    mutable std::uint64_t hidden_ = 0;
};

// Draws a cell of plain text with one layout of the text (one more when it has to be
// shortened) instead of the several text layouts of the stock cell; cells with a
// picture or the focus frame go the stock way.
class TMessageListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Icons, check boxes and the focus frame need the stock drawing, so such a cell goes to
        // QStyledItemDelegate with the untouched option.
        if ((opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) ||
            (opt.state & QStyle::State_HasFocus)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = opt.widget;
        // Without a view widget the application style draws the panel.
        const QStyle* style = widget ? widget->style() : QApplication::style();
        painter->save();
        // The clip keeps a line wider than the cell from spilling into the next cells.
        painter->setClipRect(opt.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        // The text is inset on each side by the style's focus frame margin plus one pixel.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        // Enabled cells of a window that is not active take the Inactive colours, just as disabled
        // cells take Disabled.
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        painter->setFont(opt.font);
        // One line placed where the stock cell puts it; laid out once, and again only
        // when it has to be shortened.
        QTextOption layoutOption;
        layoutOption.setWrapMode(QTextOption::NoWrap);
        layoutOption.setTextDirection(opt.direction);
        layoutOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        QTextLayout layout(opt.text, opt.font);
        layout.setTextOption(layoutOption);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(textRect.width());
        layout.endLayout();
        // Only a line wider than the cell is shortened, with the option's elide mode, and laid out
        // a second time.
        if (line.naturalTextWidth() > textRect.width()) {
            layout.setText(opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width()));
            layout.beginLayout();
            line = layout.createLine();
            line.setLineWidth(textRect.width());
            layout.endLayout();
        }
        // alignedRect places a box of the cell's width and the line's rounded-up height inside
        // textRect by the display alignment, so that alignment decides where the line sits in a
        // taller row.
        const QSize lineSize(textRect.width(), static_cast<int>(std::ceil(line.height())));
        layout.draw(painter, QStyle::alignedRect(opt.direction, opt.displayAlignment, lineSize, textRect).topLeft());
        painter->restore();
    }
};

}  // namespace

TMessageListPane::TMessageListPane(QWidget* parent) : QTableView(parent), model_(new TMessageListModel(this)) {
    setObjectName(QStringLiteral("dxdbgrdDBGRID"));
    setAccessibleName(U("Список писем"));
    setHorizontalHeader(new TMessageListHeader(this));
    setItemDelegate(new TMessageListDelegate(this));
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    setWordWrap(false);
    setShowGrid(true);
    setAlternatingRowColors(false);
    // A scroll bar that came and went with the folder's size would lay the whole pane
    // out again, and repaint it, on every switch between a short and a long folder.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalHeader()->hide();
    // Rows are the font's height plus 6 pixels, e.g. 22 for a 16-pixel font, until a layout sets
    // its own height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // No indicator is set before sorting is turned on, so the grid starts without a sorted column.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    // Columns, widths and visibility from MessageColumnInfo; RestoreLayout may replace them later.
    applyLayout(defaultLayout());

    tmMessage_.setObjectName(QStringLiteral("tmMessage"));
    tmMessage_.setSingleShot(true);
    tmMessage_.setInterval(kPreviewDelayMs);
    connect(&tmMessage_, &QTimer::timeout, this, &TMessageListPane::previewRequested);
    // Enabling a running timer does not restart it.
    auto startPreviewTimer = [this] {
        // While openQuery or refreshData reset or refocus the list, restoring_ keeps those row
        // changes from starting a preview.
        if (!restoring_ && !tmMessage_.isActive()) tmMessage_.start();
    };
    connect(this, &QTableView::clicked, this, startPreviewTimer);
    // Current-row changes cover keyboard moves as well as clicks; a click on the row that is
    // already current emits only clicked, handled above.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, startPreviewTimer);
    connect(this, &QTableView::doubleClicked, this, &TMessageListPane::rowActivated);
    connect(model_, &TMessageListModel::readFailed, this, &TMessageListPane::listFailed);

    pmMessages_ = new QMenu(this);
    pmMessages_->setObjectName(QStringLiteral("pmMessagesw"));
    QAction* read = pmMessages_->addAction(U("Письма прочтены"));
    read->setObjectName(QStringLiteral("miMarkRead"));
    connect(read, &QAction::triggered, this, &TMessageListPane::markSelectedReadRequested);
    QAction* del = pmMessages_->addAction(U("Удалить сообщение"));
    del->setObjectName(QStringLiteral("miDeleteMessage"));
    // With WidgetShortcut and the action added to the grid itself, Delete works while the grid has
    // focus, not only from the open menu.
    del->setShortcut(QKeySequence::Delete);
    del->setShortcutContext(Qt::WidgetShortcut);
    addAction(del);
    connect(del, &QAction::triggered, this, &TMessageListPane::deleteSelectedRequested);
    QMenu* grid = pmMessages_->addMenu(U("Мастер сетки"));
    QAction* wizard = grid->addAction(U("Мастер сетки"));
    wizard->setObjectName(QStringLiteral("miGridWizard"));
    connect(wizard, &QAction::triggered, this, &TMessageListPane::ShowLayoutWizard);
    QAction* save = grid->addAction(U("Сохранить вид"));
    save->setObjectName(QStringLiteral("miSaveLayout"));
    connect(save, &QAction::triggered, this, &TMessageListPane::SaveLayout);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is relative to the viewport, hence the viewport's
    // mapToGlobal.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmMessages_->popup(viewport()->mapToGlobal(pos)); });
}

void TMessageListPane::SetDataBase(db::Connection* connection) { model_->SetDataBase(connection); }

void TMessageListPane::openQuery(const mail::TMessageQuery& query) {
    // restoring_ is cleared on both paths; left set, no later row change would start a preview.
    restoring_ = true;
    try {
        model_->Open(query);
    } catch (const std::exception& e) {
        restoring_ = false;
        // Open has already left the model empty; the error is reported through listFailed rather
        // than thrown on.
        emit listFailed(ToQ(e.what()));
        return;
    }
    restoring_ = false;
    // Laid out now rather than on the view's next timer tick, so that the first page is
    // painted as soon as the event loop runs.
    doItemsLayout();
}

void TMessageListPane::OpenMessages(std::int64_t folderId) {
    mail::TMessageQuery q;
    q.folderId = folderId;
    // A new folder keeps only the sort chosen before; the search and the other query fields start
    // from their defaults.
    q.sortColumn = model_->Query().sortColumn;
    q.descending = model_->Query().descending;
    openQuery(q);
}

void TMessageListPane::QuickSearch(const std::string& text) {
    // Starts from the present query, so folder and sort stay and only the search text changes.
    mail::TMessageQuery q = model_->Query();
    q.search = text;
    openQuery(q);
}

void TMessageListPane::ReopenMessages() { openQuery(model_->Query()); }

void TMessageListPane::refreshData() {
    const mail::TMessageRow* focused = FocusedRow();
    // An id of 0 stands for no focused row and skips the search below.
    const std::int64_t id = focused ? focused->ID : 0;
    const int loaded = model_->rowCount();
    restoring_ = true;
    try {
        model_->Reopen();
        // The search may read up to one page past the rows loaded before the reopen; e.g. 400
        // loaded rows let FindRow read up to 600.
        const int row = id ? model_->FindRow(id, loaded + static_cast<int>(TMessageListModel::kPageSize)) : -1;
        if (row >= 0) {
            // The focused column is kept when there was one, else the first.
            const QModelIndex at = model_->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
            // The row becomes selected and current again; restoring_ keeps this from starting a
            // preview.
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(at);
        }
    } catch (const std::exception&) {
        // A refresh that fails leaves the list as the store gave it.
    }
    restoring_ = false;
}

void TMessageListPane::Clear() { model_->Clear(); }

const mail::TMessageRow* TMessageListPane::FocusedRow() const {
    // Only rows already read have a TMessageRow; any other index gives nullptr.
    return currentIndex().isValid() ? model_->Row(currentIndex().row()) : nullptr;
}

std::vector<std::int64_t> TMessageListPane::SelectedIds() const {
    std::vector<std::int64_t> ids;
    // Rows without a read TMessageRow are skipped, so the result can be shorter than the
    // selection.
    for (const QModelIndex& i : selectionModel()->selectedRows())
        if (const auto* r = model_->Row(i.row())) ids.push_back(r->ID);
    return ids;
}

void TMessageListPane::keyPressEvent(QKeyEvent* event) {
    QTableView::keyPressEvent(event);
    // The base class moves the current row first; Up and Down also start the timer, guarded like
    // the others so a held key does not keep putting the preview off, though without the
    // restoring_ check.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && !tmMessage_.isActive()) tmMessage_.start();
}

mail::TGridLayout TMessageListPane::defaultLayout() const {
    mail::TGridLayout l;
    for (int c = 0; c < mail::kMessageColumnCount; ++c) {
        const TMessageColumnInfo& info = MessageColumnInfo(c);
        // Each column's visual index starts equal to its logical one, unsorted, its remaining
        // texts empty.
        l.columns.push_back({mail::MessageColumnName(c), FromQ(U(info.caption)), c, info.width, info.visible,
                             mail::kSortNone, "", ""});
    }
    return l;
}

mail::TGridLayout TMessageListPane::currentLayout() const {
    // Names and captions come from defaultLayout; the rest is read back from the header and the
    // palette.
    mail::TGridLayout l = defaultLayout();
    const QHeaderView* h = horizontalHeader();
    l.headerFont = h->font().toString().toStdString();
    // Colours are stored as #rrggbb names.
    l.color = palette().color(QPalette::Base).name().toStdString();
    l.highlightColor = palette().color(QPalette::Highlight).name().toStdString();
    l.highlightTextColor = palette().color(QPalette::HighlightedText).name().toStdString();
    l.defaultRowHeight = verticalHeader()->defaultSectionSize();
    for (int c = 0; c < mail::kMessageColumnCount; ++c) {
        mail::TGridColumnLayout& col = l.columns[static_cast<size_t>(c)];
        col.index = h->visualIndex(c);
        col.width = h->sectionSize(c);
        col.visible = !h->isSectionHidden(c);
        // Only the column with the sort indicator is marked sorted; with indicator -1 none is.
        col.sorted = h->sortIndicatorSection() != c ? mail::kSortNone
                     : h->sortIndicatorOrder() == Qt::AscendingOrder ? mail::kSortAscending
                                                                     : mail::kSortDescending;
    }
    return l;
}

void TMessageListPane::applyLayout(const mail::TGridLayout& layout) {
    QHeaderView* h = horizontalHeader();
    // Missing values keep what the grid has: an empty header font or colour, a row height of 0 or
    // less.
    if (!layout.headerFont.empty()) h->setFont(fontFrom(layout.headerFont, h->font()));
    if (layout.defaultRowHeight > 0) verticalHeader()->setDefaultSectionSize(layout.defaultRowHeight);
    if (!layout.color.empty()) {
        QPalette p = palette();
        p.setColor(QPalette::Base, QColor(QString::fromStdString(layout.color)));
        setPalette(p);
    }
    // Visual order first, then sizes and visibility.
    std::vector<const mail::TGridColumnLayout*> byIndex;
    for (const auto& c : layout.columns) byIndex.push_back(&c);
    // Stable, so columns with equal index keep their order in the layout.
    std::stable_sort(byIndex.begin(), byIndex.end(), [](auto* a, auto* b) { return a->index < b->index; });
    for (size_t visual = 0; visual < byIndex.size(); ++visual) {
        // A column's logical index is its position in layout.columns, found back from the pointer.
        const int logical = static_cast<int>(std::find_if(layout.columns.begin(), layout.columns.end(),
                                                          [&](const auto& c) { return &c == byIndex[visual]; }) -
                                             layout.columns.begin());
        // Filling visual positions left to right keeps those already placed in front, so each
        // section moves from its present place leftwards; e.g. indexes {2,0,1} for logical 0,1,2
        // place logical 1, then 2, then 0.
        h->moveSection(h->visualIndex(logical), static_cast<int>(visual));
    }
    int sortColumn = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    // Only columns present both in the grid and in the layout are sized and styled.
    for (int c = 0; c < mail::kMessageColumnCount && c < static_cast<int>(layout.columns.size()); ++c) {
        const auto& col = layout.columns[static_cast<size_t>(c)];
        // A width of 0 or less keeps the present width.
        if (col.width > 0) h->resizeSection(c, col.width);
        h->setSectionHidden(c, !col.visible);
        std::optional<QFont> font;
        if (!col.font.empty()) font = fontFrom(col.font, QFont());
        // An invalid QColor stands for no background, which the model then leaves to the grid.
        model_->SetColumnStyle(c, font, col.bgcolor.empty() ? QColor() : QColor(QString::fromStdString(col.bgcolor)));
        // When several columns claim a sort, the last one wins.
        if (col.sorted != mail::kSortNone) {
            sortColumn = c;
            order = col.sorted == mail::kSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
        }
    }
    // Without a sorted column, -1 clears the indicator.
    h->setSortIndicator(sortColumn, order);
}

void TMessageListPane::RestoreLayout() {
    if (layoutPath_.empty()) return;
    // The present layout is the starting point handed to LoadGridLayout; nothing is applied when
    // it returns false.
    mail::TGridLayout l = currentLayout();
    if (mail::LoadGridLayout(layoutPath_, kLayoutSection, l)) applyLayout(l);
}

void TMessageListPane::SaveLayout() {
    if (layoutPath_.empty()) return;
    mail::SaveGridLayout(layoutPath_, kLayoutSection, currentLayout());
}

void TMessageListPane::ShowLayoutWizard() {
    TfrmGridWizard wizard(currentLayout(), defaultLayout(), this);
    // A cancelled wizard leaves the grid as it was; an accepted one is applied and saved, the save
    // doing nothing without a layout path.
    if (wizard.exec() != QDialog::Accepted) return;
    applyLayout(wizard.Result());
    SaveLayout();
}

}  // namespace qb::ui
