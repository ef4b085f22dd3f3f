// Deciding conditions on a row: the left-to-right fold, string patterns, and the script
// expressions of integer, currency and date conditions.

#include <gtest/gtest.h>

#include <string>

#include "MemoryRows.h"
#include "rules/ConditionExpressions.h"
#include "rules/OperatorTables.h"
#include "rules/Terms.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

// Templates of the string operators, where %REGEX% stands for the condition value. kNotEquals
// matches the whole line unless the whole subject equals the value, and then offers only an empty
// match, which never counts. kNotStartsWith needs some character other than ^ right before the
// value.
const std::string kEquals = "^%REGEX%$", kNotEquals = "(?(?=^%REGEX%$)^$|^.*$)", kContains = "%REGEX%",
                  kNotContains = "^(?!.*%REGEX%).*$", kStartsWith = "^%REGEX%", kNotStartsWith = "[^^]%REGEX%";

// A one-row message with the columns the conditions look at; SUBJ is set per test.
class Conditions : public ::testing::Test {
protected:
    void Row(RowValue subj, RowValue size = std::int64_t{15}, RowValue recv = DateTimeValue{45366.4375},
             RowValue ratio = 12.345) {
        // One row with one column of each kind. The defaults are MSGSIZE 15, RECVDT 45366.4375
        // (15.03.2024 10:30) and RATIO 12.345.
        rows_ = std::make_unique<test::MemoryRows>(
            std::vector<RowColumn>{{"SUBJ", ColumnKind::Text},
                                   {"MSGSIZE", ColumnKind::Integer},
                                   {"RECVDT", ColumnKind::DateTime},
                                   {"RATIO", ColumnKind::Float}},
            std::vector<std::vector<RowValue>>{{std::move(subj), std::move(size), std::move(recv), std::move(ratio)}});
        // A new TTerms is made on each call, so KeepCase is reset to false and the tree starts
        // empty.
        terms_ = std::make_unique<TTerms>(rows_.get());
        terms_->KeepCase = false;
        terms_->FirstRow();
    }

    // Evaluates a tree made of the given items, each "letter|join|field|op|v1|v2".
    bool Eval(std::initializer_list<std::string_view> items) {
        // Each item ends in 0x08, and an extra 0x08 separates items, the same layout the stored
        // text uses.
        std::string text;
        for (std::string_view item : items) {
            if (!text.empty()) text += '\x08';
            std::string bytes(item);
            for (char& c : bytes)
                if (c == '|') c = '\x07';
            text += bytes + '\x08';
        }
        terms_->SetText(text);
        return terms_->Evaluate();
    }

    // The operator templates contain "|", so this item is built with its real separators.
    bool Str(const std::string& op, std::string_view value, std::string_view field = "SUBJ") {
        // The value is followed by an empty value2, and the item ends with 0x08.
        terms_->SetText("s\x07" "and\x07" + std::string(field) + "\x07" + op + "\x07" + std::string(value) +
                        "\x07\x08");
        return terms_->Evaluate();
    }

    // Declared before terms_, so terms_ is destroyed first while the rows it reads from still
    // exist.
    std::unique_ptr<test::MemoryRows> rows_;
    std::unique_ptr<TTerms> terms_;
};

// Items that are true, false, or fail when evaluated (a pattern that does not compile).
const std::string T = "s|and|SUBJ|%REGEX%|a|", F = "s|and|SUBJ|%REGEX%|zzz|", Bad = "s|and|SUBJ|%REGEX%|(|";

std::string Join(const std::string& item, const std::string& join) {
    // Keeps "s|" and everything from the third "|" onward. For example, Join(T, "or") gives
    // "s|or|SUBJ|%REGEX%|a|".
    return item.substr(0, 2) + join + item.substr(item.find('|', 2));
}

