#pragma once
// The rows of the mail dispatcher as a Qt model: one TDispatchData per row, the columns
// "№", "Прочитано", "Получить", "Удалить", "От", "Кому", "Тема", "Создано". Flag cells
// carry no text: their value is under FlagRole, and the list draws their picture.

#include <QAbstractTableModel>

#include <vector>

#include "transport/DispatchData.h"

namespace qb::ui {

class TDispatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colNumber, colRead, colReceive, colDelete, colFrom, colTo, colSubject, colCreated, kColumnCount };
    // The flag of a flag cell, 0 or 1.
    static constexpr int FlagRole = Qt::UserRole + 1;

    explicit TDispatchModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // "№" and the flags compare by number, the texts without regard to case; a negative
    // column gives back the server's order.
    void sort(int column, Qt::SortOrder order) override;

    static bool IsFlagColumn(int column) { return column >= colRead && column <= colDelete; }
    static TDispatchFlag FlagOf(int column);
    static int ColumnOf(TDispatchFlag flag);
    static int DefaultWidth(int column);

    // All rows at once, in one reset of the views.
    void SetRows(std::vector<TDispatchData> rows);
    void Clear() { SetRows({}); }
    const std::vector<TDispatchData>& Rows() const { return rows_; }

    // Sets the flag of the given rows, or of every row, and repaints them.
    void SetFlag(TDispatchFlag flag, uint8_t value, const std::vector<int>& rows);
    void SetFlagOnAll(TDispatchFlag flag, uint8_t value);
    void ToggleFlag(int row, TDispatchFlag flag);

private:
    void rowsChanged(int first, int last, int column);

    std::vector<TDispatchData> rows_;
    std::vector<std::size_t> serverOrder_;  // parallel to rows_: each row's place in the listing
};

}  // namespace qb::ui
