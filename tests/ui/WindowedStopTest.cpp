// The windowed program ends on SIGINT and SIGTERM as the tray menu's "Выйти" ends it,
// even while a receive waits on a server that has stopped answering: the window closes,
// the jobs are stopped, and the process exits with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <filesystem>

#include "db/Connection.h"
#include "support/ScriptedPeer.h"
#include "support/TestStore.h"
#include "support/ui/UiTestSupport.h"
#include "transport/MailBox.h"

namespace fs = std::filesystem;

namespace qb::ui {
namespace {

// A POP3 server that logs the client in and then never answers its UIDL.
void FallsSilentAfterLogin(test::PeerLink& c) {
    c.Send("+OK ready\r\n");
    for (std::string line = c.ReadLine(); !c.Closed(); line = c.ReadLine()) {
        if (line == "UIDL") {
            c.WaitClose();
            return;
        }
        c.Send(line == "CAPA" ? "-ERR\r\n" : "+OK\r\n");
    }
}

// The store's only mailbox, received from `port` with a time-out far beyond the test's.
void AddSilentMailbox(const std::string& store, const std::string& port) {
    db::ConnectionParams params = test::NewStoreParams();
    params.database = store;
    db::Connection db(params);
    TBoxProperties box;
    box.Caption = "box";
    box.Email = "joe@example.test";
    box.Server.POP3Host = "127.0.0.1";
    box.Server.POP3Port = port;
    box.Server.User = "joe";
    box.Server.ServerTimeOut = "600";
    CreateMailbox(db, box);
}

TEST(WindowedStopTest, AStopSignalEndsTheProgramAsExitDoes) {
    test::ScriptedPeer peer({FallsSilentAfterLogin, FallsSilentAfterLogin});
    int sessions = 0;
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        test::UiFolder folder;
        // The automatic check receives the focused mailbox a second after the start.
        folder.WriteOptions("[Program]\nAutoChekMails=1\nAutoCheckMinutes=0\nAutoCheckInterval=1\n");
        folder.AddStore();
        if (sessions == 0) AddSilentMailbox(folder.store, peer.Port());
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
        // The receive waits for the server's answer to UIDL.
        ++sessions;
        test::ProcessEventsUntil([&] {
            const auto lines = peer.Received();
            return std::count(lines.begin(), lines.end(), "UIDL") == sessions ||
                   program.state() != QProcess::Running;
        });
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
