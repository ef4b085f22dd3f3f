/*
 * A modal dialog for the message grid's column layout that edits a private TGridWizard copy and
 * mirrors it in a two-column table of checkable captions and widths. Every change goes to the
 * wizard first, then fillList or a single cell shows the wizard's state. The filling_ flag is set
 * around each programmatic change, so the change signals it fires are not taken as user edits. The
 * caller reads Result() after the dialog closes.
 */
#include "ui/mail/FrmGridWizard.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/base/QtText.h"

namespace qb::ui {

namespace {

// Column indexes in lstColumns: the checkable caption, and the width as text.
enum ListColumn : int { kCaptionColumn = 0, kWidthColumn = 1 };

// autoDefault off keeps these side buttons from taking the dialog's default role when they get
// focus.
QPushButton* button(const char* caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(U(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TfrmGridWizard::TfrmGridWizard(const mail::TGridLayout& layout, const mail::TGridLayout& defaults, QWidget* parent)
    : QDialog(parent), wizard_(layout, defaults) {
    setObjectName(QStringLiteral("frmGridWizard"));
    setWindowTitle(U("Мастер сетки"));

    auto* caption = new QLabel(U("&Столбцы списка писем: отметьте те, что видны, и расставьте их по порядку"), this);
    caption->setWordWrap(true);
    // Starts with no rows; fillList sets the row count and the items.
    lstColumns = new QTableWidget(0, 2, this);
    lstColumns->setObjectName(QStringLiteral("lstColumns"));
    lstColumns->setAccessibleName(U("Столбцы"));
    lstColumns->setHorizontalHeaderLabels({U("Столбец"), U("Ширина")});
    lstColumns->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumns->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited as text; widths change only through edWidth and visibility only
    // through the check boxes.
    lstColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumns->verticalHeader()->hide();
    lstColumns->horizontalHeader()->setSectionResizeMode(kCaptionColumn, QHeaderView::Stretch);
    lstColumns->horizontalHeader()->setSectionResizeMode(kWidthColumn, QHeaderView::ResizeToContents);
    caption->setBuddy(lstColumns);

    btnUp = button("&Выше", "btnUp", this);
    btnDown = button("&Ниже", "btnDown", this);
    auto* widthLabel = new QLabel(U("&Ширина:"), this);
    edWidth = new QSpinBox(this);
    edWidth->setObjectName(QStringLiteral("edWidth"));
    edWidth->setAccessibleName(U("Ширина"));
    // The spin box limits widths to the wizard's own range.
    edWidth->setRange(mail::TGridWizard::kMinWidth, mail::TGridWizard::kMaxWidth);
    widthLabel->setBuddy(edWidth);
    btnDefaults = button("&По умолчанию", "btnDefaults", this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(U("ОК"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    buttons->addButton(U("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(btnUp);
    side->addWidget(btnDown);
    side->addSpacing(12);
    side->addWidget(widthLabel);
    side->addWidget(edWidth);
    side->addStretch(1);
    side->addWidget(btnDefaults);
    auto* grid = new QGridLayout(this);
    grid->addWidget(caption, 0, 0, 1, 2);
    grid->addWidget(lstColumns, 1, 0);
    grid->addLayout(side, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);

    connect(lstColumns, &QTableWidget::cellChanged, this, &TfrmGridWizard::onItemChanged);
    connect(lstColumns, &QTableWidget::itemSelectionChanged, this, &TfrmGridWizard::onCurrentRowChanged);
    connect(btnUp, &QPushButton::clicked, this, [this] { moveCurrent(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveCurrent(false); });
    // A user change of width goes to the wizard, and the cell shows the width SetWidth returns;
    // filling_ around setText stops cellChanged from reaching onItemChanged.
    connect(edWidth, &QSpinBox::valueChanged, this, [this](int value) {
        const int row = currentRow();
        // filling_ is set while onCurrentRowChanged loads the box, so loading a row's width is
        // never written back.
        if (filling_ || row < 0) return;
        const int set = wizard_.SetWidth(static_cast<std::size_t>(row), value);
        filling_ = true;
        lstColumns->item(row, kWidthColumn)->setText(QString::number(set));
        filling_ = false;
    });
    // Reset puts the wizard back to the defaults; the table is rebuilt with the first row
    // selected.
    connect(btnDefaults, &QPushButton::clicked, this, [this] {
        wizard_.Reset();
        fillList(0);
    });

    fillList(0);
    resize(460, 560);
}

// Rows come from the selection, not the current index; -1 when nothing is selected.
int TfrmGridWizard::currentRow() const {
    const auto rows = lstColumns->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Replaces every item, so any pointer to an old item is invalid after this call.
void TfrmGridWizard::fillList(int row) {
    filling_ = true;
    const auto& columns = wizard_.Columns();
    lstColumns->setRowCount(static_cast<int>(columns.size()));
    for (int r = 0; r < static_cast<int>(columns.size()); ++r) {
        const mail::TGridColumnLayout& c = columns[static_cast<std::size_t>(r)];
        auto* name = new QTableWidgetItem(ToQ(c.caption));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        name->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        lstColumns->setItem(r, kCaptionColumn, name);
        auto* width = new QTableWidgetItem(QString::number(c.width));
        width->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        width->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lstColumns->setItem(r, kWidthColumn, width);
    }
    filling_ = false;
    // Clamps the selection to the last row, e.g. row 5 with 3 columns selects row 2; an empty
    // table selects nothing.
    if (!columns.empty()) lstColumns->selectRow(std::min(row, static_cast<int>(columns.size()) - 1));
    // Called directly, so the buttons and spin box follow the new state even when the selection
    // signal does not fire.
    onCurrentRowChanged();
}

void TfrmGridWizard::onItemChanged(int row, int column) {
    // Only check-state changes of the caption column matter, and only those the user made.
    if (filling_ || column != kCaptionColumn) return;
    QTableWidgetItem* item = lstColumns->item(row, column);
    // When SetVisible refuses, the check mark is put back under filling_ so the restore is not
    // taken as another edit.
    if (!wizard_.SetVisible(static_cast<std::size_t>(row), item->checkState() == Qt::Checked)) {
        // The last column shown stays shown.
        filling_ = true;
        item->setCheckState(Qt::Checked);
        filling_ = false;
    }
}

void TfrmGridWizard::onCurrentRowChanged() {
    const int row = currentRow();
    const int count = lstColumns->rowCount();
    // Up is enabled except on the first row, Down except on the last, e.g. in 4 rows row 3 has
    // only Up; with nothing selected all three are off.
    btnUp->setEnabled(row > 0);
    btnDown->setEnabled(row >= 0 && row + 1 < count);
    edWidth->setEnabled(row >= 0);
    if (row < 0) return;
    filling_ = true;
    edWidth->setValue(wizard_.Columns()[static_cast<std::size_t>(row)].width);
    filling_ = false;
}

void TfrmGridWizard::moveCurrent(bool up) {
    const int row = currentRow();
    if (row < 0) return;
    const auto r = static_cast<std::size_t>(row);
    // The list is rebuilt only when the wizard moved the column, and the selection follows it,
    // e.g. row 2 moved up selects row 1.
    if (up ? wizard_.MoveUp(r) : wizard_.MoveDown(r)) fillList(up ? row - 1 : row + 1);
    // The button just pressed may have become disabled; the list keeps the keyboard.
    lstColumns->setFocus();
}

}  // namespace qb::ui
