/*
 * Drives the mail frame against a loopback POP3 server and checks what a receive leaves behind:
 * journal lines, the folder counts in the tree, the message list and the new-mail hook. Each test
 * clears and fills a maildir with test::Deliver, creates the mailbox with addServerBox and may add
 * a subject rule with addMoveRule, all before Start builds the frame. A receive runs while the
 * event loop turns, so every check after one first waits with waitForReceive or
 * ProcessEventsUntil. One test receives the same mail with the headless TAutoMail into one mailbox
 * and with the window into another, then compares the journal with auto.log after receiveEvents
 * and autoLogLines make both comparable.
 */
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <sstream>
#include <atomic>
#include <regex>

#include "FrameFixture.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "headless/AutoMail.h"
#include "support/TestMaildir.h"
#include "support/TestServers.h"
#include "support/TestStore.h"
#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"

namespace qb::ui {
namespace {

using mail::kFolderInbox;
using test::AddFolder;
using test::FolderOf;

// Builds a minimal message whose Message-ID is made from the subject, so each subject gives its
// own ID. The subject is pasted into the header unchanged, so it must hold no CR or LF.
std::string message(const std::string& subject) {
    return "From: Sender <sender@example.org>\r\nTo: mail1@localhost\r\nSubject: " + subject +
           "\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject + "@example.org>\r\n\r\nHello\r\n";
}

// A rule that moves every message whose subject contains `text` into `folder`.
void addMoveRule(db::Connection& db, std::int64_t box, std::int64_t filedUnder, const std::string& caption,
                 const std::string& text, std::int64_t folder) {
    // An empty text gives an empty condition, which the resort test uses as a rule that takes
    // every message. Otherwise the text is inserted verbatim between the fixed separators of a
    // single subject condition.
    const std::string condition = text.empty() ? std::string()
                                               : std::string("s\x07\x07SUBJ\x07%REGEX%\x07") + text + "\x07\x08";
    // The actions hold one move whose intvalue is the target folder id. For example, folder 12
    // gives ..."intvalue":12,"operation":"move"}]}.
    const std::string actions = R"({"actions":[{"caption":"","textvalue":"","intvalue":)" + std::to_string(folder) +
                                R"(,"operation":"move"}]})";
    db::Transaction tr(db);
    // FOLDER_ID is the folder the rule is filed under, not the target, which lives only in the
    // actions. STATUS is 1 for every rule added here.
    db::Statement q(tr,
                    "insert into ZOLT$FILTERS (FOLDER_ID, CAPTION, STATUS, BOX_ID, FILTERTEXT, FILTER_ACTIONS) "
                    "values (:f, :c, 1, :b, :t, :a)");
    q.SetInt("f", filedUnder).SetText("c", caption).SetInt("b", box).SetText("t", condition).SetText("a", actions);
    q.Execute();
    tr.Commit();
}

// Adds POP3 mailboxes and journal searches to FrameTest, whose db, frame, journal, Start and
// Node/Subjects/Scalar helpers the tests use.
class FrameReceiveTest : public test::FrameTest {
protected:
    // A POP3 mailbox of the loopback Dovecot's user.
    std::int64_t addServerBox(const std::string& user) {
        TBoxProperties box;
        box.Caption = user;
        box.Email = user + "@localhost";
        box.Server.POP3Host = "127.0.0.1";
        box.Server.POP3Port = test::ServerVar("QB_POP3_PORT");
        box.Server.User = user;
        box.Server.Password = "pw-" + user;
        box.Server.ServerTimeOut = "10";
        return CreateMailbox(db, box);
    }
    void waitForReceive(std::int64_t box) {
        // Turns the event loop until the frame no longer reports the mailbox as receiving. If no
        // receive is running, it returns as soon as Receiving is false.
        test::ProcessEventsUntil([&] { return !frame->Receiving(box); });
    }
    std::vector<std::string> linesWith(const std::string& part) {
        // Matches substrings, not whole lines, so a search text such as "box_id=N - ..." finds
        // that text wherever it appears in a journal line.
        std::vector<std::string> out;
        for (const std::string& l : journal.Lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
};

// The focused mailbox is received by the button, by its item of the drop-down and by
// the automatic check; each receive is journalled, sorted by the mailbox's rules and
// followed by fresh counts and a fresh list.
TEST_F(FrameReceiveTest, AReceiveByButtonMenuAndTimerIsJournalledSortedAndShown) {
    // Emptied first so the server offers exactly the three messages delivered next.
    test::ClearMaildir("mail1");
    for (const char* s : {"first", "invoice 7", "third"}) test::Deliver("mail1", s, message(s));
    const std::int64_t box = addServerBox("mail1");
    const std::int64_t inbox = FolderOf(db, box, kFolderInbox);
    const std::int64_t invoices = AddFolder(db, inbox, "Invoices");
    // Filed under the inbox, this rule moves any subject containing "invoice" into Invoices, so
    // only "invoice 7" should leave the inbox.
    addMoveRule(db, box, inbox, "Invoices rule", "invoice", invoices);
    Start();
    std::atomic<int> notified{0};
    // Keeps the count the frame passes to its new-mail hook; it stays 0 if the hook is never
    // called.
    frame->Client.NotifyNewMail = [&](int count) { notified = count; };
    FocusFolder(inbox);

    // The first of the three receives goes through the toolbar button.
    frame->GetMailButton().click();
    waitForReceive(box);
    const std::string b = "box_id=" + std::to_string(box);
    const auto lines = journal.Lines();
    ASSERT_FALSE(lines.empty());
    // The sorter's ready line precedes the job's start line, and the job's end line is the
    // journal's last.
    EXPECT_EQ(lines.front(), "Инициализация сортировщика писем - ОК");
    EXPECT_EQ(linesWith(b + " - начало работы").size(), 1u);
    EXPECT_EQ(lines.back(), b + " - конец работы");
    EXPECT_EQ(linesWith(b + ": Соединение завершено - получено писем: 3").size(), 1u);
    const auto fetched = linesWith("FETCH - Получено письмо от Sender <sender@example.org>, размер: ");
    // One FETCH line per message in delivery order, so the second is the invoice.
    ASSERT_EQ(fetched.size(), 3u);
    EXPECT_NE(fetched[1].find("тема: \"invoice 7\""), std::string::npos);
    EXPECT_EQ(linesWith("FILTR - Отсортировано письмо от Sender <sender@example.org> с темой \"invoice 7\"").size(),
              1u);
    // All three fetched messages are reported, including the one the rule moved.
    EXPECT_EQ(notified, 3);
    // Counts after sorting: two stay in the inbox and one moved to Invoices. The list shows the
    // inbox only, as third then first.
    EXPECT_EQ(Node(inbox).data().toString(), U("Входящие (2 из 2)"));
    EXPECT_EQ(Node(invoices).data().toString(), U("Invoices (1 из 1)"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"third", "first"}));

    // The drop-down: every mailbox by its address, then receiving all of them.
    test::Deliver("mail1", "fourth", message("fourth"));
    QMenu& menu = frame->ReceiveMenu();
    // The menu builds its items on aboutToShow, so the signal is emitted by hand before reading
    // actions(): one item per mailbox, a separator, then the receive-all item.
    emit menu.aboutToShow();
    const auto items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("mail1@localhost"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), U("Получить почту(все ящики)"));
    // The mailbox's own item receives only "fourth", which then heads the list.
    items[0]->trigger();
    waitForReceive(box);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"fourth", "third", "first"}));

    // The automatic check receives the focused node's mailbox.
    test::Deliver("mail1", "fifth", message("fifth"));
    // A short interval keeps the automatic check quick. The wait is on the stored row count
    // because the timer starts the receive at some later turn of the event loop.
    frame->SetAutoCheck(true, 50);
    test::ProcessEventsUntil([&] { return Scalar("select count(*) from ZOLT$MESSAGES") == 5; });
    // Turned off once the fifth message is stored so no further check starts; a receive still
    // running is waited out next.
    frame->SetAutoCheck(false, 0);
    waitForReceive(box);
    // The list may refresh after the store, so the wait is for four subjects to show.
    test::ProcessEventsUntil([&] { return Subjects().size() == 4; });
    EXPECT_EQ(Node(inbox).data().toString(), U("Входящие (4 из 4)"));
    // Each start line is matched by an end line, however many automatic checks ran.
    EXPECT_EQ(linesWith(b + " - начало работы").size(), linesWith(b + " - конец работы").size());
}

