/*
 * Shows the server's message list as a tree view over TDispatchModel. Each flag column is drawn as
 * a check box picture, and a plain click on such a cell becomes a flagClicked signal. The two
 * pictures are painted once from the platform style, and the delegate picks one per cell from the
 * model's FlagRole value through FlagPicture. The modifiers of the last mouse press are kept so
 * that a click that extends the selection does not change a flag.
 */
#include "ui/boxes/DispatchList.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <set>

#include "ui/base/QtText.h"
#include "ui/boxes/DispatchModel.h"

namespace qb::ui {

namespace {

constexpr int kPictureSize = 16;

// A check box of the platform's style, painted once into a picture.
QPixmap checkPicture(const QWidget& widget, bool on) {
    // The picture is made at the screen's pixel ratio so it stays sharp; for example, a ratio of 2
    // gives a 32 by 32 pixmap drawn as 16 by 16.
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap picture(QSize(kPictureSize, kPictureSize) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QStyleOptionButton option;
    option.initFrom(&widget);
    option.rect = QRect(0, 0, kPictureSize, kPictureSize);
    option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    widget.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, &widget);
    return picture;
}

// Paints the cell as usual, then the flag's picture centred in it.
class FlagDelegate : public QStyledItemDelegate {
public:
    explicit FlagDelegate(TDispatchList& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!TDispatchModel::IsFlagColumn(index.column())) return;
        const QPixmap& picture = list_.FlagPicture(index.data(TDispatchModel::FlagRole).toInt());
        const QRect cell = option.rect;
        // The picture is centred by halving the spare room; for example, a cell 24 wide at x=100
        // puts it at x=104.
        const QPoint at(cell.left() + (cell.width() - kPictureSize) / 2, cell.top() + (cell.height() - kPictureSize) / 2);
        painter->drawPixmap(at, picture);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        return size.expandedTo(QSize(kPictureSize + 4, kPictureSize + 4));
    }

private:
    TDispatchList& list_;
};

}  // namespace

TDispatchList::TDispatchList(QWidget* parent) : QTreeView(parent), model_(new TDispatchModel(this)) {
    setObjectName(QStringLiteral("vtList"));
    setAccessibleName(U("Письма на сервере"));
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new FlagDelegate(*this));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The widths were chosen for a smaller font than most desktops have: a column is made
    // wide enough for its caption to be read whole.
    const QFontMetrics metrics(header()->font());
    // Each caption gets the style's header margin on both sides plus 4 pixels.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header()) + 4;
    for (int c = 0; c < TDispatchModel::kColumnCount; ++c) {
        const int caption = metrics.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + margins;
        header()->resizeSection(c, std::max(TDispatchModel::DefaultWidth(c), caption));
    }
    // The rows keep the server's order until the user sorts by a column.
    header()->setSortIndicator(-1, Qt::DescendingOrder);
    setSortingEnabled(true);
    pictureOff_ = checkPicture(*this, false);
    pictureOn_ = checkPicture(*this, true);
    connect(this, &QAbstractItemView::clicked, this, &TDispatchList::onClicked);
}

std::vector<int> TDispatchList::SelectedRows() const {
    std::set<int> rows;
    // selectedIndexes gives one index per selected cell, so each row appears once per column; the
    // set removes the repeats and orders the rows ascending.
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.insert(i.row());
    return {rows.begin(), rows.end()};
}

void TDispatchList::mousePressEvent(QMouseEvent* event) {
    // The clicked signal carries no modifiers, so the press stores them here for onClicked.
    pressModifiers_ = event->modifiers();
    QTreeView::mousePressEvent(event);
}

void TDispatchList::onClicked(const QModelIndex& index) {
    if (!TDispatchModel::IsFlagColumn(index.column())) return;
    // Ctrl and Shift extend the selection; they do not change a flag.
    if (pressModifiers_ & (Qt::ControlModifier | Qt::ShiftModifier)) return;
    // The current row is used when it is valid; otherwise the clicked row is used.
    emit flagClicked(currentIndex().isValid() ? currentIndex().row() : index.row(), TDispatchModel::FlagOf(index.column()));
}

}  // namespace qb::ui
