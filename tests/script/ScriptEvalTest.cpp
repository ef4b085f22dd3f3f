// The language: operators and their precedence, statements, the handling of empty and
// unwrapped texts, short-circuit evaluation and the Boolean of a result.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ScriptTestSupport.h"

namespace qb {
namespace {

using test::RunExpr;
using test::RunScript;
using test::Text;

// A table row: a script or expression with the value it must produce.
struct Case {
    const char* text;
    ScriptValue expected;
};

// run is RunExpr for expression tables or RunScript for whole scripts. Exceptions are caught per
// row, so one failing row is reported and the remaining rows still run.
void ExpectAll(const std::vector<Case>& cases, ScriptValue (*run)(std::string_view)) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(run(c.text), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "error: " << Cp1251ToUtf8(e.what());
        }
    }
}

// The second argument of EvaluateScript is the default result. 45366.4375 lies between the two
// midnights, so the result is true.
TEST(ScriptEval, WorkedExampleOfADateCondition) {
    EXPECT_EQ(EvaluateScript("uses sysutils, strutils, math, dateutils; begin result := (45366.43750000 >= "
                             "strtodate('01.01.2024')) and (45366.43750000 <= strtodate('31.12.2024')); end;",
                             false),
              ScriptValue(true));
}

// These are the kinds of conditions built from field values: numeric ranges, date equality and
// date ranges.
TEST(ScriptEval, GeneratedConditionForms) {
    ExpectAll({
                  {"(15 >= 10) and (15 <= 20)", true},
                  {"not ((15 >= 10) and (15 <= 20))", false},
                  {"(25 >= 10) and (25 <= 20)", false},
                  {"-3 < 0", true},
                  {"12.35 >= 12.35", true},
                  {"(12.35 >= 10.00) and (12.35 <= 12.30)", false},
                  {"45366.00000000 = strtodate('15.03.2024')", true},
                  {"45366.43750000 = strtodate('15.03.2024')", false},
                  // The upper bound is midnight, so later that day is outside.
                  {"(45657.50000000 >= strtodate('01.01.2024')) and (45657.50000000 <= strtodate('31.12.2024'))",
                   false},
                  {"1 = 1", true},
                  {"1 = 2", false},
              },
              RunExpr);
}

// Integer results stay integers and / always gives a real. div truncates toward zero (-7 div 2 is
// -3), and mod takes the sign of the dividend. and, or, xor and not act bitwise on integers, so
// not 0 is -1. Overflow past the 64-bit maximum gives a real instead of wrapping. A numeric string
// is converted when paired with a number, with a comma as the decimal mark ('1,5' * 2 is 3.0).
// String comparison is character by character, so 'b' > 'abc'.
TEST(ScriptEval, OperatorsFollowPascalPrecedenceAndKinds) {
    ExpectAll({
                  {"1 + 2 * 3", 7},
                  {"(1 + 2) * 3", 9},
                  {"10 - 4 - 3", 3},
                  {"2 * -3", -6},
                  {"7 / 2", 3.5},
                  {"6 / 3", 2.0},
                  {"7 div 2", 3},
                  {"-7 div 2", -3},
                  {"-7 mod 3", -1},
                  {"7 mod -3", 1},
                  {"1 + 2 = 3", true},
                  // not binds tighter than and; and tighter than or.
                  {"not false and false", false},
                  {"true or false and false", true},
                  {"false and false or true", true},
                  {"true xor true", false},
                  {"5 and 3", 1},
                  {"5 or 3", 7},
                  {"5 xor 3", 6},
                  {"not 0", -1},
                  {"1 shl 4", 16},
                  {"9223372036854775807 + 1", 9223372036854775808.0},
                  {"$FF", 255},
                  {"1.5e3", 1500.0},
                  {"2.0 = 2", true},
                  {"'abc' + 'def'", "abcdef"},
                  {"'it''s'", "it's"},
                  {"'a'#13#10'b'", "a\r\nb"},
                  {"'5' + 1", 6},
                  {"'1,5' * 2", 3.0},
                  {"'10' = 10", true},
                  {"'abc' < 'abd'", true},
                  {"'b' > 'abc'", true},
                  {"TRUE", true},
                  {"MaxInt", 2147483647},
                  {"Null = Null", true},
                  {"Null = 1", false},
                  {"3 in [1, 2..4]", true},
                  {"DayOfTheWeek(45366) in [6, 7]", false},
                  {"'b' in ['a'..'c']", true},
                  {"5 in []", false},
              },
              RunExpr);
}

