// The main window's mail frame with its composer and mailbox hooks filled: the frame's
// commands open the real windows for the focused mailbox.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "FrameFixture.h"
#include "support/TestServers.h"
#include "transport/MailBox.h"
#include "mail/FoldersData.h"
#include "support/ui/ModalAnswer.h"
#include "support/ui/UiTestSupport.h"
#include "ui/MailWindows.h"
#include "ui/base/AppForm.h"
#include "ui/boxes/FrmMailBoxParams.h"
#include "ui/boxes/WizardNewMailBox.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageListModel.h"

namespace qb::test {
namespace {

// Adds one mailbox with its inbox and outbox, starts the frame and fills its window hooks with
// ConnectMailWindows, so the tests call the frame's commands directly.
class MailWindowsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        box = AddBox(db, "Работа", "work@example.com");
        inbox = FolderOf(db, box, mail::kFolderInbox);
        outbox = FolderOf(db, box, mail::kFolderOutbox);
        Start();
        ui::ConnectMailWindows(*frame);
    }
    void TearDown() override {
        // Windows are first collected under QPointer and then deleted, so a window already freed
        // by an earlier deletion is a null pointer and is skipped.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ui::TAppForm*>(w)) windows.emplace_back(w);
        for (auto& w : windows) delete w.data();
        // Drops any modal handlers a test queued but left unused.
        ForgetModalAnswers();
        FrameTest::TearDown();
    }

    // The composer window of that name, shown; null when there is none.
    static QWidget* composer(const QString& name) {
        // Composers are found by object name; a hidden one counts as absent.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return w;
        return nullptr;
    }
    static std::string text(QWidget* window, const char* field) {
        auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(field));
        return edit ? edit->text().toStdString() : "<none>";
    }

    std::int64_t box = 0, inbox = 0, outbox = 0;
};

