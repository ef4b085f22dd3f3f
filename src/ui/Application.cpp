/*
 * Every event delivery runs inside a try block; a std::exception escaping a handler goes to
 * OnError as text and the event counts as not handled.
 */
#include "ui/Application.h"

#include <exception>

#include "ui/base/UiFunc.h"

namespace qb::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    OnError = [](const std::string& text) { ShowMessageBox(text, "Quillbay", kMbOk | kMbIconError); };
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (OnError) OnError(e.what());
    }
    // Reached only after a caught exception.
    return false;
}

}  // namespace qb::ui
