/*
 * Exercises the shell helpers against temporary files and plain strings: log writing and trimming,
 * the error texts of opening a file, free file names, folder path cleanup, ordered replacement,
 * regex extraction, field splitting, text comparison and fixed-point formatting. Most tests feed
 * table cases through one function and compare its output, or the bytes it leaves on disk. The
 * local slurp and spit use binary mode, so the CRLF line ends and the one-byte code page text the
 * helpers produce are compared exactly. W turns the UTF-8 literals of this source into that code
 * page.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "shell/Func.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces the file's content with text, creating the file if needed.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(AppendLogLine, CreatesTheFileAndStampsEveryLine) {
    std::string path = test::NewTempFolder("log") + "/auto.log";
    // The file does not exist yet, so this first call must create it.
    AppendLogLine(path, "first");
    AppendLogLine(path, W("второй"));
    std::string text = slurp(path);
    // Each line starts with a day.month.year hour:minute:second stamp and " - ", and each line
    // ends in CRLF.
    std::regex line(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d - first\r\n\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d - )");
    EXPECT_TRUE(std::regex_search(text, line)) << text;
    // After W each of the six Cyrillic letters takes one byte, so with CRLF the second line's text
    // is the last 8 bytes.
    EXPECT_EQ(text.substr(text.size() - 8), W("второй") + "\r\n");
}

// Text from a message, a server or the store never starts a line of its own.
TEST(AppendLogLine, EveryTextStaysOnItsLine) {
    std::string path = test::NewTempFolder("log") + "/auto.log";
    // In the expected texts a run of CR and LF becomes one space, as "\n\n\n" in the second case
    // shows, while each other control byte except tab becomes a space of its own, so "\x0b\x0c"
    // gives two spaces.
    const struct {
        std::string text, logged;
    } cases[] = {
        {"subject\r\n01.01.2024 00:00:00 - ERROR: forged", "subject 01.01.2024 00:00:00 - ERROR: forged"},
        {"lf\nalone\rcr\n\n\nend", "lf alone cr end"},
        {"engine error\r\n- second line\r\n", "engine error - second line "},
        {"tab\tstays, \x1b[2J and \x7f are blanks, \x0b\x0c too", "tab\tstays,  [2J and   are blanks,    too"},
    };
    std::string expected;
    for (const auto& c : cases) {
        AppendLogLine(path, c.text);
        expected += c.logged + "\r\n";
    }
    // With multiline, ^ matches after every line feed, so only stamps that begin a line are
    // stripped; the forged stamp of the first case stays, because it was kept on the subject's
    // line.
    std::regex stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d - )", std::regex::multiline);
    EXPECT_EQ(std::regex_replace(slurp(path), stamp, ""), expected);
}

TEST(TrimLogFile, KeepsWholeLinesOfTheTail) {
    std::string dir = test::NewTempFolder("trim");
    // The cases fit keeping the last limit bytes and then dropping through the first line feed: 18
    // bytes at limit 18 lose "line1\n", at limit 9 the tail "e2\nline3\n" becomes "line3\n", and
    // with no line feed the last 5 bytes stay.
    struct Case {
        std::string content;
        std::uintmax_t limit;
        std::string expected;
    } cases[] = {
        {"abcdefghi", 10, "abcdefghi"},              // one byte under the limit: untouched
        {"line1\nline2\nline3\n", 18, "line2\nline3\n"},  // exactly the limit: loses its first line
        {"line1\nline2\nline3\n", 9, "line3\n"},
        {"no line feeds at all", 5, "t all"},
    };
    for (const auto& c : cases) {
        // The same path is rewritten for each case, so no case starts from the previous case's
        // output.
        std::string path = dir + "/log";
        spit(path, c.content);
        TrimLogFile(path, c.limit, true);
        EXPECT_EQ(slurp(path), c.expected) << c.content << " / " << c.limit;
    }
    // The third argument decides whether a missing file is an error: false ignores it, true
    // throws.
    EXPECT_NO_THROW(TrimLogFile(dir + "/missing", 10, false));
    EXPECT_ANY_THROW(TrimLogFile(dir + "/missing", 10, true));
}

TEST(ShellOpen, MissingFileAndMissingFolderHaveTheirTexts) {
    std::string err;
    std::string dir = test::NewTempFolder("open");
    // A failed open returns false and fills err with the message followed by the code in
    // parentheses: 2 for a missing file, 3 for a missing folder.
    EXPECT_FALSE(ShellOpen(dir + "/missing.txt", "", err));
    EXPECT_EQ(err, W("Указаный файл не найден. (2)"));
    EXPECT_FALSE(ShellOpen(dir + "/no/such/folder/file.txt", "", err));
    EXPECT_EQ(err, W("Указаный путь не найден. (3)"));
    // A code without a message of its own gets the generic text with the code appended.
    EXPECT_EQ(ShellErrorText(999), W("Неопознанная ошибка ShellExecute. (999)"));
}

TEST(UniqueFileName, SkipsTakenNames) {
    std::string dir = test::NewTempFolder("uniq");
    std::string result;
    // A name that is not yet taken comes back unchanged.
    UniqueFileName(dir + "/a.txt", "~", result);
    EXPECT_EQ(result, dir + "/a.txt");
    spit(dir + "/a.txt", "");
    spit(dir + "/a~0.txt", "");
    // The separator and a counter from 0 go before the extension, and the first free counter wins:
    // with a~0 taken the answer is a~1.
    UniqueFileName(dir + "/a.txt", "~", result);
    EXPECT_EQ(result, dir + "/a~1.txt");
    spit(dir + "/noext", "");
    // A name without an extension gets the separator and the counter at its end.
    UniqueFileName(dir + "/noext", "~", result);
    EXPECT_EQ(result, dir + "/noext~0");
}

TEST(NormalizeFolderPath, EndsWithExactlyOneSeparatorOrNone) {
    // Surrounding blanks are trimmed; drop false makes the path end in one '/', drop true removes
    // it, and a blank or empty path becomes empty.
    struct Case {
        std::string in;
        bool drop;
        std::string out;
    } cases[] = {{" /tmp/x ", false, "/tmp/x/"}, {"/tmp/x/", false, "/tmp/x/"}, {"/tmp/x", true, "/tmp/x"},
                 {"/tmp/x/", true, "/tmp/x"},    {"   ", false, ""},              {"", true, ""}};
    // The cases are taken by value so that c.in can be changed in place.
    for (auto c : cases) {
        NormalizeFolderPath(c.in, c.drop);
        EXPECT_EQ(c.in, c.out);
    }
    std::string tmp;
    // The temporary folder is handed out with a trailing separator.
    GetTempDir(tmp);
    EXPECT_EQ(tmp.back(), '/');
}

TEST(ReplaceAllPairs, AppliesPairsInOrder) {
    std::string out;
    // Each pair runs over the output of the pairs before it, so the first "a" becomes "b" and then
    // "c", like the original "b".
    ReplaceAllPairs("a-b-a", {{"a", "b"}, {"b", "c"}}, out);
    EXPECT_EQ(out, "c-c-c");
    // Matching is case-sensitive, so "A" stays.
    ReplaceAllPairs("Aa", {{"a", "x"}}, out);
    EXPECT_EQ(out, "Ax");
    ReplaceAllPairs("", {{"a", "x"}}, out);
    EXPECT_EQ(out, "");
}

TEST(RegexMatchAll, OneLinePerMatchWithGroupsJoinedByTab) {
    // Each match gives one CRLF-ended line with its captured groups joined by tab; a pattern
    // without groups gives an empty line per match. kRegexCaseless turns on caseless matching and
    // kRegexMultiline turns on per-line anchors. For "a*" on "aaa" only the full match counts and
    // the empty match at the end is skipped.
    struct Case {
        std::string subject, pattern;
        int options;
        std::string expected;
    } cases[] = {
        {"a=1 b=2", "(\\w)=(\\d)", 0, "a\t1\r\nb\t2\r\n"},
        {"x1 x2", "x\\d", 0, "\r\n\r\n"},
        {"ABC", "b", 0, ""},
        {"ABC", "b", kRegexCaseless, "\r\n"},
        {"l1\r\nl2", "^(l\\d)$", kRegexMultiline, "l1\r\nl2\r\n"},
        {"aaa", "a*", 0, "\r\n"},  // empty matches are not accepted
    };
    for (const auto& c : cases) {
        std::string out;
        RegexMatchAll(c.subject, c.pattern, c.options, out);
        EXPECT_EQ(out, c.expected) << c.pattern;
    }
    std::string out;
    // A pattern that does not compile throws Error.
    EXPECT_THROW(RegexMatchAll("x", "(", 0, out), Error);
}

TEST(ExtractField, SplitsAtEveryDelimiter) {
    // Fields count from 0. An index past the last field gives an empty string, adjacent delimiters
    // give an empty field, a delimiter may be several characters, and a text without a delimiter
    // is field 0 as a whole.
    struct Case {
        std::string text, delimiter;
        int index;
        std::string expected;
    } cases[] = {{"a|b|c", "|", 0, "a"}, {"a|b|c", "|", 2, "c"}, {"a|b", "|", 2, ""},
                 {"a||b", "|", 1, ""},   {"a::b::c", "::", 1, "b"}, {"abc", "|", 0, "abc"}};
    for (const auto& c : cases) {
        // out starts as junk to show that it is overwritten, even when the field is empty.
        std::string out = "junk";
        ExtractField(c.text, c.delimiter, c.index, out);
        EXPECT_EQ(out, c.expected) << c.text << " " << c.index;
    }
}

TEST(CompareTextMode, CaseInsensitiveAndSensitive) {
    // Mode 0 ignores case, also for the Cyrillic letters of the one-byte code page.
    EXPECT_EQ(CompareTextMode(W("Привет"), W("пРИВЕТ"), 0), 0);
    EXPECT_NE(CompareTextMode(W("Привет"), W("пРИВЕТ"), 1), 0);
    // "a" sorts before "B" in both modes, so mode 1 does not order by raw byte values, where 'B'
    // would come first.
    EXPECT_LT(CompareTextMode("a", "B", 0), 0);
    EXPECT_LT(CompareTextMode("a", "B", 1), 0);
    // Case folding in mode 0 covers ё and Ё as well.
    EXPECT_EQ(CompareTextMode(W("ёж"), W("ЁЖ"), 0), 0);
    // Mode 5 is neither of the other modes shown and compares different texts as equal.
    EXPECT_EQ(CompareTextMode("a", "b", 5), 0);
}

TEST(FormatFixed, RoundsToTheGivenDecimals) {
    // The value carries four decimals: 123450 is 12.345, which rounds half away from zero to
    // 12.35, and -123450 gives -12.35. 15000 with 0 decimals is 1.5 and gives 2. -40 is -0.004 and
    // shows as "0.00" with no minus sign, and -1 decimals give "0".
    struct Case {
        int decimals;
        std::int64_t value;
        std::string expected;
    } cases[] = {{2, 123450, "12.35"}, {2, 123449, "12.34"}, {2, -123450, "-12.35"}, {4, 1, "0.0001"},
                 {0, 15000, "2"},      {2, 0, "0.00"},       {6, 10000, "1.000000"}, {-1, 5, "0"},
                 {2, -40, "0.00"}};
    for (const auto& c : cases) {
        std::string out;
        FormatFixed(c.decimals, c.value, out);
        EXPECT_EQ(out, c.expected) << c.value << " with " << c.decimals;
    }
}

}  // namespace
}  // namespace qb