// Names ignore case, so X reads x. A loop that never runs, like "5 to 1", leaves the default
// false. Reading an unassigned variable gives an empty ScriptValue, not an error. "usesx" is an
// ordinary identifier, not the uses keyword, and a uses clause ends with either "end." or "end;".
TEST(ScriptEval, StatementsAndVariables) {
    ExpectAll({
                  {"x := 2; Result := X * 3;", 6},
                  {"if 1 > 2 then result := 'a' else result := 'b'", "b"},
                  // else belongs to the nearest if
                  {"if true then if false then result := 1 else result := 2", 2},
                  {"s := 0; i := 10; while i > 0 do begin s := s + i; i := i - 2; end; result := s", 30},
                  {"n := 0; repeat n := n + 1 until n >= 5; result := n", 5},
                  {"s := ''; for i := 3 downto 1 do s := s + IntToStr(i); result := s", "321"},
                  {"for i := 1 to 10 do begin if i = 4 then break; result := i; end", 3},
                  {"s := 0; for i := 1 to 5 do begin if odd(i) then continue; s := s + i end; result := s", 6},
                  {"for i := 5 to 1 do result := 1", false},
                  {"result := 1; exit; result := 2", 1},
                  {"case 3 of 1, 2: result := 'a'; 3..5: result := 'b'; else result := 'c' end", "b"},
                  {"case 9 of 1: result := 'a' else result := 'c'; end", "c"},
                  {"case 'x' of 'y': result := 1; end", false},
                  {"i := 0; inc(i); Inc(i, 5); dec(i); result := i", 5},
                  {"result := y; y := 1", ScriptValue()},  // read before its first assignment
                  {"{ a } result := 1 (* b *) + 1 // c\n", 2},
                  {"result :=\r\n 5", 5},
                  {"x := 1", false},  // result keeps the default
                  {"usesx := 1; result := usesx", 1},
                  {"USES\tmath; begin result := Max(1, 2); end.", 2},
                  {"uses math, sysutils; var a, b: integer; s: string;\nbegin\n  a := 3; b := Max(a, 5); result := b;\nend;",
                   5},
              },
              RunScript);
}

// Each left side alone decides the result, so a right side that would divide by zero or fail to
// parse a date is never reached.
TEST(ScriptEval, AndOrEvaluateTheRightSideOnlyWhenNeeded) {
    ExpectAll({
                  {"false and (1 div 0 = 1)", false},
                  {"true or (1 div 0 = 1)", true},
                  {"(1 > 2) and (StrToDate('x') > 0)", false},
              },
              RunExpr);
    // When the left side does not decide the result, the right side is evaluated and its fault
    // surfaces as ScriptError.
    EXPECT_THROW(RunExpr("true and (1 div 0 = 1)"), ScriptError);
    EXPECT_THROW(RunExpr("false or (1 div 0 = 1)"), ScriptError);
}

// Blank means only spaces, tabs and line breaks. The default is returned unchanged whether it is a
// number or Null.
TEST(ScriptEval, BlankTextReturnsTheDefaultWithoutRunning) {
    for (const char* blank : {"", "   ", "\r\n", " \r\n\t \r\n "}) {
        SCOPED_TRACE(testing::PrintToString(blank));
        EXPECT_EQ(EvaluateScript(blank, 42), ScriptValue(42));
        EXPECT_TRUE(EvaluateScript(blank, ScriptValue::Null()).IsNull());
    }
}

// Compiles once. The argument to Run is the starting value of result, so the same script yields
// 'yes' or leaves false.
TEST(ScriptEval, CompiledScriptRunsManyTimes) {
    CompiledScript script("if result then result := 'yes'");
    // The copy runs independently of the original. Running the original again after the copy gives
    // the same answer.
    CompiledScript copy = script;
    EXPECT_EQ(script.Run(true), ScriptValue("yes"));
    EXPECT_EQ(copy.Run(false), ScriptValue(false));
    EXPECT_EQ(script.Run(true), ScriptValue("yes"));
    // A compile fault is thrown from the constructor, so an invalid CompiledScript object never
    // exists.
    EXPECT_THROW(CompiledScript("result := (1"), ScriptError);
}

// Receive jobs sort on their own threads: one parsed script runs in several at once.
TEST(ScriptEval, CompiledScriptRunsInParallel) {
    // The loop builds 200 characters, so each run returns 200 plus the starting result.
    const CompiledScript script("s := ''; for i := 1 to 200 do s := s + IntToStr(i mod 10); result := Length(s) + result");
    std::vector<std::thread> threads;
    std::vector<ScriptValue> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Every thread calls Run on the same const object, but writes only its own slot of
            // results.
            for (int i = 0; i < 50; ++i) results[t] = script.Run(t);
        });
    for (std::thread& th : threads) th.join();
    // Thread t passed t as the starting result, so it must end with 200 + t.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], ScriptValue(200 + t));
}

// Strings convert case-insensitively ("True", "FALSE"), surrounding spaces are ignored, and
// numeric text counts as nonzero or zero. An empty ScriptValue is false.
TEST(ScriptEval, ResultToBoolean) {
    struct BoolCase {
        ScriptValue value;
        bool expected;
    };
    for (const BoolCase& c : std::vector<BoolCase>{
             {true, true},  {false, false}, {0, false},     {2, true},      {0.0, false},       {0.5, true},
             {"True", true}, {"FALSE", false}, {" 1 ", true}, {"0", false}, {"1,5", true},  {ScriptValue(), false},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(ScriptValueToBool(c.value), c.expected);
    }
    // Null, non-numeric text and the empty string throw Error rather than picking a truth value.
    for (const ScriptValue& bad : {ScriptValue::Null(), ScriptValue("abc"), ScriptValue("")}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        EXPECT_THROW(ScriptValueToBool(bad), Error);
    }
}

}  // namespace
}  // namespace qb
