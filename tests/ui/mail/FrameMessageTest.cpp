// The composer windows driven as a user does, over a real store; sending through the
// loopback Exim.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>

#include <atomic>
#include <fstream>
#include <mutex>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "mime/MimePart.h"
#include "mime/MessageFields.h"
#include "mime/PartText.h"
#include "support/TestServers.h"
#include "support/TestStore.h"
#include "support/ui/MessageBoxes.h"
#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/MailClient.h"
#include "ui/base/AppForm.h"
#include "ui/base/QtText.h"
#include "ui/mail/FrameMessage.h"

namespace qb::ui {
namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

// Fixture giving each test its own store with a mailbox whose SMTP port, user, password and CA
// file come from test server variables, and a client bound to that mailbox; the client's callbacks
// write into a shared event list that the tests read back.
class ComposerTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        TBoxProperties p;
        p.Caption = "Box";
        p.Email = "quill@example.test";
        // The signature's CRLF shows up in the composer body as a single newline, as the expected
        // bodies below show.
        p.Signature = W("С уважением,\r\nПерепёлкин");
        p.Server.SMTPHost = "127.0.0.1";
        p.Server.SMTPPort = test::ServerVar("QB_SMTP_PORT");
        p.Server.SMTPAutoTLS = true;
        p.Server.User = test::ServerVar("QB_SMTP_USER");
        p.Server.Password = test::ServerVar("QB_SMTP_PASSWORD");
        client.Database = &db;
        client.TlsCaFile = test::ServerVar("QB_TEST_CA");
        client.BoxId = CreateMailbox(db, p);
        std::string error;
        // An ASSERT in SetUp stops the test here, so no test runs with a client that has no
        // mailbox settings.
        ASSERT_TRUE(client.LoadBoxSettings(error));
        // Client texts pass through Cp1251ToUtf8 so the recorded events compare directly against
        // the UTF-8 literals in the tests.
        client.OnStatus = [this](TMailClient&, const std::string& text) { record("status:" + Cp1251ToUtf8(text)); };
        // "after" is the event that bumps the finished counter, which tests poll to know that a
        // send job has ended.
        client.OnAfterReceive = [this](TMailClient&) { record("after"); };
        client.ShowErrorBox = [this](const std::string& text) { record("box:" + Cp1251ToUtf8(text)); };
    }
    void TearDown() override {
        // Menus are top-level too and go with their window: collect the windows first.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TAppForm*>(w)) windows.emplace_back(w);
        for (auto& w : windows) delete w.data();
        // Runs after the windows are gone, so the client's pending jobs have ended before the
        // fixture's members are destroyed.
        client.WaitForJobs();
    }

    // Callbacks may fire on a job thread, hence the lock around every access to events.
    void record(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        if (event == "after") ++finished;
    }
    // Returns a copy taken under the lock, so the caller can iterate while callbacks keep
    // appending.
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return events;
    }
    template <class W>
    static W* child(TframeMessage* frame, const char* name) {
        auto* w = frame->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static std::string field(TframeMessage* frame, const char* name) {
        return Utf8(child<QLineEdit>(frame, name)->text());
    }
    static std::string body(TframeMessage* frame) { return Utf8(child<QPlainTextEdit>(frame, "edBody")->toPlainText()); }
    static void send(TframeMessage* frame) { child<QToolButton>(frame, "btnSendMessage")->click(); }

    // Adds a received row to the inbox with status 0, plus its attachment rows, in one committed
    // transaction, and returns the id that OpenAnswer, OpenForward and OpenEdit expect.
    int64_t storeReceived(const std::string& from, const std::string& subject, const std::string& text,
                          const std::vector<TDraftAttachment>& attachments = {}) {
        db::Transaction tr(db);
        // The id is drawn from the generator first so the same value can be written both as the
        // message ID and as each attachment's MESSAGE_ID.
        db::Statement gen(tr, "select gen_id(gen_zolt$messages_id, 1) as id from rdb$database");
        gen.Execute();
        const int64_t id = gen.Field("ID").AsInt64();
        db::Statement q(tr, "insert into ZOLT$MESSAGES (ID, FOLDER_ID, STATUS, FROMEMAIL, SUBJ, MSGBODY) values "
                            "(:id, :f, 0, :from, :subj, :body)");
        q.SetInt("id", id).SetInt("f", client.InboxId).SetText("from", from).SetText("subj", subject);
        q.SetText("body", text).Execute();
        db::Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:m, :n, :d)");
        // One prepared statement is re-bound and executed once per attachment; with no attachments
        // it never runs.
        for (const auto& att : attachments) a.SetInt("m", id).SetText("n", att.FileName).SetText("d", att.Data).Execute();
        tr.Commit();
        return id;
    }
    // Reads the first column of the first row as an int, meant for single count(*) queries.
    int count(const std::string& sql) {
        db::Transaction tr(db);
        db::Statement q(tr, sql);
        q.Execute();
        return q.Field(0u).AsInt();
    }

    TMailClient client;
    // Collects the texts of message boxes as "title|text", which TakeTexts returns and clears.
    test::MessageBoxes boxes;
    std::mutex mutex;
    std::vector<std::string> events;
    // Atomic because record increments it under the mutex while the polling lambdas read it
    // without taking the lock.
    std::atomic<int> finished{0};
};

