/*
 * Converts a row value to text, a 32-bit integer, a four-decimal fixed-point number or a date-time
 * by dispatching on the variant's alternative. Text input goes through helpers that trim control
 * characters first and accept a comma or a dot as the decimal separator. Doubles are rounded half
 * to even and range-checked before any cast to an integer. Each conversion reports failure by
 * returning false.
 */
#include "rules/RowValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "script/ScriptConvert.h"
#include "text/Error.h"
#include "text/Trim.h"

namespace qb {
namespace {

// A whole or decimal number with "." or "," as the separator, optional sign and exponent.
bool ParseNumber(std::string_view text, double& result) {
    // Commas become dots, so "1,5" and "1.5" both read as 1.5. The whole trimmed text must be
    // consumed, so "1,5 kg" fails.
    std::string s(TrimControls(text));
    if (s.empty()) return false;
    for (char& c : s)
        if (c == ',') c = '.';
    const char* begin = s.data();
    // from_chars does not take a leading '+', so one is skipped by hand.
    if (*begin == '+') ++begin;
    auto [end, ec] = std::from_chars(begin, s.data() + s.size(), result);
    // isfinite rejects "inf" and "nan", which from_chars would accept.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(result);
}

bool RoundToInt64(double v, std::int64_t& result) {
    double r = std::nearbyint(v);  // the default rounding mode: half to even
    // The bound is 2^63: r must be below it for the cast to be defined, and NaN fails both
    // comparisons. With half to even, 2.5 gives 2 and 3.5 gives 4.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return false;
    result = static_cast<std::int64_t>(r);
    return true;
}

bool FitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

std::string DateText(TDateTime v) {
    DateTimeParts p = DecodeDateTime(v);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
    std::string s = buf;
    // Midnight drops the time. Otherwise the hour is left unpadded, as in " 9:05:07".
    if (p.hour != 0 || p.minute != 0 || p.second != 0) {
        std::snprintf(buf, sizeof buf, " %d:%02d:%02d", p.hour, p.minute, p.second);
        s += buf;
    }
    return s;
}

// "dd.mm.yyyy" optionally followed by " hh:nn" or " hh:nn:ss".
bool ParseDateText(std::string_view text, TDateTime& result) {
    std::string s(TrimControls(text));
    DateTimeParts p;
    int used = 0;
    // %n records how many characters the date used, so the remainder can be checked on its own.
    if (std::sscanf(s.c_str(), "%2d.%2d.%4d%n", &p.day, &p.month, &p.year, &used) != 3) return false;
    std::string rest(TrimControls(std::string_view(s).substr(used)));
    if (!rest.empty()) {
        int n = 0;
        p.second = 0;
        // The second %n overwrites n only when seconds are read; with "hh:nn" alone got is 2 and n
        // stops after the minutes. n must reach the end of the rest, so trailing text fails.
        int got = std::sscanf(rest.c_str(), "%2d:%2d%n:%2d%n", &p.hour, &p.minute, &n, &p.second, &n);
        if (got < 2 || static_cast<size_t>(n) != rest.size()) return false;
    }
    // Ranges are checked before EncodeDateTime, and its Error is also turned into false.
    if (!IsValidDate(p.year, p.month, p.day) || p.hour > 23 || p.minute > 59 || p.second > 59) return false;
    try {
        result = EncodeDateTime(p);
    } catch (const Error&) {
        return false;
    }
    return true;
}

}  // namespace

bool ValueToText(const RowValue& v, std::string& text) {
    if (auto* s = std::get_if<std::string>(&v)) {
        text = *s;
    } else if (auto* i = std::get_if<std::int64_t>(&v)) {
        text = std::to_string(*i);
    } else if (auto* d = std::get_if<double>(&v)) {
        // A non-finite double is written as "0" instead of failing.
        text = std::isfinite(*d) ? script::FloatToText(*d) : "0";
    } else if (auto* t = std::get_if<DateTimeValue>(&v)) {
        text = DateText(t->value);
    } else {
        return false;
    }
    return true;
}

bool ValueToInt32(const RowValue& v, std::int32_t& result) {
    std::int64_t whole = 0;
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        whole = *i;
    } else if (auto* d = std::get_if<double>(&v)) {
        if (!RoundToInt64(*d, whole)) return false;
    } else if (auto* t = std::get_if<DateTimeValue>(&v)) {
        // A date-time becomes its day count rounded half to even, so 3.5 (noon of day 3) gives 4.
        if (!RoundToInt64(t->value, whole)) return false;
    } else if (auto* s = std::get_if<std::string>(&v)) {
        double number = 0;
        // The text "2,5" parses to 2.5 and rounds to 2; "3000000000" parses but fails the 32-bit
        // check below.
        if (!ParseNumber(*s, number) || !RoundToInt64(number, whole)) return false;
    } else {
        return false;
    }
    if (!FitsInt32(whole)) return false;
    result = static_cast<std::int32_t>(whole);
    return true;
}

bool ValueToFixed4(const RowValue& v, std::int64_t& result) {
    // The fixed-point type holds about +-9.2e14 with four decimals.
    constexpr std::int64_t kMaxWhole = std::numeric_limits<std::int64_t>::max() / 10000;
    double number = 0;
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        // Integers are scaled exactly, without going through a double. kMaxWhole is
        // 922337203685477, the largest whole part whose product by 10000 still fits in 64 bits.
        if (*i > kMaxWhole || *i < -kMaxWhole) return false;
        result = *i * 10000;
        return true;
    }
    if (auto* d = std::get_if<double>(&v)) {
        number = *d;
    } else if (auto* t = std::get_if<DateTimeValue>(&v)) {
        number = t->value;
    } else if (auto* s = std::get_if<std::string>(&v)) {
        if (!ParseNumber(*s, number)) return false;
    } else {
        return false;
    }
    // Other kinds are scaled as doubles and then rounded: 1.23456 becomes 12345.6 and then 12346.
    // A product at or beyond 2^63 fails the range check.
    return RoundToInt64(number * 10000.0, result);
}

bool ValueToDateTime(const RowValue& v, TDateTime& result) {
    if (auto* t = std::get_if<DateTimeValue>(&v)) {
        result = t->value;
    } else if (auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d)) return false;
        result = *d;
    } else if (auto* i = std::get_if<std::int64_t>(&v)) {
        // An integer is taken as a day count.
        result = static_cast<double>(*i);
    } else if (auto* s = std::get_if<std::string>(&v)) {
        // Text must match the date format, so a plain number such as "45000" fails.
        return ParseDateText(*s, result);
    } else {
        return false;
    }
    return true;
}

}  // namespace qb
