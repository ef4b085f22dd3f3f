// The MIME reader: header fields, encoded words, dates, the part tree and file names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "mime/EncodedWords.h"
#include "mime/MailDate.h"
#include "mime/MessageFields.h"
#include "mime/MimePart.h"
#include "support/TestText.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

std::string field(const TMimePart& part, std::string_view name) {
    const THeaderField* f = part.Field(name);
    return f ? f->value : "<none>";
}

// The text's lines without their ends, as a POP3 reply hands them over.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        // A text ending in '\n' gives no empty last line, but a blank line inside the text yields
        // an empty string. A '\r' before the '\n' would stay in the line.
        const std::size_t nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        // When no '\n' remains, the whole rest is taken and dropped, which ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return lines;
}

// A line starting with a blank, tab, quote, colon or equals sign continues the field above. Pieces
// are joined by one space with the edge blanks trimmed, so "one\n  two  " gives "one two". A line
// starting with a letter begins a new field.
TEST(MimeHeaders, ContinuationRules) {
    struct Case {
        const char* name;
        const char* text;
        const char* field;
        const char* value;
    } cases[] = {
        {"blank", "Subject: one\n  two  \n\nbody\n", "Subject", "one two"},
        {"tab", "Subject: one\n\ttwo\n\nbody\n", "Subject", "one two"},
        {"quote", "To: a@b.c,\n\"Name\" <n@b.c>\n\nbody\n", "To", "a@b.c, \"Name\" <n@b.c>"},
        {"colon", "X-A: one\n: two\n\nbody\n", "X-A", "one : two"},
        {"equals", "Subject: =?utf-8?Q?a?=\n=?utf-8?Q?b?=\n\nbody\n", "Subject", "=?utf-8?Q?a?= =?utf-8?Q?b?="},
        {"letter starts a new field", "Subject: one\nX-B: two\n\nbody\n", "Subject", "one"},
        {"name without regard to case", "SUBJECT: one\n\nbody\n", "subject", "one"},
        {"last occurrence counts", "Subject: one\nSubject: two\n\nbody\n", "Subject", "two"},
        {"last line of the text is no continuation", "Subject: one\n two", "Subject", "one"},
        {"no headers at all", "\nSubject: body\n", "Subject", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the full parse gets the text through test::Crlf. The line reader below gets it
        // split by linesOf at bare LF ends.
        TMimeMessage m = TMimeMessage::ParseCopy(test::Crlf(c.text));
        EXPECT_EQ(field(m.Top(), c.field), c.value);
        // The header-only reader a listing uses follows the same rules.
        TMimePart headersOnly;
        headersOnly.headers = ReadHeaderLines(linesOf(c.text));
        EXPECT_EQ(field(headersOnly, c.field), c.value);
    }
}

// Adjacent encoded words are joined and the blank between them is dropped. Their bytes are joined
// before the charset is applied, so a UTF-8 character split across two words still decodes.
// Malformed words stay as written.
TEST(MimeHeaders, EncodedWords) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"plain text", "plain text"},
        {"=?windows-1251?B?z/Do4uXy?=", W("Привет")},
        {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", W("Привет")},
        {"=?UTF-8?B?0J/RgNC40LLQtdGC?= =?UTF-8?Q?_=D0=BC=D0=B8=D1=80?=", W("Привет мир")},
        // a character split between two words survives
        {"=?utf-8?B?0J/R?= =?utf-8?B?gNC4?=", W("При")},
        {"Re: =?utf-8?Q?=D0=B4=D0=B0?= (x)", W("Re: да (x)")},
        {"=?x-unknown?Q?caf=E9?=", "caf?"},  // ISO-8859-1: é has no Windows-1251 byte
        {"=?iso-8859-1?Q?=A9_=AB?=", "\xA9 \xAB"},
        {"=?utf-8?X?bad?= and =?broken", "=?utf-8?X?bad?= and =?broken"},
        {"=?utf-8*ru?Q?=D1=8F?=", W("я")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Expected texts go through W, so the decoder's output is compared in that form. A
        // character the target lacks comes out as '?'.
        EXPECT_EQ(DecodeEncodedWords(c.in), c.out);
    }
}

