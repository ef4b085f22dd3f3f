// Date and time functions of sysutils and dateutils. Dates are reals counting days
// since 30 December 1899; spans and increments are computed in whole milliseconds, so
// that an hour added to a date does not drift. A text passed as a date is read as a
// number or else as a date (and time) text.

#include <cmath>
#include <cstdint>

#include "script/ScriptConvert.h"
#include "script/ScriptDateText.h"
#include "script/ScriptFault.h"
#include "script/ScriptLibrary.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"

namespace qb::script {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kMsPerHour = 3600000;
constexpr std::int64_t kMsPerMinute = 60000;
// 01.01.0001 and the day after 31.12.9999.
constexpr double kFirstDate = -693593.0;
constexpr double kAfterLastDate = 2958466.0;

// The negated comparison also rejects NaN, for which both comparisons are false; a valid value is
// returned unchanged.
TDateTime checkedDate(double value) {
    // Before the epoch the fraction counts forward, so all of 01.01.0001 lies above kFirstDate - 1.
    if (!(value > kFirstDate - 1 && value < kAfterLastDate)) throw ScriptFault(W("недопустимая дата"));
    return value;
}

// A string is tried first as a number ("45000.5"), then as date text, where ReadDateTime throws
// ScriptFault if it cannot read it; other values go through ToFloat and the range check.
TDateTime dateArg(ScriptArgs a, std::size_t i) {
    const ScriptValue& v = a[i];
    if (v.IsString()) {
        double d = 0;
        if (TryTextToFloat(v.AsString(), d)) return checkedDate(d);
        return ReadDateTime(v.AsString());
    }
    return checkedDate(ToFloat(v));
}

// An optional argument: it is used only when the call passed it, else the fallback.
std::int64_t intArg(ScriptArgs a, std::size_t i, std::int64_t fallback) { return a.size() > i ? ToInt(a[i]) : fallback; }

// The time line in milliseconds. Before the epoch the fraction of a date still counts
// forward from its midnight, so -1.25 is 29.12.1899 06:00.
std::int64_t toMs(TDateTime d) {
    // Example: -1.25 gives whole -1 and fraction 0.25, so -86400000 + 21600000 = -64800000 ms;
    // fabs is what makes the fraction count forward before the epoch.
    double whole = std::trunc(d);
    return static_cast<std::int64_t>(whole) * kMsPerDay + std::llround(std::fabs(d - whole) * kMsPerDay);
}

TDateTime fromMs(std::int64_t ms) {
    std::int64_t days = ms / kMsPerDay, rest = ms % kMsPerDay;
    // Turns C++ truncating division into floor division so rest lies in [0, one day). Example:
    // -64800000 gives days -1 and rest 21600000.
    if (rest < 0) --days, rest += kMsPerDay;
    double fraction = static_cast<double>(rest) / kMsPerDay;
    // Rebuilds the forward-counting form: days -1 with fraction 0.25 gives -1.25, matching toMs.
    return checkedDate(days >= 0 ? days + fraction : days - fraction);
}

TDateTime encode(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t h = 0, std::int64_t n = 0,
                 std::int64_t s = 0, std::int64_t ms = 0) {
    // A month or day out of range is passed as 0, so a huge int64 cannot wrap into a valid value
    // on the narrowing cast.
    if (y < 1 || y > 9999 || !IsValidDate(static_cast<int>(y), static_cast<int>(m > 0 && m <= 12 ? m : 0),
                                          static_cast<int>(d > 0 && d <= 31 ? d : 0)))
        throw ScriptFault(W("неверная дата"));
    // No carrying between time parts: 60 seconds or 24 hours is an error, not the next minute or
    // day.
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        throw ScriptFault(W("неверное время"));
    return EncodeDateTime({static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(h),
                           static_cast<int>(n), static_cast<int>(s), static_cast<int>(ms)});
}

DateTimeParts parts(ScriptArgs a) { return DecodeDateTime(dateArg(a, 0)); }
double today() { return std::trunc(NowLocal()); }

TDateTime addMs(ScriptArgs a, std::int64_t unit) {
    std::int64_t count = intArg(a, 1, 1), delta = 0, sum = 0;
    // count defaults to 1, so IncDay(d) is one day later. Overflow of both the product and the sum
    // is reported as an invalid date, and fromMs range-checks the result. Example: IncHour(1.0, 2)
    // gives 86400000 + 7200000 = 93600000 ms, which is 1 + 1/12.
    if (__builtin_mul_overflow(count, unit, &delta) || __builtin_add_overflow(toMs(dateArg(a, 0)), delta, &sum))
        throw ScriptFault(W("недопустимая дата"));
    return fromMs(sum);
}

TDateTime addMonths(TDateTime d, std::int64_t months) {
    // Any count past the whole calendar (10,000 years) leaves it; checked first so the
    // sum below cannot overflow.
    constexpr std::int64_t kCalendarMonths = 10000 * 12;
    if (months > kCalendarMonths || months < -kCalendarMonths) throw ScriptFault(W("недопустимая дата"));
    DateTimeParts p = DecodeDateTime(d);
    // Months are counted from year 0. Example: 31.01.2024 plus 1 gives total 24289, so year 2024,
    // month 2, and the day is cut to 29; the time of day is kept. A total below 12 means year 0
    // and one at 120000 or above means year 10000, both outside the calendar.
    std::int64_t total = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + months;
    if (total < 12 || total >= 10000 * 12) throw ScriptFault(W("недопустимая дата"));
    p.year = static_cast<int>(total / 12);
    p.month = static_cast<int>(total % 12) + 1;
    p.day = std::min(p.day, DaysInMonth(p.year, p.month));
    return EncodeDateTime(p);
}

std::int64_t spanMs(ScriptArgs a) {
    // Callers divide the absolute span with truncation, so 1.9 days counts as 1 in DaysBetween.
    std::int64_t d = toMs(dateArg(a, 0)) - toMs(dateArg(a, 1));
    return d < 0 ? -d : d;
}

// trunc gives the day's midnight on both sides of the epoch, because the fraction counts forward
// from it: -1.25 becomes -1.
TDateTime dayStart(TDateTime d) { return std::trunc(d); }
// Midnight plus one day minus 1 ms, built in milliseconds so the result is the double nearest
// 23:59:59.999 of that day.
TDateTime dayEnd(TDateTime d) { return fromMs(toMs(std::trunc(d)) + kMsPerDay - 1); }

ScriptValue fNow(ScriptArgs) { return NowLocal(); }
ScriptValue fDate(ScriptArgs) { return today(); }
ScriptValue fTime(ScriptArgs) {
    double now = NowLocal();
    return now - std::trunc(now);
}
ScriptValue fYesterday(ScriptArgs) { return today() - 1; }
ScriptValue fTomorrow(ScriptArgs) { return today() + 1; }
ScriptValue fEncodeDate(ScriptArgs a) { return encode(ToInt(a[0]), ToInt(a[1]), ToInt(a[2])); }
ScriptValue fEncodeTime(ScriptArgs a) {
    // A time alone is encoded on day 0 of the date line, so the result is just the fraction of the
    // day.
    return encode(1899, 12, 30, ToInt(a[0]), ToInt(a[1]), ToInt(a[2]), ToInt(a[3]));
}
ScriptValue fEncodeDateTime(ScriptArgs a) {
    return encode(ToInt(a[0]), ToInt(a[1]), ToInt(a[2]), ToInt(a[3]), ToInt(a[4]), ToInt(a[5]), ToInt(a[6]));
}
ScriptValue fStrToDate(ScriptArgs a) { return ReadDate(ToText(a[0])); }
ScriptValue fStrToTime(ScriptArgs a) { return ReadTime(ToText(a[0])); }
ScriptValue fStrToDateTime(ScriptArgs a) { return ReadDateTime(ToText(a[0])); }
ScriptValue fStrToDateDef(ScriptArgs a) {
    // Any ScriptFault from reading the text selects the fallback, which is read with dateArg and
    // can itself throw.
    try {
        return ReadDate(ToText(a[0]));
    } catch (const ScriptFault&) {
        return dateArg(a, 1);
    }
}
ScriptValue fStrToDateTimeDef(ScriptArgs a) {
    try {
        return ReadDateTime(ToText(a[0]));
    } catch (const ScriptFault&) {
        return dateArg(a, 1);
    }
}
ScriptValue fDateToStr(ScriptArgs a) { return DateToText(dateArg(a, 0)); }
ScriptValue fTimeToStr(ScriptArgs a) { return TimeToText(dateArg(a, 0)); }
ScriptValue fDateTimeToStr(ScriptArgs a) { return DateTimeToText(dateArg(a, 0)); }
ScriptValue fFormatDateTime(ScriptArgs a) { return FormatDateTimeText(ToText(a[0]), dateArg(a, 1)); }
ScriptValue fDayOfWeek(ScriptArgs a) { return DayOfWeek(dateArg(a, 0)); }
// Shifts the DayOfWeek number down by one and wraps 1 to 7: 1 gives (1+5)%7+1 = 7, 2 gives 1, 7
// gives 6.
ScriptValue fDayOfTheWeek(ScriptArgs a) { return (DayOfWeek(dateArg(a, 0)) + 5) % 7 + 1; }
ScriptValue fIncMonth(ScriptArgs a) { return addMonths(dateArg(a, 0), intArg(a, 1, 1)); }
ScriptValue fIncYear(ScriptArgs a) {
    std::int64_t years = intArg(a, 1, 1);
    // Checked before multiplying by 12, so years*12 stays within addMonths's own limit; 29
    // February lands on the 28th in a non-leap target year.
    if (years > 10000 || years < -10000) throw ScriptFault(W("недопустимая дата"));
    return addMonths(dateArg(a, 0), years * 12);
}
// Reduced modulo 400 before the cast to int so a large int64 cannot wrap; the Gregorian leap
// pattern repeats every 400 years.
ScriptValue fIsLeapYear(ScriptArgs a) { return IsLeapYear(static_cast<int>(ToInt(a[0]) % 400)); }
ScriptValue fIsValidDate(ScriptArgs a) {
    std::int64_t y = ToInt(a[0]), m = ToInt(a[1]), d = ToInt(a[2]);
    // Ranges are checked in int64 before the narrowing casts, so a huge argument yields false
    // instead of wrapping, and no fault is thrown as it is in encode.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31 &&
           IsValidDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}
ScriptValue fYearOf(ScriptArgs a) { return parts(a).year; }
ScriptValue fMonthOf(ScriptArgs a) { return parts(a).month; }
ScriptValue fDayOf(ScriptArgs a) { return parts(a).day; }
ScriptValue fHourOf(ScriptArgs a) { return parts(a).hour; }
ScriptValue fMinuteOf(ScriptArgs a) { return parts(a).minute; }
ScriptValue fSecondOf(ScriptArgs a) { return parts(a).second; }
ScriptValue fMilliSecondOf(ScriptArgs a) { return parts(a).millisecond; }
ScriptValue fDayOfTheYear(ScriptArgs a) {
    TDateTime d = dateArg(a, 0);
    DateTimeParts p = DecodeDateTime(d);
    // Whole days since 1 January of the same year plus 1, so 1 January is day 1 and 31 December of
    // a leap year is 366.
    return static_cast<std::int64_t>(std::trunc(d) - EncodeDateTime({p.year, 1, 1, 0, 0, 0, 0})) + 1;
}
ScriptValue fDaysInMonth(ScriptArgs a) {
    DateTimeParts p = parts(a);
    return DaysInMonth(p.year, p.month);
}
ScriptValue fDaysBetween(ScriptArgs a) { return spanMs(a) / kMsPerDay; }
ScriptValue fWeeksBetween(ScriptArgs a) { return spanMs(a) / (7 * kMsPerDay); }
ScriptValue fHoursBetween(ScriptArgs a) { return spanMs(a) / kMsPerHour; }
ScriptValue fMinutesBetween(ScriptArgs a) { return spanMs(a) / kMsPerMinute; }
ScriptValue fSecondsBetween(ScriptArgs a) { return spanMs(a) / 1000; }
ScriptValue fIncDay(ScriptArgs a) { return addMs(a, kMsPerDay); }
ScriptValue fIncWeek(ScriptArgs a) { return addMs(a, 7 * kMsPerDay); }
ScriptValue fIncHour(ScriptArgs a) { return addMs(a, kMsPerHour); }
ScriptValue fIncMinute(ScriptArgs a) { return addMs(a, kMsPerMinute); }
ScriptValue fIncSecond(ScriptArgs a) { return addMs(a, 1000); }
ScriptValue fStartOfTheDay(ScriptArgs a) { return dayStart(dateArg(a, 0)); }
ScriptValue fEndOfTheDay(ScriptArgs a) { return dayEnd(dateArg(a, 0)); }
ScriptValue fStartOfTheMonth(ScriptArgs a) {
    DateTimeParts p = parts(a);
    return EncodeDateTime({p.year, p.month, 1, 0, 0, 0, 0});
}
ScriptValue fEndOfTheMonth(ScriptArgs a) {
    DateTimeParts p = parts(a);
    // Encodes the month's last day, then moves to its last millisecond.
    return dayEnd(EncodeDateTime({p.year, p.month, DaysInMonth(p.year, p.month), 0, 0, 0, 0}));
}
ScriptValue fStartOfTheYear(ScriptArgs a) { return EncodeDateTime({parts(a).year, 1, 1, 0, 0, 0, 0}); }
ScriptValue fEndOfTheYear(ScriptArgs a) { return dayEnd(EncodeDateTime({parts(a).year, 12, 31, 0, 0, 0, 0})); }
ScriptValue fDateOf(ScriptArgs a) { return dayStart(dateArg(a, 0)); }
ScriptValue fTimeOf(ScriptArgs a) {
    TDateTime d = dateArg(a, 0);
    // fabs yields the forward-counting fraction before the epoch too: -1.25 gives 0.25.
    return std::fabs(d - std::trunc(d));
}
// Same day when the integer parts match; the times are ignored.
ScriptValue fIsSameDay(ScriptArgs a) { return std::trunc(dateArg(a, 0)) == std::trunc(dateArg(a, 1)); }

// Library tags for the table rows below.
constexpr unsigned S = kLibSysUtils, D = kLibDateUtils;

// Each row holds the lower-case name, library tag, minimum and maximum argument count, and
// handler; optional second arguments go with a maximum of 2, and "today" reuses fDate.
const ScriptFunction kFunctions[] = {
    {"now", S, 0, 0, fNow},
    {"date", S, 0, 0, fDate},
    {"time", S, 0, 0, fTime},
    {"encodedate", S, 3, 3, fEncodeDate},
    {"encodetime", S, 4, 4, fEncodeTime},
    {"strtodate", S, 1, 1, fStrToDate},
    {"strtotime", S, 1, 1, fStrToTime},
    {"strtodatetime", S, 1, 1, fStrToDateTime},
    {"strtodatedef", S, 2, 2, fStrToDateDef},
    {"strtodatetimedef", S, 2, 2, fStrToDateTimeDef},
    {"datetostr", S, 1, 1, fDateToStr},
    {"timetostr", S, 1, 1, fTimeToStr},
    {"datetimetostr", S, 1, 1, fDateTimeToStr},
    {"formatdatetime", S, 2, 2, fFormatDateTime},
    {"dayofweek", S, 1, 1, fDayOfWeek},
    {"incmonth", S, 1, 2, fIncMonth},
    {"isleapyear", S, 1, 1, fIsLeapYear},
    {"today", D, 0, 0, fDate},
    {"yesterday", D, 0, 0, fYesterday},
    {"tomorrow", D, 0, 0, fTomorrow},
    {"encodedatetime", D, 7, 7, fEncodeDateTime},
    {"isvaliddate", D, 3, 3, fIsValidDate},
    {"yearof", D, 1, 1, fYearOf},
    {"monthof", D, 1, 1, fMonthOf},
    {"dayof", D, 1, 1, fDayOf},
    {"hourof", D, 1, 1, fHourOf},
    {"minuteof", D, 1, 1, fMinuteOf},
    {"secondof", D, 1, 1, fSecondOf},
    {"millisecondof", D, 1, 1, fMilliSecondOf},
    {"dayoftheweek", D, 1, 1, fDayOfTheWeek},
    {"dayoftheyear", D, 1, 1, fDayOfTheYear},
    {"daysinmonth", D, 1, 1, fDaysInMonth},
    {"daysbetween", D, 2, 2, fDaysBetween},
    {"weeksbetween", D, 2, 2, fWeeksBetween},
    {"hoursbetween", D, 2, 2, fHoursBetween},
    {"minutesbetween", D, 2, 2, fMinutesBetween},
    {"secondsbetween", D, 2, 2, fSecondsBetween},
    {"incday", D, 1, 2, fIncDay},
    {"incweek", D, 1, 2, fIncWeek},
    {"inchour", D, 1, 2, fIncHour},
    {"incminute", D, 1, 2, fIncMinute},
    {"incsecond", D, 1, 2, fIncSecond},
    {"incyear", D, 1, 2, fIncYear},
    {"startoftheday", D, 1, 1, fStartOfTheDay},
    {"endoftheday", D, 1, 1, fEndOfTheDay},
    {"startofthemonth", D, 1, 1, fStartOfTheMonth},
    {"endofthemonth", D, 1, 1, fEndOfTheMonth},
    {"startoftheyear", D, 1, 1, fStartOfTheYear},
    {"endoftheyear", D, 1, 1, fEndOfTheYear},
    {"dateof", D, 1, 1, fDateOf},
    {"timeof", D, 1, 1, fTimeOf},
    {"issameday", D, 2, 2, fIsSameDay},
};

}  // namespace

// kFunctions has static storage, so the returned span stays valid for the life of the program.
std::span<const ScriptFunction> DateFunctions() { return kFunctions; }

}  // namespace qb::script
