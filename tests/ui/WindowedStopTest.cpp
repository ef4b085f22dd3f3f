// The windowed program ends on SIGINT and SIGTERM as the tray menu's "Выйти" ends it:
// the window closes, the jobs are stopped, and the process exits with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

#include "support/TestStore.h"
#include "support/ui/UiTestSupport.h"

namespace fs = std::filesystem;

namespace qb::ui {
namespace {

TEST(WindowedStopTest, AStopSignalEndsTheProgramAsExitDoes) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        test::UiFolder folder;
        folder.WriteOptions("[Program]\nAutoChekMails=0\n");
        folder.AddStore();
        fs::copy_file(QB_QUILLBAY, folder.dir + "/quillbay");
        fs::create_directories(folder.dir + "/firebird");
        fs::create_directory_symlink(test::TestRoot() + "/firebird/lock", folder.dir + "/firebird/lock");
        const std::string runtime = test::NewTempFolder("run");
        fs::permissions(runtime, fs::perms::owner_all);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
        env.remove(QStringLiteral("QB_SCREENSHOT_DIR"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // A group of its own: no signal meant for the program can reach the tests.
        program.setChildProcessModifier([] { ::setpgid(0, 0); });
        program.start(QString::fromStdString(folder.dir + "/quillbay"), {});
        ASSERT_TRUE(program.waitForStarted(-1));
        const auto pid = static_cast<pid_t>(program.processId());
        ASSERT_GT(pid, 0);
        // Listening on its socket: the window is built and the store is open.
        test::ProcessEventsUntil(
            [&] { return fs::exists(runtime + "/quillbay") || program.state() != QProcess::Running; });
        ASSERT_EQ(program.state(), QProcess::Running);

        ::kill(pid, signal);
        EXPECT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(-1);
        }
    }
}

}  // namespace
}  // namespace qb::ui
