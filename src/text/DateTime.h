#pragma once
// Date-time values as the stored formats and scripts count them: days since
// 30 December 1899 (midnight), the fraction being the time of day.

#include <cstdint>
#include <string>

namespace qb {

using TDateTime = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Throws qb::Error on an invalid date or time.
TDateTime EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(TDateTime value);

// The local wall-clock time now.
TDateTime NowLocal();
DateTimeParts NowLocalParts();

// 1 = Sunday .. 7 = Saturday, as the date functions of the scripts count.
int DayOfWeek(TDateTime value);

// "dd.mm.yyyy hh:nn:ss"
std::string FormatStamp(const DateTimeParts& parts);

}  // namespace qb
