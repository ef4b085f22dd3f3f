// Faults of a script: what the message says, and where it points in the caller's text
// (the uses clause put in front of a bare statement list does not count), plus the
// bounds that stop runaway scripts.

#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"

namespace qb {
namespace {

using test::ErrorOf;

// One row per faulty script: atRun tells which message head to expect, line and column are 1-based
// positions in the text as given, and detailPart only has to occur somewhere in the detail.
struct ErrorCase {
    const char* text;
    bool atRun;  // false: found while compiling
    int line, column;
    const char* detailPart;
};

// Columns point at the token that trips the check. In "result := (1 > 2;" column 17 is the ';'. In
// "x := 1; result := x(2)" column 19 is the called 'x'. Run-time arithmetic faults point at the
// operator: the '/' at 13, the '-' at 15. Function faults point at the function name, column 11,
// just after "result := ".
TEST(ScriptError, NamesTheFaultAndItsPosition) {
    const ErrorCase cases[] = {
        {"result := (1 > 2;", false, 1, 17, "ожидается ')', найдено ';'"},
        {"result := foo;", false, 1, 11, "неизвестный идентификатор 'foo'"},
        {"result := 1 +\n  ;", false, 2, 3, "ожидается выражение"},
        {"result := (1 + 2", false, 1, 18, "ожидается ')', найдено конец текста"},
        {"result := 'abc;", false, 1, 11, "незакрытая строка"},
        {"result := 1 ? 2;", false, 1, 13, "недопустимый символ '?'"},
        {"{ never closed", false, 1, 1, "незакрытый комментарий"},
        {"result := 1 result := 2", false, 1, 13, "ожидается ';'"},
        {"result := 1 < 2 < 3", false, 1, 17, "второе сравнение подряд"},
        {"result := 1 = 1 and 2 = 2", false, 1, 23, "заключают в скобки"},
        {"result := Max(1);", false, 1, 11, "принимает параметров: 2, передано: 1"},
        {"Now := 1", false, 1, 1, "нельзя присвоить значение 'Now'"},
        {"x := 1; result := x(2)", false, 1, 19, "'x' не является функцией"},
        {"break", false, 1, 1, "'break' вне цикла"},
        // A quote inside a date value ends the string early.
        {"result := 45366.0 = strtodate('15'03.2024');", false, 1, 42, "незакрытая строка"},
        {"uses sysutils, foo; begin end;", false, 1, 16, "неизвестная библиотека 'foo'"},
        // Max belongs to math, which this uses clause does not name.
        {"uses sysutils; begin result := Max(1, 2); end;", false, 1, 32, "неизвестная функция 'Max'"},
        {"result := 1 / 0;", true, 1, 13, "деление на ноль"},
        {"result := 1 mod 0;", true, 1, 13, "деление на ноль"},
        {"result := StrToDate('2024-01-01');", true, 1, 11, "'2024-01-01' не является датой"},
        {"result := StrToInt('12a');", true, 1, 11, "'12a' не является целым числом"},
        {"result := 'a' - 1;", true, 1, 15, "нельзя преобразовать 'a'"},
        {"result := true + 1;", true, 1, 16, "несовместимые типы"},
        {"x := 1;\nif 'abc' then x := 2", true, 2, 4, "'abc'"},
        {"result := Sqrt(-1);", true, 1, 11, "недопустимая операция"},
        {"result := EncodeDate(2023, 2, 29);", true, 1, 11, "неверная дата"},
    };
    // SCOPED_TRACE labels each failure with its script, so a failing row can be found in the
    // table.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptError e = ErrorOf(c.text);
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_EQ(e.Column(), c.column);
        // Detail and what() are converted with Cp1251ToUtf8 before they are compared with the
        // UTF-8 literals in the table.
        std::string detail = Cp1251ToUtf8(e.Detail());
        EXPECT_NE(detail.find(c.detailPart), std::string::npos) << detail;
        // Compile and run faults differ only in the message head. rfind(head, 0) == 0 is a prefix
        // test: it passes only if what() starts with that head.
        std::string head = c.atRun ? "Ошибка выполнения скрипта (строка " : "Ошибка в скрипте (строка ";
        EXPECT_EQ(Cp1251ToUtf8(e.what()).rfind(head, 0), 0u) << Cp1251ToUtf8(e.what());
    }
}

// Counts at the ends of the 64-bit range: a script error, never an overflow.
TEST(ScriptError, DateAndNumberFunctionsCheckTheirRange) {
    // An empty detailPart matches any detail, so those rows check only that the call fails, not
    // how it is worded.
    struct Case {
        const char* expression;
        const char* detailPart;
    } cases[] = {
        {"IncMonth(Now, 9223372036854775807)", "недопустимая дата"},
        {"IncMonth(Now, -9223372036854775807)", "недопустимая дата"},
        {"IncMonth(Now, 120000)", "недопустимая дата"},
        {"IncYear(Now, 9223372036854775807)", "недопустимая дата"},
        {"IncDay(Now, 9223372036854775807)", "недопустимая дата"},
        {"IncHour(Now, 2562047788015)", "недопустимая дата"},
        {"IncSecond(Now, -9223372036854775)", "недопустимая дата"},
        {"IncMinute(EncodeDate(9999, 12, 31), 1440)", "недопустимая дата"},
        {"EncodeDate(9223372036854775807, 1, 1)", "неверная дата"},
        {"Round(1e300)", ""},
        {"Trunc(-1e300)", ""},
        {"Sqr(1e200)", ""},
        {"Power(10, 400)", ""},
        {"Exp(1000)", ""},
        {"Ceil(1e19)", ""},
        {"Chr(9223372036854775807)", "0..255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // Each expression is wrapped into a complete "result := ...;" statement, which keeps the
        // rows short.
        ScriptError e = ErrorOf(std::string("result := ") + c.expression + ";");
        EXPECT_NE(Cp1251ToUtf8(e.Detail()).find(c.detailPart), std::string::npos) << Cp1251ToUtf8(e.Detail());
    }
    // The largest increment that still fits is 119987 months, which is 9998 years and 11 months.
    // From January of year 1 this reaches December 9999, and day 31 is valid there. The 120000 row
    // above goes past that bound.
    EXPECT_EQ(test::RunExpr("DateToStr(IncMonth(EncodeDate(1, 1, 31), 119987))"), test::Text("31.12.9999"));
}

// Pins the whole what() text once: the head, then line and position in parentheses, a colon, and
// the detail.
TEST(ScriptError, FullMessageText) {
    EXPECT_EQ(Cp1251ToUtf8(ErrorOf("result := (1 > 2;").what()),
              "Ошибка в скрипте (строка 1, позиция 17): ожидается ')', найдено ';'");
}

// The input is 100000 letters, but the detail stays under 200 bytes. The quoted value is cut and
// ends with "...".
TEST(ScriptError, LongValuesAreCutShortInTheMessage) {
    std::string detail = Cp1251ToUtf8(ErrorOf("result := StrToInt(DupeString('a', 100000))").Detail());
    EXPECT_LT(detail.size(), 200u);
    EXPECT_NE(detail.find("aaa...' не является целым числом"), std::string::npos) << detail;
}

// Nested parentheses and nested ifs both recurse while parsing. Depth 100 still runs, while depth
// 10000 is refused with a compile error instead of exhausting the stack.
TEST(ScriptError, DeepNestingIsRefusedAtCompileTime) {
    auto nested = [](int depth) { return "result := " + std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(test::RunScript(nested(100)), ScriptValue(1));
    EXPECT_NE(Cp1251ToUtf8(ErrorOf(nested(10000)).Detail()).find("слишком глубокая вложенность"), std::string::npos);
    std::string ifs = "x := 1; ";
    for (int i = 0; i < 10000; ++i) ifs += "if true then ";
    EXPECT_NE(Cp1251ToUtf8(ErrorOf(ifs + "x := 2").Detail()).find("слишком глубокая вложенность"), std::string::npos);
    // A flat chain needs no recursion to parse but builds a deep tree; the longest
    // allowed one still evaluates (and frees) within the stack.
    std::string allowed = "result := 1";
    // One followed by 990 "+1" terms evaluates to 991, the longest chain the test expects to pass.
    for (int i = 0; i < 990; ++i) allowed += "+1";
    EXPECT_EQ(test::RunScript(allowed), ScriptValue(991));
    std::string chain = "result := 1";
    // With 10000 terms the chain is rejected as too long, even though it nests no parentheses.
    for (int i = 0; i < 10000; ++i) chain += "+1";
    EXPECT_NE(Cp1251ToUtf8(ErrorOf(chain).Detail()).find("слишком длинное"), std::string::npos);
}

TEST(ScriptError, RunawayLoopsAndTextsAreStopped) {
    // The loop body is empty, so only the iteration bound can stop it. The fault points at column
    // 9, the 'while' that follows the 8 characters of "i := 0; ".
    ScriptError loop = ErrorOf("i := 0; while true do ;");
    EXPECT_NE(Cp1251ToUtf8(loop.Detail()).find("цикл превысил"), std::string::npos);
    EXPECT_EQ(loop.Column(), 9);
    EXPECT_NE(Cp1251ToUtf8(ErrorOf("repeat until false").Detail()).find("цикл превысил"),
              std::string::npos);
    // Doubling s on every pass grows the text until the length limit is hit, before the loop bound
    // is reached.
    EXPECT_NE(Cp1251ToUtf8(ErrorOf("s := 'ab'; while true do s := s + s").Detail()).find("слишком длинная строка"),
              std::string::npos);
    // A single DupeString call asking for 200 million characters hits the same length limit.
    EXPECT_NE(Cp1251ToUtf8(ErrorOf("result := DupeString('ab', 100000000)").Detail()).find("слишком длинная строка"),
              std::string::npos);
    // Within the loop bound, but each pass reads a large text.
    EXPECT_NE(Cp1251ToUtf8(ErrorOf("s := DupeString('a', 10000000); for i := 1 to 1000 do n := Length(s)").Detail())
                  .find("слишком много текста"),
              std::string::npos);
}

}  // namespace
}  // namespace qb
