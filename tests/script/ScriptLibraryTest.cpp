// The library functions, with the semantics formulas rely on: 1-based positions,
// rounding half to even, Sunday as day 1 of DayOfWeek and Monday of DayOfTheWeek,
// Cyrillic case folding in the Ansi and Text functions, the Russian date formats.
// 45366 is Friday 15.03.2024; 45366.4375 is 10:30 that day.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"

namespace qb {
namespace {

// One expression and the value it must evaluate to.
struct Case {
    const char* expression;
    ScriptValue expected;
};

// String expectations are wrapped by test::Text before comparison, and other kinds are compared as
// given. Errors are caught per row so the rest of the table still runs.
void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        try {
            ScriptValue expected = c.expected.IsString() ? test::Text(c.expected.AsString()) : c.expected;
            EXPECT_EQ(test::RunExpr(c.expression), expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "error: " << Cp1251ToUtf8(e.what());
        }
    }
}

// Pos of an empty needle is 0. Copy treats start 0 like 1 and returns empty past the end.
// UpperCase, LowerCase and SameText fold only Latin letters, while the Ansi and Text functions
// also fold Cyrillic, including ё. ё and е still differ, so 'Счет' does not contain 'счёт'.
// FloatToStr writes a comma and switches to E notation at 1E15 and at magnitudes like 1E-6, while
// 0,00001 stays plain. Numbers beyond the double range either underflow to zero or make
// StrToFloatDef fall back to its default.
TEST(ScriptLibrary, TextFunctions) {
    ExpectAll({
        {"Length('абв')", 3},
        {"Pos('b', 'abc')", 2},
        {"Pos('x', 'abc')", 0},
        {"Pos('', 'abc')", 0},
        {"PosEx('a', 'abca', 2)", 4},
        {"Copy('abcdef', 2, 3)", "bcd"},
        {"Copy('abc', 0, 2)", "ab"},
        {"Copy('abc', 5, 1)", ""},
        {"Copy('abc', 2, 100)", "bc"},
        {"UpperCase('abc где')", "ABC где"},
        {"LowerCase('ABC ГДЕ')", "abc ГДЕ"},
        {"AnsiUpperCase('abc где ё')", "ABC ГДЕ Ё"},
        {"AnsiLowerCase('ЁЖ')", "ёж"},
        {"Trim(#9' x '#13)", "x"},
        {"TrimLeft('  x ')", "x "},
        {"ContainsText('Счёт №15', 'СЧЁТ')", true},
        {"ContainsText('Счет №15', 'счёт')", false},
        {"AnsiContainsText('abc', '')", false},
        {"ContainsStr('Abc', 'abc')", false},
        {"StartsText('сч', 'Счет')", true},
        {"AnsiStartsText('x', 'abc')", false},
        {"EndsText('ТА', 'работа')", true},
        {"AnsiEndsText('bc', 'abcd')", false},
        {"ReplaceStr('a-b-c', '-', '+')", "a+b+c"},
        {"ReplaceText('Abc abc', 'ABC', 'x')", "x x"},
        {"ReplaceText('Ёлка', 'ёл', 'Е')", "Ека"},
        {"LeftStr('abc', 2) + RightStr('abc', 2) + MidStr('abcd', 2, 2)", "abbcbc"},
        {"IntToStr(-42)", "-42"},
        {"StrToInt(' 12')", 12},
        {"StrToInt('$1F')", 31},
        {"StrToIntDef('x', 7)", 7},
        {"StrToFloat('1,25')", 1.25},
        {"StrToFloat('1.25')", 1.25},
        {"FloatToStr(0.1 + 0.2)", "0,3"},
        {"FloatToStr(100)", "100"},
        {"FloatToStr(123456789012345)", "123456789012345"},
        {"FloatToStr(1e15)", "1E15"},
        {"FloatToStr(0.00001)", "0,00001"},
        {"FloatToStr(-0.000001)", "-1E-6"},
        {"StrToFloat('+2,5e-1')", 0.25},
        {"StrToFloat('1e-400')", 0.0},  // below the smallest double: zero
        {"StrToFloat('-0,000001e-400')", 0.0},
        {"1e-400", 0.0},
        {"StrToFloatDef('1e400', 7)", 7.0},  // past the largest: no number
        {"FloatToStr(1.7976931348623157e308)", "1,79769313486232E308"},
        {"QuotedStr('it''s')", "'it''s'"},
        {"SameText('abc', 'ABC') and not SameText('где', 'ГДЕ') and AnsiSameText('где', 'ГДЕ')", true},
        {"IfThen(1 > 2, 'a', 'b')", "b"},
    });
}

// Round sends exact halves to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. Trunc
// cuts toward zero, while Floor and Ceil round down and up.
TEST(ScriptLibrary, MathFunctions) {
    ExpectAll({
        {"Round(2.5)", 2},
        {"Round(3.5)", 4},
        {"Round(-2.5)", -2},
        {"Round(2.6)", 3},
        {"Trunc(-2.7)", -2},
        {"Frac(2.75)", 0.75},
        {"Int(2.7)", 2.0},
        {"Abs(-3)", 3},
        {"Abs(-2.5)", 2.5},
        {"Max(2, 3)", 3},
        {"Max(2, 3.5)", 3.5},
        {"Min(-1, 1)", -1},
        {"Power(2, 10)", 1024.0},
        {"Power(0, 0)", 1.0},
        {"Sqrt(16)", 4.0},
        {"Ceil(1.2)", 2},
        {"Floor(-1.2)", -2},
    });
    // Zero to a negative power is a script error, while Power(0, 0) above is 1.
    EXPECT_THROW(test::RunExpr("Power(0, -1)"), ScriptError);
}

TEST(ScriptLibrary, ReadingAndWritingDates) {
    ExpectAll({
        {"StrToDate('15.03.2024')", 45366.0},
        {"StrToDate(' 1.3.2024 ')", 45352.0},
        {"StrToDate('15.03.24')", 45366.0},
        {"YearOf(StrToDate('01.01.99'))", 1999},
        {"StrToDate('15.03') = EncodeDate(YearOf(Date), 3, 15)", true},
        {"StrToDateTime('15.03.2024 10:30')", 45366.4375},
        {"StrToDateTime('15.03.2024')", 45366.0},
        {"StrToTime('12:00')", 0.5},
        {"StrToTime('1:00 pm')", 13.0 / 24},
        {"DateToStr(45366.4375)", "15.03.2024"},
        {"DateTimeToStr(45366.4375)", "15.03.2024 10:30:00"},
        {"DateTimeToStr(45366)", "15.03.2024"},
        {"TimeToStr(0.25)", "6:00:00"},
        {"FormatDateTime('dd.mm.yyyy hh:nn:ss', 45366.4375)", "15.03.2024 10:30:00"},
        {"FormatDateTime('d mmm yyyy, dddd', 45366)", "15 мар 2024, пятница"},
        {"FormatDateTime('mmmm yy', 45366)", "Март 24"},
        {"FormatDateTime('\"Дата:\" dd/mm hh:mm', 45366.4375)", "Дата: 15.03 10:30"},
        {"FormatDateTime('h:nn am/pm', 45366.75)", "6:00 pm"},
        {"FormatDateTime('dddddd', 45366)", "15 марта 2024 г."},
        {"FormatDateTime('c', 45366.5)", "15.03.2024 12:00:00"},
    });
    // StrToDate rejects an impossible day, a trailing time, empty text and the '/' separator.
    // StrToTime rejects hour 25.
    for (const char* bad : {"StrToDate('31.02.2024')", "StrToDate('15.03.2024 10:00')", "StrToDate('')",
                            "StrToDate('15/03/2024')", "StrToTime('25:00')"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(test::RunExpr(bad), ScriptError);
    }
}

// 45366 is a Friday: 6 with Sunday counted as 1, and 5 with Monday counted as 1. Two days later,
// 45368, is Sunday: 1 and 7. The Between functions count whole units regardless of argument order:
// 45366.9 - 45365.1 is 1.8, which gives 1 day. IncMonth from 31 January lands on 29 February 2024,
// the last day of that month. YearOf also accepts a date string.
TEST(ScriptLibrary, DateArithmetic) {
    ExpectAll({
        {"EncodeDate(2024, 3, 15)", 45366.0},
        {"EncodeTime(10, 30, 0, 0)", 0.4375},
        {"YearOf(45366.4375) * 10000 + MonthOf(45366.4375) * 100 + DayOf(45366.4375)", 20240315},
        {"HourOf(45366 + EncodeTime(10, 30, 45, 0)) * 10000 + MinuteOf(45366 + EncodeTime(10, 30, 45, 0)) * 100 + "
         "SecondOf(45366 + EncodeTime(10, 30, 45, 0))",
         103045},
        {"DayOfWeek(45366)", 6},
        {"DayOfTheWeek(45366)", 5},
        {"DayOfWeek(45368)", 1},
        {"DayOfTheWeek(45368)", 7},
        {"DaysBetween(45366.9, 45365.1)", 1},
        {"DaysBetween(45365.1, 45366.9)", 1},
        {"HoursBetween(45366.5, 45366.25)", 6},
        {"MinutesBetween(0.5, 0.25)", 360},
        // 10:00 - 9:00 in reals is a hair under 1/24; the span is still one hour.
        {"HoursBetween(EncodeTime(10, 0, 0, 0), EncodeTime(9, 0, 0, 0))", 1},
        {"IncDay(45366.4375, 2)", 45368.4375},
        {"DateTimeToStr(IncHour(StrToDateTime('15.03.2024 10:30'), -11))", "14.03.2024 23:30:00"},
        {"DateTimeToStr(IncMinute(StrToDateTime('15.03.2024 10:30'), 90))", "15.03.2024 12:00:00"},
        {"DateToStr(IncMonth(StrToDate('31.01.2024')))", "29.02.2024"},
        {"StartOfTheDay(45366.4375)", 45366.0},
        {"FormatDateTime('dd.mm.yyyy hh:nn:ss.zzz', EndOfTheDay(45366.4))", "15.03.2024 23:59:59.999"},
        {"(Today = Date) and (Yesterday = Date - 1) and (Tomorrow = Date + 1)", true},
        {"(Now - Date >= 0) and (Now - Date < 1)", true},
        {"YearOf('15.03.2024')", 2024},
    });
}

}  // namespace
}  // namespace qb