TEST_F(ComposerTest, ANewMessageGreetsLeavesTwoLinesAndSignsAndASecondOneComesForward) {
    TframeMessage* frame = TframeMessage::OpenNew(client, db);
    QWidget* window = frame->window();
    EXPECT_EQ(window->objectName(), QStringLiteral("frmNewMessage"));
    EXPECT_EQ(Utf8(window->windowTitle()), "Новое письмо");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(field(frame, "edFrom"), "quill@example.test");
    // A greeting, two empty lines, then the signature, e.g. "Здравствуйте, .", "", "", "С
    // уважением,", "Перепёлкин".
    EXPECT_EQ(body(frame), "Здравствуйте, .\n\n\nС уважением,\nПерепёлкин");
    EXPECT_EQ(frame->MessageID(), 0);

    child<QLineEdit>(frame, "edSubj")->setText(QStringLiteral("draft"));
    // While the new-message window is open, OpenNew returns the same frame and keeps the user's
    // edits, so "draft" survives.
    EXPECT_EQ(TframeMessage::OpenNew(client, db), frame);
    EXPECT_EQ(field(frame, "edSubj"), "draft");
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) windows += w->objectName() == QStringLiteral("frmNewMessage");
    EXPECT_EQ(windows, 1);

    // Closed, the name is free again at once.
    window->close();
    // Closing frees the window name, so OpenNew builds a fresh frame with an empty subject.
    TframeMessage* next = TframeMessage::OpenNew(client, db);
    EXPECT_NE(next, frame);
    EXPECT_EQ(field(next, "edSubj"), "");
}

TEST_F(ComposerTest, AReplyNamesTheSenderAndSendingReducesItToTheAddress) {
    const int64_t id = storeReceived(W("Иван Петров <ivan@example.test>"), W("Счёт"), "Pay now");
    TframeMessage* frame = TframeMessage::OpenAnswer(client, db, id);
    // Reply windows are named per message id, so answering two messages gives two windows.
    EXPECT_EQ(frame->window()->objectName(), QStringLiteral("frmAnswerMessage_%1").arg(id));
    EXPECT_EQ(Utf8(frame->window()->windowTitle()), "Ответ на письмо");
    EXPECT_EQ(field(frame, "edTo"), "Иван Петров <ivan@example.test>");
    EXPECT_EQ(field(frame, "edSubj"), "Re: Счёт");
    // The quoted text sits between the greeting and the signature, with two empty lines on each
    // side.
    EXPECT_EQ(body(frame), "Здравствуйте, .\n\n\nPay now\n\n\nС уважением,\nПерепёлкин");

    // Answering again brings the same window back, filled afresh.
    child<QLineEdit>(frame, "edSubj")->setText(QStringLiteral("edited"));
    EXPECT_EQ(TframeMessage::OpenAnswer(client, db, id), frame);
    // Unlike OpenNew, reopening an answer refills the fields, so "edited" is replaced by "Re:
    // Счёт".
    EXPECT_EQ(field(frame, "edSubj"), "Re: Счёт");

    frame->CheckRecipients();
    EXPECT_EQ(field(frame, "edTo"), "ivan@example.test");
}

