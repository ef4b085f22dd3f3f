/*
 * Tests BuildMessagePreview, which turns a raw message and a stored body into a TMessagePreview.
 * The preview holds decoded From and Subject, the To list as one comma text, the body with the
 * view kind that shows it, attachments, and inline parts. Raw messages are written with "\n" and
 * converted by test::Crlf. Expected texts are compared after Cp1251ToUtf8 because the preview
 * holds CP1251 text.
 */
#include <gtest/gtest.h>

#include "mail/MessagePreview.h"
#include "support/TestText.h"
#include "text/Cp1251.h"

namespace qb::mail {
namespace {

using Body = TMessagePreview::Body;

// The headers use encoded words, and the second To address has a quoted display name with a comma
// in it.
const std::string kHtml = test::Crlf(
    "From: =?utf-8?B?0JjQstCw0L0=?= <ivan@example.ru>\n"
    "To: a@example.com, \"Petrov, P\" <p@example.com>\n"
    "Subject: =?utf-8?B?0J7RgtGH0ZHRgg==?=\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<p>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 <b>world</b></p>\n");

// A multipart/mixed message holding an alternative part with plain and html bodies, two named PDF
// parts (one base64, one raw) and a named HTML part.
const std::string kMixed = test::Crlf(
    "From: a@example.com\n"
    "Subject: files\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\n"
    "\n"
    "--b1\n"
    "Content-Type: multipart/alternative; boundary=\"b2\"\n"
    "\n"
    "--b2\n"
    "Content-Type: text/plain\n"
    "\n"
    "plain body\n"
    "--b2\n"
    "Content-Type: text/html\n"
    "\n"
    "<p>html body</p>\n"
    "--b2--\n"
    "--b1\n"
    "Content-Type: application/pdf; name=a.pdf\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0=\n"
    "--b1\n"
    "Content-Type: application/pdf; name=b.PDF\n"
    "\n"
    "%PDF-\n"
    "--b1\n"
    "Content-Type: text/html; name=invoice.html\n"
    "\n"
    "<b>kept as sent</b>\n"
    "--b1--\n");

// A plain text part alongside a png that carries a Content-ID.
std::string mixedWithPlain() {
    return test::Crlf(
        "Subject: s\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\n"
        "\n"
        "--b\n"
        "Content-Type: text/plain\n"
        "\n"
        "line one\n"
        "line two\n"
        "--b\n"
        "Content-Type: image/png\n"
        "Content-ID: <logo@x>\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "iVBORw==\n"
        "--b--\n");
}

TEST(MessagePreviewTest, HeaderFieldsAreDecodedAndTheToListIsOneCommaText) {
    const TMessagePreview p = BuildMessagePreview(kHtml, "");
    EXPECT_EQ(Cp1251ToUtf8(p.from), "Иван <ivan@example.ru>");
    EXPECT_EQ(Cp1251ToUtf8(p.subject), "Отчёт");
    // Each address becomes one field of a comma text. The field with a comma in it is wrapped in
    // quotes and its own quotes are doubled.
    EXPECT_EQ(p.to, "a@example.com,\"\"\"Petrov, P\"\" <p@example.com>\"");
}

// Which view shows the body, and what it shows.
TEST(MessagePreviewTest, BodyByTheMessagesOwnType) {
    const struct {
        const char* name;
        std::string raw;
        Body body;
        std::string text;  // UTF-8
    } cases[] = {
        {"text/html", kHtml, Body::Html, "<p>Привет <b>world</b></p>"},
        {"mixed with an alternative", kMixed, Body::Html, "<p>html body</p>"},
        {"mixed with plain text and a picture", mixedWithPlain(), Body::HtmlAsText, "line one\r\nline two"},
        {"alternative", test::Crlf("Content-Type: multipart/alternative; boundary=x\n\n--x\n\nhi\n--x--\n"),
         Body::Plain, "stored body"},
        {"text/plain", test::Crlf("Content-Type: text/plain\n\nhello\n"), Body::Plain, "stored body"},
        {"no Content-Type", test::Crlf("Subject: x\n\n<p>looks like html</p>\n"), Body::Plain, "stored body"},
    };
    for (const auto& c : cases) {
        // Each case passes "stored body", and the Plain kinds show that stored text rather than
        // anything from the raw message. Inside mixed, the alternative's html part wins over its
        // plain part. With only a plain part, the text comes back as HtmlAsText with CRLF line
        // breaks.
        const TMessagePreview p = BuildMessagePreview(c.raw, "stored body");
        EXPECT_EQ(p.body, c.body) << c.name;
        // Trailing CR and LF are trimmed before the comparison, so a body ending in line breaks
        // still matches.
        EXPECT_EQ(Cp1251ToUtf8(std::string(p.text.substr(0, p.text.find_last_not_of("\r\n") + 1))), c.text)
            << c.name;
    }
}

TEST(MessagePreviewTest, AttachmentsKeepTheirBytesAndInlinePicturesTheirId) {
    const TMessagePreview p = BuildMessagePreview(kMixed, "");
    ASSERT_EQ(p.attachments.size(), 3u);
    EXPECT_EQ(p.attachments[0].fileName, "a.pdf");
    EXPECT_EQ(p.attachments[0].data, "%PDF-");
    // The caption joins the file name with its size, here 5 bytes.
    EXPECT_EQ(Cp1251ToUtf8(p.attachments[0].Caption()), "a.pdf 5 байт");
    EXPECT_EQ(p.attachments[1].fileName, "b.PDF");
    // A named HTML part is not turned into text.
    EXPECT_EQ(p.attachments[2].data, "<b>kept as sent</b>\r\n");
    // A named HTML part keeps the subtype "html" along with the bytes it was sent with.
    EXPECT_EQ(p.attachments[2].subType, "html");

    const TMessagePreview inl = BuildMessagePreview(mixedWithPlain(), "");
    // The part with a Content-ID goes to inlineParts rather than attachments, and its id is stored
    // without the angle brackets.
    EXPECT_TRUE(inl.attachments.empty());
    ASSERT_EQ(inl.inlineParts.size(), 1u);
    EXPECT_EQ(inl.inlineParts[0].contentId, "logo@x");
    EXPECT_EQ(inl.inlineParts[0].data, std::string("\x89PNG", 4));
}

}  // namespace
}  // namespace qb::mail
