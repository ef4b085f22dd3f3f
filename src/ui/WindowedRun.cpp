#include "ui/WindowedRun.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "net/TcpClient.h"
#include "shell/Dm.h"
#include "shell/StopSignals.h"
#include "ui/Application.h"
#include "ui/FrmStatus.h"
#include "ui/MainForm.h"
#include "ui/Screenshots.h"
#include "ui/TrayIcons.h"
#include "ui/base/AutoMnemonics.h"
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
    // A stop signal ends the program as "Выйти" does.
    TStopSignalHandler onStop([&mainForm](int) {
        net::InterruptAllWaits();
        QMetaObject::invokeMethod(&mainForm, [&mainForm] { mainForm.pmiMainCloseClick(); }, Qt::QueuedConnection);
    });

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
    // The window is gone: a job waiting on a server has nobody left to report to.
    net::InterruptAllWaits();
    mainForm.Frame().StopJobs();
    return code;
}

}  // namespace

bool HasDisplay() {
    // A platform named outright (offscreen, vnc, eglfs, ...) needs no display server.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QStringLiteral("xcb")) &&
        !platform.startsWith(QStringLiteral("wayland")))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::string NoDisplayText() {
    return "quillbay: нет дисплея (DISPLAY и WAYLAND_DISPLAY не заданы), окно открыть нельзя. "
           "Почту без окна получает запуск с параметрами: quillbay command=get box=АДРЕС "
           "(box= без адреса - все ящики)\n";
}

int RunWindowed(int argc, char** argv) {
    // Without a display the application object would abort the process.
    if (!HasDisplay()) {
        std::fputs(NoDisplayText().c_str(), stderr);
        return 1;
    }
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbay"));
    QApplication::setWindowIcon(ProgramIcon());
    // Hidden to the tray the program has no visible window and must keep running; it
    // ends when the main window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    TKeyboardCues::Install(app);
    TAutoMnemonics mnemonics;
    try {
        return runWindowed();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), "Quillbay", kMbOk | kMbIconError);
        return 1;
    }
}

}  // namespace qb::ui