// Both To fields feed one list, and Cc adds nothing to it. The empty item between the two commas
// is dropped. The quoted name keeps its comma because it sits inside quotes.
TEST(MimeHeaders, ToItemsAccumulateAcrossFields) {
    TMimeMessage m = TMimeMessage::ParseCopy(test::Crlf(
        "To: \"Doe, John\" <john@x.ru>, ,\n"
        " =?utf-8?B?0JjQstCw0L0=?= <ivan@x.ru>\n"
        "Cc: c@x.ru\n"
        "To: third@x.ru\n\nbody\n"));
    TMessageFields f = ReadMessageFields(m.Top());
    // The encoded word in the second item is decoded, and the address after it is kept.
    EXPECT_EQ(f.to, (std::vector<std::string>{"\"Doe, John\" <john@x.ru>", W("Иван <ivan@x.ru>"), "third@x.ru"}));
}

// Angle brackets and a trailing comment are stripped and blanks trimmed. An opening bracket with
// no closing one leaves the value as given.
TEST(MimeHeaders, MessageId) {
    EXPECT_EQ(MessageIdOf(" <abc@host> (comment)"), "abc@host");
    EXPECT_EQ(MessageIdOf("  abc@host  "), "abc@host");
    EXPECT_EQ(MessageIdOf("<unclosed@host"), "<unclosed@host");
}

