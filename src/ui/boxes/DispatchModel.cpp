/*
 * Keeps the dispatcher's rows in a vector of TDispatchData alongside serverOrder_, which holds
 * each row's position in the listing as it was delivered. SetRows replaces both vectors and resets
 * the views. sort permutes the two vectors together and moves the persistent indexes, so a later
 * sort on a negative column can put the listing order back. Flag cells answer only FlagRole and
 * the accessible text, and text cells answer the display and tooltip roles. Each flag change
 * signals just those two roles, for the cells it touched.
 */
#include "ui/boxes/DispatchModel.h"

#include <algorithm>
#include <numeric>

#include "ui/base/QtText.h"

namespace qb::ui {

namespace {

struct ColumnInfo {
    const char* caption;
    int width;
};

// One entry per Column value, in the enum's order: the header caption and the default width in
// pixels that DefaultWidth hands out.
constexpr ColumnInfo kColumns[TDispatchModel::kColumnCount] = {
    {"№", 80}, {"Прочитано", 68}, {"Получить", 62}, {"Удалить", 56},
    {"От", 208}, {"Кому", 208}, {"Тема", 208}, {"Создано", 92},
};

}  // namespace

TDispatchModel::TDispatchModel(QObject* parent) : QAbstractTableModel(parent) {}

int TDispatchModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDispatchModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// Any column other than colRead or colReceive maps to Delete, so callers must pass only columns
// for which IsFlagColumn holds.
TDispatchFlag TDispatchModel::FlagOf(int column) {
    return column == colRead ? TDispatchFlag::Read : column == colReceive ? TDispatchFlag::Receive : TDispatchFlag::Delete;
}

int TDispatchModel::ColumnOf(TDispatchFlag flag) {
    return flag == TDispatchFlag::Read ? colRead : flag == TDispatchFlag::Receive ? colReceive : colDelete;
}

// There is no range check here: column must lie in [0, kColumnCount).
int TDispatchModel::DefaultWidth(int column) { return kColumns[column].width; }

QVariant TDispatchModel::data(const QModelIndex& index, int role) const {
    // Rows beyond the vector give an empty value rather than reading past its end.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TDispatchData& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (IsFlagColumn(column)) {
        const uint8_t flag = row.Flag(FlagOf(column));
        if (role == FlagRole) return int{flag};
        // What a screen reader says of a cell that shows only a picture.
        if (role == Qt::AccessibleTextRole) return flag ? U("да") : U("нет");
        return {};
    }
    // The tooltip repeats the cell's own text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (column) {
        case colNumber: return QString::number(row.Number);
        case colFrom: return ToQ(row.FromMail);
        case colTo: return ToQ(row.ToMail);
        case colSubject: return ToQ(row.Subject);
        default: return {};
    }
}

QVariant TDispatchModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return U(kColumns[section].caption);
    return {};
}

void TDispatchModel::SetRows(std::vector<TDispatchData> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    // Fresh rows are numbered 0, 1, 2, ... in the order given, and this is the order a negative
    // column restores.
    serverOrder_.resize(rows_.size());
    std::iota(serverOrder_.begin(), serverOrder_.end(), std::size_t{0});
    endResetModel();
}

void TDispatchModel::sort(int column, Qt::SortOrder order) {
    // at[i] will hold the current index of the row that goes to position i.
    std::vector<std::size_t> at(rows_.size());
    std::iota(at.begin(), at.end(), std::size_t{0});
    auto less = [&](std::size_t a, std::size_t b) {
        const TDispatchData& x = rows_[a];
        const TDispatchData& y = rows_[b];
        if (column == colNumber) return x.Number < y.Number;
        if (IsFlagColumn(column)) return x.Flag(FlagOf(column)) < y.Flag(FlagOf(column));
        if (column == colFrom) return ToQ(x.FromMail).compare(ToQ(y.FromMail), Qt::CaseInsensitive) < 0;
        if (column == colTo) return ToQ(x.ToMail).compare(ToQ(y.ToMail), Qt::CaseInsensitive) < 0;
        if (column == colSubject) return ToQ(x.Subject).compare(ToQ(y.Subject), Qt::CaseInsensitive) < 0;
        // Columns without a comparison of their own fall back to the listing order.
        return serverOrder_[a] < serverOrder_[b];
    };
    // serverOrder_ is always a permutation of 0..n-1, so its values are distinct and a plain
    // std::sort gives one definite order.
    if (column < 0 || column >= kColumnCount) {
        std::sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) { return serverOrder_[a] < serverOrder_[b]; });
    } else {
        // The sort is stable, so rows that tie keep their present relative order. Descending swaps
        // the arguments of less rather than reversing the result, which would flip the ties.
        std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
            return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
        });
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // The inverse of at, mapping each old index to its new row. Example: Numbers 5, 3, 9 sorted
    // ascending give at = {1, 0, 2} and newRowOf = {1, 0, 2}, so a persistent index on old row 0
    // moves to row 1.
    std::vector<int> newRowOf(rows_.size());
    for (std::size_t i = 0; i < at.size(); ++i) newRowOf[at[i]] = static_cast<int>(i);
    std::vector<TDispatchData> rows;
    std::vector<std::size_t> places;
    rows.reserve(rows_.size());
    for (std::size_t i : at) {
        rows.push_back(std::move(rows_[i]));
        // The listing places travel with their rows, which keeps serverOrder_ parallel to rows_.
        places.push_back(serverOrder_[i]);
    }
    rows_ = std::move(rows);
    serverOrder_ = std::move(places);
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after.push_back(index(newRowOf[static_cast<std::size_t>(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TDispatchModel::rowsChanged(int first, int last, int column) {
    // Only the flag cells' roles are signalled, because only flags change between calls to
    // SetRows.
    emit dataChanged(index(first, column), index(last, column), {FlagRole, Qt::AccessibleTextRole});
}

void TDispatchModel::SetFlag(TDispatchFlag flag, uint8_t value, const std::vector<int>& rows) {
    const int column = ColumnOf(flag);
    for (int r : rows) {
        // Rows out of range are skipped silently, and each valid row gets its own dataChanged.
        if (r < 0 || r >= rowCount()) continue;
        rows_[static_cast<std::size_t>(r)].Flag(flag) = value;
        rowsChanged(r, r, column);
    }
}

void TDispatchModel::SetFlagOnAll(TDispatchFlag flag, uint8_t value) {
    for (TDispatchData& row : rows_) row.Flag(flag) = value;
    // One signal spans every row. It is skipped on an empty model, where the last row would be -1.
    if (!rows_.empty()) rowsChanged(0, rowCount() - 1, ColumnOf(flag));
}

void TDispatchModel::ToggleFlag(int row, TDispatchFlag flag) {
    if (row < 0 || row >= rowCount()) return;
    uint8_t& f = rows_[static_cast<std::size_t>(row)].Flag(flag);
    // Any non-zero value counts as set and becomes 0; a 0 becomes 1.
    f = f ? 0 : 1;
    rowsChanged(row, row, ColumnOf(flag));
}

}  // namespace qb::ui