TEST_F(Conditions, BlocksFoldLeftToRightAndSkipWhatCannotChangeTheResult) {
    Row(std::string("abc"));
    // A tree with no items is true.
    EXPECT_TRUE(Eval({}));
    struct Case {
        const char* name;
        std::vector<std::string> items;
        bool expected;
    } cases[] = {
        {"true or (skipped) and false", {T, Join(Bad, "or"), Join(F, "and")}, false},
        {"true or (skipped) and true", {T, Join(Bad, "or"), Join(T, "and")}, true},
        {"false and (skipped)", {F, Join(Bad, "and")}, false},
        {"false and (skipped) or true", {F, Join(Bad, "and"), Join(T, "or")}, true},
        {"first join has no effect", {Join(F, "and")}, false},
        {"upper-case AND is and", {T, Join(F, "AND")}, false},
        {"empty join is or", {F, Join(T, "")}, true},
        {"unknown join is or", {F, Join(T, "xor")}, true},
    };
    // Items fold strictly left to right, so the first case is ((T or Bad) and F). Bad is skipped
    // because "true or" cannot change the result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& item : c.items) {
            std::string bytes = item;
            for (char& ch : bytes)
                if (ch == '|') ch = '\x07';
            text += (text.empty() ? "" : "\x08") + bytes + '\x08';
        }
        terms_->SetText(text);
        EXPECT_EQ(terms_->Evaluate(), c.expected);
    }
    // A failing item that has to be evaluated reports its error.
    EXPECT_THROW(Eval({F, Join(Bad, "or")}), Error);
}

TEST_F(Conditions, NestedBlocksGroupTheirItems) {
    Row(std::string("abc"));
    // false or (true and false) -> false; false or (true or false) -> true
    std::string item = "s\x07" "and\x07SUBJ\x07%REGEX%\x07";
    std::string t = item + "a\x07\x08", f = item + "zzz\x07\x08";
    // Gives F, then block(or)[T, F joined by and], which is false or (true and false), so the
    // result is false.
    terms_->SetText(f + "\x08x\x07or\x09" + t + "\x08" + f + "\x0B");
    EXPECT_FALSE(terms_->Evaluate());
    std::string fOr = "s\x07or\x07SUBJ\x07%REGEX%\x07zzz\x07\x08";
    terms_->SetText(f + "\x08x\x07or\x09" + t + "\x08" + fOr + "\x0B");
    EXPECT_TRUE(terms_->Evaluate());
    // An empty block is true, like an empty tree.
    terms_->SetText("x\x07" "and\x09\x0B");
    EXPECT_TRUE(terms_->Evaluate());
}

TEST_F(Conditions, StringOperatorsOnSubjects) {
    struct Case {
        const char* subject;
        const std::string& op;
        const char* value;
        bool expected;
    } cases[] = {
        {"Invoice 15", kEquals, "invoice 15", true},
        {"Invoice 15\n", kEquals, "invoice 15", true},  // a line break at the very end is allowed
        {"Invoice 15", kEquals, "invoice", false},
        {"Invoice 15", kNotEquals, "invoice 15", false},
        {"Invoice 15", kNotEquals, "invoice", true},
        {"Invoice\r\n15", kNotEquals, "invoice", false},  // a line break in the middle
        {"Invoice 15", kContains, "ice 1", true},
        {"Invoice 15", kContains, "i.v", true},  // the value is a pattern, not literal text
        {"Invoice 15", kContains, "x", false},
        {"Invoice 15", kNotContains, "x", true},
        {"Invoice 15", kNotContains, "15", false},
        {"line\x0B" "break", kNotContains, "zzz", false},  // VT ends a line too
        {"line\x85" "break", kNotContains, "zzz", false},
        {"Invoice 15", kStartsWith, "inv", true},
        {"Invoice 15", kStartsWith, "15", false},
        {"xa", kNotStartsWith, "a", true},
        {"abc", kNotStartsWith, "a", false},
        {"bcd", kNotStartsWith, "a", false},
        {"^a", kNotStartsWith, "a", false},
        {"", kEquals, "", false},  // empty matches never count
        {"", kNotEquals, "x", false},
        {"", kNotContains, "x", false},
        {"", kContains, "", false},
        {"abc", kEquals, "", false},
        {"abc", kContains, "", false},
        {"abc", kStartsWith, "", false},
        {"abc", kNotStartsWith, "", true},
        {"^", kNotStartsWith, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " / " + c.op + " / " + c.value);
        Row(std::string(c.subject));
        // Row resets KeepCase to false, so both the subject and the value are lowercased before
        // matching.
        EXPECT_EQ(Str(c.op, c.value), c.expected);
    }
}

