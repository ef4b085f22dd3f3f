#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "cron/CronEx.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s});
}

std::string Describe(const std::string& text) {
    TCronEx cron;
    cron.SetText(text);
    return Cp1251ToUtf8(cron.Describe());
}

TEST(CronExDescribe, ReproducesTheDocumentedSentences) {
    struct Case {
        const char* text;
        const char* description;
    };
    const Case cases[] = {
        {"0 0-59+15 9-18 * * 1-5", "Разрешено:\nВ 0,15,30,45 минут, с 9 по 18 часов, с Пнд по Птн"},
        {"* * * 1,15 * *", "Разрешено:\n1,15 числа"},
        {"^* * * * * 0,6", "Запрещено:\nВ Вск,Сбт"},
        {"* * * * * *", "Разрешено:\nВсегда"},
        // a single value after a run gets " в " again; the month suffix
        {"0 1-3,5,7 * * 2 *", "Разрешено:\nС 1 по 3, в 5,7 минут, в 2 мес"},
        // a run reaching the end of the range, a single value at its end
        {"0 0 20-23 31 12 6", "Разрешено:\nВ 0 минут, с 20 по 23 часов, 31 числа, в 12 мес, в Сбт"},
        // seconds are never described; 7 is Sunday; values outside the range are dropped
        {"5 * * * 13 7", "Разрешено:\nВ Вск"},
        // both lists, separated by an empty line; several lines per list
        {"* * 8\n^* * * * * 0\n* * 20\n^* * * 1", "Разрешено:\nВ 8 часов\nВ 20 часов\n\nЗапрещено:\nВ Вск\n1 числа"},
        // an empty field (two blanks) is left out; a blank line says "always"
        {"0  5\n", "Разрешено:\nВ 5 часов"},
        {"\n", "Разрешено:\nВсегда"},
        {"", ""},
        {"^", "Запрещено:\nВсегда"},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(W(c.text)), c.description) << c.text;
}

// Weekday from the civil calendar, independently of the program's date routines.
int Weekday(const DateTimeParts& p) {
    using namespace std::chrono;
    return static_cast<int>(weekday{sys_days{year{p.year} / p.month / p.day}}.c_encoding());
}

using Reference = std::function<bool(const DateTimeParts&, int weekday)>;

// Every minute of 2024 (a leap year), the second varying with the minute so that the
// seconds field sees all its values.
void ExpectAgreesOverAYear(const std::string& text, const Reference& expected) {
    TCronEx cron;
    cron.SetText(text);
    int mismatches = 0;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= DaysInMonth(2024, month); ++day) {
            for (int minuteOfDay = 0; minuteOfDay < 24 * 60; ++minuteOfDay) {
                const DateTimeParts p{2024, month, day, minuteOfDay / 60, minuteOfDay % 60,
                                      (minuteOfDay * 7 + day) % 60, 0};
                const bool want = expected(p, Weekday(p));
                if (cron.Matches(EncodeDateTime(p)) != want && ++mismatches <= 3)
                    ADD_FAILURE() << text << " at " << FormatStamp(p) << ": expected " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << text;
}

TEST(CronExMatches, AgreesWithAReferenceOverAYearOfMinutes) {
    struct Case {
        const char* text;
        Reference expected;
    };
    const Case cases[] = {
        {"", [](auto&, int) { return true; }},
        {"0 0-59+15 9-18 * * 1-5",
         [](auto& p, int w) { return p.second == 0 && p.minute % 15 == 0 && p.hour >= 9 && p.hour <= 18 && w >= 1 && w <= 5; }},
        // day of month AND day of week: Friday the 13th only
        {"* * * 13 * 5", [](auto& p, int w) { return p.day == 13 && w == 5; }},
        // five fields: the first is seconds, the rest any
        {"0 12 * * *", [](auto& p, int) { return p.second == 0 && p.minute == 12; }},
        {"* *+20 *+5", [](auto& p, int) { return p.minute % 20 == 0 && p.hour % 5 == 0; }},
        {"* 5+10", [](auto& p, int) { return p.minute % 10 == 5; }},
        {"* 5-30+10", [](auto& p, int) { return p.minute == 5 || p.minute == 15 || p.minute == 25; }},
        {"* -5 10-5", [](auto& p, int) { return p.minute <= 5 && p.hour == 10; }},
        {"* 1,5-7", [](auto& p, int) { return p.minute == 1 || (p.minute >= 5 && p.minute <= 7); }},
        {"* */5", [](auto&, int) { return true; }},
        {"* * * * * 7", [](auto&, int w) { return w == 0; }},
        {"* * * * 2,60 6-7", [](auto& p, int w) { return p.month == 2 && (w == 6 || w == 0); }},
        {"* * 1x,3", [](auto& p, int) { return p.hour == 1 || p.hour == 3; }},
        {"*  * * * *", [](auto&, int) { return false; }},
        {"^", [](auto&, int) { return false; }},
        // a blank line among others matches always
        {"* * 3\n\n^* * * * * 0", [](auto&, int w) { return w != 0; }},
        {"* * 0-7\r\n* * 20-23\r^* 0-29 * * * 6\n^* * * * 1",
         [](auto& p, int w) {
             const bool on = p.hour <= 7 || p.hour >= 20;
             const bool off = (p.minute <= 29 && w == 6) || p.month == 1;
             return on && !off;
         }},
    };
    for (const Case& c : cases) ExpectAgreesOverAYear(W(c.text), c.expected);
}

TEST(CronExMatches, NewObjectAndLeadingControlCharacters) {
    TCronEx cron;
    EXPECT_TRUE(cron.Matches(At(2024, 3, 5, 1, 2, 3)));
    cron.SetText("\t ^* * * * * 2 \t");
    ASSERT_EQ(cron.DisabledLines().size(), 1u);
    EXPECT_FALSE(cron.Matches(At(2024, 3, 5)));  // a Tuesday
    EXPECT_TRUE(cron.Matches(At(2024, 3, 6)));
    EXPECT_EQ(cron.Text(), "\t ^* * * * * 2 \t");
}

}  // namespace
}  // namespace qb
