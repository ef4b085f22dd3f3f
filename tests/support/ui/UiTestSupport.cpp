#include "support/ui/UiTestSupport.h"

#include <unistd.h>

#include <QEventLoop>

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
        const db::ConnectionParams params = NewStoreParams();
        store::CreateStore(params);
        return params.database;
    }();
    store = shared;
    IniFile(options).WriteString("Store", "Database", store);
}

void UiFolder::WriteOptions(const std::string& text) const {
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
    return QStringLiteral("quillbay-test-%1-%2").arg(::getpid()).arg(counter++);
}

}  // namespace qb::test
