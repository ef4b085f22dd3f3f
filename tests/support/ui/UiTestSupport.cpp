/*
 * Builds a per-test folder with its own options.ini and can point it at one store that the whole
 * process shares. It also reads files, runs the event loop until a condition holds, makes
 * per-process socket names and lists action controls that have no accessible name. WriteOptions
 * rewrites the whole file and only afterwards adds the [Store] section back from `store`, so
 * AddStore must run before it for that section to survive.
 */
#include "support/ui/UiTestSupport.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <atomic>
#include <fstream>
#include <sstream>

#include "shell/IniFile.h"
#include "store/Store.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb::test {

UiFolder::UiFolder() : dir(NewTempFolder("ui")), options(dir + "/options.ini") {}

void UiFolder::AddStore() {
    // One store serves every test of the process: the main window only opens it.
    static const std::string shared = [] {
        // This runs only on the first AddStore of the process, and every later UiFolder reuses the
        // same database name.
        const db::ConnectionParams params = NewStoreParams();
        store::CreateStore(params);
        return params.database;
    }();
    store = shared;
    IniFile(options).WriteString("Store", "Database", store);
}

void UiFolder::WriteOptions(const std::string& text) const {
    // The file is truncated and rewritten in Windows-1251 first, so the [Store] line has to be
    // written back after it or the folder would lose its store.
    std::ofstream(options, std::ios::binary | std::ios::trunc) << W(text);
    if (!store.empty()) IniFile(options).WriteString("Store", "Database", store);
}

std::string UiFolder::ReadOptions() const { return ReadFile(options); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void ProcessEventsUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

QString UniqueInstanceName() {
    static std::atomic<int> counter{0};
    // The process id keeps names apart between test processes and the counter keeps them apart
    // between calls in one process. The post-increment makes the first suffix 0.
    return QStringLiteral("quillbay-test-%1-%2").arg(::getpid()).arg(counter++);
}

std::vector<std::string> UnnamedControls(QWidget* root) {
    std::vector<std::string> unnamed;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Qt's own parts and header sections are named by the widgets they belong to.
        if (w->objectName().startsWith(QStringLiteral("qt_")) || !w->isVisibleTo(root) || qobject_cast<QHeaderView*>(w))
            continue;
        const bool acts = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                          qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                          qobject_cast<QTextEdit*>(w) || qobject_cast<QComboBox*>(w);
        if (!acts) continue;
        const auto* button = qobject_cast<QAbstractButton*>(w);
        // A button with visible text counts as named, and any other control needs a non-empty
        // accessibleName. A line edit with only a label beside it is still reported.
        if (w->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
            unnamed.push_back(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString());
    }
    return unnamed;
}

}  // namespace qb::test