TEST_F(ComposerTest, AForwardListsTheForwardedAttachments) {
    // The pdf data is built with an explicit length of 6 so the embedded NUL byte is kept; the
    // text attachment's " x \r\n" holds 5 bytes but is listed as 1.
    const int64_t id = storeReceived("a@example.test", "Docs", "see files",
                                     {{"a.pdf", std::string("%PDF\0\xff", 6)}, {W("Отчёт.txt"), " x \r\n"}});
    TframeMessage* frame = TframeMessage::OpenForward(client, db, id);
    EXPECT_EQ(Utf8(frame->window()->windowTitle()), "Пересылка письма");
    EXPECT_EQ(field(frame, "edTo"), "");
    EXPECT_EQ(field(frame, "edSubj"), "Fwd: Docs");
    EXPECT_NE(body(frame).find("---------------пересылаемое сообщение---------------\nsee files"), std::string::npos);
    auto* parts = child<QListWidget>(frame, "lvParts");
    ASSERT_EQ(parts->count(), 2);
    EXPECT_EQ(Utf8(parts->item(0)->text()), "a.pdf 6 байт");
    EXPECT_EQ(Utf8(parts->item(1)->text()), "Отчёт.txt 1 байт");  // counted trimmed
    // Every control in the window carries an object name.
    EXPECT_EQ(test::UnnamedControls(frame->window()), std::vector<std::string>{});

    // Adding and deleting attachments leaves the body alone.
    const std::string text = body(frame);
    const std::string file = test::NewTempFolder("attach") + "/note.txt";
    std::ofstream(file) << "note";
    frame->AddAttachmentFile(file);
    EXPECT_EQ(parts->count(), 3);
    EXPECT_EQ(Utf8(parts->item(2)->text()), "note.txt 4 байт");
    // Deleting row 0 removes a.pdf, so the Cyrillic file moves up to the first row.
    parts->setCurrentRow(0);
    frame->DeleteAttachment();
    ASSERT_EQ(parts->count(), 2);
    EXPECT_EQ(Utf8(parts->item(0)->text()), "Отчёт.txt 1 байт");
    EXPECT_EQ(body(frame), text);
}

TEST_F(ComposerTest, NoValidRecipientShowsTheErrorAndStoresNothing) {
    // Cases: empty, a name with no address, a domain with no dot, and an address followed by a
    // CRLF and a second SMTP command; each must be rejected.
    for (const char* to : {"", "Иван Петров", "ivan@example", "bob@example.test\r\nRCPT TO:<evil@example.net>"}) {
        TframeMessage* frame = TframeMessage::OpenNew(client, db);
        child<QLineEdit>(frame, "edTo")->setText(QString::fromUtf8(to));
        send(frame);
        // Exactly one error box per attempt, and the window stays open with no message id.
        EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{"Ошибка|Проверьте поле \"Кому\"!"}) << to;
        EXPECT_TRUE(frame->window()->isVisible());
        EXPECT_EQ(frame->MessageID(), 0);
    }
    EXPECT_EQ(count("select count(*) from ZOLT$MESSAGES"), 0);
}

// What Exim delivered: the parts with a file name, decoded.
std::vector<TDraftAttachment> attachmentsOf(const std::string& source) {
    // Parses the delivered source and keeps, in part order, each part that has a file name, paired
    // with its decoded content.
    const mime::TMimeMessage m = mime::TMimeMessage::ParseCopy(source);
    std::vector<TDraftAttachment> out;
    for (const mime::TMimePart* part : m.PartsInOrder())
        if (!part->fileName.empty()) out.push_back({part->fileName, mime::PartText(*part)});
    return out;
}

