/*
 * Drives the mail frame as a user would, over a store filled by the test helpers, and checks both
 * what the widgets show and what ends up in the tables. SetUp adds one mailbox. Each test then
 * adds its own folders and messages and calls Start so the tree loads them. FocusFolder and
 * FocusMessage stand in for clicks and wait where the frame works on timers. Questions land in
 * `asked` as "title|text" and are answered from `answers`. Node texts read as unread of total:
 * with three unread out of ten, the inbox shows "Входящие (3 из 10)".
 */
#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "FrameFixture.h"
#include "support/TestText.h"
#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageListModel.h"
#include "ui/mail/MessageViewer.h"
#include "ui/mail/StartPage.h"

namespace qb::ui {
namespace {

using mail::kFolderInbox;
using mail::kFolderTrash;
using test::AddBox;
using test::AddFolder;
using test::AddMessage;
using test::FolderOf;

// SetUp adds the mailbox "Работа" and looks up the ids of its inbox and trash folders, which the
// store created along with the box.
class FrameMailTest : public test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        box = AddBox(db, "Работа", "work@example.com");
        inbox = FolderOf(db, box, kFolderInbox);
        trash = FolderOf(db, box, kFolderTrash);
    }
    // Reads the font a model gives for the index; bold marks roots, folders with unread messages
    // and unread rows.
    bool bold(const QModelIndex& i) const { return i.data(Qt::FontRole).value<QFont>().bold(); }
    // Filled in SetUp, so every test can use them.
    std::int64_t box = 0, inbox = 0, trash = 0;
};

// Two mailboxes: roots bold and without counts; a folder bold while it has unread
// messages; the first mailbox current with its start page.
TEST_F(FrameMailTest, TheTreeShowsEveryMailboxWithCountsAndFonts) {
    // The second mailbox comes after the first in the tree.
    const std::int64_t home = AddBox(db, "Дом");
    AddFolder(db, inbox, "Счета");
    // Three messages have readFlag 0 and seven have 1, which gives "3 из 10" below.
    for (int read : {0, 0, 0, 1, 1, 1, 1, 1, 1, 1}) AddMessage(db, inbox, {.subject = "m", .readFlag = read});
    Start();
    // The tree lists nodes depth first, so "Счета" comes right after its parent inbox; mailbox
    // roots carry no counts.
    EXPECT_EQ(NodeTexts(), (std::vector<std::string>{"Работа", "Входящие (3 из 10)", "Счета (0 из 0)",
                                                     "Исходящие (0 из 0)", "Отправленные (0 из 0)",
                                                     "Удаленные (0 из 0)", "Дом", "Входящие (0 из 0)",
                                                     "Исходящие (0 из 0)", "Отправленные (0 из 0)",
                                                     "Удаленные (0 из 0)"}));
    // FolderOf with -1 gives a mailbox's root node.
    EXPECT_TRUE(bold(Node(FolderOf(db, box, -1))));
    EXPECT_TRUE(bold(Node(FolderOf(db, home, -1))));
    EXPECT_TRUE(bold(Node(inbox)));
    EXPECT_FALSE(bold(Node(trash)));
    // The inbox is open, which shows its child "Счета".
    EXPECT_TRUE(frame->Tree().isExpanded(Node(inbox)));

    // The first mailbox is focused on start, and the pages show its start page rather than a list.
    EXPECT_EQ(frame->FocusedBoxID(), box);
    EXPECT_EQ(frame->Pages().currentWidget(), &frame->StartPage());
    EXPECT_EQ(frame->StartPage().BoxCaption()->text(), U("«Почта» — «Работа»"));
    QCoreApplication::processEvents();  // the tool bar lays its widgets out later
    EXPECT_FALSE(frame->SearchBox().isVisible());
    // Focusing a folder switches the pages to index 1, the message list, and brings up the search
    // box.
    FocusFolder(inbox);
    EXPECT_EQ(frame->Pages().currentIndex(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->SearchBox().isVisible());
    EXPECT_EQ(frame->List().Model().rowCount(), 10);
}

// A folder opened or closed by its button becomes the current folder, as a click on it
// does; one opened by the program (a new child) does not move the focus.
TEST_F(FrameMailTest, AFolderOpenedOrClosedWithTheMouseBecomesCurrent) {
    const std::int64_t clients = AddFolder(db, inbox, "Клиенты");
    AddFolder(db, clients, "Москва");
    AddMessage(db, clients, {.subject = "from a client"});
    Start();
    FocusFolder(inbox);
    TFolderTreePane& tree = frame->Tree();
    // The point half an indentation left of the node's rectangle is its open/close arrow, not its
    // text.
    const auto clickButton = [&](std::int64_t folder) {
        const QRect r = tree.visualRect(Node(folder));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.left() - tree.indentation() / 2, r.center().y()));
    };
    // "Клиенты" starts open because it has a child, so the first click closes it and also makes it
    // current.
    clickButton(clients);
    EXPECT_FALSE(tree.isExpanded(Node(clients)));
    EXPECT_EQ(tree.currentIndex(), Node(clients));
    // Its list loads on the folder timer, like a click on the folder itself.
    test::ProcessEventsUntil([&] { return !frame->FolderTimer().isActive(); });
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"from a client"}));

    FocusFolder(inbox);
    // From the inbox again, the second click on the arrow opens the folder and also makes it
    // current.
    clickButton(clients);
    EXPECT_TRUE(tree.isExpanded(Node(clients)));
    EXPECT_EQ(tree.currentIndex(), Node(clients));

    FocusFolder(inbox);
    // A folder created by the program opens its parent without moving the focus away from the
    // inbox.
    folderName = "Новая";
    frame->CreateFolder();
    EXPECT_EQ(tree.currentIndex(), Node(inbox));
}

