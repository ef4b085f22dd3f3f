// The send job against the loopback Exim and a real store; a scripted peer for the
// refusals Exim will not give.

#include <gtest/gtest.h>

#include <algorithm>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/ScriptedPeer.h"
#include "support/TestServers.h"
#include "text/Cp1251.h"
#include "transport/MessageImport.h"
#include "transport/SendFixture.h"

namespace qb::test {
namespace {

using Lines = std::vector<std::string>;

// This is the host:port text that the connecting status lines show for the loopback Exim.
std::string eximServer() { return "127.0.0.1:" + ServerVar("QB_SMTP_PORT"); }

const std::string kConnecting = "Подключение и авторизация к ";

// The line that ends every send run, with the count of rows sent; for example, summary(2) after
// two rows go out.
std::string summary(int n) { return "Отправка писем - завершено (отправлено писем: " + std::to_string(n) + ")"; }

// The row keeps status 0 and empty `lines`, so it is ready to send and the job composes it from
// these fields.
OutboxRow simpleRow(std::string from, std::string to, std::string subject, std::string body = "b") {
    OutboxRow row;
    row.from = std::move(from);
    row.to = std::move(to);
    row.subject = std::move(subject);
    row.body = std::move(body);
    return row;
}

// An empty port means the Exim STARTTLS port, and an empty password means the right one; see
// SmtpBox.
SmtpBox boxOn(std::string port, bool autoTls = true, std::string password = "") {
    SmtpBox box;
    box.port = std::move(port);
    box.autoTls = autoTls;
    box.password = std::move(password);
    return box;
}

struct Imported {
    TZOLTMessage message;
    std::vector<std::pair<std::string, std::string>> attachments;
};

// Adds a way to read a delivered copy back, so the tests compare stored fields rather than raw
// MIME text.
class SendJob : public SendTest {
protected:
    // Reads a delivered message back through the import of received mail.
    Imported Import(const std::string& raw) {
        Imported result;
        db::Transaction tr(db);
        {
            // The importer lives only in this block, so it is finished before the attachment query
            // runs on the same transaction.
            TMessageImporter importer(tr, boxId);
            importer.Prepare();
            importer.Import(raw, "uid", result.message);
        }
        // Attachments are read in ID order, so they compare element by element with the order the
        // row was given.
        db::Statement q(tr, "select FILENAME, DATA from ZOLT$ATTCHS where MESSAGE_ID = " +
                                std::to_string(result.message.Id) + " order by ID");
        for (q.Execute(); !q.Eof(); q.Next()) {
            result.attachments.emplace_back(q.Field("FILENAME").AsText(), q.Field("DATA").AsText());
        }
        // The commit keeps the imported message and its attachments in the store.
        tr.Commit();
        return result;
    }
};

TEST_F(SendJob, SendsTheReadyRowsWhichReadBackAsStored) {
    CreateBox({});
    std::string t = Token();
    OutboxRow stored;  // a row with its own source
    stored.from = "quill@example.test";
    stored.to = "a-" + t + "@example.test";
    stored.subject = W("Ответ ") + t;
    stored.body = "not used";
    // A full source whose From, To and Subject must give way to the row's fields. Its X-Custom
    // header must survive, and its lone "." line must be sent as data.
    stored.lines =
        "From: someone@else\r\n"
        "To: old@else\r\n"
        "Subject: old subject\r\n"
        "X-Custom: kept\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
        "\r\n"
        "--b1\r\n"
        "Content-Type: text/plain; charset=windows-1251\r\n"
        "\r\n" +
        W("Текст из источника") +
        "\r\n"
        ".\r\n"
        "--b1\r\n"
        "Content-Type: application/octet-stream; name=\"src.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "AAEC/w==\r\n"
        "--b1--\r\n";
    stored.attachments = {{"unused.txt", "the row's attachments are not sent"}};
    OutboxRow composed;  // a row the job composes
    composed.from = W("Квилл Бэй <quill@example.test>");
    composed.to = "b-" + t + "@example.test, c-" + t + "@example.test";
    composed.subject = W("Отчёт за март ") + t;
    // The body has a line that starts with a dot and a percent sign. SMTP dot-stuffing must escape
    // that line on the way out and undo it on the way in.
    composed.body = W("Добрый день.\r\n.строка с точкой\r\n\r\nИтог = 100%");
    std::string binary;
    // 5000 bytes cycle through all 256 byte values, zero, CR and LF included, so the attachment
    // encoding must round-trip every byte; an empty attachment follows.
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(i % 256);
    composed.attachments = {{W("отчёт.pdf"), binary}, {"empty.txt", ""}};
    OutboxRow held = composed;
    held.to = "held-" + t + "@example.test";
    // Status 1 keeps this row out of the run: it stays in the outbox, unread.
    held.status = 1;
    int64_t a = AddOutgoing(stored);
    int64_t b = AddOutgoing(composed);
    int64_t c = AddOutgoing(held);

    Send();

    // One connection serves both rows. Each row sent gets one line, the summary counts 2, and the
    // held row gets no line at all.
    EXPECT_EQ(events, (Lines{"start", "status:" + kConnecting + eximServer() + "...",
                             "status:" + kConnecting + eximServer() + " - OK",
                             "status:Отправка письма для " + Cp1251ToUtf8(stored.to) + "...",
                             "status:Отправка письма для " + Cp1251ToUtf8(composed.to) + "...",
                             "status:" + summary(2), "finish", "after"}));
    // A sent row moves to the sent folder, marked read, with status 0.
    for (int64_t id : {a, b}) {
        StoredRow row = Row(id);
        EXPECT_EQ(row.folderId, client.SentId) << id;
        EXPECT_EQ(row.readFlag, 1) << id;
        EXPECT_EQ(row.status, 0) << id;
    }
    EXPECT_EQ(Row(c).folderId, client.OutboxId);
    EXPECT_EQ(Row(c).readFlag, 0);

    // Exim writes one copy per recipient.
    std::vector<std::string> delivered = Delivered(t, 3);
    // Picks the copy whose Envelope-to header names that recipient; a missing copy fails the test
    // and yields an empty string.
    auto copyFor = [&](const std::string& who) {
        for (const std::string& m : delivered) {
            if (m.find("Envelope-to: " + who + "-" + t + "@") != std::string::npos) return m;
        }
        ADD_FAILURE() << "nothing delivered to " << who;
        return std::string();
    };
    std::string toC = copyFor("c");
    // Reorders so that index 0 holds the stored row's copy and index 1 holds the composed row's
    // copy to b.
    delivered = {copyFor("a"), copyFor("b")};
    // The comparison starts at "From: ", which skips the per-copy envelope headers before it; past
    // that point, both recipients get the same message.
    EXPECT_EQ(toC.substr(toC.find("From: ")), delivered[1].substr(delivered[1].find("From: ")));

    Imported fromSource = Import(delivered[0]);
    EXPECT_EQ(fromSource.message.FromEmail, stored.from);
    EXPECT_EQ(fromSource.message.ToEmail, stored.to + "\r\n");
    EXPECT_EQ(fromSource.message.Subject, stored.subject);
    // The source's lone "." line is still in the body after import, so it did not end the DATA
    // early.
    EXPECT_EQ(fromSource.message.Body, W("Текст из источника\r\n."));
    EXPECT_EQ(fromSource.attachments, (std::vector<std::pair<std::string, std::string>>{{"src.bin", std::string("\x00\x01\x02\xff", 4)}}))
        << "the source's own parts go out, not the row's attachments";
    EXPECT_NE(delivered[0].find("X-Custom: kept\r\n"), std::string::npos);
    // "old" appears nowhere in the copy, so the source's own From, To and Subject were all
    // replaced.
    EXPECT_EQ(delivered[0].find("old"), std::string::npos);

    Imported built = Import(delivered[1]);
    EXPECT_EQ(built.message.FromEmail, composed.from);
    EXPECT_EQ(built.message.ToEmail, "b-" + t + "@example.test\r\nc-" + t + "@example.test\r\n");
    EXPECT_EQ(built.message.Subject, composed.subject);
    EXPECT_EQ(built.message.Body, composed.body);
    EXPECT_EQ(built.attachments, composed.attachments);
    // The composed message is multipart/alternate and declares ISO-8859-5, yet it imports back to
    // the row's Windows-1251 text.
    EXPECT_NE(delivered[1].find("Content-Type: Multipart/alternate"), std::string::npos);
    EXPECT_NE(delivered[1].find("charset=\"ISO-8859-5\""), std::string::npos);
}

TEST_F(SendJob, RefusedLoginEndsTheJobWithTheServersReply) {
    CreateBox(boxOn("", true, "wrong password"));
    int64_t id = AddOutgoing(simpleRow("quill@example.test", "x@example.test", "s"));
    Send();
    const std::string error = "Ошибка Login: 535 Incorrect authentication data";
    // The error status and the error box come after "finish" and "after". The summary still
    // reports 0, and the row stays in the outbox.
    EXPECT_EQ(events, (Lines{"start", "status:" + kConnecting + eximServer() + "...", "status:" + summary(0), "finish",
                             "after", "status:" + error, "box:" + error}));
    EXPECT_EQ(Row(id).folderId, client.OutboxId);
}

TEST_F(SendJob, EmptyOutboxMakesNoConnection) {
    // A peer with no sessions; Accepted() staying at 0 proves that no connection was made.
    ScriptedPeer peer({});
    CreateBox(boxOn(peer.Port()));
    OutboxRow done = simpleRow("quill@example.test", "x@example.test", "s");
    // Status 2 is not ready either, so the outbox counts as empty.
    done.status = 2;
    AddOutgoing(done);
    const Lines expected{"start", "status:Нет писем, подготовленных к отправке", "status:" + summary(0), "finish",
                         "after"};
    Send();
    EXPECT_EQ(events, expected);

    // The same on a thread of its own; starting clears an old cancel request.
    events.clear();
    client.Cancel();
    client.StartSend(0);
    // Waiting for the job thread makes the events complete before the comparison below.
    client.WaitForJobs();
    EXPECT_EQ(events, expected);
    EXPECT_EQ(peer.Accepted(), 0);
}

TEST_F(SendJob, RefusedRecipientFailsItsRowAndTheNextRowStillGoes) {
    CreateBox({});
    std::string t = Token();
    // Unquoted, the display name splits into items of its own: "Иван" and "Петров" go
    // to RCPT as they are, and Exim refuses the first.
    OutboxRow named = simpleRow("quill@example.test",
                                W("Иван Петров <ivan-") + t + "@example.test>, b-" + t + "@example.test", "named " + t);
    // The leading and trailing spaces are trimmed: the status line and RCPT show the bare address.
    OutboxRow plain = simpleRow("quill@example.test", "  c-" + t + "@example.test ", "plain " + t);
    int64_t first = AddOutgoing(named);
    int64_t second = AddOutgoing(plain);
    Send();
    std::string to = Cp1251ToUtf8(named.to);
    // The refused row's error line follows its own sending line, and the run then goes on to the
    // next row on the same connection.
    EXPECT_EQ(StatusLines(),
              (Lines{kConnecting + eximServer() + "...", kConnecting + eximServer() + " - OK",
                     "Отправка письма для " + to + "...",
                     "Ошибка отправки письма для " + to +
                         ": Команда MAIL TO. [501 <Иван>: recipient address must contain a domain\r\n]",
                     "Отправка письма для c-" + t + "@example.test...", summary(1)}));
    EXPECT_EQ(Row(first).folderId, client.OutboxId);
    EXPECT_EQ(Row(second).folderId, client.SentId);
    // Only the plain row's copy arrives; the named row failed as a whole, so its b recipient gets
    // nothing either.
    EXPECT_EQ(Delivered(t, 1).size(), 1u);

    // A refused row is a status line in a run over the outbox; a job for that row alone
    // (the composer's) also ends with it in the error box.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("box:", 0) == 0; }),
              0);