TEST_F(ComposerTest, TwoAttachmentsArriveByteForByteAndTheMessageEndsInSent) {
    const std::string token = test::UniqueToken();
    const std::string folder = test::NewTempFolder("attach");
    std::string binary;
    // i*7%256 runs through all 256 byte values in the first 256 steps because 7 and 256 share no
    // factor, so the file holds NUL and high bytes alike.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7 % 256);
    const std::string cyrillic = folder + "/Счёт за март.bin";
    std::ofstream(cyrillic, std::ios::binary) << binary;
    // The second line begins with a dot after a CRLF and must arrive exactly as written.
    std::ofstream(folder + "/notes.txt", std::ios::binary) << "line one\r\n.line two\r\n";

    TframeMessage* frame = TframeMessage::OpenNew(client, db);
    child<QLineEdit>(frame, "edTo")->setText(ToQ("Anna <anna-" + token + "@example.test>"));
    child<QLineEdit>(frame, "edSubj")->setText(U("Отчёт ") + ToQ(token));
    child<QPlainTextEdit>(frame, "edBody")->setPlainText(U("Добрый день!\nОтчёт во вложении."));
    frame->AddAttachmentFile(cyrillic);
    frame->AddAttachmentFile(folder + "/notes.txt");
    QPointer<QWidget> window = frame->window();
    send(frame);
    EXPECT_TRUE(boxes.Texts().empty());
    // Waits until the send job has reported "after" and the window has been destroyed, so the
    // QPointer reads null.
    test::ProcessEventsUntil([&] { return finished > 0 && !window; });

    // The unique token in the address and subject picks out this test's message among everything
    // the server has delivered.
    const std::vector<std::string> delivered = test::DeliveredMessages(token, 1);
    ASSERT_EQ(delivered.size(), 1u);
    const std::vector<TDraftAttachment> expected{{W("Счёт за март.bin"), binary},
                                                 {"notes.txt", "line one\r\n.line two\r\n"}};
    EXPECT_EQ(attachmentsOf(delivered[0]), expected);
    const mime::TMimeMessage m = mime::TMimeMessage::ParseCopy(delivered[0]);
    EXPECT_EQ(mime::ReadMessageFields(m.Top()).subject, W("Отчёт ") + token);

    db::Transaction tr(db);
    db::Statement q(tr, "select FOLDER_ID, READFLAG, STATUS, TOEMAIL from ZOLT$MESSAGES");
    q.Execute();
    EXPECT_EQ(q.Field("FOLDER_ID").AsInt64(), client.SentId);
    EXPECT_EQ(q.Field("READFLAG").AsInt(), 1);
    EXPECT_EQ(q.Field("STATUS").AsInt(), 0);
    // The stored recipient is the bare address followed by CRLF, without the display name.
    EXPECT_EQ(q.Field("TOEMAIL").AsText(), "anna-" + token + "@example.test\r\n");
    // Stepping past the first row must reach the end: the send leaves exactly one message row.
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(count("select count(*) from ZOLT$ATTCHS"), 2);
}

TEST_F(ComposerTest, ASendErrorReachesTheJournalAndAnErrorBox) {
    TBoxProperties p = TBoxProperties::Load(db, client.BoxId);
    // A wrong password is saved to the store so that the login fails.
    p.Server.Password = "wrong";
    p.Save(db, client.BoxId);
    TframeMessage* frame = TframeMessage::OpenNew(client, db);
    child<QLineEdit>(frame, "edTo")->setText(QStringLiteral("anna@example.test"));
    send(frame);
    test::ProcessEventsUntil([&] { return finished > 0; });
    // Finished counts "after", but later events may still be arriving; waiting for the jobs makes
    // the recorded list complete.
    client.WaitForJobs();
    const auto seen = recorded();
    ASSERT_FALSE(seen.empty());
    // rfind with position 0 is a starts-with check; the error box must be the last event recorded.
    EXPECT_EQ(seen.back().rfind("box:Ошибка Login: ", 0), 0u) << seen.back();
    bool journal = false;
    for (const auto& e : seen) journal |= e.rfind("status:Ошибка Login: ", 0) == 0;
    EXPECT_TRUE(journal);
    // The row waits in the outbox for the next try.
    EXPECT_EQ(count("select count(*) from ZOLT$MESSAGES where status = 0 and folder_id = " +
                    std::to_string(client.OutboxId)),
              1);
}

