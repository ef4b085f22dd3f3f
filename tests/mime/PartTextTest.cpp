// Decoded part text, the body rule of a message and HTML rendered to text.

#include <gtest/gtest.h>

#include <thread>

#include "mime/HtmlToText.h"
#include "mime/MimePart.h"
#include "mime/PartText.h"
#include "mime/TransferEncoding.h"
#include "support/TestText.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

// Parses the text as a whole message after passing it through test::Crlf, takes its top part and
// returns PartText of it, so each case can be written with plain \n line ends.
std::string partText(const std::string& text) { return PartText(TMimeMessage::ParseCopy(test::Crlf(text)).Top()); }

TEST(TransferEncodings, Decoders) {
    // Traced: "=3D" gives "=", the soft break "=\r\n" joins "b" and "c", the blanks before the
    // hard line end are dropped, "=E9" gives the byte 0xE9, "=zz" is not a hex pair and stays as
    // written, and the final lone "=" is dropped.
    EXPECT_EQ(DecodeQuotedPrintable("a=3Db=\r\nc  \r\n=E9=zz="), "a=bc\r\n\xE9=zz");
    // The CR LF pairs, the "!" and the blank are skipped rather than ending the decode, and the
    // "=" padding closes the last group.
    EXPECT_EQ(DecodeBase64("SGVs\r\nbG8g!d29y bGQ=\r\n"), "Hello world");
    // uuencode and xxencode of "Cat"; begin/end lines skipped
    EXPECT_EQ(DecodeUuLines("begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n", false), "Cat");
    // The true flag selects the xxencode alphabet, so a different data line and a different empty
    // length line give the same three bytes.
    EXPECT_EQ(DecodeUuLines("begin 644 cat.txt\r\n1Eq3o\r\n+\r\nend\r\n", true), "Cat");
    // Bare LF and CR LF both end a line and each comes out as CR LF; the last line "c" has no line
    // end in the input but gets one, and the empty line is kept.
    EXPECT_EQ(BodyLines("a\nb\r\n\r\nc"), "a\r\nb\r\n\r\nc\r\n");
}

// Each case is a whole message. Text decoded from quoted-printable or left as is keeps the
// trailing CR LF of its body lines, while the base64 and uuencoded cases return exactly the
// decoded bytes. In the unknown-charset case, \xE9 comes out as "?" while \xA9 is unchanged.
TEST(PartText, CharsetsAndEncodings) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"no charset is Windows-1251", "\n" + W("Привет") + "\n", W("Привет") + "\r\n"},
        {"koi8-r, quoted-printable",
         "Content-Type: text/plain; charset=koi8-r\nContent-Transfer-Encoding: quoted-printable\n\n=F0=D2=C9=D7=C5=D4=\n!\n",
         W("Привет!") + "\r\n"},
        {"utf-8, base64", "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n0J/RgNC40LLQtdGC\n",
         W("Привет")},
        {"unknown charset is ISO-8859-1", "Content-Type: text/plain; charset=x-martian\n\ncaf\xE9 \xA9\n", "caf? \xA9\r\n"},
        {"binary stays bytes", "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\nAAEC/w==\n",
         std::string("\x00\x01\x02\xFF", 4)},
        {"uuencoded text part", "Content-Transfer-Encoding: x-uue\n\nbegin 644 a\n#0V%T\n`\nend\n", "Cat"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case name on every failure inside the loop body, so a failing row
        // names itself.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(partText(c.text), c.expected);
    }
}