TEST_F(Conditions, CyrillicCaseIsFoldedOnlyWhenKeepCaseIsOff) {
    // With KeepCase off, subject and value are both lowercased in the code page, Cyrillic and Ё
    // included. Ё and Е stay distinct letters.
    Row(W("СЧЕТ №15"));
    EXPECT_TRUE(Str(kContains, W("счет")));
    EXPECT_FALSE(Str(kContains, W("счёт")));  // ё and е are different letters
    EXPECT_TRUE(Str(kEquals, W("Счет №15")));
    Row(W("ЁЛКА"));
    EXPECT_TRUE(Str(kEquals, W("ёлка")));

    Row(W("СЧЕТ №15"));
    // Row resets KeepCase, so it is set again here. With it on, the match is caseless only for
    // ASCII.
    terms_->KeepCase = true;
    EXPECT_FALSE(Str(kContains, W("счет")));  // caseless folds ASCII only
    EXPECT_TRUE(Str(kContains, W("СЧЕТ")));
    Row(std::string("INVOICE"));
    terms_->KeepCase = true;
    EXPECT_TRUE(Str(kContains, "invoice"));
}

TEST_F(Conditions, LowerCasingTheValueChangesUpperCaseEscapes) {
    Row(std::string("abc"));
    // Lowercasing the value turns \D into \d, and "abc" has no digit. With KeepCase on, \D stays
    // and matches any non-digit.
    EXPECT_FALSE(Str(kContains, "\\D"));  // became \d
    terms_->KeepCase = true;
    EXPECT_TRUE(Str(kContains, "\\D"));
}

TEST_F(Conditions, BrokenPatternsAreErrors) {
    Row(std::string("abc"));
    for (const char* value : {"(", "[a", "a{2,1}", "\\"}) {
        SCOPED_TRACE(value);
        try {
            Str(kContains, value);
            FAIL() << "no error";
        } catch (const Error& e) {
            // The message must begin with the Cp1251 regular expression error prefix.
            EXPECT_EQ(std::string(e.what()).rfind(W("Ошибка в регулярном выражении"), 0), 0u) << e.what();
        }
    }
}

TEST_F(Conditions, RunawayBacktrackingIsCutOffAsAnError) {
    // The "!" after 40 "a"s makes (a|aa)+$ fail only after trying exponentially many splits, so
    // the matcher's limit is reached and reported as an error.
    Row(std::string(40, 'a') + "!");
    try {
        Str(kContains, "(a|aa)+$");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(W("Ошибка в регулярном выражении"), 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(W("поиск слишком сложен")), std::string::npos) << e.what();
    }
}

TEST_F(Conditions, MissingColumnsReadAsZero) {
    Row(std::string("abc"));
    // An unknown column reads as integer 0, so its text is "0", and integer, currency and date
    // comparisons all see zero.
    EXPECT_TRUE(Str(kEquals, "0", "MSGBODY"));
    EXPECT_TRUE(Eval({"i|and|READFLAG|=|0|"}));
    EXPECT_FALSE(Eval({"i|and|READFLAG|<>|0|"}));
    EXPECT_TRUE(Eval({"c|and|NOPE|=|0|"}));
    EXPECT_TRUE(Eval({"d|and|NOPE|<|01.01.1900|"}));
}

TEST_F(Conditions, NullColumnsUseEachTypesFallback) {
    // Every column is null. Negated string operators on null text are false, while integer and
    // currency fall back to 0.
    Row(RowValue{}, RowValue{}, RowValue{}, RowValue{});
    EXPECT_FALSE(Str(kNotEquals, "x"));
    EXPECT_FALSE(Str(kNotContains, "x"));
    EXPECT_TRUE(Eval({"i|and|MSGSIZE|=|0|"}));
    EXPECT_TRUE(Eval({"c|and|RATIO|=|0|"}));
    // Date condition on a null RECVDT against 30.12.1899 is expected to be false.
    EXPECT_TRUE(Eval({"d|and|RECVDT|<|30.12.1899|"}) == false);
}

