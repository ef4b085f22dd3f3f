// What the composer writes: the recipients check, the start of a new message, a reply,
// a forward and an edit, and the outbox row with its attachment rows.

#include <gtest/gtest.h>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "mime/MimePart.h"
#include "mime/PartText.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "transport/MailBox.h"
#include "transport/MailClient.h"
#include "transport/MessageDraft.h"
#include "transport/Recipients.h"

namespace qb {
namespace {

// IsValidAddress wants a local part, exactly one @ and a dotted domain with text after the last
// dot. A plus is allowed in the local part but not in the domain. Spaces, control bytes, line
// breaks and bytes above 0x7F are refused.
TEST(Recipients, ValidAddresses) {
    const struct {
        const char* token;
        bool valid;
    } cases[] = {
        {"ivan@example.ru", true},     {"i.van_1-x@mail.example.ru", true},
        {"orders+shop@example.com", true},  // atext beyond the letters
        {"@example.ru", false},        {"ivan@", false},
        {"ivan@example", false},       {"ivan@example.", false},
        {"ivan@ex@ample.ru", false},   {"ivan", false},
        {"ivan@exa mple.ru", false},   {"iv\r\nan@example.ru", false},
        {"ivan@exa\x01mple.ru", false}, {"\xe8\xe2\xe0\xed@example.ru", false},  // Cyrillic bytes
        {"ivan@exa+mple.ru", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidAddress(c.token), c.valid) << c.token;
}

// CleanAddressList takes the bare address out of display names, quotes and angle brackets. It
// splits on commas, semicolons and whitespace such as the tab, drops empty items and tokens that
// are not addresses, and joins the rest with commas and no spaces.
TEST(Recipients, CleanListKeepsTheBareAddresses) {
    const struct {
        const char* text;
        const char* cleaned;
    } cases[] = {
        {"Ivan Petrov <ivan@example.ru>; anna@example.ru", "ivan@example.ru,anna@example.ru"},
        {"\"Ivan\" <ivan@example.ru>", "ivan@example.ru"},
        {"a@x.ru,,b@y.ru\tc@z.ru", "a@x.ru,b@y.ru,c@z.ru"},
        {"nobody, <>", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanAddressList(c.text), c.cleaned) << c.text;
}

// CheckRecipients returns the cleaned list. It throws Error with one fixed message when the field
// is empty, holds no valid address, or contains CR, LF or NUL, even next to a valid address.
TEST(Recipients, CheckRefusesAFieldWithoutAnAddressOrWithALineBreak) {
    using namespace std::literals;
    EXPECT_EQ(CheckRecipients("Ivan <ivan@example.ru>"), "ivan@example.ru");
    const std::string error = W("Проверьте поле \"Кому\"!");
    for (std::string_view to : {""sv, "Ivan Petrov"sv, "ivan@example"sv,
                                // A decoded sender that carries a line of its own would
                                // add a recipient the user never typed.
                                "Bob <bob@example.org>\r\nRCPT TO:<evil@example.net>"sv,
                                "bob@example.org\nevil@example.net"sv, "bob@example.org\0evil@example.net"sv}) {
        try {
            CheckRecipients(to);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << to;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), error);
        }
    }
}

// StripHtml changes text only when it carries an html tag, opening or closing, in either case. It
// then removes tags, drops &nbsp; entirely and turns &lt; and &gt; into < and >. An unclosed "<b"
// at the end is kept, and "<b>bold</b>" without an html tag is left whole.
TEST(StripHtml, RemovesTagsOnlyFromHtml) {
    const struct {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"<html><body><p>Hi&nbsp;there &lt;3 &gt;</p></body></html>", "Hithere <3 >"},
        {"</HTML>tail <b", "tail <b"},
        {"a < b and c > d", "a < b and c > d"},  // not HTML: unchanged
        {"<b>bold</b>", "<b>bold</b>"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripHtml(c.text), c.stripped) << c.text;
}

// Each test gets a mailbox made by CreateMailbox, plus the inbox id, outbox id, address and
// signature that the client loads for it.
class MessageDraftTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        TBoxProperties p;
        p.Caption = "Box";
        p.Email = "me@example.test";
        p.Signature = W("Подпись");
        boxId = CreateMailbox(db, p);
        TMailClient client;
        client.Database = &db;
        client.BoxId = boxId;
        std::string error;
        ASSERT_TRUE(client.LoadBoxSettings(error));
        inbox = client.InboxId;
        outbox = client.OutboxId;
        box = {client.Email, client.Signature};
    }
    // Writes a message as if it had been received, with no LINES source. The id is taken from the
    // generator first so the attachment rows can point at it, and everything is committed in one
    // transaction.
    int64_t storeReceived(const std::string& from, const std::string& subject, const std::string& body,
                          const std::vector<TDraftAttachment>& attachments) {
        db::Transaction tr(db);
        // gen_id with step 1 advances the generator and returns the new value.
        db::Statement gen(tr, "select gen_id(gen_zolt$messages_id, 1) as id from rdb$database");
        gen.Execute();
        const int64_t id = gen.Field("ID").AsInt64();
        db::Statement q(tr, "insert into ZOLT$MESSAGES (ID, FOLDER_ID, STATUS, FROMEMAIL, SUBJ, MSGBODY) values "
                            "(:id, :f, 0, :from, :subj, :body)");
        q.SetInt("id", id).SetInt("f", inbox).SetText("from", from).SetText("subj", subject).SetText("body", body);
        q.Execute();
        db::Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:m, :n, :d)");
        for (const auto& att : attachments) {
            a.SetInt("m", id).SetText("n", att.FileName).SetText("d", att.Data);
            a.Execute();
        }
        tr.Commit();
        return id;
    }
    // Returns FILENAME and DATA pairs in the order the query yields them.
    std::vector<TDraftAttachment> attachmentRows(int64_t id) {
        db::Transaction tr(db);
        db::Statement q(tr, "select FILENAME, DATA from ZOLT$ATTCHS where MESSAGE_ID = :id");
        q.SetInt("id", id);
        std::vector<TDraftAttachment> out;
        for (q.Execute(); !q.Eof(); q.Next()) out.push_back({q.Field("FILENAME").AsText(), q.Field("DATA").AsText()});
        return out;
    }

    int64_t boxId = 0, inbox = 0, outbox = 0;
    TDraftMailbox box;
};

