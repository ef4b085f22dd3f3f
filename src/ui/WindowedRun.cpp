#include "ui/WindowedRun.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <memory>

#include "shell/Dm.h"
#include "text/Cp1251.h"
#include "rules/FilterEngine.h"
#include "transport/MailClient.h"
#include "transport/ZOLTMessage.h"
#include "ui/Application.h"
#include "ui/FrameMail.h"
#include "ui/FrmProgramSettings.h"
#include "ui/FrmStatus.h"
#include "ui/MainForm.h"
#include "ui/QtText.h"
#include "ui/TrayIcons.h"
#include "ui/UiFunc.h"

namespace qb::ui {

namespace {

void saveGrab(QWidget& widget, const QDir& dir, const char* name) {
    QApplication::processEvents();
    widget.grab().save(dir.filePath(QString::fromLatin1(name)));
}

// Lines of one made-up receive, so that the journal's picture shows every kind of line.
void addSampleJournalLines(TframeMail& frame, TfrmStatus& journal) {
    TMailClient client;
    client.BoxId = 1;
    TFilterEngine engine;
    journal.BoxStarted(client);
    frame.OnStatus(client, W("Подключение и авторизация к pop.example.ru:110 - OK"));
    frame.OnStatus(client, W("Писем на сервере: 2 новых: 2"));
    for (const char* subject : {"Счёт за октябрь", "Отчёт о доставке"}) {
        TZOLTMessage m;
        m.FromEmail = W("Иван Петров <ivan@example.ru>");
        m.Subject = W(subject);
        m.Size = 2048;
        frame.OnMessageInfo(client, m);
        frame.OnFilterStatus(engine, W("Сортировка письма"));
        TFilterInfo info{m.FromEmail, m.Size, W("Бухгалтерия"), m.Subject};
        frame.OnFilterInfo(engine, info);
    }
    journal.BoxFinished(client);
}

void takeScreenshots(const QString& folder, TmainForm& mainForm, TfrmStatus& journal) {
    const QDir dir(folder);
    QDir().mkpath(folder);
    saveGrab(mainForm, dir, "main.png");
    auto& settings = mainForm.ProgramSettingsDialog();
    settings.show();
    saveGrab(settings, dir, "settings.png");
    settings.reject();
    addSampleJournalLines(mainForm.Frame(), journal);
    journal.ShowJournal();
    saveGrab(journal, dir, "journal.png");
}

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
            takeScreenshots(shots, mainForm, frmStatus);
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
    try {
        return runWindowed();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), "Quillbay", kMbOk | kMbIconError);
        return 1;
    }
}

}  // namespace qb::ui