TEST_F(FrameMailTest, WithoutMailboxesTheTreeIsEmptyAndNothingIsReceived) {
    db::Transaction tr(db);
    // Deletes every mailbox before Start, so the tree has nothing to load.
    db::ExecuteImmediate(tr, "delete from ZOLT$BOXES");
    tr.Commit();
    Start();
    EXPECT_EQ(frame->Tree().Model().rowCount(), 0);
    // With no mailbox, the pages stay hidden.
    EXPECT_FALSE(frame->Pages().isVisible());
    // The timed receive stays silent with no mailboxes; only the button below warns.
    frame->AutoRecieveTimer();
    EXPECT_TRUE(asked.empty());
    frame->GetMailButton().click();
    EXPECT_EQ(asked, (std::vector<std::string>{"Внимание|Список почтовых ящиков пуст"}));
    // Until the wizard exists, creating a mailbox says so instead of failing.
    frame->CreateBox();
    EXPECT_EQ(asked.back(), "Информация|Эта функция пока недоступна.");
}

TEST_F(FrameMailTest, FoldersAreCreatedAfterTheirSiblingsAndDeletedWithTheirChildren) {
    AddFolder(db, inbox, "Первая");
    Start();
    FocusFolder(inbox);
    // The input box reports a cancel, so no folder is added.
    folderName = "";  // cancelled: nothing
    frame->CreateFolder();
    // Leading and trailing spaces are dropped: the node reads "Счета (0 из 0)".
    folderName = "  Счета  ";
    frame->CreateFolder();
    const std::int64_t created = Scalar("select max(id) from ZOLT$FOLDERS");
    // Sorting 1 and row 1 put the new folder after its existing sibling "Первая", which is at row
    // 0.
    EXPECT_EQ(Scalar("select sorting from ZOLT$FOLDERS where id = " + std::to_string(created)), 1);
    const QModelIndex node = Node(created);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(node.row(), 1);
    EXPECT_EQ(node.data().toString(), U("Счета (0 из 0)"));
    // Children are added straight to the store; the delete below must remove them along with their
    // parent.
    const std::int64_t child = AddFolder(db, created, "Вложенная");
    AddFolder(db, child, "Глубже");

    // System folders are refused; the others ask first.
    FocusFolder(trash);
    // The trash is a system folder, so only a warning is shown.
    frame->DeleteNode();
    EXPECT_EQ(asked.back(), "Внимание|Системные папки удалять нельзя!");
    FocusFolder(created);
    // One No keeps the folder; the next call gets Yes.
    answers = {kIdNo};
    frame->DeleteNode();
    EXPECT_EQ(asked.back(), "Вопрос|Удалить папку \"Счета\"?");
    EXPECT_TRUE(Node(created).isValid());
    answers = {kIdYes};
    frame->DeleteNode();
    EXPECT_FALSE(Node(created).isValid());
    // Six folders remain, the root, the four system folders and "Первая", so "Счета" went with
    // both of its children.
    EXPECT_EQ(Scalar("select count(*) from ZOLT$FOLDERS where box_id = " + std::to_string(box)), 6);
    // The refused delete left the trash in place.
    EXPECT_EQ(Scalar("select count(*) from ZOLT$FOLDERS where id = " + std::to_string(trash)), 1);
}

