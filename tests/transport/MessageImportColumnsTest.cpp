// What the import writes into each column, one small message per rule.

#include "MessageImportFixture.h"
#include "text/Cp1251.h"

namespace qb::test {
namespace {

// One import case: the raw message written with LF, plus the value each column must hold
// afterwards. A nullopt attchs means ATTCHS must stay NULL.
struct Case {
    const char* name;
    std::string raw;  // with "\n"
    std::string from, to, subject;
    std::string created;  // "dd.mm.yyyy hh:nn:ss" local (UTC+3)
    std::string body, msgId;
    std::optional<std::string> attchs;
    std::vector<std::pair<std::string, std::string>> attachments;
};

std::vector<Case> Cases() {
    // A page declaring its charset in a meta tag; it is both the input and the expected body,
    // stored unconverted.
    const std::string koi8Html =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"></head>"
        "<body>\xF0\xD2\xC9\xD7\xC5\xD4</body></html>";
    // ATTCHS lists each attachment as its upper-cased name and stored byte length, in part order.
    // For example, "%PDF-" gives 5, "xyz\r\n" gives 5 and "note\r\n" gives 6. Stored text lines
    // end in CRLF, which counts toward the length. A Date of 10:20:30 at +0000 is expected as
    // 13:20:30 under the fixture's UTC+3 zone.
    return {
        {"headers decoded",
         "From: =?utf-8?B?0JjQstCw0L0=?= <ivan@x.ru>\nTo: a@x.ru\nSubject: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4?= all\n"
         "Date: Mon, 14 Dec 2026 10:20:30 +0000\nMessage-ID: <m1@x.ru>\n\nHello\n",
         W("Иван <ivan@x.ru>"), "a@x.ru\r\n", W("Привет all"), "14.12.2026 13:20:30", "Hello", "m1@x.ru", std::nullopt, {}},
        {"no Date, To items from two fields",
         "From: a@x\nTo: \"B, b\" <b@x>, c@x\nSubject: s\nTo: d@x\nMessage-ID: bare-id@x \n\nbody\n",
         "a@x", "\"B, b\" <b@x>\r\nc@x\r\nd@x\r\n", "s", "30.12.1899 00:00:00", "body", "bare-id@x", std::nullopt, {}},
        {"no To, no fields at all", "\nonly a body\n", "", "", "", "30.12.1899 00:00:00", "only a body", "",
         std::nullopt, {}},
        {"HTML that declares its content type stays HTML in its charset",
         "Content-Type: text/html; charset=koi8-r\n\n" + koi8Html + "\n", "", "", "", "30.12.1899 00:00:00", koi8Html,
         "", std::nullopt, {}},
        {"HTML without the declaration becomes text in Windows-1251",
         "Content-Type: text/html; charset=koi8-r\n\n<html><body><p>\xF0\xD2\xC9\xD7\xC5\xD4</p><p>x</p></body></html>\n",
         "", "", "", "30.12.1899 00:00:00", W("Привет\r\n\r\nx"), "", std::nullopt, {}},
        {"alternative: the plain part is the body",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain; charset=utf-8\n\n"
         "\xD0\xB4\xD0\xB0\n--b\nContent-Type: text/html\n\n<p>html</p>\n--b--\n",
         "", "", "", "30.12.1899 00:00:00", W("да"), "", std::nullopt, {}},
        {"a lone PDF with a name: attachment, summary and decoded bytes as body",
         "Content-Type: application/pdf; name=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERi0=\n", "", "",
         "", "30.12.1899 00:00:00", "%PDF-", "", "[REPORT.PDF:5]", {{"report.pdf", "%PDF-"}}},
        {"encoded Cyrillic file name, upper-cased in the summary only",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\ntext\n--b\nContent-Type: text/plain; charset=utf-8\n"
         "Content-Disposition: attachment; filename=\"=?utf-8?B?0J7RgtGH0ZHRgi50eHQ=?=\"\n\n\xD1\x91\n--b--\n",
         "", "", "", "30.12.1899 00:00:00", "text", "", W("[ОТЧЁТ.TXT:4]"), {{W("Отчёт.txt"), "\xD1\x91\r\n"}}},
        // An attachment keeps the sender's bytes (only the transfer encoding undone);
        // the body shown for the message is still converted.
        {"named HTML and UTF-8 text parts are stored unconverted",
         "Content-Type: text/html; charset=utf-8; name=invoice.html\nContent-Transfer-Encoding: quoted-printable\n\n"
         "<p>Sum =E2=9C=93</p><p>due</p>\n",
         "", "", "", "30.12.1899 00:00:00", "Sum ?\r\n\r\ndue", "", "[INVOICE.HTML:26]",
         {{"invoice.html", "<p>Sum \xE2\x9C\x93</p><p>due</p>\r\n"}}},
        {"drive and folders removed from the name",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\ntext\n--b\nContent-Type: application/octet-stream; "
         "name=\"C:\\Docs\\old\\a.bin\"\n\nxyz\n--b--\n",
         "", "", "", "30.12.1899 00:00:00", "text", "", "[A.BIN:5]", {{"a.bin", "xyz\r\n"}}},
        {"every named part, inline image and attached message included",
         "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/related; boundary=r\n\n"
         "--r\nContent-Type: text/html\n\n<p>see</p>\n"
         "--r\nContent-Type: image/gif; name=logo.gif\nContent-Disposition: inline\nContent-Transfer-Encoding: base64\n\nR0lG\n"
         "--r--\n--o\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename=fwd.eml\n\n"
         "Subject: inner\nContent-Type: multipart/mixed; boundary=i\n\n--i\n\ninner text\n"
         "--i\nContent-Type: text/plain; name=notes.txt\n\nnote\n--i--\n--o--\n",
         "", "", "", "30.12.1899 00:00:00", "see", "", "[LOGO.GIF:3][FWD.EML:142][NOTES.TXT:6]",
         {{"logo.gif", "GIF"},
          {"fwd.eml", "Subject: inner\r\nContent-Type: multipart/mixed; boundary=i\r\n\r\n--i\r\n\r\ninner text\r\n"
                      "--i\r\nContent-Type: text/plain; name=notes.txt\r\n\r\nnote\r\n--i--\r\n"},
          {"notes.txt", "note\r\n"}}},
    };
}

// All cases run in one test against one store, one after another.
TEST_F(MessageImportTest, StoresEachColumnByItsRule) {
    int n = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The LF text becomes CRLF, and exactly this text is what LINES must hold and what MSGSIZE
        // must measure.
        std::string raw = Crlf(c.raw);
        // Each case gets its own UID, "uid-1", "uid-2" and so on, which must come back in MSGUIDL.
        std::string uid = "uid-" + std::to_string(++n);
        TZOLTMessage out;
        // Import writes the row through the fixture's job transaction and fills out with the
        // values given to listeners. A positive id means a row was stored.
        int64_t id = importer->Import(raw, uid, out);
        ASSERT_GT(id, 0);
        StoredMessage s = Stored(id);
        EXPECT_EQ(s.folderId, inboxId);
        EXPECT_EQ(s.boxId, boxId);
        EXPECT_EQ(s.status, 0);
        // An imported message lands in the box's inbox with status 0 and marked unread.
        EXPECT_EQ(s.readFlag, 0);
        EXPECT_EQ(s.from, c.from);
        EXPECT_EQ(s.to, c.to);
        EXPECT_EQ(s.subject, c.subject);
        // The stamp is compared as formatted local time, to the second.
        EXPECT_EQ(FormatStamp(DecodeDateTime(s.created)), c.created);
        EXPECT_EQ(s.body, c.body);
        EXPECT_EQ(s.msgId, c.msgId);
        EXPECT_EQ(s.uidl, uid);
        EXPECT_EQ(s.lines, raw);
        EXPECT_EQ(s.size, static_cast<int>(raw.size()));
        EXPECT_EQ(s.attchs, c.attchs);
        EXPECT_EQ(s.attachments, c.attachments);
        // the record handed to the listeners holds the stored values
        EXPECT_EQ(out.Id, id);
        EXPECT_EQ(out.FromEmail, s.from);
        EXPECT_EQ(out.ToEmail, s.to);
        EXPECT_EQ(out.Subject, s.subject);
        EXPECT_EQ(out.CreateDate, s.created);
        EXPECT_EQ(out.Size, s.size);
        EXPECT_EQ(out.Body, s.body);
        EXPECT_EQ(out.MsgId, s.msgId);
        EXPECT_EQ(out.Uidl, s.uidl);
    }
}

}  // namespace
}  // namespace qb::test