// A new draft's body is the opening line, two empty lines and the signature. A reply or forward
// puts the received body, stripped of HTML, between them and keeps the received attachments.
TEST_F(MessageDraftTest, NewReplyAndForwardStartAsTheUserExpects) {
    const TMessageDraft fresh = DraftForNew(box);
    EXPECT_EQ(fresh.From, "me@example.test");
    EXPECT_EQ(fresh.Body, W("Здравствуйте, .\r\n\r\n\r\nПодпись"));

    // Six bytes including a NUL and 0xFF, so attachment data must pass through as binary strings.
    const std::vector<TDraftAttachment> files{{"a.pdf", std::string("%PDF\0\xff", 6)}};
    const int64_t id = storeReceived(W("Иван <ivan@example.ru>"), W("Счёт"),
                                     "<html><body>Pay&nbsp;now</body></html>", files);
    // The reply goes to the sender as stored, display name included, and the subject gains "Re: ".
    const TMessageDraft reply = DraftForAnswer(db, id, box);
    EXPECT_EQ(reply.To, W("Иван <ivan@example.ru>"));
    EXPECT_EQ(reply.Subject, W("Re: Счёт"));
    EXPECT_EQ(reply.Body, W("Здравствуйте, .\r\n\r\n\r\nPaynow\r\n\r\n\r\nПодпись"));
    EXPECT_EQ(reply.Attachments, files);

    // A forward has no recipient, gains "Fwd: " and puts a separator line before the quoted body.
    const TMessageDraft forward = DraftForForward(db, id, box);
    EXPECT_EQ(forward.To, "");
    EXPECT_EQ(forward.Subject, W("Fwd: Счёт"));
    EXPECT_EQ(forward.Body,
              W("Здравствуйте, .\r\n\r\n\r\n---------------пересылаемое сообщение---------------\r\nPaynow\r\n\r\n\r\n"
                "Подпись"));
    EXPECT_EQ(forward.Attachments, files);
}