TEST(ConditionExpressions, NumberConditionsAsScriptText) {
    struct Case {
        const char* op;
        const char* v1;
        const char* v2;
        const char* expected;
    } cases[] = {
        {"between", "10", "20", "(15 >= 10) and (15 <= 20)"},
        {"not between", "10", "20", "not ((15 >= 10) and (15 <= 20))"},
        {"Not between", "1", "2", "not ((15 >= 1) and (15 <= 2))"},
        {"NOT BETWEEN", "10", "20", "15 NOT BETWEEN 10"},  // "between" is looked for in exact case
        {">=", "10", "", "15 >= 10"},
        {"<>", "2*3", "", "15 <> 2*3"},
        {"?", "1 = 1", "ignored", "1 = 1"},
    };
    // The letter alone gives an integer term whose fields are then overwritten case by case.
    TTerms terms(nullptr);
    TTermItem& item = terms.Items().AddItem("i");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        item.Term()->Operator = c.op;
        item.Term()->Value1 = c.v1;
        item.Term()->Value2 = c.v2;
        // Between becomes two comparisons joined by and. A "not" prefix is found in any case, but
        // "between" only in lower case, so "NOT BETWEEN" falls back to "value op v1". "?" uses v1
        // as the whole expression and ignores v2.
        EXPECT_EQ(NumberConditionExpression("15", *item.Term()), c.expected);
    }
    item.Term()->Operator = "<=";
    item.Term()->Value1 = "31.12.2024";
    // Date values are wrapped in strtodate('...') against the already formatted row value.
    EXPECT_EQ(DateConditionExpression("45366.43750000", *item.Term()), "45366.43750000 <= strtodate('31.12.2024')");
    EXPECT_EQ(ConditionScript("1 = 1"), "result := 1 = 1;");
}

TEST(ConditionExpressions, DatesAreRoundedToATenThousandthOfADay) {
    // 0.0001 of a day is 8.64 s. Adding 4 s (0.0000463 day) gives 45366.4375463, which stays
    // .4375. Adding 5 s (0.0000579 day) gives 45366.4375579, which rounds to .4376.
    EXPECT_EQ(DateConditionText(45366.4375), "45366.43750000");
    EXPECT_EQ(DateConditionText(45366.4375 + 4.0 / 86400), "45366.43750000");  // 4 s later
    EXPECT_EQ(DateConditionText(45366.4375 + 5.0 / 86400), "45366.43760000");  // 5 s later
    EXPECT_EQ(DateConditionText(0), "0.00000000");
    EXPECT_EQ(DateConditionText(-1.25), "-1.25000000");
}

