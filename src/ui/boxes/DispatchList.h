#pragma once
// The list of the mail dispatcher: whole rows selected, several at once, over
// TDispatchModel. A flag cell shows one of two 16 x 16 pictures centred in it; a click
// on a flag cell without Ctrl or Shift asks for that flag of the row to be toggled.

#include <QPixmap>
#include <QTreeView>

#include "transport/DispatchData.h"

namespace qb::ui {

class TDispatchModel;

class TDispatchList : public QTreeView {
    Q_OBJECT
public:
    explicit TDispatchList(QWidget* parent = nullptr);

    TDispatchModel& Model() const { return *model_; }
    // The picture of a flag that is clear (0) or set (1).
    const QPixmap& FlagPicture(int value) const { return value ? pictureOn_ : pictureOff_; }
    // Rows of the selection, each once, in ascending order.
    std::vector<int> SelectedRows() const;

signals:
    void flagClicked(int row, TDispatchFlag flag);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onClicked(const QModelIndex& index);

    TDispatchModel* model_;
    QPixmap pictureOff_;
    QPixmap pictureOn_;
    Qt::KeyboardModifiers pressModifiers_;
};

}  // namespace qb::ui