TEST_F(FrameMailTest, ClearingMovesToTheTrashAndEmptiesTheTrash) {
    for (int i = 0; i < 2; ++i) AddMessage(db, inbox, {.subject = "x"});
    Start();
    FocusFolder(FolderOf(db, box, -1));
    frame->ClearFolder();  // a mailbox root: nothing is asked
    EXPECT_TRUE(asked.empty());
    FocusFolder(inbox);
    answers = {kIdYes};
    // Clearing the inbox moves both messages to the trash, where they stay unread: "Удаленные (2
    // из 2)".
    frame->ClearFolder();
    // Node texts are refreshed here before the counts are checked.
    frame->UpdateCounts(true);
    EXPECT_EQ(asked.back(), "Вопрос|Вы уверены что хотите очистить папку \"Входящие\"?");
    EXPECT_EQ(Node(inbox).data().toString(), U("Входящие (0 из 0)"));
    EXPECT_EQ(Node(trash).data().toString(), U("Удаленные (2 из 2)"));
    EXPECT_EQ(frame->List().Model().rowCount(), 0);
    FocusFolder(trash);
    answers = {kIdYes};
    // Clearing the trash removes the rows from the store itself.
    frame->ClearFolder();
    frame->UpdateCounts(true);
    EXPECT_EQ(Scalar("select count(*) from ZOLT$MESSAGES"), 0);
}

// 200 ms after the user settles on an unread message it is marked read: the folder's
// count drops by one, the row loses its bold font and keeps the focus.
TEST_F(FrameMailTest, AMessageIsReadTwoHundredMillisecondsAfterItIsFocused) {
    AddMessage(db, inbox, {.subject = "older", .readFlag = 1});
    // Added last, the unread message sits in row 0 of the list.
    const std::int64_t unread = AddMessage(db, inbox, {.subject = "новое", .lines = test::Crlf("Subject: x\n\nhi\n"),
                                                       .body = "Текст письма"});
    Start();
    FocusFolder(inbox);
    const QModelIndex row = frame->List().Model().index(0, mail::kColSubj);
    EXPECT_TRUE(row.data(Qt::FontRole).value<QFont>().bold());
    // Reply stays off until a message is current.
    EXPECT_FALSE(frame->ReplyAction().isEnabled());
    QElapsedTimer clock;
    clock.start();
    FocusMessage(unread);
    // Polls the store until the frame has written the read flag.
    test::ProcessEventsUntil(
        [&] { return Scalar("select readflag from ZOLT$MESSAGES where id = " + std::to_string(unread)) == 1; });
    // 190 rather than 200 leaves room for the timer's slack.
    EXPECT_GE(clock.elapsed(), 190);
    QCoreApplication::processEvents();
    // The inbox count drops from one unread of two to none.
    EXPECT_EQ(Node(inbox).data().toString(), U("Входящие (0 из 2)"));
    EXPECT_FALSE(bold(Node(inbox)));
    EXPECT_FALSE(frame->List().Model().index(0, mail::kColSubj).data(Qt::FontRole).value<QFont>().bold());
    // Marking the message read keeps the current row where it was.
    EXPECT_EQ(frame->List().currentIndex().row(), 0);
    EXPECT_EQ(frame->Viewer().Memo()->toPlainText(), U("Текст письма"));
    EXPECT_TRUE(frame->ReplyAction().isEnabled());
    EXPECT_TRUE(frame->ForwardAction().isEnabled());
}

// The recipients' lines are joined on one line, blank lines and spaces left out; dates
// show to the minute. Leaving the folder clears the preview it showed.
TEST_F(FrameMailTest, TheListShowsRecipientsOnOneLineAndDatesToTheMinute) {
    // The recipients hold a blank line and extra spaces; the list joins the non-empty lines with
    // ", ".
    const std::int64_t id = AddMessage(db, inbox, {.subject = "s", .to = "a@x.org\r\n  b@y.org \r\n\r\nВася <c@z.ru>\r\n",
                                                   .lines = test::Crlf("Subject: s\n\nhi\n"), .body = "привет"});
    {
        db::Transaction tr(db);
        // The time has seconds (09); the list shows only hours and minutes.
        db::ExecuteImmediate(tr, "update ZOLT$MESSAGES set createdt = '2024-03-05 07:08:09' where id = " +
                                     std::to_string(id));
        tr.Commit();
    }
    Start();
    FocusFolder(inbox);
    const TMessageListModel& model = frame->List().Model();
    EXPECT_EQ(model.index(0, mail::kColToEmail).data().toString(), U("a@x.org, b@y.org, Вася <c@z.ru>"));
    EXPECT_EQ(model.index(0, mail::kColCreateDT).data().toString(), U("05.03.2024 07:08"));
    FocusMessage(id);
    // Waits for the preview so that clearing it below means something.
    test::ProcessEventsUntil([&] { return !frame->Viewer().Memo()->toPlainText().isEmpty(); });
    FocusFolder(FolderOf(db, box, kFolderTrash));
    EXPECT_TRUE(frame->Viewer().Memo()->toPlainText().isEmpty());
    EXPECT_TRUE(frame->Viewer().FromField()->text().isEmpty());
}

