// Charsets, transfer encodings and header words of outgoing messages, each checked by
// reading the result back with the reader's own decoders.

#include <gtest/gtest.h>

#include <random>

#include "mime/EncodedWords.h"
#include "mime/HeaderWords.h"
#include "mime/MimeCharset.h"
#include "mime/OutgoingCharset.h"
#include "mime/TransferEncoders.h"
#include "mime/TransferEncoding.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

// The expected order is ISO-8859-1, then ISO-8859-5, then KOI8-U, with UTF-8 for text none of them
// holds. Empty text takes the first.
TEST(MimeWriterCharset, PicksTheFirstCharsetThatHoldsTheText) {
    struct Case {
        const char* text;
        const char* charset;
    } cases[] = {
        {"", "ISO-8859-1"},
        {"plain ASCII", "ISO-8859-1"},
        {"Привет, мир! Ёлка №5", "ISO-8859-5"},
        {"Ганок і їжак", "ISO-8859-5"},  // Ukrainian letters but Ґ are in ISO-8859-5
        {"Ґ", "KOI8-U"},
        {"Ђ‰", "UTF-8"},  // no candidate holds both: sent whole rather than cut
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseOutgoingCharset(W(c.text)), c.charset) << c.text;
}

TEST(MimeWriterCharset, ConvertsAndReadsBack) {
    for (const char* utf8 : {"Привет, мир! Ёлка", "Ґанок", "Ђ‰ и — «кавычки»", "plain"}) {
        std::string text = W(utf8);
        std::string charset = ChooseOutgoingCharset(text);
        // Whatever charset was chosen, converting out of Windows-1251 and back must return the
        // original text.
        EXPECT_EQ(ConvertToCp1251(ConvertFrom1251(text, charset), charset), text) << utf8 << " in " << charset;
    }
    EXPECT_EQ(ConvertFrom1251(W("Яя"), "ISO-8859-5"), "\xCF\xEF");
    EXPECT_EQ(ConvertFrom1251(W("aЯb"), "ISO-8859-1"), "ab");  // what the charset lacks is dropped
}

TEST(MimeWriterTransfer, QuotedPrintableFollowsTheLineRules) {
    EXPECT_EQ(EncodeQuotedPrintable("a=b\r\n"), "a=3Db\r\n");
    // Blanks and tabs before a line end are escaped, and so is a bare LF. Lines over 76 characters
    // are broken with soft breaks, so 200 'x's need at least three lines.
    EXPECT_EQ(EncodeQuotedPrintable("trailing \r\ntab\t"), "trailing=20\r\ntab=09");
    EXPECT_EQ(EncodeQuotedPrintable(".dot\r\n\xCF"), ".dot\r\n=CF");
    EXPECT_EQ(EncodeQuotedPrintable("bare\nLF"), "bare=0ALF");
    std::string longLine(200, 'x');
    std::string encoded = EncodeQuotedPrintable(longLine + "\r\n");
    size_t start = 0;
    for (size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2) {
        // The 76-character limit is measured without the CRLF.
        EXPECT_LE(end - start, 76u);
    }
    EXPECT_EQ(DecodeQuotedPrintable(encoded), longLine + "\r\n");
}

TEST(MimeWriterTransfer, EncodingsSurviveTheReaderOnArbitraryBytes) {
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    // Sizes 1, 2 and 3 cover both padding lengths and no padding. 57 bytes make exactly 76 base64
    // characters, one full line, and 58 spill onto a second line.
    for (size_t size : {0, 1, 2, 3, 57, 58, 1000}) {
        std::string data;
        for (size_t i = 0; i < size; ++i) data += static_cast<char>(random() & 255);
        std::string lines = EncodeBase64Lines(data);
        EXPECT_EQ(DecodeBase64(lines), data) << size;
        EXPECT_TRUE(lines.empty() || lines.ends_with("\r\n"));
        std::string qp = EncodeQuotedPrintable(data);
        // Whatever bytes go in, quoted-printable output may hold only printable ASCII, tab, CR and
        // LF.
        for (char c : qp) EXPECT_TRUE(c == '\r' || c == '\n' || c == '\t' || (c >= 32 && c < 127)) << size;
        EXPECT_EQ(DecodeQuotedPrintable(qp), data) << size;
    }
    // The length is given explicitly, so the NUL bytes are encoded rather than ending the input.
    EXPECT_EQ(EncodeBase64(std::string("\0u\0p", 4)), "AHUAcA==");
}

