#pragma once
// The modal questions the mail frame asks, behind slots so that tests can answer them.
// Texts are Windows-1251; paths UTF-8.

#include <functional>
#include <string>

class QWidget;

namespace qb::ui {

struct TMailDialogs {
    // ShowMessageBox: the code of the button pressed (kIdYes, ...).
    std::function<int(const std::string& text, const std::string& title, unsigned flags)> MessageBox;
    // A one-line input box; false when cancelled.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> InputText;
    // A save dialog with a proposed name; the chosen path, empty when cancelled.
    std::function<std::string(const std::string& title, const std::string& proposedName)> SaveFileName;
    // Opens a file with the desktop's program; false with the error text on failure.
    std::function<bool(const std::string& path, std::string& errorText)> OpenFile;

    // The real dialogs, owned by `parent`.
    static TMailDialogs Standard(QWidget* parent);
};

}  // namespace qb::ui
