#pragma once
// The utilities that need a widget toolkit: message boxes, the folder picker, focus and
// tree row height. Text arguments are Windows-1251; folder paths are the platform's
// (UTF-8) paths.

#include <memory>
#include <initializer_list>
#include <string>

class QHBoxLayout;
class QMessageBox;
class QTreeView;
class QWidget;

namespace qb::ui {

// Message-box flags and results with the classic numeric values, so that callers can
// combine a button set with an icon: kMbYesNo | kMbIconQuestion.
enum MessageBoxFlags : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};
enum MessageBoxResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
};

// A modal message box owned by the application; returns the code of the button pressed
// (closing the box counts as its escape button: Cancel, No, or OK for a lone OK).
int ShowMessageBox(const std::string& text, const std::string& title, unsigned flags);

// The box ShowMessageBox shows, not yet executed, and the code of one of its buttons.
std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& title, unsigned flags);
int MessageBoxResultOf(const QMessageBox& box);

// The folder selection dialog ("Обзор папок") starting at `start`. True when the user
// chose a folder, which is then put into `folder`.
bool BrowseForFolder(QWidget* owner, const std::string& start, std::string& folder);

// Gives the control the input focus; a missing, hidden or disabled control is ignored.
void TrySetFocus(QWidget* control);

// A dialog's row of closing buttons, kept to the right in the order given.
QHBoxLayout* DialogButtonRow(std::initializer_list<QWidget*> buttons);

// Makes every row of the tree `height` pixels high.
void SetTreeItemHeight(QTreeView* tree, int height);

}  // namespace qb::ui