TEST_F(FrameMailTest, DroppedRowsMoveToTheFolderUnderThePointer) {
    const std::int64_t target = AddFolder(db, inbox, "Архив");
    const std::int64_t a = AddMessage(db, inbox, {.subject = "a"});
    const std::int64_t b = AddMessage(db, inbox, {.subject = "b"});
    AddMessage(db, inbox, {.subject = "c"});
    Start();
    FocusFolder(inbox);
    TMessageListPane& list = frame->List();
    for (std::int64_t id : {a, b})
        list.selectionModel()->select(list.Model().index(list.Model().FindRow(id, 10), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    TFolderTreePane& tree = frame->Tree();
    EXPECT_FALSE(tree.CanDrop(Node(inbox), &list));                        // the current folder
    EXPECT_FALSE(tree.CanDrop(Node(FolderOf(db, box, -1)), &list));       // a mailbox
    EXPECT_FALSE(tree.CanDrop(Node(target), &frame->Tree()));             // not the list's rows
    ASSERT_TRUE(tree.CanDrop(Node(target), &list));
    // The list reloads later, so the test waits until only one subject is left.
    tree.OnDrop(Node(target), &list, false);
    test::ProcessEventsUntil([&] { return Subjects().size() == 1; });
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Scalar("select count(*) from ZOLT$MESSAGES where folder_id = " + std::to_string(target)), 2);
    // The moved messages stay unread in the target: two of two.
    EXPECT_EQ(Node(target).data().toString(), U("Архив (2 из 2)"));
    EXPECT_EQ(Node(inbox).data().toString(), U("Входящие (1 из 1)"));
}

// The search text is bound as a parameter, so a quote is searched like any character.
TEST_F(FrameMailTest, QuickSearchFindsQuotesAndCyrillicText) {
    AddMessage(db, inbox, {.subject = "It's done"});
    AddMessage(db, inbox, {.subject = "Счёт за май"});
    AddMessage(db, inbox, {.subject = "Обед", .from = "Бухгалтерия <buh@example.ru>"});
    Start();
    FocusFolder(inbox);
    const struct {
        const char* text;
        std::vector<std::string> subjects;
    } cases[] = {
        {"It's", {"It's done"}},
        {"Счёт", {"Счёт за май"}},
        {"Бухгалтерия", {"Обед"}},
        {"", {"Обед", "Счёт за май", "It's done"}},
    };
    // Each search runs on Return; empty text brings back every row, newest first.
    for (const auto& c : cases) {
        frame->SearchBox().setText(U(c.text));
        QTest::keyClick(&frame->SearchBox(), Qt::Key_Return);
        EXPECT_EQ(Subjects(), c.subjects) << c.text;
        // A quote in the text raises no error box.
        EXPECT_TRUE(asked.empty()) << c.text;
    }
}

TEST_F(FrameMailTest, DeletingMovesToTheTrashAndDeletesInTheTrash) {
    const std::int64_t a = AddMessage(db, inbox, {.subject = "a"});
    AddMessage(db, inbox, {.subject = "b"});
    Start();
    FocusFolder(inbox);
    FocusMessage(a);
    // Deleting in the inbox moves the message to the trash.
    frame->DeleteSelectedMessages();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Node(trash).data().toString(), U("Удаленные (1 из 1)"));
    FocusFolder(trash);
    FocusMessage(a);
    // Deleting in the trash removes the row from the store, leaving only "b".
    frame->DeleteSelectedMessages();
    EXPECT_TRUE(Subjects().empty());
    EXPECT_EQ(Scalar("select count(*) from ZOLT$MESSAGES"), 1);
}

