#pragma once
// One column value of the current row, as a condition reads it, and its conversions to
// the kinds of value the four condition types compare. A conversion that cannot be made
// (SQL NULL included) returns false; the caller then uses its own fallback.

#include <cstdint>
#include <string>
#include <variant>

#include "text/DateTime.h"

namespace qb {

// A date, time or timestamp column value (days since 30.12.1899).
struct DateTimeValue {
    TDateTime value = 0;
    bool operator==(const DateTimeValue&) const = default;
};

// monostate is SQL NULL; text is Windows-1251 bytes.
using RowValue = std::variant<std::monostate, std::int64_t, double, std::string, DateTimeValue>;

inline bool IsNullValue(const RowValue& v) { return std::holds_alternative<std::monostate>(v); }

// Integers in decimal, floats as the scripts write them ("1,5": the Russian decimal comma,
// up to 15 significant digits), dates as "dd.mm.yyyy" followed by " h:nn:ss" unless the time is midnight.
bool ValueToText(const RowValue& v, std::string& text);
// A 32-bit signed integer; floats and dates are rounded half to even, a text is read as
// a whole or decimal number. Values outside 32 bits fail.
bool ValueToInt32(const RowValue& v, std::int32_t& result);
// A fixed-point number with four decimals (1.5 is 15000), rounded half to even.
bool ValueToFixed4(const RowValue& v, std::int64_t& result);
// A date-time number; a text must read as "dd.mm.yyyy[ hh:nn[:ss]]".
bool ValueToDateTime(const RowValue& v, TDateTime& result);

}  // namespace qb