// A second request while the mailbox is being received is refused at once; the running
// receive goes on undisturbed.
TEST_F(FrameReceiveTest, ASecondReceiveOfTheSameMailboxIsRefused) {
    test::ClearMaildir("mail2");
    test::Deliver("mail2", "only", message("only"));
    const std::int64_t box = addServerBox("mail2");
    Start();
    FocusFolder(FolderOf(db, box, kFolderInbox));
    // The two calls come back to back with no events processed. The second finds the first still
    // running and is refused at once, which is why the refusal line is counted before any wait.
    frame->ReceiveBox(box);
    frame->ReceiveBox(box);
    const std::string b = "box_id=" + std::to_string(box);
    EXPECT_EQ(linesWith(b + ": Получение почты этого ящика уже выполняется").size(), 1u);
    waitForReceive(box);
    // Only the first request fetched, hence one stored message and one start line.
    EXPECT_EQ(Scalar("select count(*) from ZOLT$MESSAGES"), 1);
    EXPECT_EQ(linesWith(b + " - начало работы").size(), 1u);
}

// The events of a receive as both runs report them: status texts, FETCH lines and the
// sorting's lines, with the mailbox named the same way. The window's own lines (a job's
// start and end, the sorter made ready before the job) and the headless run's "reading
// the settings" line have no counterpart.
std::vector<std::string> receiveEvents(const std::vector<std::string>& lines, const std::string& user) {
    // Matches both mailbox prefixes: the window's "box_id=N: " and auto.log's form, whose name
    // runs up to a space or colon.
    static const std::regex boxPrefix("^(box_id=\\d+|Ящик=[^ :]+): ");
    static const std::regex frame("^box_id=\\d+ - (начало|конец) работы$");
    std::vector<std::string> out;
    // Taken by value so each copy can be rewritten before it is kept.
    for (std::string line : lines) {
        // Lines only one of the two runs writes are dropped, so the rest can be compared one to
        // one.
        if (std::regex_search(line, frame) || line == "Инициализация сортировщика писем - ОК" ||
            line == "Чтение параметров почтового ящика...")
            continue;
        // A prefixed line keeps only its text after "status: ". For example, "box_id=5: X" becomes
        // "status: X".
        if (std::regex_search(line, boxPrefix))
            line = "status: " + std::regex_replace(line, boxPrefix, "");
        else if (line.rfind("FILTR - ", 0) == 0 && line.rfind("FILTR - Отсортировано", 0) != 0)
            line = line.substr(8);  // auto.log marks the engine's own texts
        // Each occurrence of the user becomes USER, so mail4@localhost reads USER@localhost and
        // lines of different mailboxes compare equal. The search restarts at 0, which ends only
        // because the user name does not occur inside "USER".
        for (size_t at; (at = line.find(user)) != std::string::npos;) line.replace(at, user.size(), "USER");
        out.push_back(line);
    }
    return out;
}