// A remote picture becomes a link to it and nothing connects to the server it names; a
// picture the message carries is shown.
TEST_F(FrameMailTest, AnHtmlMessageLoadsNothingFromTheNetwork) {
    // Any connection the viewer tried would show up as a pending connection on this loopback
    // server.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/pixel.png";
    // The HTML part has one remote picture and one carried as a cid: part of the same message.
    const std::int64_t id =
        AddMessage(db, inbox,
                   {.subject = "html",
                    .lines = test::Crlf("Content-Type: multipart/related; boundary=b\n\n--b\n"
                                        "Content-Type: text/html; charset=utf-8\n\n"
                                        "<p>Привет <img src=\"" + url + "\"> <img src=\"cid:logo\"></p>\n--b\n"
                                        "Content-Type: image/png\nContent-ID: <logo>\n"
                                        "Content-Transfer-Encoding: base64\n\n"
                                        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\n"
                                        "--b--\n")});
    {
        // Shown in the browser as the message's own type says.
        db::Transaction tr(db);
        db::ExecuteImmediate(tr, "update ZOLT$MESSAGES set lines = replace(lines, 'multipart/related', "
                                 "'multipart/mixed') where id = " + std::to_string(id));
        tr.Commit();
    }
    Start();
    FocusFolder(inbox);
    FocusMessage(id);
    // Waits until the HTML is shown in the browser, not in the plain memo.
    test::ProcessEventsUntil([&] { return frame->Viewer().BrowserShown(); });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(server.hasPendingConnections());
    TSafeBrowser* browser = frame->Viewer().Browser();
    // The remote picture is shown as the text "[картинка: url]" in place of the image.
    EXPECT_TRUE(browser->toPlainText().contains(U("Привет [картинка: ") + QString::fromStdString(url) + U("]")))
        << browser->toPlainText().toStdString();
    QString href;
    // Walks every text fragment to find the anchor behind the placeholder text.
    for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(U("картинка"))) href = it.fragment().charFormat().anchorHref();
    EXPECT_EQ(href, QString::fromStdString(url));
    // The cid: picture stays an image and is not among the refused addresses.
    EXPECT_TRUE(browser->document()->toHtml().contains(QStringLiteral("src=\"cid:logo\"")));
    EXPECT_FALSE(browser->Refused().contains(QUrl(QStringLiteral("cid:logo"))));
}

TEST_F(FrameMailTest, AttachmentsAreListedOpenedFromAPrivateCopyAndSaved) {
    // The first part's name "../a.pdf" is listed as "a.pdf", without its folder part; each body
    // plus its CRLF is 8 bytes.
    const std::int64_t id = AddMessage(
        db, inbox,
        {.subject = "files",
         .lines = test::Crlf("Subject: files\nContent-Type: multipart/alternative; boundary=b\n\n--b\n"
                             "Content-Type: text/plain\n\nsee attached\n--b\n"
                             "Content-Type: application/pdf; name=\"../a.pdf\"\n\n%PDF-1\n--b\n"
                             "Content-Type: application/pdf; name=\"b.PDF\"\n\n%PDF-2\n--b--\n"),
         .body = "see attached"});
    Start();
    FocusFolder(inbox);
    FocusMessage(id);
    QListWidget* parts = frame->Viewer().Attachments();
    test::ProcessEventsUntil([&] { return parts->count() == 2; });
    // With no HTML part, the browser stays hidden.
    EXPECT_FALSE(frame->Viewer().BrowserShown());
    EXPECT_EQ(parts->item(0)->text(), U("a.pdf 8 байт"));
    EXPECT_EQ(parts->item(1)->text(), U("b.PDF 8 байт"));

    parts->setCurrentRow(0);
    frame->OpenAttachment();
    ASSERT_EQ(opened.size(), 1u);
    // The opened copy's file name starts with the attachment's name.
    EXPECT_EQ(std::filesystem::path(opened[0]).filename().string().substr(0, 1), "a");
    EXPECT_EQ(test::ReadFile(opened[0]), "%PDF-1\r\n");
    std::filesystem::remove(opened[0]);

    // A failed open reports its error text in a message box titled with the program's name.
    frame->Dialogs.OpenFile = [](const std::string&, std::string& error) {
        error = W("Нет приложений ассоциированных с данным расширением файла. (31)");
        return false;
    };
    parts->setCurrentRow(1);
    frame->OpenAttachment();
    EXPECT_EQ(asked.back(), "Quillbay|Нет приложений ассоциированных с данным расширением файла. (31)");

    // Saving writes the current attachment, the second one, to the name the dialog chose.
    saveTo = test::NewTempFolder("save") + "/chosen.pdf";
    frame->SaveAttachment();
    EXPECT_EQ(test::ReadFile(saveTo), "%PDF-2\r\n");
}