// A text/html part whose markup carries its own Content-Type meta element is returned byte for
// byte. Without that element, the part is converted from its header charset and then rendered by
// HtmlToText, so the tags and the title vanish and no CR LF is added.
TEST(PartText, HtmlKeptOnlyWhenItDeclaresItsContentType) {
    const std::string declared =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"></head>"
        "<body>\xF0\xD2\xC9\xD7\xC5\xD4</body></html>";
    const std::string header = "Content-Type: text/html; charset=koi8-r\n\n";
    // declared: markup and charset untouched (CR LF added by the body lines)
    EXPECT_EQ(partText(header + declared + "\n"), declared + "\r\n");
    // without the element: converted, then rendered as text
    EXPECT_EQ(partText(header + "<html><head><title>t</title></head><body>\xF0\xD2\xC9\xD7\xC5\xD4</body></html>\n"),
              W("Привет"));

    // From the rows: the name and the value match in any case, with blanks allowed around "=" and
    // the value double-quoted or unquoted, but not single-quoted. The element counts only near the
    // start of the text: 2048 characters before it is too late, with or without a head.
    struct Case {
        const char* name;
        std::string html;
        bool declared;
    } cases[] = {
        {"in head, any case and spacing", "<HTML><Head><META HTTP-EQUIV = Content-Type CONTENT=x></HEAD>", true},
        {"in the body only, after the head", "<head></head><body>" + std::string(3000, ' ') +
                                                 "<meta http-equiv=\"content-type\">", false},
        {"no head, within 2048 characters", "<meta http-equiv='Content-Type'>", false},  // single quotes stay
        {"no head, double quotes", "<p><meta http-equiv=\"Content-Type\">", true},
        {"no head, too late", std::string(2048, 'x') + "<meta http-equiv=\"Content-Type\">", false},
        {"head without the element but early in the body", "<head></head><meta http-equiv=Content-Type>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeclaresContentType(c.html), c.declared);
    }
}

// The rows show the rule. Surrounding blanks, tabs, blank lines and control bytes are trimmed. A
// top-level ")" alone counts as no body, while the same ")" inside a child does count. Children
// are searched depth first, so a nested part's text wins over a later sibling. A blank plain part
// passes the turn to the HTML one, which is rendered. An attachment's decoded content counts as
// text. The preamble is ignored.
TEST(MessageBodyText, FirstPartWithText) {
    struct Case {
        const char* name;
        const char* text;
        std::string body;
    } cases[] = {
        {"single part, trimmed", "Subject: x\n\n\n  \x01 text \t\n\n", "text"},
        {"a lone parenthesis is no body", "\n)\n", ""},
        {"alternative gives the plain part",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\n\nplain\n--b\nContent-Type: text/html\n\n<p>html</p>\n--b--\n",
         "plain"},
        {"empty first part, then the html one",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\n\n \n--b\nContent-Type: text/html\n\n<p>html</p>\n--b--\n",
         "html"},
        {"first child an attachment with text",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/pdf; name=a.pdf\n"
         "Content-Transfer-Encoding: base64\n\nJVBERi0=\n--b\n\ntext\n--b--\n",
         "%PDF-"},
        {"nested multipart searched in depth",
         "Content-Type: multipart/mixed; boundary=a\n\n--a\nContent-Type: multipart/alternative; boundary=b\n\n"
         "--b\n\n\n--b\n\ndeep\n--b--\n--a\n\nlater\n--a--\n",
         "deep"},
        {"parenthesis inside a child counts", "Content-Type: multipart/mixed; boundary=b\n\n--b\n\n)\n--b--\n", ")"},
        {"no child with text", "Content-Type: multipart/mixed; boundary=b\n\npreamble\n--b\n\n\n--b--\n", ""},
        // Nothing can split it into parts, so its text is kept rather than lost.
        {"a multipart without a boundary keeps its raw text", "Content-Type: multipart/mixed\n\n--b\nraw text\n",
         "--b\r\nraw text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMimeMessage m = TMimeMessage::ParseCopy(test::Crlf(c.text));
        EXPECT_EQ(MessageBodyText(m.Top()), c.body);
    }
}

// Paragraphs are separated by a blank line and <br> ends a line, while a newline inside running
// text becomes one space. Head, title, style and script never reach the output. Cells are joined
// by a tab and rows by CR LF. <pre> keeps its blanks and newlines. Entities come out as single
// bytes, such as \xA0 and \xA9. The result never ends with a line break.
TEST(HtmlToText, RendersTheBody) {
    struct Case {
        const char* name;
        std::string html;
        std::string text;
    } cases[] = {
        {"paragraphs and breaks", "<p>one\n two</p><p>three<br>four<br><br>five</p>", "one two\r\n\r\nthree\r\nfour\r\n\r\nfive"},
        {"hidden content", "<head><title>T</title><style>p{}</style></head><body><script>x()</script>shown</body>", "shown"},
        {"entities", "a&nbsp;&lt;b&gt; &amp; &#1103;&copy;", "a\xA0<b> & " + W("я") + "\xA9"},
        {"table cells and rows", "<table><tr><td>a</td> <td>b</td></tr><tr><td>c</td></tr></table>", "a\tb\r\nc"},
        {"preformatted", "<pre>x  y\nz</pre>after", "x  y\r\nz\r\nafter"},
        {"lists", "<ul><li>one<li>two</ul>", "one\r\ntwo"},
        {"cp1251 text through the parser", W("<div>Привет</div><div>мир</div>"), W("Привет\r\nмир")},
        {"no body content", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlToText(c.html), c.text);
    }
}

// Words read as a browser shows them: the blanks around and inside inline elements stay,
// and an element boundary without a blank joins nothing that was apart.
TEST(HtmlToText, InlineElementsKeepTheBlanksBetweenWords) {
    // Runs of blanks collapse to one, an image inside a word adds nothing, and a blank that falls
    // at a block start, a block end or a <br> is dropped.
    struct Case {
        const char* name;
        std::string html;
        std::string text;
    } cases[] = {
        {"link, bold and italic in a paragraph", R"(<p>simply <a href="x">click here</a> and <b>bold</b> <i>text</i></p>)",
         "simply click here and bold text"},
        {"blank inside the element", "one<b> two </b>three", "one two three"},
        {"blank only between elements", "<span>a</span> <span>b</span>", "a b"},
        {"blanks on both sides collapse", "a <i> </i> b", "a b"},
        {"no blank, no space", "un<b>believ</b>able", "unbelievable"},
        {"image inside a word", "word<img src=x>word", "wordword"},
        {"blank before a block end dropped", "<div>line </div><div> next</div>", "line\r\nnext"},
        {"blank before a line break dropped", "a <br> b", "a\r\nb"},
        {"inline element at a block start", "<p> <b>bold</b> start</p>", "bold start"},
        {"cells", "<table><tr><td><b>a</b> x</td><td> <i>b</i></td></tr></table>", "a x\tb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlToText(c.html), c.text);
    }
}

// Markup that would cost the HTML parser more than its bounds is read by the plain tag
// stripper: the text is still there, with one line per block instead of the parser's
// blank line after a paragraph.
TEST(HtmlToText, HostileMarkupFallsBackToPlainText) {
    // Concatenates unit the given number of times; each case below uses it to build a prefix large
    // enough to pass one of the parser's bounds.
    auto repeat = [](std::string_view unit, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += unit;
        return s;
    };
    // Every case ends with this tail, so whatever the prefix does to the parser, the tail alone
    // decides the expected text.
    const std::string tail = "a<p>b";
    std::string reopened = "<div>";  // distinct attributes: the parser keeps every one of them open
    // Sixty <b> elements, each with its own id, all left open inside the div.
    for (int i = 0; i < 60; ++i) reopened += "<b id=" + std::to_string(i) + ">";
    reopened += "</div>";
    // This pins the parser's rendering with a blank line, so a case yielding "a\r\nb" can only
    // have gone through the tag stripper.
    ASSERT_EQ(HtmlToText(tail), "a\r\n\r\nb");  // what the parser makes of it
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        {"a slash closes no div", repeat("<div/>", 600) + tail},
        {"end tags of nothing close nothing", repeat("<span>", 600) + repeat("</x>", 600) + tail},
        {"nested deeper by the parser than the tags show", repeat("<table><td>", 200) + tail},
        {"formatting reopened in every paragraph", reopened + repeat("<p> ", 2000) + tail},
        {"too long for the parser", "<p>" + std::string(1024 * 1024, ' ') + "</p>" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag stripper gives one CR LF per block where the parser would give two, and the
        // prefixes contribute no text.
        EXPECT_EQ(HtmlToText(c.html), "a\r\nb");
    }
}

// 100000 unclosed <div><span> pairs make 200000 open elements. Rendering happens on a separate
// std::thread and must still return the text at the bottom.
TEST(HtmlToText, HostileNestingAndWorkerThread) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<div><span>";
    deep += "bottom";
    std::string text;
    // Capturing by reference is fine here because text is read only after join.
    std::thread worker([&] { text = HtmlToText(deep); });
    worker.join();
    EXPECT_EQ(text, "bottom");
    // unclosed tags: the depth guess must not search the rest of the text for each
    std::string unclosed;
    // 200000 characters of "<a" with no closing ">"; no text survives the unclosed tag, so the
    // result is empty.
    for (int i = 0; i < 100000; ++i) unclosed += "<a";
    EXPECT_TRUE(HtmlToText(unclosed).empty());
}

}  // namespace
}  // namespace qb::mime