class MailDateTest : public ::testing::Test {
protected:
    // Moscow-like local time without summer time: UTC+3.
    void SetUp() override {
        // The pointer from getenv is copied into saved_ before setenv, which may invalidate it.
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        // had_ tells an unset TZ from an empty one, so TearDown can unset it rather than set it to
        // "".
        had_ = tz != nullptr;
        // POSIX "MSK-3" means three hours east of UTC with no summer rule. tzset makes the C
        // library pick up the new value.
        setenv("TZ", "MSK-3", 1);
        tzset();
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        // tzset runs again after restoring, so later tests see the old zone.
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

// Worked example: 22:00 -0500 on 31 Dec 2025 is 03:00 UTC on 1 Jan, which is 06:00 at UTC+3.
// Two-digit years 98 and 04 become 1998 and 2004. EST counts as -0500, so midnight is 05:00 UTC
// and 08:00 local.
TEST_F(MailDateTest, ConvertsToLocalTime) {
    struct Case {
        const char* in;
        DateTimeParts local;  // zero date: year 1899
    } cases[] = {
        {"Mon, 14 Dec 2026 10:20:30 +0000", {2026, 12, 14, 13, 20, 30}},
        {"14 Dec 2026 10:20:30 +0300", {2026, 12, 14, 10, 20, 30}},
        {"Wed, 31 Dec 2025 22:00 -0500 (EST)", {2026, 1, 1, 6, 0, 0}},
        {"Thu, 1 Jan 98 00:00:00 GMT", {1998, 1, 1, 3, 0, 0}},
        {"Thu, 1 Jan 04 00:00:00 EST", {2004, 1, 1, 8, 0, 0}},
        {"1 Feb 2026 12:00:00", {2026, 2, 1, 15, 0, 0}},  // no zone: UTC
        {"5 Mar 2026", {2026, 3, 5, 3, 0, 0}},            // no time: midnight UTC
        {"Fri, 30 Feb 2026 10:00:00 +0000", {}},          // no such day
        {"yesterday", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        TDateTime got = ParseMailDate(c.in);
        // A default DateTimeParts has year 1899 and marks a case that must fail, which
        // ParseMailDate reports as 0.
        if (c.local.year == 1899) {
            EXPECT_EQ(got, 0);
            continue;
        }
        DateTimeParts p = DecodeDateTime(got);
        // Both sides are compared as FormatStamp strings rather than field by field.
        EXPECT_EQ(FormatStamp(p), FormatStamp(c.local));
    }
}

// The line "--outer  " with trailing blanks still counts as a boundary. The "--outer-inner" lines
// do not close the outer part, although they start with "--outer". Preamble and epilogue belong to
// no part.
TEST(MimeTree, MultipartAndEmbeddedMessage) {
    TMimeMessage m = TMimeMessage::ParseCopy(test::Crlf(
        "Content-Type: multipart/mixed; boundary=\"outer\"\n"
        "\n"
        "preamble\n"
        "--outer\n"
        "Content-Type: multipart/alternative; boundary=outer-inner\n"
        "\n"
        "--outer-inner\n"
        "\n"
        "plain\n"
        "--outer-inner\n"
        "Content-Type: text/html\n"
        "\n"
        "<b>html</b>\n"
        "--outer-inner--\n"
        "--outer  \n"
        "Content-Type: message/rfc822\n"
        "\n"
        "Subject: inner\n"
        "Content-Type: multipart/mixed; boundary=x\n"
        "\n"
        "--x\n"
        "Content-Type: application/octet-stream; name=a.bin\n"
        "\n"
        "data\n"
        "--x--\n"
        "--outer--\n"
        "epilogue\n"));
    const TMimePart& top = m.Top();
    ASSERT_EQ(top.children.size(), 2u);
    // A multipart part's own body is empty; its content lives only in its children.
    EXPECT_TRUE(top.Body().empty());
    const TMimePart& alt = *top.children[0];
    ASSERT_EQ(alt.children.size(), 2u);
    // The CRLF before a boundary line belongs to the boundary, so the body is "plain" with no line
    // end. A part with no Content-Type reads as text/plain.
    EXPECT_EQ(alt.children[0]->Body(), "plain");
    EXPECT_EQ(alt.children[0]->subType, "plain");
    EXPECT_EQ(alt.children[1]->subType, "html");
    EXPECT_EQ(alt.children[1]->Body(), "<b>html</b>");
    const TMimePart& rfc822 = *top.children[1];
    EXPECT_EQ(rfc822.primary, TPrimaryType::Message);
    // The message/rfc822 part has exactly one child: the embedded message, read as a part of its
    // own with its headers.
    ASSERT_EQ(rfc822.children.size(), 1u);
    const TMimePart& inner = *rfc822.children[0];
    EXPECT_EQ(field(inner, "Subject"), "inner");
    ASSERT_EQ(inner.children.size(), 1u);
    EXPECT_EQ(inner.children[0]->fileName, "a.bin");
    EXPECT_EQ(inner.children[0]->Body(), "data");
    // the embedded message stays whole in its part, for attachments and writers
    EXPECT_EQ(rfc822.rawBody.substr(0, 14), "Subject: inner");

    std::vector<std::string> order;
    // PartsInOrder lists each parent before its children, depth first, as the expected list shows.
    for (const TMimePart* p : m.PartsInOrder()) order.push_back(p->mediaType + "/" + p->subType);
    EXPECT_EQ(order, (std::vector<std::string>{"multipart/mixed", "multipart/alternative", "text/plain", "text/html",
                                               "message/rfc822", "multipart/mixed", "application/octet-stream"}));
}

TEST(MimeTree, MalformedStructures) {
    // no closing boundary: the last child runs to the end
    TMimeMessage open = TMimeMessage::ParseCopy(test::Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nlast\n"));
    ASSERT_EQ(open.Top().children.size(), 1u);
    // With no closing boundary the final CRLF stays in the body, unlike a part closed by a
    // boundary line.
    EXPECT_EQ(open.Top().children[0]->Body(), "last\r\n");

    // a part cut off inside its header block: fields read, body empty
    TMimeMessage cut = TMimeMessage::ParseCopy(test::Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/html\n--b--\n"));
    ASSERT_EQ(cut.Top().children.size(), 1u);
    EXPECT_EQ(cut.Top().children[0]->subType, "html");
    // The header block runs straight into the next boundary, so the part keeps its Content-Type
    // but has no body.
    EXPECT_TRUE(cut.Top().children[0]->Body().empty());

    // an inner boundary line does not end the outer part, the outer one ends the inner
    TMimeMessage nested = TMimeMessage::ParseCopy(test::Crlf(
        "Content-Type: multipart/mixed; boundary=a\n\n--a\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\n"
        "inner\n--a\n\nsecond\n--a--\n"));
    // The inner multipart with boundary b is never closed. The outer "--a" ends it and starts the
    // second outer part.
    ASSERT_EQ(nested.Top().children.size(), 2u);
    EXPECT_EQ(nested.Top().children[0]->children[0]->Body(), "inner");
    EXPECT_EQ(nested.Top().children[1]->Body(), "second");

    // without a boundary parameter the body stays the part's own
    TMimeMessage noBoundary = TMimeMessage::ParseCopy(test::Crlf("Content-Type: multipart/mixed\n\ntext\n"));
    EXPECT_EQ(noBoundary.Top().Body(), "text\r\n");
    // Empty input still gives a top part, with no headers.
    EXPECT_TRUE(TMimeMessage::Parse("").Top().headers.empty());
}

TEST(MimeTree, Base64EmbeddedMessageIsReadDecoded) {
    // "Subject: hidden\r\n\r\ntext\r\n"
    TMimeMessage m = TMimeMessage::ParseCopy(test::Crlf(
        "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nU3ViamVjdDogaGlkZGVuDQoNCnRleHQNCg==\n"));
    // The base64 body is decoded first, and the result is read as the embedded message, so its
    // Subject and body are reachable.
    ASSERT_EQ(m.Top().children.size(), 1u);
    EXPECT_EQ(field(*m.Top().children[0], "Subject"), "hidden");
    EXPECT_EQ(m.Top().children[0]->Body(), "text\r\n");
}

TEST(MimeTree, HostileNestingNeedsNoStack) {
    // 50,000 nested multiparts and as many embedded messages: read without recursion.
    constexpr int kDepth = 50000;
    std::string text;
    // Each level declares its boundary and at once starts a first part, whose header block is the
    // next level, so depth grows by one per pass.
    for (int i = 0; i < kDepth; ++i) text += "Content-Type: multipart/mixed; boundary=" + std::to_string(i) + "\r\n\r\n--" + std::to_string(i) + "\r\n";
    // Each message/rfc822 body is the rest of the text, which starts with the next such header.
    for (int i = 0; i < kDepth; ++i) text += "Content-Type: message/rfc822\r\n\r\n";
    TMimeMessage m = TMimeMessage::Parse(std::string_view(text));
    // Only a loose lower bound on the part count is checked. The next line requires that listing
    // the parts visits each one.
    EXPECT_GT(m.PartCount(), 1000u);
    EXPECT_EQ(m.PartsInOrder().size(), m.PartCount());
}

// Inputs that a naive reader handles in quadratic time or memory; each must finish.
TEST(MimeTree, HostileRepetitionStaysLinear) {
    constexpr int kCount = 50000;
    std::string openings, semicolons, nested;
    for (int i = 0; i < kCount; ++i) openings += "=?a?B? ";
    // 50,000 openings with no closing "?=" must come back unchanged.
    EXPECT_EQ(DecodeEncodedWords(openings), openings);
    for (int i = 0; i < kCount; ++i) semicolons += ";";
    TMimeMessage params = TMimeMessage::ParseCopy("Content-Type: text/plain" + semicolons + "x=1\r\n\r\n");
    // 50,000 empty parameters before x=1 must still leave the subtype readable.
    EXPECT_EQ(params.Top().subType, "plain");
    // quoted-printable leaves this text as it is, so every level would copy the rest
    for (int i = 0; i < kCount; ++i)
        nested += "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    TMimeMessage chain = TMimeMessage::Parse(std::string_view(nested));
    // Again only a loose bound. The point is that the parse of 50,000 levels finishes.
    EXPECT_GT(chain.PartCount(), 2u);
}

// Charset is kept only for text types, and encodings are matched by their start.
// Content-Disposition's filename beats Content-Type's name. Folders and drive prefixes are cut
// down to the last name. RFC 2231 pieces are joined in order, percent-decoded and converted from
// their charset. A message part ignores the Content-Type name but takes a Disposition filename.
TEST(MimeParts, TypeCharsetEncodingAndFileName) {
    struct Case {
        const char* name;
        const char* headers;
        TPrimaryType primary;
        const char* charset;
        TTransferEncoding encoding;
        std::string fileName;
    } cases[] = {
        {"default", "X: y", TPrimaryType::Text, "", TTransferEncoding::Plain, ""},
        {"text charset", "Content-Type: TEXT/Plain; Charset=\"KOI8-R\"", TPrimaryType::Text, "KOI8-R",
         TTransferEncoding::Plain, ""},
        {"charset only for text", "Content-Type: image/png; charset=koi8-r; name=\"a.png\"", TPrimaryType::Binary, "",
         TTransferEncoding::Plain, "a.png"},
        {"encodings by their start", "Content-Transfer-Encoding: base64x", TPrimaryType::Text, "",
         TTransferEncoding::Base64, ""},
        {"qp", "Content-Transfer-Encoding:  Quoted-Printable", TPrimaryType::Text, "",
         TTransferEncoding::QuotedPrintable, ""},
        {"uu", "Content-Transfer-Encoding: x-uuencode", TPrimaryType::Text, "", TTransferEncoding::Uu, ""},
        {"xx", "Content-Transfer-Encoding: X-XX", TPrimaryType::Text, "", TTransferEncoding::Xx, ""},
        {"disposition wins", "Content-Type: application/pdf; name=b.pdf\nContent-Disposition: attachment; FileName=a.pdf",
         TPrimaryType::Binary, "", TTransferEncoding::Plain, "a.pdf"},
        {"folder removed", "Content-Disposition: attachment; filename=\"C:\\Docs\\x\\report.doc\"",
         TPrimaryType::Text, "", TTransferEncoding::Plain, "report.doc"},
        {"drive removed", "Content-Type: application/zip; name=\"D:arch.zip\"", TPrimaryType::Binary, "",
         TTransferEncoding::Plain, "arch.zip"},
        {"slashes removed", "Content-Disposition: attachment; filename=\"../../etc/passwd\"", TPrimaryType::Text, "",
         TTransferEncoding::Plain, "passwd"},
        {"encoded word", "Content-Type: application/msword;\n name=\"=?windows-1251?B?0e/o8e7qLmRvYw==?=\"",
         TPrimaryType::Binary, "", TTransferEncoding::Plain, W("Список.doc")},
        {"rfc 2231", "Content-Disposition: attachment;\n filename*0*=utf-8''%D0%BE%D1%82;\n filename*1=chet.txt",
         TPrimaryType::Text, "", TTransferEncoding::Plain, W("отchet.txt")},
        {"no name from Content-Type of a message part", "Content-Type: message/rfc822; name=m.eml",
         TPrimaryType::Message, "", TTransferEncoding::Plain, ""},
        {"disposition names a message part", "Content-Type: message/rfc822\nContent-Disposition: attachment; filename=m.eml",
         TPrimaryType::Message, "", TTransferEncoding::Plain, "m.eml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each header string gets a blank line and a body after it, so its header block is closed.
        TMimeMessage m = TMimeMessage::ParseCopy(test::Crlf(std::string(c.headers) + "\n\nbody\n"));
        const TMimePart& p = m.Top();
        EXPECT_EQ(p.primary, c.primary);
        EXPECT_EQ(p.charset, c.charset);
        EXPECT_EQ(p.encoding, c.encoding);
        EXPECT_EQ(p.fileName, c.fileName);
    }
}

}  // namespace
}  // namespace qb::mime
