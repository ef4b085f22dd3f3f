#pragma once
// Shared set-up of the widget tests: a folder with its own options.ini (and, when asked,
// a fresh store named in it), and small helpers to read files and wait on the event loop.

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qb::test {

struct UiFolder {
    // A new folder; options.ini is not written.
    UiFolder();
    // Creates a fresh store (once per process) and names it in options.ini's [Store] section.
    void AddStore();
    // Writes `text` (UTF-8 source text, turned into Windows-1251) as options.ini, with
    // the [Store] section of a store made before.
    void WriteOptions(const std::string& text) const;
    std::string ReadOptions() const;

    std::string dir;
    std::string options;
    std::string store;
};

std::string ReadFile(const std::string& path);

// Runs the event loop until `done` holds. No time limit: CTest's timeout ends a hang.
void ProcessEventsUntil(const std::function<bool()>& done);

// A socket name no other test process uses.
QString UniqueInstanceName();

// The controls under `root` (shown with it) that a user acts on but a screen reader could
// not name: neither an accessible name nor, for a button, a text. "class objectName" each.
std::vector<std::string> UnnamedControls(QWidget* root);

}  // namespace qb::test