// The store runs off the UI thread: meanwhile the window is disabled and stays open;
// a store that fails leaves it open and usable, with the error shown.
TEST_F(ComposerTest, TheWindowWaitsForTheStoreAndKeepsAFailedOne) {
    TframeMessage* frame = TframeMessage::OpenNew(client, db);
    QPointer<QWidget> window = frame->window();
    child<QLineEdit>(frame, "edTo")->setText(QStringLiteral("anna@example.test"));
    send(frame);
    // Straight after the click the store is still running: the send button is disabled and close()
    // returns false.
    EXPECT_TRUE(frame->Saving());
    EXPECT_FALSE(child<QToolButton>(frame, "btnSendMessage")->isEnabled());
    EXPECT_FALSE(window->close());
    test::ProcessEventsUntil([&] { return finished > 0 && !window; });
    EXPECT_EQ(count("select count(*) from ZOLT$MESSAGES"), 1);

    // The second window reuses the same client, so zeroing its outbox id makes this store fail.
    client.OutboxId = 0;  // a mailbox without an outbox: the store refuses
    frame = TframeMessage::OpenNew(client, db);
    window = frame->window();
    child<QLineEdit>(frame, "edTo")->setText(QStringLiteral("anna@example.test"));
    send(frame);
    test::ProcessEventsUntil([&] { return !frame->Saving(); });
    EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{"Ошибка|У почтового ящика нет папки исходящих писем"});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(child<QToolButton>(frame, "btnSendMessage")->isEnabled());
    EXPECT_EQ(frame->MessageID(), 0);
    // Still one row, the one stored by the first window; the failed store added nothing.
    EXPECT_EQ(count("select count(*) from ZOLT$MESSAGES"), 1);
}

TEST_F(ComposerTest, EditingAnOutboxMessageUpdatesItsRow) {
    TframeMessage* frame = TframeMessage::OpenNew(client, db);
    child<QLineEdit>(frame, "edTo")->setText(QStringLiteral("anna@example.test"));
    child<QLineEdit>(frame, "edSubj")->setText(U("Черновик"));
    // Recipients are checked before SaveMessage, as the send path does.
    frame->CheckRecipients();
    frame->SaveMessage();
    // The id is read straight after SaveMessage with no event processing in between, so the test
    // relies on it being set by then.
    const int64_t id = frame->MessageID();
    ASSERT_NE(id, 0);
    frame->window()->close();

    TframeMessage* edit = TframeMessage::OpenEdit(client, db, id);
    EXPECT_EQ(edit->window()->objectName(), QStringLiteral("frmEditMessage_%1").arg(id));
    EXPECT_EQ(Utf8(edit->window()->windowTitle()), "Редактирование письма");
    EXPECT_EQ(edit->MessageID(), id);
    EXPECT_EQ(field(edit, "edTo"), "anna@example.test");
    EXPECT_EQ(field(edit, "edSubj"), "Черновик");
    EXPECT_EQ(body(edit), "Здравствуйте, .\n\n\nС уважением,\nПерепёлкин");
    child<QLineEdit>(edit, "edSubj")->setText(QStringLiteral("final"));
    edit->SaveMessage();
    // Saving an opened outbox message keeps its id and rewrites that row: still one row, now with
    // subject "final".
    EXPECT_EQ(edit->MessageID(), id);
    EXPECT_EQ(count("select count(*) from ZOLT$MESSAGES"), 1);
    EXPECT_EQ(count("select count(*) from ZOLT$MESSAGES where subj = 'final'"), 1);
}

}  // namespace
}  // namespace qb::ui