// auto.log's lines without their time stamps, in UTF-8.
std::vector<std::string> autoLogLines(const std::string& path) {
    // Matches a stamp of the form dd.dd.dddd dd:dd:dd followed by " - ", removed only at a line's
    // start.
    static const std::regex stamp("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - ");
    std::vector<std::string> out;
    std::istringstream in(test::ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        // getline leaves the CR of a CRLF ending, which would make every line differ from the
        // journal's.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Decoded from CP1251 before the stamp is removed, so the patterns and comparisons see
        // UTF-8 like the journal.
        out.push_back(std::regex_replace(Cp1251ToUtf8(line), stamp, ""));
    }
    return out;
}

// The same mail and rules received by the window and by the headless run: the journal
// gets every status, FETCH and FILTR line that auto.log gets, in the same order.
TEST_F(FrameReceiveTest, TheJournalGetsTheLinesOfTheHeadlessRun) {
    std::map<std::string, std::int64_t> boxes;
    // Two mailboxes with the same mail and rule, one for each run, so neither run finds its
    // maildir already emptied by the other.
    for (const std::string user : {"mail3", "mail4"}) {
        test::ClearMaildir(user);
        for (const char* s : {"first", "invoice 7", "third"}) test::Deliver(user, s, message(s));
        const std::int64_t box = addServerBox(user);
        const std::int64_t inbox = FolderOf(db, box, kFolderInbox);
        addMoveRule(db, box, inbox, "Invoices rule", "invoice", AddFolder(db, inbox, "Invoices"));
        boxes[user] = box;
    }
    const std::string log = test::NewTempFolder("autolog") + "/auto.log";
    {
        TAutoMail headless;
        // Settings go to a fresh options.ini in a temporary folder.
        headless.SetDatabase(db, params, test::NewTempFolder("options") + "/options.ini");
        headless.SetLogPath(log);
        std::string error;
        // The error text comes back in CP1251, so it is converted for the failure message.
        ASSERT_TRUE(headless.RunBox("mail3@localhost", error)) << Cp1251ToUtf8(error);
    }

    Start();
    FocusFolder(FolderOf(db, boxes["mail4"], kFolderInbox));
    frame->GetMailButton().click();
    waitForReceive(boxes["mail4"]);

    const auto windowed = receiveEvents(journal.Lines(), "mail4");
    // The window's journal for mail4 must equal auto.log for mail3 line for line, once both are
    // normalized.
    EXPECT_EQ(windowed, receiveEvents(autoLogLines(log), "mail3"));
    EXPECT_EQ(std::count_if(windowed.begin(), windowed.end(),
                            [](const std::string& l) { return l.rfind("FETCH - ", 0) == 0; }),
              3);
    // Six rows: three per mailbox, since both runs fetched their own copies.
    EXPECT_EQ(Scalar("select count(*) from ZOLT$MESSAGES"), 6);
}

