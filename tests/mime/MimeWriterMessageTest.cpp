// Outgoing messages read back with the MIME reader.

#include <gtest/gtest.h>

#include "mime/EncodedWords.h"
#include "mime/MimeCharset.h"
#include "mime/MimePart.h"
#include "mime/MimeWriter.h"
#include "mime/TransferEncoding.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

// The transfer encoding is undone first. Text parts are then converted from their charset to
// Windows-1251 so they compare with W strings, and other parts come back as raw bytes.
std::string decoded(const TMimePart& part) {
    std::string data = DecodeBody(BodyLines(part.Body()), part.encoding);
    return part.primary == TPrimaryType::Text ? ConvertToCp1251(data, part.charset) : data;
}

std::string field(const TMimePart& part, std::string_view name) {
    const THeaderField* f = part.Field(name);
    return f ? DecodeEncodedWords(f->value) : "<none>";
}

// The header names of the text, in order.
std::vector<std::string> headerNames(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    // The loop stops at the first empty line, which ends the header block, or when no CRLF
    // remains.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos && end > start; start = end + 2) {
        // A line starting with a blank or tab continues a field and adds no name. Otherwise the
        // name is everything before the first colon.
        if (text[start] != ' ' && text[start] != '\t') names.push_back(text.substr(start, text.find(':', start) - start));
    }
    return names;
}

TEST(MimeWriterMessage, ComposedMessageReadsBack) {
    // An empty source gives a message with no stored headers or body, which is then filled in.
    TOutgoingMessage message = TOutgoingMessage::Parse("");
    message.from = W("Иван Петров <ivan@example.test>");
    message.to = {W("Мария"), "<maria@example.test>", "b@example.test"};
    message.subject = W("Отчёт за март");
    TComposedPart top = MakeAlternateContainer();
    std::string body = W("Добрый день.\r\n.точка в начале строки\r\nИтог = 5 ");
    top.children.push_back(MakeTextPart(body));
    std::string binary;
    // i*7 wraps when cast to char, and since 7 is odd the 3000 values cover every byte.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7);
    top.children.push_back(MakeAttachmentPart(W("Отчёт март.PDF"), binary));
    top.children.push_back(MakeAttachmentPart("notes.txt", "a\r\nb"));
    message.SetBody(std::move(top));
    std::string text = message.Serialise();

    TMimeMessage read = TMimeMessage::Parse(text);
    const TMimePart& t = read.Top();
    EXPECT_EQ(field(t, "From"), W("Иван Петров <ivan@example.test>"));
    EXPECT_EQ(field(t, "To"), W("Мария, maria@example.test, b@example.test"));
    EXPECT_EQ(field(t, "Subject"), W("Отчёт за март"));
    EXPECT_EQ(field(t, "Content-Description"), "Multipart message");
    // The expected subtype is "alternate", exactly as the container is made.
    EXPECT_EQ(t.mediaType + "/" + t.subType, "multipart/alternate");
    ASSERT_EQ(t.children.size(), 3u);
    const TMimePart& textPart = *t.children[0];
    EXPECT_EQ(textPart.charset, "ISO-8859-5");
    EXPECT_EQ(textPart.encoding, TTransferEncoding::QuotedPrintable);
    EXPECT_EQ(field(textPart, "Content-Disposition"), "inline");
    // The text part gets a CRLF appended after its body, and the trailing blank survives
    // quoted-printable.
    EXPECT_EQ(decoded(textPart), body + "\r\n");
    const TMimePart& pdf = *t.children[1];
    // The upper-case .PDF name still maps to application/pdf.
    EXPECT_EQ(pdf.mediaType + "/" + pdf.subType, "application/pdf");
    EXPECT_EQ(pdf.fileName, W("Отчёт март.PDF"));
    EXPECT_EQ(field(pdf, "Content-Description"), W("Attached file: Отчёт март.PDF"));
    EXPECT_EQ(decoded(pdf), binary);
    EXPECT_EQ(t.children[2]->fileName, "notes.txt");
    EXPECT_EQ(decoded(*t.children[2]), "a\r\nb");
    // The top header order is fixed, and Content-Description ends the block.
    EXPECT_EQ(headerNames(text), (std::vector<std::string>{"From", "To", "Subject", "Date", "MIME-Version",
                                                           "X-Mailer", "Content-Type", "Content-Description"}));
}

