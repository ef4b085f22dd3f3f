// Column values as the four condition types read them; a failed conversion is the
// caller's fallback, never an error.

#include <gtest/gtest.h>

#include "rules/RowValue.h"

namespace qb {
namespace {

// A null value fails every conversion, and a plain word fails each numeric and date conversion.
// Failure is only the false result that the caller's fallback acts on.
TEST(RowValue, ConversionsAndTheirFailures) {
    const RowValue null{}, text{std::string("abc")};
    std::string s;
    std::int32_t i = 0;
    std::int64_t f = 0;
    TDateTime d = 0;
    EXPECT_FALSE(ValueToText(null, s));
    EXPECT_FALSE(ValueToInt32(null, i));
    EXPECT_FALSE(ValueToFixed4(null, f));
    EXPECT_FALSE(ValueToDateTime(null, d));
    EXPECT_FALSE(ValueToInt32(text, i));
    EXPECT_FALSE(ValueToFixed4(text, f));
    EXPECT_FALSE(ValueToDateTime(text, d));

    // 2147483648 is one above the int32 maximum, so it fails. Doubles round half to even, so 12.5
    // gives 12 and 13.5 gives 14. Text is trimmed, read up to a comma, and may use an exponent. A
    // date gives its whole day number.
    struct IntCase {
        RowValue v;
        bool ok;
        std::int32_t expected;
    } ints[] = {
        {std::int64_t{-7}, true, -7},
        {std::int64_t{2147483648LL}, false, 0},
        {12.5, true, 12},  // half to even
        {13.5, true, 14},
        {std::string(" 42 "), true, 42},
        {std::string("2,5"), true, 2},
        {std::string("4e3"), true, 4000},
        {DateTimeValue{45366.4375}, true, 45366},
    };
    for (const IntCase& c : ints) {
        // Reset before each case, so that a conversion which succeeds without writing cannot pass
        // on the value left by the previous case.
        i = -1;
        EXPECT_EQ(ValueToInt32(c.v, i), c.ok);
        if (c.ok) {
            EXPECT_EQ(i, c.expected);
        }
    }

    // Fixed4 keeps four decimal places, so 12.345 is stored as 123450 and 5 as 50000. 2^62 times
    // 10000 overflows int64, so that conversion fails.
    EXPECT_TRUE(ValueToFixed4(12.345, f));
    EXPECT_EQ(f, 123450);
    EXPECT_TRUE(ValueToFixed4(std::int64_t{5}, f));
    EXPECT_EQ(f, 50000);
    EXPECT_FALSE(ValueToFixed4(std::int64_t{1} << 62, f));

    // 10:30 is 10.5 / 24 = 0.4375 of a day. It is added to day 45366. A date with no time gives
    // the bare day, while an impossible date or trailing text fails.
    EXPECT_TRUE(ValueToDateTime(std::string("15.03.2024 10:30"), d));
    EXPECT_DOUBLE_EQ(d, 45366.4375);
    EXPECT_TRUE(ValueToDateTime(std::string("15.03.2024"), d));
    EXPECT_DOUBLE_EQ(d, 45366.0);
    EXPECT_FALSE(ValueToDateTime(std::string("31.02.2024"), d));
    EXPECT_FALSE(ValueToDateTime(std::string("15.03.2024 10:30 x"), d));

    struct TextCase {
        RowValue v;
        const char* expected;
    } texts[] = {
        {std::int64_t{-15}, "-15"},
        {1.5, "1,5"},
        {DateTimeValue{45366.4375}, "15.03.2024 10:30:00"},
        {DateTimeValue{45366.0}, "15.03.2024"},
    };
    // Doubles are written with a comma for the decimal point. A date whose fraction is zero is
    // written without a time part.
    for (const TextCase& c : texts) {
        ASSERT_TRUE(ValueToText(c.v, s));
        EXPECT_EQ(s, c.expected);
    }
}

}  // namespace
}  // namespace qb
