#include "ui/WindowedRun.h"

#include <QApplication>
#include <QTimer>

#include "shell/Dm.h"
#include "ui/Application.h"
#include "ui/FrmStatus.h"
#include "ui/MainForm.h"
#include "ui/Screenshots.h"
#include "ui/TrayIcons.h"
#include "ui/base/KeyboardCues.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FrameMail.h"

namespace qb::ui {

namespace {

int runWindowed() {
    Tdm dm;
    TmainForm mainForm(dm);
    if (mainForm.AnotherCopyRunning()) return 0;
    QObject::connect(&mainForm, &TmainForm::closed, qApp, &QCoreApplication::quit);

    TfrmStatus frmStatus;
    mainForm.Frame().SetJournal(&frmStatus);

    // Reported once the windows exist, as the application's own error box would.
    if (!mainForm.StoreError().empty()) ShowMessageBox(mainForm.StoreError(), "Quillbay", kMbOk | kMbIconError);
    mainForm.show();

    const QString shots = qEnvironmentVariable("QB_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QTimer::singleShot(0, &mainForm, [&] {
            TakeScreenshots(shots, mainForm, frmStatus);
            QCoreApplication::quit();
        });
    }
    const int code = QApplication::exec();
    mainForm.Frame().StopJobs();
    return code;
}

}  // namespace

int RunWindowed(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbay"));
    QApplication::setWindowIcon(ProgramIcon());
    // Hidden to the tray the program has no visible window and must keep running; it
    // ends when the main window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    TKeyboardCues::Install(app);
    try {
        return runWindowed();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), "Quillbay", kMbOk | kMbIconError);
        return 1;
    }
}

}  // namespace qb::ui