TEST_F(FrameMailTest, SaveViewKeepsTheLayoutForTheNextFolderClick) {
    // Layout is kept in a private ini file for this test.
    const std::string ini = test::NewTempFolder("layout") + "/settings.ini";
    AddMessage(db, inbox, {.subject = "x"});
    Start();
    frame->SetLayoutPath(ini);
    FocusFolder(inbox);
    QHeaderView* header = frame->List().horizontalHeader();
    // Before saving, the folder column is shown, as in the built-in layout.
    EXPECT_FALSE(header->isSectionHidden(mail::kColFolderID));  // the built-in layout
    header->setSectionHidden(mail::kColFolderID, true);
    header->resizeSection(mail::kColSubj, 333);
    header->moveSection(header->visualIndex(mail::kColSubj), 0);
    // SaveLayout writes the hidden column, the width and the order to the ini.
    frame->List().SaveLayout();
    EXPECT_TRUE(std::filesystem::exists(ini));

    // These changes are not saved, so loading the next folder restores the saved layout.
    header->setSectionHidden(mail::kColFolderID, false);
    header->resizeSection(mail::kColSubj, 100);
    header->moveSection(0, 5);
    FocusFolder(trash);
    EXPECT_TRUE(header->isSectionHidden(mail::kColFolderID));
    EXPECT_EQ(header->sectionSize(mail::kColSubj), 333);
    EXPECT_EQ(header->visualIndex(mail::kColSubj), 0);
}

// Until the other windows fill the frame's hooks, their commands say so; once filled,
// the composer gets the client pointed at the focused mailbox.
TEST_F(FrameMailTest, HooksAreCalledForTheFocusedMailbox) {
    const std::int64_t id = AddMessage(db, inbox, {.subject = "x"});
    Start();
    FocusFolder(inbox);
    // With no OpenNew hook, a new message only shows a notice.
    frame->NewMessage();
    EXPECT_EQ(asked.back(), "Информация|Эта функция пока недоступна.");
    std::vector<std::string> calls;
    frame->Hooks.OpenNew = [&](TMailClient& c, db::Connection&) { calls.push_back("new " + c.Email); };
    frame->Hooks.OpenAnswer = [&](TMailClient& c, db::Connection&, std::int64_t m) {
        calls.push_back("answer " + std::to_string(m) + " " + std::to_string(c.BoxId));
    };
    // The CreateBox hook adds the box; the tree then shows two roots and keeps row 0 current.
    frame->Hooks.CreateBox = [&](std::int64_t, db::Connection&) { return test::AddBox(db, "Новый"); };
    frame->NewMessage();
    FocusMessage(id);
    frame->AnswerMessage();
    // Both hooks got the client for the focused mailbox: its address and its box id.
    EXPECT_EQ(calls, (std::vector<std::string>{"new work@example.com",
                                               "answer " + std::to_string(id) + " " + std::to_string(box)}));
    frame->CreateBox();
    EXPECT_EQ(frame->Tree().Model().rowCount(), 2);
    EXPECT_EQ(frame->Tree().currentIndex().row(), 0);
}

// Every control a user acts on can be named by a screen reader: by its own text or by
// an accessible name.
TEST_F(FrameMailTest, EveryControlHasAnAccessibleName) {
    Start();
    FocusFolder(inbox);
    std::vector<std::string> unnamed;
    // Every widget in the frame is checked, except Qt's own and hidden ones.
    for (QWidget* w : frame->findChildren<QWidget*>()) {
        // Header sections are named by their captions.
        if (w->objectName().startsWith(QStringLiteral("qt_")) || !w->isVisibleTo(frame.get()) ||
            qobject_cast<QHeaderView*>(w))
            continue;
        // Only widgets a user acts on must be named.
        const bool acts = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                          qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                          qobject_cast<QTextEdit*>(w);
        if (!acts) continue;
        const auto* button = qobject_cast<QAbstractButton*>(w);
        // A button with visible text is named by it; any other acting widget needs an accessible
        // name.
        if (w->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
            unnamed.push_back(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString());
    }
    EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);
}

}  // namespace
}  // namespace qb::ui
