#pragma once
// TfrmGridWizard, "Мастер сетки": the columns of the message grid in the order they are
// shown, each checked when shown, moved up or down, given a width, or all put back as
// the grid was built. The caller applies Result() to the grid and saves it.

#include <QDialog>

#include "mail/GridWizard.h"

class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qb::ui {

class TfrmGridWizard : public QDialog {
    Q_OBJECT
public:
    TfrmGridWizard(const mail::TGridLayout& layout, const mail::TGridLayout& defaults, QWidget* parent = nullptr);

    mail::TGridLayout Result() const { return wizard_.Result(); }

    QTableWidget& ColumnList() const { return *lstColumns; }
    QSpinBox& WidthBox() const { return *edWidth; }
    QPushButton& UpButton() const { return *btnUp; }
    QPushButton& DownButton() const { return *btnDown; }
    QPushButton& DefaultsButton() const { return *btnDefaults; }

private:
    // Rewrites the table from the wizard and makes `row` current.
    void fillList(int row);
    void onItemChanged(int row, int column);
    void onCurrentRowChanged();
    void moveCurrent(bool up);
    int currentRow() const;

    mail::TGridWizard wizard_;
    bool filling_ = false;
    QTableWidget* lstColumns;
    QSpinBox* edWidth;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnDefaults;
};

}  // namespace qb::ui