TEST_F(Conditions, IntegerAndCurrencyConditionsRunAsScripts) {
    // Lower-case field names still find MSGSIZE. 12.345 and "-0,005" compare as 12.35 and -0.01,
    // which is rounding to two places with halves away from zero.
    Row(std::string("abc"), std::int64_t{15}, DateTimeValue{45366.4375}, 12.345);
    struct Case {
        const char* item;
        bool expected;
    } cases[] = {
        {"i|and|MSGSIZE|between|10|20", true},
        {"i|and|MSGSIZE|not between|10|20", false},
        {"i|and|MSGSIZE|between|16|20", false},
        {"i|and|MSGSIZE|=|15|", true},
        {"i|and|MSGSIZE|>|15|", false},
        {"i|and|MSGSIZE|<=|3*5|", true},
        {"i|and|msgsize|<>|14|", true},
        {"c|and|RATIO|=|12.35|", true},  // 12.345 is compared as 12.35
        {"c|and|RATIO|<|12.35|", false},
        {"c|and|RATIO|between|12|13", true},
        {"i|and|MSGSIZE|?|1 = 1|", true},
        {"i|and|MSGSIZE|?|1 = 2|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(Eval({c.item}), c.expected);
    }
    // The integer column holds text and the currency column holds text with a decimal comma, both
    // read through the RowValue conversions.
    Row(std::string("abc"), std::string(" 42 "), DateTimeValue{0}, std::string("-0,005"));
    EXPECT_TRUE(Eval({"i|and|MSGSIZE|=|42|"}));  // a text is read as a number
    EXPECT_TRUE(Eval({"c|and|RATIO|=|-0.01|"}));
}

TEST_F(Conditions, DateConditionsCompareToAboutEightSeconds) {
    // 3 s after midnight is 0.0000347 day, which rounds to 45366.0000 and equals the bare date.
    // 45657.25 is six hours past the 31.12.2024 upper bound, so it falls outside.
    const double march15 = 45366.0;  // 15.03.2024 00:00
    struct Case {
        double stamp;
        const char* item;
        bool expected;
    } cases[] = {
        // The worked example: received 15.03.2024 10:30.
        {march15 + 0.4375, "d|and|RECVDT|between|01.01.2024|31.12.2024", true},
        {march15 + 0.4375, "d|and|RECVDT|not between|01.01.2024|31.12.2024", false},
        {march15, "d|and|RECVDT|=|15.03.2024|", true},
        {march15 + 0.4375, "d|and|RECVDT|=|15.03.2024|", false},
        {march15 + 3.0 / 86400, "d|and|RECVDT|=|15.03.2024|", true},  // 3 s after midnight rounds to it
        {45657.0, "d|and|RECVDT|between|01.01.2024|31.12.2024", true},  // 31.12.2024 00:00
        {45657.25, "d|and|RECVDT|between|01.01.2024|31.12.2024", false},
        {march15 + 0.4375, "d|and|RECVDT|>=|15.03.2024|", true},
        {march15 + 0.4375, "d|and|RECVDT|<|15.03.2024|", false},
        {march15 + 0.4375, "d|and|RECVDT|?|1 = 1|", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Row(std::string("abc"), std::int64_t{0}, DateTimeValue{c.stamp});
        EXPECT_EQ(Eval({c.item}), c.expected);
    }
}

TEST_F(Conditions, CronIntervalsSeeTheExactTime) {
    // The six cron fields are second, minute, hour, day, month and weekday, and the interval sees
    // the unrounded stamp.
    Row(std::string("abc"), std::int64_t{0}, DateTimeValue{45366.4375});  // a Friday, 10:30:00
    EXPECT_TRUE(Eval({"d|and|RECVDT|cron|* * 10 * * *|"}));
    EXPECT_FALSE(Eval({"d|and|RECVDT|cron|* * 11 * * *|"}));
    EXPECT_TRUE(Eval({"d|and|RECVDT|CRON|* 30 10 15 3 *|"}));
    // 10:30:04 rounds to 10:30:00 for comparisons but not for intervals.
    Row(std::string("abc"), std::int64_t{0}, DateTimeValue{45366.4375 + 4.0 / 86400});
    EXPECT_FALSE(Eval({"d|and|RECVDT|cron|0 30 10 * * *|"}));
    EXPECT_TRUE(Eval({"d|and|RECVDT|cron|4 30 10 * * *|"}));
}

TEST_F(Conditions, BadValuesAndFormulasAreErrors) {
    Row(std::string("abc"));
    // Cases that throw: an incomplete formula, an unknown function, an impossible date, a stray
    // quote, a formula that is not a boolean, and between without its second value.
    for (const char* item : {"i|and|MSGSIZE|?|1 = |", "i|and|MSGSIZE|=|nosuchfunction(1)|",
                             "d|and|RECVDT|=|32.13.2024|", "d|and|RECVDT|=|15.03.2024'|",
                             "i|and|MSGSIZE|?|'text'|", "c|and|RATIO|between|1|"}) {
        SCOPED_TRACE(item);
        EXPECT_THROW(Eval({item}), Error);
    }
}

TEST(OperatorTables, LookupIsExactAndCaptionsAreCp1251) {
    // FindOperator matches the op text exactly, so "CRON" is not found, and integers have no cron
    // operator. FieldCaption returns its caption for a known field and the bare name otherwise.
    EXPECT_EQ(FindOperator(StringOps(), "^%REGEX%")->Caption, W("начинается с"));
    EXPECT_EQ(FindOperator(DateOps(), "cron")->Caption, W("в интервале"));
    EXPECT_EQ(FindOperator(DateOps(), "CRON"), nullptr);
    EXPECT_EQ(FindOperator(IntegerOps(), "cron"), nullptr);
    EXPECT_EQ(FindOperator(CurrencyOps(), "not between")->ArgCount, 2);
    EXPECT_EQ(FieldCaption("RECVDT"), W("ПОЛУЧЕНО(ДАТА)"));
    EXPECT_EQ(FieldCaption("MSGSIZE"), "MSGSIZE");
}

}  // namespace
}  // namespace qb
