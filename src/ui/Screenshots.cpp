#include "ui/Screenshots.h"

#include <QApplication>
#include <QDir>

#include "db/Connection.h"
#include "rules/FilterEngine.h"
#include "text/Cp1251.h"
#include "transport/MailClient.h"
#include "transport/ZOLTMessage.h"
#include "ui/FrmProgramSettings.h"
#include "ui/FrmStatus.h"
#include "ui/MainForm.h"
#include "ui/RuleScreenshots.h"
#include "ui/mail/FrameMail.h"

namespace qb::ui {

namespace {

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

}  // namespace

void SaveGrab(QWidget& widget, const QDir& dir, const char* name) {
    QApplication::processEvents();
    widget.grab().save(dir.filePath(QString::fromLatin1(name)));
}

void TakeScreenshots(const QString& folder, TmainForm& mainForm, TfrmStatus& journal) {
    const QDir dir(folder);
    QDir().mkpath(folder);
    SaveGrab(mainForm, dir, "main.png");
    auto& settings = mainForm.ProgramSettingsDialog();
    settings.show();
    SaveGrab(settings, dir, "settings.png");
    settings.reject();
    addSampleJournalLines(mainForm.Frame(), journal);
    journal.ShowJournal();
    SaveGrab(journal, dir, "journal.png");
    if (db::Connection* database = mainForm.Frame().DataBase(); database != nullptr && database->IsOpen())
        TakeRuleScreenshots(dir, mainForm, *database);
}

}  // namespace qb::ui
