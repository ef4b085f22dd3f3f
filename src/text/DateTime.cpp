/*
 * Converts between calendar parts and the TDateTime double, whose whole part counts days from the
 * 1899-12-30 epoch and whose fraction is the time of day. daysFromCivil and civilFromDays map
 * dates to and from a linear day count on the proleptic Gregorian calendar, and kEpochOffset moves
 * that count so that the epoch is day 0. EncodeDateTime validates its parts first and
 * DecodeDateTime reverses it, carrying a fraction that rounds to a full day into the next day. The
 * current local time, the weekday and a dd.mm.yyyy stamp are built on the same pair of functions.
 */
#include "text/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {
namespace {

// Day fractions are converted through whole milliseconds, the smallest unit DateTimeParts keeps.
constexpr double kMsPerDay = 86400000.0;

// Days from 0001-01-01 of the proleptic Gregorian calendar to the given date.
long daysFromCivil(int y, int m, int d) {
    // Counts years from March, so the leap day falls at the end of a year and the month lengths
    // before it are fixed.
    y -= m <= 2;
    // 146097 is the number of days in 400 Gregorian years; the subtraction makes the division
    // round down for negative years.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The count returned is relative to 1970-01-01; callers use only differences against
    // kEpochOffset, so that base cancels out.
    return era * 146097 + doe - 719468;  // days since 1970-01-01
}

// The inverse of daysFromCivil: takes a day count relative to 1970-01-01 and fills year, month and
// day.
void civilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before them, so the civil year is one
    // more.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The day number of the epoch, subtracted when encoding and added back when decoding.
const long kEpochOffset = daysFromCivil(1899, 12, 30);

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An out-of-range month gives 0 days, so IsValidDate rejects any day for it.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
    if (!IsValidDate(p.year, p.month, p.day) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        throw Error(W("Неверная дата или время"));
    // Two days after the epoch at noon gives days 2 and time 43200000 ms, so the result is 2.5.
    double days = static_cast<double>(daysFromCivil(p.year, p.month, p.day) - kEpochOffset);
    double time = ((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond;
    // Before the epoch the fraction still counts forward from midnight.
    return days >= 0 ? days + time / kMsPerDay : days - time / kMsPerDay;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    DateTimeParts p;
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    long long ms = std::llround(frac * kMsPerDay);
    // A fraction that rounds to 86400000 ms is midnight of the next day away from zero; ms becomes
    // 0 and the whole part moves by one.
    if (ms >= static_cast<long long>(kMsPerDay)) {
        ms -= static_cast<long long>(kMsPerDay);
        whole += value >= 0 ? 1 : -1;
    }
    civilFromDays(static_cast<long>(whole) + kEpochOffset, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(ms % 1000);
    long long secs = ms / 1000;
    p.second = static_cast<int>(secs % 60);
    p.minute = static_cast<int>((secs / 60) % 60);
    p.hour = static_cast<int>(secs / 3600);
    return p;
}

DateTimeParts NowLocalParts() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The milliseconds come from the same time point as the seconds, so the parts never mix two
    // readings of the clock.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

TDateTime NowLocal() { return EncodeDateTime(NowLocalParts()); }

// Day 0 (the epoch) gives remainder 0 and the result 7; day 1 gives remainder 1 and the result 1.
int DayOfWeek(TDateTime value) {
    long days = static_cast<long>(std::floor(value));
    // 30.12.1899 was a Saturday (7).
    long r = ((days % 7) + 7) % 7;
    return static_cast<int>((r + 6) % 7) + 1;
}

std::string FormatStamp(const DateTimeParts& p) {
    char buf[32];
    // For valid parts the stamp takes 19 characters, well inside the 32-byte buffer.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute, p.second);
    return buf;
}

}  // namespace qb