TEST(MimeWriterHeaderWords, EncodesOnlyNonAsciiWords) {
    EXPECT_EQ(EncodeHeaderWords("Re: plain subject"), "Re: plain subject");
    std::string encoded = EncodeHeaderWords(W("Re: Отчёт за март"));
    // Only the non-ASCII words become encoded words. "Re: " stays plain, and the Cyrillic goes out
    // as ISO-8859-5 in base64.
    EXPECT_TRUE(encoded.starts_with("Re: =?ISO-8859-5?B?")) << encoded;
    EXPECT_EQ(DecodeEncodedWords(encoded), W("Re: Отчёт за март"));
    for (const char* utf8 : {"Очень длинная тема письма, в которой слов больше, чем помещается в одно слово",
                             "ascii Ђ‰ mixed Тема end", "Двойные  пробелы"}) {
        std::string value = W(utf8);
        std::string words = EncodeHeaderWords(value);
        EXPECT_EQ(DecodeEncodedWords(words), value) << utf8;
        size_t longest = 0, start = 0;
        // start runs up to words.size(), so the text after the last blank is measured too. The end
        // case sets sp to size, which pushes start past it and stops the loop.
        for (size_t sp; start <= words.size(); start = sp + 1) {
            sp = words.find(' ', start);
            if (sp == std::string::npos) sp = words.size();
            longest = std::max(longest, sp - start);
        }
        // 75 is the RFC 2047 limit for one encoded word. Here every blank-separated token is held
        // to it.
        EXPECT_LE(longest, 75u) << words;
    }
}

TEST(MimeWriterHeaderWords, StoredLineBreaksNeverStartAHeaderLine) {
    // A CR LF stored in the value must not reach the output as the start of a new header line. The
    // field's final LF is the only one allowed.
    std::string field = FoldedField("Subject", EncodeHeaderWords("hi\r\nBcc: victim@x\r\n"));
    EXPECT_EQ(field.find("\r\nBcc"), std::string::npos) << field;
    EXPECT_EQ(field.find('\n'), field.size() - 1);
    std::string address = FormatAddressItem("Evil\r\nBcc: v@x <a@x>");
    EXPECT_EQ(address.find_first_of("\r\n"), std::string::npos);
}

TEST(MimeWriterHeaderWords, AddressItems) {
    EXPECT_EQ(FormatAddressItem("a@x"), "a@x");
    EXPECT_EQ(FormatAddressItem("<a@x>"), "a@x");
    // A display name with a blank is quoted, a backslash inside quotes is doubled, and a bare
    // bracketed address loses its brackets.
    EXPECT_EQ(FormatAddressItem("Ann Lee <a@x>"), "\"Ann Lee\" <a@x>");
    EXPECT_EQ(FormatAddressItem("\"Ann \\ Lee\" <a@x>"), "\"Ann \\\\ Lee\" <a@x>");
    std::string russian = FormatAddressItem(W("Иван Петров <ivan@x>"));
    EXPECT_TRUE(russian.starts_with("=?ISO-8859-5?B?")) << russian;
    EXPECT_EQ(DecodeEncodedWords(russian), W("Иван Петров <ivan@x>"));
}

TEST(MimeWriterHeaderWords, LongFieldsFoldAtBlanks) {
    std::string value;
    for (int i = 0; i < 30; ++i) value += "word" + std::to_string(i) + " ";
    // 30 words of six or seven characters make about 200, so the field must fold. Every line stays
    // within 78 characters, and every continuation line starts with a blank.
    std::string field = FoldedField("To", value);
    size_t start = 0;
    for (size_t end; (end = field.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 78u);
        if (start > 0) {
            EXPECT_EQ(field[start], ' ');
        }
    }
}

}  // namespace
}  // namespace qb::mime
