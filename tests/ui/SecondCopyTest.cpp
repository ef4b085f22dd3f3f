// The built program started twice on one display, as a user double-clicking it again
// would: the later copy hands over to the first and ends, unless several copies are
// allowed. Each program copy lives in a folder of its own with its options.ini.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

#include "support/ui/UiTestSupport.h"
#include "support/TestStore.h"

namespace fs = std::filesystem;

namespace qb::ui {
namespace {

// A copy of the program in a folder of its own, with its own options.ini over a
// shared store.
struct Installed {
    explicit Installed(const std::string& options) {
        folder.WriteOptions(options);
        folder.AddStore();
        fs::copy_file(QB_QUILLBAY, folder.dir + "/quillbay");
        // Every process that opens the store shares the tests' lock folder. The root
        // itself must be a real folder: the engine loads no character set through a link.
        fs::create_directories(folder.dir + "/firebird");
        fs::create_directory_symlink(test::TestRoot() + "/firebird/lock", folder.dir + "/firebird/lock");
    }
    std::string Exe() const { return folder.dir + "/quillbay"; }
    std::string Shots() const { return folder.dir + "/shots"; }
    test::UiFolder folder;
};

class SecondCopyTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(-1);
        }
    }

    // Starts a copy on the offscreen display; with shots it takes its pictures and ends.
    void start(QProcess& p, const Installed& program, bool shots) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
        env.remove(QStringLiteral("QB_SCREENSHOT_DIR"));
        if (shots) env.insert(QStringLiteral("QB_SCREENSHOT_DIR"), QString::fromStdString(program.Shots()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromStdString(program.Exe()), {});
        ASSERT_TRUE(p.waitForStarted(-1));
    }
    // Starts the first copy and returns once it listens on its socket.
    void startListeningFirst(const Installed& program) {
        start(first, program, false);
        test::ProcessEventsUntil(
            [&] { return fs::exists(runtime + "/quillbay") || first.state() != QProcess::Running; });
        ASSERT_EQ(first.state(), QProcess::Running);
    }
    int waitForExit(QProcess& p) {
        p.waitForFinished(-1);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The user's runtime folder, where the single-instance socket lives.
    std::string runtime = [] {
        std::string dir = test::NewTempFolder("run");
        fs::permissions(dir, fs::perms::owner_all);
        return dir;
    }();
    QProcess first, second;
};

TEST_F(SecondCopyTest, ALaterCopyHandsOverToTheFirstAndEndsWithZero) {
    Installed program("[Program]\nAutoChekMails=0\n");
    startListeningFirst(program);
    start(second, program, true);
    EXPECT_EQ(waitForExit(second), 0);
    EXPECT_FALSE(fs::exists(program.Shots())) << "the later copy went on with its start";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SecondCopyTest, ACopyThatAllowsSeveralRunsBesideTheFirst) {
    Installed firstProgram("[Program]\nAutoChekMails=0\n");
    Installed secondProgram("[Program]\nAutoChekMails=0\nFewCopyesOfProgram=1\n");
    startListeningFirst(firstProgram);
    start(second, secondProgram, true);
    EXPECT_EQ(waitForExit(second), 0);
    EXPECT_TRUE(fs::exists(secondProgram.Shots() + "/journal.png")) << "the later copy did not start fully";
    EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
}  // namespace qb::ui
