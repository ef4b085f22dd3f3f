/*
 * Gives the sample mailbox the servers and signature a user would have set, then grabs the message
 * composer, each of the five new-mailbox wizard pages and three sections of the mailbox properties
 * dialog into `dir`. The settings are saved to the store first, so each window opened afterwards
 * finds them there. Each helper opens its window, fills fields found by object name, lets the
 * event loop run where the window needs it, grabs with SaveGrab, and then closes or rejects the
 * window. Neither the wizard nor the properties dialog is accepted.
 */
#include "ui/MailWindowScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <fstream>

#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "ui/MainForm.h"
#include "ui/Screenshots.h"
#include "ui/base/QtText.h"
#include "ui/boxes/FrmMailBoxParams.h"
#include "ui/boxes/WizardNewMailBox.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/FrameMessage.h"

namespace qb::ui {

namespace {

// Runs a nested event loop for about `ms` milliseconds, so painting, timers and queued work are
// done before a grab.
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A field that is not found by its object name is skipped without notice. The text comes in UTF-8,
// as the source literals are.
void setText(QWidget& window, const char* name, const char* utf8) {
    if (auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name))) edit->setText(QString::fromUtf8(utf8));
}

// The sample mailbox gets the servers and the signature a user would have set.
void fillSampleSettings(db::Connection& database, std::int64_t boxId) {
    // Load, change, Save: every property not set below keeps its stored value.
    TBoxProperties p = TBoxProperties::Load(database, boxId);
    p.Fio = W("Анна Смирнова");
    p.Org = W("ООО \"Ромашка\"");
    p.Signature = W("С уважением,\r\nАнна Смирнова\r\nтел. +7 495 000-00-00");
    p.Server.SMTPHost = "smtp.example.ru";
    p.Server.SMTPPort = "587";
    p.Server.SMTPAutoTLS = true;
    p.Server.POP3Host = "imap.example.ru";
    p.Server.POP3Port = "993";
    p.Server.POP3FullSSL = true;
    p.Server.Protocol = 1;
    p.Server.User = "anna";
    p.Server.Password = "secret";
    p.Save(database, boxId);
}

void takeComposerShot(const QDir& dir, TmainForm& mainForm, std::int64_t boxId) {
    // Opened as "Создать" opens it, for the mailbox the tree has focused.
    TframeMail& frame = mainForm.Frame();
    // NewMessage opens the composer as a top-level window, which is then looked up by its object
    // name, since no pointer to it is returned here.
    frame.NewMessage();
    TframeMessage* composer = nullptr;
    // Every top-level widget is checked; if several match, the last one wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmNewMessage")) composer = w->findChild<TframeMessage*>();
    // With no composer found there is no compose.png, and the other pictures are still taken.
    if (!composer) return;
    QWidget* window = composer->window();
    setText(*window, "edTo", "Иван Петров <ivan@example.ru>");
    setText(*window, "edSubj", "Отчёт за ноябрь");
    // The body ends with the client's signature, its CRLF line ends turned into the LF that
    // QPlainTextEdit uses.
    if (auto* body = window->findChild<QPlainTextEdit*>(QStringLiteral("edBody")))
        body->setPlainText(U("Здравствуйте, Иван!\n\nОтчёт за ноябрь и счёт во вложении.\n\n\n") +
                           ToQ(frame.Client.Signature).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Each mailbox id gets its own temporary folder for the attachment files.
    const std::string folder = QDir::tempPath().toStdString() + "/quillbay-shot-" + std::to_string(boxId);
    QDir().mkpath(QString::fromStdString(folder));
    for (const char* name : {"Отчёт за ноябрь.pdf", "Счёт №16.xlsx"}) {
        const std::string path = folder + "/" + name;
        // The temporary stream is closed at the end of this statement, so a 48213-byte file is
        // complete before it is attached.
        std::ofstream(path, std::ios::binary) << std::string(48213, 'x');
        composer->AddAttachmentFile(path);
    }
    // The files are gone before the grab, so the picture relies only on what AddAttachmentFile
    // took in.
    QDir(QString::fromStdString(folder)).removeRecursively();
    // The pause lets the window lay out the filled fields and the attachment list before the grab.
    wait(100);
    SaveGrab(*window, dir, "compose.png");
    window->close();
}

void takeWizardShots(const QDir& dir, TmainForm& mainForm, db::Connection& database) {
    // A stack object over the main form; it is destroyed when this function returns.
    TfrmWizardNewMailBox wizard(&mainForm);
    wizard.SetUserID(0);
    wizard.SetDataBase(&database);
    wizard.show();
    setText(wizard, "edCaption", "Личный");
    setText(wizard, "edFio", "Анна Смирнова");
    setText(wizard, "edEmail", "anna@example.ru");
    setText(wizard, "edOrg", "ООО \"Ромашка\"");
    // Loopback refuses at once: the last page shows what a server without TLS looks like.
    setText(wizard, "edPop3Host", "127.0.0.1");
    setText(wizard, "edSmtpHost", "127.0.0.1");
    setText(wizard, "edUser", "anna");
    setText(wizard, "edPassword", "secret");
    auto* next = wizard.findChild<QPushButton*>(QStringLiteral("btnNext"));
    // Pages 1 to 5. Before each grab the loop waits in 50 ms steps while a server probe runs, so
    // the page shows its outcome. Only the first four pages are followed by a click on Next.
    for (int page = 1; page <= 5; ++page) {
        while (wizard.Probing()) wait(50);
        const std::string name = "wizard-" + std::to_string(page) + ".png";
        SaveGrab(wizard, dir, name.c_str());
        if (page < 5) next->click();
    }
    // Rejected, so the wizard creates no mailbox.
    wizard.done(QDialog::Rejected);
}

void takeParamsShots(const QDir& dir, TmainForm& mainForm, db::Connection& database, std::int64_t boxId) {
    TfrmMailBoxParams params(&mainForm);
    params.SetBoxID(boxId);
    params.SetDataBase(&database);
    params.show();
    auto* sections = params.findChild<QListWidget*>(QStringLiteral("lbSections"));
    const char* const names[] = {"params-general.png", "params-transport.png", "params-options.png"};
    // Rows 0 to 2 of the section list match the three file names in order. Without the list there
    // are no properties pictures.
    for (int i = 0; i < 3 && sections; ++i) {
        sections->setCurrentRow(i);
        SaveGrab(params, dir, names[i]);
    }
    params.reject();
}

}  // namespace

// The settings go in first, because the composer and the properties dialog show the stored
// mailbox.
void TakeMailWindowScreenshots(const QDir& dir, TmainForm& mainForm, db::Connection& database, std::int64_t boxId) {
    fillSampleSettings(database, boxId);
    takeComposerShot(dir, mainForm, boxId);
    takeWizardShots(dir, mainForm, database);
    takeParamsShots(dir, mainForm, database, boxId);
}

}  // namespace qb::ui
