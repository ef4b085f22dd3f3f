// SMTP replies and the data stream, without a connection.

#include <gtest/gtest.h>

#include "transport/SmtpDotStuffing.h"
#include "transport/SmtpReply.h"

namespace qb {
namespace {

TEST(SmtpReplyParser, CollectsLinesUntilTheFourthCharacterIsNotADash) {
    struct Case {
        std::vector<std::string> lines;  // fed until one completes the reply
        int code;
        size_t taken;
    } cases[] = {
        {{"250 OK"}, 250, 1},
        {{"250-localhost", "250-SIZE 100", "250 HELP"}, 250, 3},
        {{"250-a", "250 b", "never read"}, 250, 2},
        {{"354"}, 354, 1},           // shorter than four characters: complete
        {{"22"}, 0, 1},              // no three digits: code 0
        {{"xyz-more", "250 x"}, 0, 2},  // the code comes from the first line only
        {{""}, 0, 1},
        {{"421-first", "421 second"}, 421, 2},
    };
    for (const Case& c : cases) {
        TSmtpReplyParser parser;
        size_t fed = 0;
        while (fed < c.lines.size() && !parser.Feed(c.lines[fed])) ++fed;
        ++fed;
        TSmtpReply reply = parser.Take();
        EXPECT_EQ(fed, c.taken) << c.lines[0];
        EXPECT_EQ(reply.code, c.code) << c.lines[0];
        EXPECT_EQ(reply.lines.size(), c.taken) << c.lines[0];
    }
    TSmtpReplyParser parser;
    parser.Feed("550-No such");
    parser.Feed("550 user");
    TSmtpReply reply = parser.Take();
    EXPECT_EQ(reply.Text(), "550-No such\r\n550 user\r\n");
    EXPECT_EQ(reply.LastLine(), "550 user");
    EXPECT_FALSE(reply.Positive());
    EXPECT_TRUE(parser.Feed("250 fresh"));
    EXPECT_EQ(parser.Take().lines.size(), 1u);  // nothing left over from the last reply
}

TEST(SmtpDotStuffing, EndsEveryLineWithCrLfAndDoublesLeadingDots) {
    struct Case {
        const char* text;
        const char* wire;
    } cases[] = {
        {"", ".\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        {"no end", "no end\r\n.\r\n"},
        {".\r\n..x\r\n. y", "..\r\n...x\r\n.. y\r\n.\r\n"},
        {"bare\nlf\rcr", "bare\r\nlf\r\ncr\r\n.\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n.\r\n"},
        {"mid.dle\r\n", "mid.dle\r\n.\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(DotStuffed(c.text), c.wire) << c.text;
}

}  // namespace
}  // namespace qb
