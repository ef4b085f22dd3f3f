#include "headless/HeadlessRun.h"

#include <memory>

#include "db/DbError.h"
#include "shell/AppPaths.h"
#include "shell/Dm.h"
#include "shell/Func.h"
#include "text/Cp1251.h"

namespace qb {

int RunHeadless(int /*argc*/, char** /*argv*/) {
    auto dm = std::make_unique<Tdm>();
    try {
        dm->Connect();
    } catch (const std::exception& e) {
        AppendLogLine(AutoLogPath(), W("ERROR: Ошибка соединения с базой: ") + e.what());
        return 1;
    }
    return 0;
}

}  // namespace qb