// Re-sorting the focused inbox with a rule whose condition is empty moves both stored messages to
// Archive. answers supplies kIdYes to the confirmation, and asked records each prompt as
// title|text.
TEST_F(FrameReceiveTest, ResortingAFolderRunsItsMailboxsRules) {
    // A mailbox with no server: its messages are added straight to the store and no receive
    // happens.
    const std::int64_t box = test::AddBox(db, "Работа");
    const std::int64_t inbox = FolderOf(db, box, kFolderInbox);
    const std::int64_t archive = AddFolder(db, inbox, "Archive");
    for (const char* s : {"one", "two"}) test::AddMessage(db, inbox, {.subject = s, .from = "boss@example.com"});
    addMoveRule(db, box, inbox, "All", "", archive);
    Start();
    FocusFolder(inbox);
    answers = {kIdYes};
    frame->ResortFolder();
    EXPECT_EQ(asked, (std::vector<std::string>{"Подтверждение|Пересортировать письма папки \"Входящие\" ?",
                                               "Информация|Сортировка писем завершена"}));
    const auto lines = journal.Lines();
    // Exactly four journal lines: the sorter's ready line, the sorting lines for the messages, and
    // the closing OK line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Инициализация сортировщика писем - ОК");
    EXPECT_EQ(lines[1].rfind("FILTR - Отсортировано письмо от boss@example.com с темой ", 0), 0u);
    EXPECT_NE(lines[2].find("обработано правилом (\"All\")"), std::string::npos);
    EXPECT_EQ(lines[3], "Сортировка писем - OK");
    EXPECT_EQ(Node(archive).data().toString(), U("Archive (2 из 2)"));
    EXPECT_TRUE(Subjects().empty());
}

}  // namespace
}  // namespace qb::ui