// SaveToOutbox with id 0 inserts an outbox row with STATUS 0 and READFLAG 1. TOEMAIL holds one
// address per CRLF line. The body has LF turned into CRLF plus a final CRLF. LINES holds the
// source, and MSGSIZE equals its length.
TEST_F(MessageDraftTest, SavedRowHoldsTheSourceTheBodyAndOneRowPerAttachment) {
    TMessageDraft d = DraftForNew(box);
    d.To = CheckRecipients(W("Иван <ivan@example.ru>, anna@example.ru"));
    d.Subject = W("Отчёт за март");
    d.Body = W("Добрый день!\nСм. вложения.");
    d.Attachments = {{W("Отчёт.txt"), W("строка\r\n")}, {"data.bin", std::string("\0\1\2\xff", 4)}};
    const int64_t id = SaveToOutbox(db, outbox, d, 0);

    db::Transaction tr(db);
    db::Statement q(tr, "select * from ZOLT$MESSAGES where id = :id");
    q.SetInt("id", id).Execute();
    EXPECT_EQ(q.Field("FOLDER_ID").AsInt64(), outbox);
    EXPECT_EQ(q.Field("STATUS").AsInt(), 0);
    EXPECT_EQ(q.Field("READFLAG").AsInt(), 1);
    EXPECT_EQ(q.Field("FROMEMAIL").AsText(), "me@example.test");
    EXPECT_EQ(q.Field("TOEMAIL").AsText(), "ivan@example.ru\r\nanna@example.ru\r\n");
    EXPECT_EQ(q.Field("MSGBODY").AsText(), W("Добрый день!\r\nСм. вложения.\r\n"));
    const std::string lines = q.Field("LINES").AsText();
    EXPECT_EQ(q.Field("MSGSIZE").AsInt64(), static_cast<int64_t>(lines.size()));
    EXPECT_EQ(attachmentRows(id), d.Attachments);

    // The source reads back as the same draft: what an edit of the row starts from.
    const TMessageDraft back = DraftForEdit(db, id);
    EXPECT_EQ(back.From, d.From);
    EXPECT_EQ(back.To, "ivan@example.ru, anna@example.ru");
    EXPECT_EQ(back.Subject, d.Subject);
    EXPECT_EQ(back.Body, W("Добрый день!\r\nСм. вложения."));
    EXPECT_EQ(back.Attachments, d.Attachments);
}

// Passing the existing id updates that row and returns the same id. Its attachment rows are
// replaced, so the erased "one.txt" is gone.
TEST_F(MessageDraftTest, SavingAgainUpdatesTheRowAndReplacesItsAttachments) {
    TMessageDraft d = DraftForNew(box);
    d.To = "a@example.ru";
    d.Attachments = {{"one.txt", "1"}, {"two.txt", "2"}};
    const int64_t id = SaveToOutbox(db, outbox, d, 0);
    d.Attachments.erase(d.Attachments.begin());
    d.Subject = "second";
    EXPECT_EQ(SaveToOutbox(db, outbox, d, id), id);
    EXPECT_EQ(attachmentRows(id), d.Attachments);
    EXPECT_EQ(DraftForEdit(db, id).Subject, "second");
}

// The row has no LINES source, so DraftForEdit builds the draft from its columns: TOEMAIL lines
// joined with ", ", the body trimmed at both ends, and the attachments from their rows.
TEST_F(MessageDraftTest, ARowWithoutSourceIsEditedFromItsColumns) {
    const int64_t id = storeReceived("me@example.test", "plain", "  body text \r\n", {{"x.txt", "x"}});
    db::Transaction tr(db);
    db::Statement q(tr, "update ZOLT$MESSAGES set TOEMAIL = :to where id = :id");
    q.SetText("to", "a@example.ru\r\nb@example.ru\r\n").SetInt("id", id).Execute();
    tr.Commit();
    const TMessageDraft d = DraftForEdit(db, id);
    EXPECT_EQ(d.To, "a@example.ru, b@example.ru");
    EXPECT_EQ(d.Body, "body text");
    EXPECT_EQ(d.Attachments.size(), 1u);
}

// DraftFromSource turns an HTML-only body into text with the quotes kept, and joins several text
// parts with a "-----" line.
TEST(MessageDraftSource, AnHtmlOnlyMessageEditsAsTextAndSeveralTextsAreSeparated) {
    const std::string html =
        "From: a@example.ru\r\nTo: b@example.ru\r\nSubject: s\r\nContent-Type: text/html\r\n\r\n"
        "<html><body><p>Quote \"this\"</p></body></html>\r\n";
    EXPECT_EQ(DraftFromSource(html).Body, "Quote \"this\"");
    const std::string two =
        "From: a@example.ru\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
        "first\r\n--b\r\nContent-Type: text/plain\r\n\r\nsecond\r\n--b--\r\n";
    EXPECT_EQ(DraftFromSource(two).Body, "first\r\n-----\r\nsecond");
}

}  // namespace
}  // namespace qb