// message/rfc822 takes only 7bit, 8bit or binary: a saved message goes as 7bit when its
// text allows, and otherwise as an opaque file in base64.
TEST(MimeWriterMessage, AttachedMessagesGoWithAnEncodingTheirTypeAllows) {
    // 999 characters is one past the 998 that RFC 5322 allows on a line.
    const std::string longLine(999, 'x');
    const struct {
        std::string name, data, type, encoding, sent;
    } cases[] = {
        {"fwd.eml", "Subject: hi\r\n\r\nbody\r\n", "message/rfc822", "7bit", "Subject: hi\r\n\r\nbody\r\n"},
        {"LF.EML", "Subject: hi\n\nbody", "message/rfc822", "7bit", "Subject: hi\r\n\r\nbody"},
        {"8bit.eml", W("Subject: привет\r\n\r\n"), "application/octet-stream", "base64", ""},
        {"nul.eml", std::string("a\0b", 3), "application/octet-stream", "base64", ""},
        {"cr.eml", "a\rb", "application/octet-stream", "base64", ""},
        {"long.eml", "Subject: x\r\n\r\n" + longLine, "application/octet-stream", "base64", ""},
    };
    for (const auto& c : cases) {
        TComposedPart part = MakeAttachmentPart(c.name, c.data);
        EXPECT_EQ(part.mediaType, c.type) << c.name;
        EXPECT_EQ(part.transferEncoding, c.encoding) << c.name;
        // An empty sent value means the content must be the data unchanged. The LF case shows bare
        // LFs turning into CRLF in a 7bit message.
        EXPECT_EQ(part.content, c.sent.empty() ? c.data : c.sent) << c.name;
    }
}

TEST(MimeWriterMessage, StoredSourceKeepsItsPartsAndHeaders) {
    const std::string source =
        "Received: from relay by mx; Mon, 2 Mar 2026 10:00:00 +0300\r\n"
        "From: Old Sender <old@x>\r\n"
        "To: old1@x,\r\n"
        "  old2@x\r\n"
        "X-Custom: one\r\n"
        "Subject: old subject\r\n"
        "Content-Type: multipart/mixed;\r\n"
        "\tboundary=\"BOUND\"\r\n"
        "Date: Mon, 2 Mar 2026 10:00:00 +0300\r\n"
        "Message-ID: keep@id\r\n"
        "Organization: =?KOI8-R?B?8NLJzQ==?=\r\n"
        "Cc: cc@x\r\n"
        "X-Priority: 1\r\n"
        "MIME-Version: 1.0\r\n"
        "X-Mailer: Other\r\n"
        "\r\n"
        "preamble\r\n"
        "--BOUND\r\n"
        "Content-Type: text/plain; charset=koi8-r\r\n"
        "Content-Transfer-Encoding: 8bit\r\n"
        "\r\n"
        "\xF0\xD2\xC9\xD7\xC5\xD4\r\n"
        "--BOUND--\r\n"
        "epilogue\r\n";
    TOutgoingMessage message = TOutgoingMessage::Parse(source);
    message.from = "new@x";
    message.to = {"a@x", "b@x"};
    message.subject = W("Новая тема");
    std::string text = message.Serialise();

    std::string body = source.substr(source.find("\r\n\r\n") + 4);
    // Everything after the first blank line is kept byte for byte, preamble and epilogue included.
    ASSERT_TRUE(text.ends_with("\r\n\r\n" + body));
    // The new From, To and Subject come first, then known fields in a set order, then other fields
    // in source order, with Content-Type last.
    EXPECT_EQ(headerNames(text),
              (std::vector<std::string>{"From", "To", "Subject", "Date", "Cc", "Organization", "MIME-Version",
                                        "X-Mailer", "Message-ID", "X-Priority", "Received", "X-Custom",
                                        "Content-Type"}));
    EXPECT_NE(text.find("Date: Mon, 2 Mar 2026 10:00:00 +0300\r\n"), std::string::npos);
    // Date is kept as stored, and a Message-ID without brackets gets them.
    EXPECT_NE(text.find("Message-ID: <keep@id>\r\n"), std::string::npos);
    // Content-Type keeps its stored folding, tab included.
    EXPECT_NE(text.find("Content-Type: multipart/mixed;\r\n\tboundary=\"BOUND\"\r\n"), std::string::npos);
    // Nothing of the old From, To or Subject remains anywhere in the output.
    EXPECT_EQ(text.find("old"), std::string::npos);

    TMimeMessage read = TMimeMessage::Parse(text);
    EXPECT_EQ(field(read.Top(), "From"), "new@x");
    EXPECT_EQ(field(read.Top(), "To"), "a@x, b@x");
    EXPECT_EQ(field(read.Top(), "Subject"), W("Новая тема"));
    // The stored KOI8-R encoded word still decodes after serialising.
    EXPECT_EQ(field(read.Top(), "Organization"), W("Прим"));
    ASSERT_EQ(read.Top().children.size(), 1u);
    // The koi8-r body part still decodes to the original text.
    EXPECT_EQ(decoded(*read.Top().children[0]), W("Привет\r\n"));
}

TEST(MimeWriterMessage, SourceWithoutBodyOrDateGetsFreshDateAndEmptyBody) {
    // A source with no blank line is all header. A To list holding one empty item still writes To,
    // and no Subject is written when none was set.
    TOutgoingMessage message = TOutgoingMessage::Parse("X-Only: header");
    message.from = "a@x";
    message.to = {""};
    std::string text = message.Serialise();
    EXPECT_EQ(headerNames(text), (std::vector<std::string>{"From", "To", "Date", "MIME-Version", "X-Mailer", "X-Only"}));
    // The header block ends with a blank line, and the body is empty.
    EXPECT_TRUE(text.ends_with("X-Only: header\r\n\r\n")) << text;
}

}  // namespace
}  // namespace qb::mime
