/*
 * Saves pictures of the program's windows into one folder and then those of the rule windows and
 * dialogs. With a database open, sample mail is stored first and the mail frame is walked through
 * it: tree built, inbox focused, then one message of each kind focused. Each step waits in
 * settle() so the frame's timers catch up, and SaveGrab handles pending events before grabbing.
 * The journal's lines come from a made-up receive fed through the frame's callbacks.
 */
#include "ui/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include "db/Connection.h"
#include "rules/FilterEngine.h"
#include "text/Cp1251.h"
#include "transport/MailClient.h"
#include "transport/ZOLTMessage.h"
#include "ui/FrmProgramSettings.h"
#include "ui/DialogScreenshots.h"
#include "ui/FrmStatus.h"
#include "ui/MailWindowScreenshots.h"
#include "ui/MainForm.h"
#include "ui/RuleScreenshots.h"
#include "ui/ScreenshotSamples.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageListModel.h"

namespace qb::ui {

namespace {

// Lines of one made-up receive, so that the journal's picture shows every kind of line.
void addSampleJournalLines(TframeMail& frame, TfrmStatus& journal) {
    TMailClient client;
    client.BoxId = 1;
    TFilterEngine engine;
    // The status, message and filter lines sit between BoxStarted and BoxFinished for the same
    // client. Two subjects give two status lines, then three lines per subject.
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

// Lets the frame's 200 ms timers fire.
void settle() {
    QEventLoop loop;
    // 400 ms is twice the frames' 200 ms interval; the single shot ends the local loop, and events
    // waiting meanwhile are handled.
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
}

void focusFolder(TframeMail& frame, std::int64_t id) {
    TFolderTreePane& tree = frame.Tree();
    tree.setCurrentIndex(tree.Model().FindFolder(id));
    settle();
}

void focusMessage(TframeMail& frame, std::int64_t id) {
    TMessageListPane& list = frame.List();
    const int row = list.Model().FindRow(id, 1000);
    // The row is selected through its subject column; setting the current index is what the frame
    // reacts to.
    list.setCurrentIndex(list.Model().index(row, mail::kColSubj));
    settle();
}

// The mail pictures: a mailbox's start page, the tree with counts and the list with
// unread rows, then one message of each kind in the preview.
void takeMailShots(TmainForm& mainForm, const QDir& dir, db::Connection& database) {
    TframeMail& frame = mainForm.Frame();
    // The sample mail is stored before BuildTree, so the tree built next contains its mailboxes
    // and folders.
    const TSampleMail sample = FillSampleMail(database);
    frame.BuildTree();
    settle();
    // Taken before any folder is focused, so it shows the mailbox's start page.
    SaveGrab(mainForm, dir, "mail-start.png");
    focusFolder(frame, sample.inbox);
    SaveGrab(mainForm, dir, "main.png");
    focusMessage(frame, sample.htmlMessage);
    SaveGrab(mainForm, dir, "mail-html.png");
    focusMessage(frame, sample.attachmentMessage);
    SaveGrab(mainForm, dir, "mail-attachments.png");
    focusMessage(frame, sample.cyrillicMessage);
    SaveGrab(mainForm, dir, "mail-cyrillic.png");
    TakeMailWindowScreenshots(dir, mainForm, database, sample.box);
}

}  // namespace

void SaveGrab(QWidget& widget, const QDir& dir, const char* name) {
    // Pending layout and paint events are handled first, so the grab shows the window's current
    // state.
    QApplication::processEvents();
    widget.grab().save(dir.filePath(QString::fromLatin1(name)));
}

void TakeScreenshots(const QString& folder, TmainForm& mainForm, TfrmStatus& journal) {
    const QDir dir(folder);
    // mkpath creates the folder with any missing parents; dir only holds the path.
    QDir().mkpath(folder);
    db::Connection* database = mainForm.Frame().DataBase();
    // Without an open database there is no sample mail: only the plain main window is grabbed, and
    // the rule pictures are skipped further on.
    const bool open = database != nullptr && database->IsOpen();
    if (open)
        takeMailShots(mainForm, dir, *database);
    else
        SaveGrab(mainForm, dir, "main.png");
    auto& settings = mainForm.ProgramSettingsDialog();
    settings.show();
    SaveGrab(settings, dir, "settings.png");
    // The dialog is only shown for the grab and is closed again by reject.
    settings.reject();
    addSampleJournalLines(mainForm.Frame(), journal);
    journal.ShowJournal();
    SaveGrab(journal, dir, "journal.png");
    if (open) TakeRuleScreenshots(dir, mainForm, *database);
    TakeDialogScreenshots(dir, mainForm);
}

}  // namespace qb::ui
