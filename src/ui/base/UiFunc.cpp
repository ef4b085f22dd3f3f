/*
 * Builds Qt message boxes from classic flag words and maps the pressed button back to classic
 * result codes. Also wraps a few widget chores: a folder picker, guarded focus, a fixed tree row
 * height and a right-aligned button row.
 */
#include "ui/base/UiFunc.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "ui/base/QtText.h"

namespace qb::ui {

namespace {

struct ButtonCode {
    QMessageBox::StandardButton button;
    int code;
};

// A button missing from this table, or no button at all, falls through to kIdCancel in
// MessageBoxResultOf.
const ButtonCode kButtonCodes[] = {
    {QMessageBox::Ok, kIdOk},         {QMessageBox::Cancel, kIdCancel}, {QMessageBox::Abort, kIdAbort},
    {QMessageBox::Retry, kIdRetry},   {QMessageBox::Ignore, kIdIgnore}, {QMessageBox::Yes, kIdYes},
    {QMessageBox::No, kIdNo},
};

QMessageBox::StandardButtons buttonsOf(unsigned flags) {
    // The low four bits choose the button set; for example, kMbYesNo | kMbIconQuestion is 0x24,
    // whose low bits 0x4 give Yes and No.
    switch (flags & 0xF) {
        case kMbOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case kMbAbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case kMbYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case kMbYesNo: return QMessageBox::Yes | QMessageBox::No;
        case kMbRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
        default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(unsigned flags) {
    // Bits 0x10 to 0xF0 choose the icon; 0x24 masks to 0x20, a question mark, and an unknown value
    // shows no icon.
    switch (flags & 0xF0) {
        case kMbIconError: return QMessageBox::Critical;
        case kMbIconQuestion: return QMessageBox::Question;
        case kMbIconWarning: return QMessageBox::Warning;
        case kMbIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// Keeps whatever the view's own delegate paints and only fixes the row height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced; the width stays what the base delegate computes for the
        // content.
        size.setHeight(height_);
        return size;
    }

private:
    int height_;
};

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& title, unsigned flags) {
    auto box = std::make_unique<QMessageBox>(iconOf(flags), ToQ(title), ToQ(text), buttonsOf(flags));
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

int MessageBoxResultOf(const QMessageBox& box) {
    QAbstractButton* clicked = box.clickedButton();
    const auto pressed = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (const auto& bc : kButtonCodes)
        if (bc.button == pressed) return bc.code;
    // No clicked button, or one that is not a standard button, reports Cancel.
    return kIdCancel;
}

int ShowMessageBox(const std::string& text, const std::string& title, unsigned flags) {
    auto box = BuildMessageBox(text, title, flags);
    box->exec();
    return MessageBoxResultOf(*box);
}

bool BrowseForFolder(QWidget* owner, const std::string& start, std::string& folder) {
    QFileDialog dialog(owner, U("Обзор папок"), QString::fromStdString(start));
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog is forced because the caption of the look-in field is set below.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, U("Выберите директорию"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // The first selected path is returned as UTF-8, the encoding QString::toStdString produces.
    folder = dialog.selectedFiles().front().toStdString();
    return true;
}

void TrySetFocus(QWidget* control) {
    if (control == nullptr || !control->isVisible() || !control->isEnabled()) return;
    control->setFocus(Qt::OtherFocusReason);
}

void SetTreeItemHeight(QTreeView* tree, int height) {
    // Uniform heights let the view size every row from one, which matches the delegate giving each
    // row the same height.
    tree->setUniformRowHeights(true);
    tree->setItemDelegate(new FixedHeightDelegate(height, tree));
}

QHBoxLayout* DialogButtonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    // The leading stretch takes all the spare width, pushing the buttons to the right edge.
    row->addStretch(1);
    for (QWidget* button : buttons) row->addWidget(button);
    return row;
}

}  // namespace qb::ui
