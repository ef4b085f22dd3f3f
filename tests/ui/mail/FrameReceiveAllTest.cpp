// Receiving every mailbox from the mail frame against the loopback Dovecot: by the
// "Получить" drop-down and by the automatic check, one mailbox after another.
#include <QAction>
#include <QMenu>

#include <algorithm>

#include "FrameFixture.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestMaildir.h"
#include "support/TestServers.h"
#include "support/ui/UiTestSupport.h"
#include "transport/MailBox.h"

namespace qb::ui {
namespace {

std::string message(const std::string& subject) {
    return "From: Sender <sender@example.org>\r\nTo: walk@localhost\r\nSubject: " + subject +
           "\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject + "@example.org>\r\n\r\nHello\r\n";
}

class FrameReceiveAllTest : public test::FrameTest {
protected:
    std::int64_t addServerBox(const std::string& user, const std::string& password) {
        TBoxProperties box;
        box.Caption = user + " " + std::to_string(++boxes);
        box.Email = user + "@localhost";
        box.Server.POP3Host = "127.0.0.1";
        box.Server.POP3Port = test::ServerVar("QB_POP3_PORT");
        box.Server.User = user;
        box.Server.Password = password;
        box.Server.ServerTimeOut = "10";
        return CreateMailbox(db, box);
    }
    // Reading the mailbox's row fails from now on, as a damaged row would: the settings
    // read selects every column, and this one divides by zero for that mailbox.
    void breakSettingsOf(std::int64_t box) {
        db::Transaction tr(db);
        db::Statement(tr, "alter table ZOLT$BOXES add BROKEN computed by (1 / (ID - " + std::to_string(box) + "))")
            .Execute();
        tr.Commit();
    }
    void receiveAllFromTheMenu() {
        QMenu& menu = frame->ReceiveMenu();
        emit menu.aboutToShow();
        auto* all = menu.findChild<QAction*>(QStringLiteral("miReceiveAll"));
        ASSERT_NE(all, nullptr);
        all->trigger();
        ASSERT_TRUE(frame->ReceivingAll());
        test::ProcessEventsUntil([&] { return !frame->ReceivingAll(); });
    }
    // Where the first line of the mailbox that holds `text` is in the journal; -1 when none.
    long lineOf(std::int64_t box, const std::string& text) {
        const auto lines = journal.Lines();
        const std::string b = "box_id=" + std::to_string(box);
        auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(b, 0) == 0 && l.find(text) != std::string::npos;
        });
        return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
    }
    int boxes = 0;
    std::int64_t messagesOf(std::int64_t box) {
        return Scalar("select count(*) from ZOLT$MESSAGES where BOX_ID = " + std::to_string(box));
    }
};

TEST_F(FrameReceiveAllTest, EveryMailboxIsReceivedInTurnPastARefusedLoginAndAnUnreadableMailbox) {
    test::ClearMaildir("walk1");
    test::ClearMaildir("walk2");
    for (const char* s : {"one", "two"}) test::Deliver("walk1", s, message(s));
    test::Deliver("walk2", "three", message("three"));
    const std::int64_t first = addServerBox("walk1", "pw-walk1");
    const std::int64_t refused = addServerBox("walk2", "wrong");
    const std::int64_t unreadable = addServerBox("walk1", "pw-walk1");
    const std::int64_t last = addServerBox("walk2", "pw-walk2");
    Start();
    breakSettingsOf(unreadable);

    receiveAllFromTheMenu();

    const std::string connecting = "Подключение и авторизация к ";
    // Each mailbox connects only after the one before it has ended.
    ASSERT_GE(lineOf(first, "конец работы"), 0);
    EXPECT_LT(lineOf(first, "конец работы"), lineOf(refused, connecting));
    EXPECT_GE(lineOf(refused, "[~LOGIN]Ошибка авторизации("), 0);
    EXPECT_LT(lineOf(refused, "конец работы"), lineOf(last, connecting));
    // The unreadable mailbox is reported and skipped, never received with another's settings.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Quillbay|", 0), 0u) << asked[0];
    EXPECT_EQ(lineOf(unreadable, "начало работы"), -1);
    EXPECT_EQ(messagesOf(first), 2);
    EXPECT_EQ(messagesOf(refused), 0);
    EXPECT_EQ(messagesOf(unreadable), 0);
    EXPECT_EQ(messagesOf(last), 1);

    // The automatic check walks them all again and reports the unreadable mailbox in the
    // journal instead of a message box.
    test::Deliver("walk2", "four", message("four"));
    frame->SetAutoCheck(true, 50);
    test::ProcessEventsUntil([&] { return messagesOf(last) == 2; });
    frame->SetAutoCheck(false, 0);
    test::ProcessEventsUntil([&] { return !frame->ReceivingAll(); });
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_GE(lineOf(unreadable, ": "), 0);
    EXPECT_EQ(messagesOf(first), 2);
}

// A second request while a walk is under way starts no second walk.
TEST_F(FrameReceiveAllTest, ASecondWalkIsRefusedWhileOneRuns) {
    addServerBox("walk3", "pw-walk3");
    Start();
    frame->ReceiveAll();
    ASSERT_TRUE(frame->ReceivingAll());
    frame->ReceiveAll();
    test::ProcessEventsUntil([&] { return !frame->ReceivingAll(); });
    const auto lines = journal.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Получение почты всех ящиков уже выполняется"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("начало работы") != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace qb::ui
