// The program's entry: any command-line parameter selects the headless run, none the
// windowed program.
#include <exception>
#include <string>

#include "headless/HeadlessRun.h"
#include "shell/AppPaths.h"
#include "shell/Func.h"
#include "shell/StopSignals.h"
#include "ui/WindowedRun.h"

int main(int argc, char** argv) {
    // Before anything starts a thread of its own.
    qb::CatchStopSignals();
    const bool autoMode = argc > 1;
    if (autoMode) {
        try {
            return qb::RunHeadless(argc, argv);
        } catch (const std::exception& e) {
            try {
                qb::AppendLogLine(qb::AutoLogPath(), std::string("ERROR: ") + e.what());
            } catch (...) {
            }
            return 1;
        }
    }
    return qb::ui::RunWindowed(argc, argv);
}