    // A single row asked for by id goes out even from the sent folder.
    events.clear();
    Send(second);
    EXPECT_EQ(StatusLines().back(), summary(1));
    // A second copy of the plain row now exists, sent again by id from the sent folder.
    EXPECT_EQ(Delivered("plain " + t, 2).size(), 2u);

    events.clear();
    Send(first);
    ASSERT_FALSE(events.empty());
    // When the refused row is sent alone, the last event is its error in the box, and the row
    // stays in the outbox.
    EXPECT_EQ(events.back(), "box:Ошибка отправки письма для " + to +
                                 ": Команда MAIL TO. [501 <Иван>: recipient address must contain a domain\r\n]");
    EXPECT_EQ(Row(first).folderId, client.OutboxId);
}

TEST_F(SendJob, CancelBeforeTheStartAndBetweenRows) {
    CreateBox({});
    std::string t = Token();
    int64_t first = AddOutgoing(simpleRow("quill@example.test", "one-" + t + "@example.test", t));
    int64_t second = AddOutgoing(simpleRow("quill@example.test", "two-" + t + "@example.test", t));
    const std::string cancelled = "Прервано пользователем";

    // When Cancelled is already set, the run stops after "start": no connection, no "finish" or
    // "after", only the cancel status and the box.
    client.Cancelled = true;
    Send();
    EXPECT_EQ(events, (Lines{"start", "status:" + cancelled, "box:" + cancelled}));

    client.Cancelled = false;
    events.clear();
    // W gives Windows-1251 text to match the raw status. The cancel comes on the first row's
    // sending line, so that row still completes and the second row is never begun.
    client.OnStatus = [this](TMailClient& sender, const std::string& text) {
        events.push_back("status:" + Cp1251ToUtf8(text));
        if (text.rfind(W("Отправка письма для"), 0) == 0) sender.Cancel();
    };
    Send();
    EXPECT_EQ(events, (Lines{"start", "status:" + kConnecting + eximServer() + "...",
                             "status:" + kConnecting + eximServer() + " - OK",
                             "status:Отправка письма для one-" + t + "@example.test...", "status:" + summary(1),
                             "finish", "after", "status:" + cancelled, "box:" + cancelled}));
    // The row in flight when the cancel came is sent; the next row stays in the outbox.
    EXPECT_EQ(Row(first).folderId, client.SentId);
    EXPECT_EQ(Row(second).folderId, client.OutboxId);
}

// The client is shared by every command of the window: pointing it at another mailbox
// or store while a send runs must not move the sent message elsewhere.
TEST_F(SendJob, KeepsItsMailboxWhenTheClientIsRepointed) {
    CreateBox({});
    // These ids are saved before the callback below overwrites them on the client.
    const int64_t outbox = client.OutboxId, sent = client.SentId;
    std::string t = Token();
    int64_t id = AddOutgoing(simpleRow("quill@example.test", "r-" + t + "@example.test", t));
    db::Connection other;
    // On the sending line, every mailbox and store setting of the client is repointed. SentId is
    // set to a real folder, so a job that read it would quietly file the row there.
    client.OnStatus = [&](TMailClient& sender, const std::string& text) {
        events.push_back("status:" + Cp1251ToUtf8(text));
        if (text.rfind(W("Отправка письма для"), 0) != 0) return;
        sender.BoxId = 999;
        sender.OutboxId = 1;
        sender.SentId = outbox;  // another mailbox's folder, here one that exists
        sender.Database = &other;
    };
    Send();
    EXPECT_EQ(StatusLines().back(), summary(1));
    client.Database = &db;
    // The row lands in the original sent folder, so the job used the folder ids it had when it
    // began.
    EXPECT_EQ(Row(id).folderId, sent);
    EXPECT_EQ(Delivered(t, 1).size(), 1u);
}

TEST_F(SendJob, WithoutAStoreEndsWithAStatusNotACrash) {
    CreateBox({});
    client.Database = nullptr;
    Send();
    const std::string error = "Нет соединения с базой данных";
    // A missing store still gives the full summary, finish and after events; the error status and
    // box come last.
    EXPECT_EQ(events, (Lines{"start", "status:" + summary(0), "finish", "after", "status:" + error, "box:" + error}));
}

// A peer that takes AUTH PLAIN and answers MAIL FROM and DATA from scripts.
ScriptedPeer::Session scriptedServer(std::vector<std::string> mailReplies, std::vector<std::string> dataReplies,
                                     std::vector<std::string> endReplies) {
    // The replies are captured by value and the lambda is mutable, so each session consumes its
    // own copies front first.
    return [=](PeerLink& c) mutable {
        auto next = [](std::vector<std::string>& replies) {
            std::string reply = replies.front();
            replies.erase(replies.begin());
            return reply;
        };
        c.Send("220 peer\r\n");
        for (std::string line = c.ReadLine(); !c.Closed(); line = c.ReadLine()) {
            if (line.rfind("EHLO", 0) == 0) {
                c.Send("250-peer\r\n250 AUTH PLAIN\r\n");
            } else if (line.rfind("AUTH", 0) == 0) {
                c.Send("235 ok\r\n");
            } else if (line.rfind("MAIL", 0) == 0) {
                c.Send(next(mailReplies));
            } else if (line.rfind("DATA", 0) == 0) {
                // A DATA reply that does not start with 354 skips the body and the end reply, as a
                // real server refusing DATA would.
                std::string reply = next(dataReplies);
                c.Send(reply);
                if (reply.rfind("354", 0) != 0) continue;
                // The body is read until the lone "." line, or until the connection closes.
                while (c.ReadLine() != "." && !c.Closed()) {
                }
                c.Send(next(endReplies));
            } else if (line == "QUIT") {
                c.Send("221 bye\r\n");
                c.WaitClose();
                return;
            } else {
                // RCPT, RSET and anything else not scripted gets 250.
                c.Send("250 ok\r\n");
            }
        }
    };
}

TEST_F(SendJob, RefusedCommandsFailOnlyTheirRowAndTheNextStartsClean) {
    ScriptedPeer peer({scriptedServer({"250 ok\r\n", "550-sender\r\n550 refused\r\n", "250 ok\r\n", "250 ok\r\n"},
                                      {"354 go\r\n", "451 try later\r\n", "354 go\r\n"},
                                      {"554 5.7.1 rejected as spam\r\n", "250 queued\r\n"})});
    // No TLS, because the peer offers only AUTH PLAIN in its EHLO reply.
    CreateBox(boxOn(peer.Port(), false));
    // The last row splits on commas, with spaces trimmed, into three RCPT commands.
    for (const char* to : {"spam@x", "refused@x", "later@x", "x@y,z@y , w@y"}) {
        AddOutgoing(simpleRow("Me <me@x>", to, "s"));
    }
    Send();
    EXPECT_EQ(StatusLines(),
              (Lines{kConnecting + "127.0.0.1:" + peer.Port() + "...", kConnecting + "127.0.0.1:" + peer.Port() + " - OK",
                     "Отправка письма для spam@x...",
                     "Ошибка отправки письма для spam@x: Команда MAIL DATA. [554 5.7.1 rejected as spam\r\n]",
                     "Отправка письма для refused@x...",
                     "Ошибка отправки письма для refused@x: Команда MAIL FROM. [550-sender\r\n550 refused\r\n]",
                     "Отправка письма для later@x...",
                     "Ошибка отправки письма для later@x: Команда MAIL DATA. [451 try later\r\n]",
                     "Отправка письма для x@y,z@y , w@y...", summary(1)}));
    Lines commands;
    // Keeps only envelope commands, dropping EHLO, AUTH and the message lines.
    for (const std::string& line : peer.Received()) {
        for (const char* verb : {"MAIL", "RCPT", "DATA", "RSET", "QUIT"}) {
            if (line.rfind(verb, 0) == 0) commands.push_back(line);
        }
    }
    // Each row after the first begins with RSET, and an RSET also comes before QUIT, so a refused
    // row leaves no state behind for the next.
    EXPECT_EQ(commands, (Lines{"MAIL FROM:<me@x>", "RCPT TO:<spam@x>", "DATA",
                               "RSET", "MAIL FROM:<me@x>",
                               "RSET", "MAIL FROM:<me@x>", "RCPT TO:<later@x>", "DATA",
                               "RSET", "MAIL FROM:<me@x>", "RCPT TO:<x@y>", "RCPT TO:<z@y>", "RCPT TO:<w@y>", "DATA",
                               "RSET", "QUIT"}));
}

}  // namespace
}  // namespace qb::test