TEST_F(MailWindowsTest, NewAnswerForwardAndADoubleClickInTheOutboxOpenComposers) {
    const std::int64_t received = AddMessage(db, inbox, {.subject = "Счёт", .from = "Иван <ivan@example.com>"});
    const std::int64_t waiting = AddMessage(
        db, outbox,
        {.subject = "Draft",
         .lines = "From: work@example.com\r\nTo: anna@example.com\r\nSubject: Draft\r\n\r\nsee you\r\n"});
    FocusFolder(inbox);

    // The new message takes its sender address from the focused folder's mailbox.
    frame->NewMessage();
    QWidget* created = composer(QStringLiteral("frmNewMessage"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(text(created, "edFrom"), "work@example.com");

    FocusMessage(received);
    frame->AnswerMessage();
    // Answer and forward windows carry the message id in their object names, one window per
    // message.
    QWidget* answer = composer(QStringLiteral("frmAnswerMessage_%1").arg(received));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(text(answer, "edTo"), "Иван <ivan@example.com>");
    EXPECT_EQ(text(answer, "edSubj"), "Re: Счёт");
    frame->ForwardMessage();
    QWidget* forward = composer(QStringLiteral("frmReSendMessage_%1").arg(received));
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(text(forward, "edSubj"), "Fwd: Счёт");

    // A double click on a received message opens nothing; on a waiting one, its editor.
    ui::TMessageListPane& list = frame->List();
    const auto doubleClick = [&](std::int64_t id) {
        FocusMessage(id);
        // The subject cell's centre is clicked once to select the row, then double-clicked.
        const QRect cell = list.visualRect(list.Model().index(list.Model().FindRow(id, 100), mail::kColSubj));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    };
    doubleClick(received);
    // A received message opens no editor on double click.
    EXPECT_EQ(composer(QStringLiteral("frmEditMessage_%1").arg(received)), nullptr);
    FocusFolder(outbox);
    doubleClick(waiting);
    QWidget* edit = composer(QStringLiteral("frmEditMessage_%1").arg(waiting));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(text(edit, "edTo"), "anna@example.com");
    EXPECT_EQ(text(edit, "edSubj"), "Draft");
    // asked records every message box shown. The streamed asked.front() is evaluated only when the
    // expectation fails, that is, when asked is not empty.
    EXPECT_TRUE(asked.empty()) << asked.front();
}

TEST_F(MailWindowsTest, TheMailboxCommandsOpenTheWizardAndThePropertiesModally) {
    // The wizard is answered as it opens modally: on each of five pages, every visible field named
    // in the table is filled, then Next is clicked.
    WhenModalOpens([&](QWidget* modal) {
        auto* wizard = qobject_cast<ui::TfrmWizardNewMailBox*>(modal);
        ASSERT_NE(wizard, nullptr);
        const char* const fields[][2] = {{"edCaption", "Дом"},           {"edFio", "Анна"},
                                         {"edEmail", "anna@example.com"}, {"edPop3Host", "127.0.0.1:1"},
                                         {"edSmtpHost", "127.0.0.1:1"},   {"edUser", "anna"},
                                         {"edPassword", "secret"}};
        auto* next = wizard->findChild<QPushButton*>(QStringLiteral("btnNext"));
        for (int page = 0; page < 5; ++page) {
            // Only the current page's fields are visible, so each page fills just its own.
            for (const auto& f : fields)
                if (auto* edit = wizard->findChild<QLineEdit*>(QString::fromLatin1(f[0])); edit->isVisible())
                    edit->setText(QString::fromUtf8(f[1]));
            // Next is clicked only once the wizard has stopped probing.
            ProcessEventsUntil([&] { return !wizard->Probing(); });
            next->click();
        }
    });
    frame->CreateBox();
    EXPECT_TRUE(AllModalsAnswered());
    EXPECT_EQ(frame->Tree().Model().rowCount(), 2);  // the new mailbox, for the frame's user

    std::string caption;
    WhenModalOpens([&](QWidget* modal) {
        EXPECT_NE(qobject_cast<ui::TfrmMailBoxParams*>(modal), nullptr);
        caption = text(modal, "edCaption");
        // The caption is read, then the properties window is closed with Rejected.
        static_cast<QDialog*>(modal)->done(QDialog::Rejected);
    });
    frame->ShowBoxParams();
    EXPECT_TRUE(AllModalsAnswered());
    EXPECT_EQ(caption, "Работа");
    EXPECT_TRUE(asked.empty()) << asked.front();
}

// The composer sends on the frame's own client: the job's lines reach the frame's
// journal, and the message ends in the sent folder.
TEST_F(MailWindowsTest, AMessageSentFromTheFramesComposerIsJournalledAndFiled) {
    // The mailbox's SMTP settings are pointed at the test server from its environment variables
    // and saved before the composer opens.
    TBoxProperties p = TBoxProperties::Load(db, box);
    p.Server.SMTPHost = "127.0.0.1";
    p.Server.SMTPPort = ServerVar("QB_SMTP_PORT");
    p.Server.SMTPAutoTLS = true;
    p.Server.User = ServerVar("QB_SMTP_USER");
    p.Server.Password = ServerVar("QB_SMTP_PASSWORD");
    p.Save(db, box);
    // The CA file lets the frame's client trust the test server's TLS certificate.
    frame->Client.TlsCaFile = ServerVar("QB_TEST_CA");
    // A unique token in the address and subject picks out this message among the mail the server
    // delivered.
    const std::string token = UniqueToken();

    FocusFolder(inbox);
    frame->NewMessage();
    // Held as QPointer so the window's deletion after sending shows as null below.
    QPointer<QWidget> window = composer(QStringLiteral("frmNewMessage"));
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>(QStringLiteral("edTo"))
        ->setText(QString::fromStdString("to-" + token + "@example.test"));
    window->findChild<QLineEdit*>(QStringLiteral("edSubj"))->setText(QString::fromStdString("Привет " + token));
    window->findChild<QToolButton*>(QStringLiteral("btnSendMessage"))->click();
    const std::string sent = "Отправка писем - завершено (отправлено писем: 1)";
    // Waits for the send job's final journal line, which counts one sent message.
    ProcessEventsUntil([&] {
        for (const std::string& line : journal.Lines())
            if (line.find(sent) != std::string::npos) return true;
        return false;
    });
    EXPECT_FALSE(window);  // closed and freed on "Отправить"
    // The server delivered exactly one message carrying the token.
    EXPECT_EQ(DeliveredMessages(token, 1).size(), 1u);
    EXPECT_EQ(Scalar("select count(*) from ZOLT$MESSAGES where folder_id = " +
                     std::to_string(FolderOf(db, box, mail::kFolderSent))),
              1);
    EXPECT_TRUE(asked.empty()) << asked.front();
}

}  // namespace
}  // namespace qb::test
