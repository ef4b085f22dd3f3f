/*
 * Tests the cron designer helpers. CronFieldText turns one field's values and step into a token,
 * and BuildCronLine joins six such tokens from TCronLineFields. LoadCronLine parses a line back
 * into those fields and returns a warning for a value the editors cannot show. SplitCronText and
 * JoinCronText separate lines with a leading "^" from the enabled ones. Several tests round-trip:
 * a built line is either matched by TCronEx or loaded again and must come back unchanged.
 */
#include <gtest/gtest.h>

#include "cron/CronDesign.h"
#include "cron/CronEx.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

// Values are trimmed, and an exact "0" or empty value means "any", while "00" is kept as written.
// A step of "1" or a blank step is dropped, so {" 0 ", "1"} gives "*" but {"", "15"} gives "*+15".
TEST(CronDesign, FieldTextTurnsZeroAndEmptyIntoAnyAndDropsStepOne) {
    const struct {
        const char* values;
        const char* step;
        const char* token;
    } cases[] = {
        {"5-10", "2", "5-10+2"}, {"", "15", "*+15"},  {"0", "", "*"},     {" 0 ", "1", "*"},
        {"5", "1", "5"},         {"1,5", " ", "1,5"}, {"*", "15", "*+15"}, {"00", "", "00"},
    };
    for (const auto& c : cases) EXPECT_EQ(CronFieldText(c.values, c.step), c.token) << c.values << "|" << c.step;
}

TEST(CronDesign, CheckedRunsBecomeRangesAndTheExpressionReadsThemBack) {
    TCronLineFields f;
    // Untouched fields give six "*" tokens; the sixth token is the weekdays and the fifth the
    // months.
    EXPECT_EQ(BuildCronLine(f), "* * * * * *");

    // Seven checked weekdays are written as the run 1-7, not as "*".
    f.Weekdays.fill(true);
    EXPECT_EQ(BuildCronLine(f), "* * * * * 1-7");
    TCronEx everyDay;
    everyDay.SetText(BuildCronLine(f));
    // March 11 to 17 of 2024 is one whole week, so each day must match.
    for (int d = 11; d <= 17; ++d) EXPECT_TRUE(everyDay.Matches(EncodeDateTime({2024, 3, d, 12}))) << d;

    // Array index plus one is the weekday number, so indexes 5 and 6 give the run 6-7 (Saturday
    // and Sunday).
    f.Weekdays = {false, false, false, false, false, true, true};
    EXPECT_EQ(BuildCronLine(f), "* * * * * 6-7");
    TCronEx weekend;
    weekend.SetText(BuildCronLine(f));
    EXPECT_TRUE(weekend.Matches(EncodeDateTime({2024, 3, 16, 12})));   // Saturday
    EXPECT_TRUE(weekend.Matches(EncodeDateTime({2024, 3, 17, 12})));   // Sunday
    EXPECT_FALSE(weekend.Matches(EncodeDateTime({2024, 3, 18, 12})));  // Monday

    // Checked months 1, 2 and 3 collapse into the run 1-3, while 6 stands alone. Minutes "0"
    // becomes "*" by the field rule, and DayStep "2" with no days gives "*+2".
    f.Months = {true, true, true, false, false, true};
    f.Minutes = "0";
    f.Hours = "9-18";
    f.DayStep = "2";
    EXPECT_EQ(BuildCronLine(f), "* * 9-18 *+2 1-3,6 6-7");
}

// Each line must load with an empty warning and build back byte for byte.
TEST(CronDesign, LoadLineFillsTheEditorsAndBuildsTheSameLine) {
    for (const char* line : {"* 0-59+15 9-18 * * 1-5", "* 5 *+2 1,15 1-3,6,12 1,3,5-7", "* * * * * *"}) {
        const TLoadedCronLine loaded = LoadCronLine(line);
        EXPECT_EQ(loaded.Warning, "") << line;
        EXPECT_EQ(BuildCronLine(loaded.Fields), line);
    }
    // Leading blanks are skipped, and "0-59+15" splits into Minutes "0-59" and MinuteStep "15".
    const TLoadedCronLine loaded = LoadCronLine("  0 0-59+15 9-18");
    EXPECT_EQ(loaded.Fields.Minutes, "0-59");
    EXPECT_EQ(loaded.Fields.MinuteStep, "15");
    EXPECT_EQ(loaded.Fields.Hours, "9-18");
    EXPECT_EQ(loaded.Fields.Days, "*");  // fields the line lacks stay "any"
}

// In "1,2,0,5" the weekdays before the bad 0 stay checked and 5 does not, so loading stops at the
// first bad value. A step on a weekday is refused as a whole item ("1+2"), and a backward range is
// not an error.
TEST(CronDesign, WeekdayZeroAndOtherUncheckablePartsWarnAndKeepWhatWasChecked) {
    const struct {
        const char* line;
        const char* warning;  // UTF-8
        std::array<bool, 7> weekdays;
    } cases[] = {
        {"* * * * * 0", "Неверное значение дня недели: \"0\"", {}},
        {"* * * * * 1,2,0,5", "Неверное значение дня недели: \"0\"", {true, true}},
        {"* * * * * 1+2", "Неверное значение дня недели: \"1+2\"", {}},
        {"* * * * * 2-1", "", {}},  // a backward range checks nothing
    };
    for (const auto& c : cases) {
        const TLoadedCronLine loaded = LoadCronLine(c.line);
        EXPECT_EQ(Cp1251ToUtf8(loaded.Warning), c.warning) << c.line;
        EXPECT_EQ(loaded.Fields.Weekdays, c.weekdays) << c.line;
    }
    // A month that cannot be checked stops the loading before the weekdays.
    const TLoadedCronLine month = LoadCronLine("* * * * 13 1");
    // Month 13 warns, and weekday 1 stays unchecked because the weekday field is never reached.
    EXPECT_EQ(Cp1251ToUtf8(month.Warning), "Неверное значение месяца: \"13\"");
    EXPECT_FALSE(month.Fields.Weekdays[0]);
}

// Lines are trimmed and blank ones dropped, and "\r\n", "\n" and a lone "\r" all break lines. Join
// writes enabled lines first, then disabled ones with "^", separated by "\r\n" with no final
// break.
TEST(CronDesign, TextSplitsIntoEnabledAndDisabledLinesAndJoinsBack) {
    const TCronTextLines lines = SplitCronText("  * 5 * * * *\r\n\r\n^* * * * * 6-7\n * 10 * * * * \r^x");
    EXPECT_EQ(lines.Enabled, (std::vector<std::string>{"* 5 * * * *", "* 10 * * * *"}));
    EXPECT_EQ(lines.Disabled, (std::vector<std::string>{"* * * * * 6-7", "x"}));
    EXPECT_EQ(JoinCronText(lines), "* 5 * * * *\r\n* 10 * * * *\r\n^* * * * * 6-7\r\n^x");
    // Input of only blanks and breaks yields no enabled lines.
    EXPECT_TRUE(SplitCronText(" \r\n ").Enabled.empty());
    EXPECT_EQ(JoinCronText({}), "");
}

}  // namespace
}  // namespace qb
