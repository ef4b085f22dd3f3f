/*
 * Creates the data module and TAutoMail, points the run at the store named in the settings file,
 * and routes stop signals to it while Run executes.
 */
#include "headless/HeadlessRun.h"

#include <memory>

#include "headless/AutoMail.h"
#include "shell/Dm.h"
#include "shell/StopSignals.h"
#include "shell/StoreSettings.h"

namespace qb {

int RunHeadless(int argc, char** argv) {
    // The data module outlives the run that uses its connection.
    auto dm = std::make_unique<Tdm>();
    auto autoMail = std::make_unique<TAutoMail>();
    const std::string options = dm->Settings.Path();
    autoMail->SetDatabase(dm->db, StoreSettings::Load(options).ConnectionParams(), options);
    // Declared last, the handler is removed first, before the autoMail it calls into is destroyed.
    TStopSignalHandler onStop([&autoMail](int signal) { autoMail->Stop(signal); });
    return autoMail->Run(CommandLine(argc, argv));
}

}  // namespace qb
