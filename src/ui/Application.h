#pragma once
// The application object of the windowed run. An error that escapes an event handler
// while the message loop runs is reported with the error box and the program carries on,
// instead of ending.

#include <QApplication>

#include <functional>
#include <string>

namespace qb::ui {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Reports the text (Windows-1251) of an error that escaped an event handler. By
    // default the error box titled "Quillbay".
    std::function<void(const std::string& text)> OnError;

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qb::ui
