#pragma once
// Dates and times as text, in the formats of the Russian locale: short date "dd.mm.yyyy",
// long time "h:nn:ss", short time "h:nn", "." between date parts and ":" between time
// parts. The readers throw ScriptFault on a text they cannot read.

#include <string>
#include <string_view>

#include "text/DateTime.h"

namespace qb::script {

// "d.m.yyyy", "d.m.yy" (a two-digit year falls within 50 years back from now), or "d.m"
// (this year); blanks around it are allowed. Midnight of that date.
TDateTime ReadDate(std::string_view text);
// "h:n", "h:n:s" or "h:n:s.zzz", optionally followed by "am"/"pm". The time of day.
TDateTime ReadTime(std::string_view text);
// A date, optionally followed by blanks and a time; or a time alone.
TDateTime ReadDateTime(std::string_view text);

// Formats with the specifiers of the scripts' FormatDateTime: c d dd ddd dddd ddddd
// dddddd m mm mmm mmmm (minutes right after h) yy yyyy h hh n nn s ss z zzz t tt am/pm
// a/p ampm / : and quoted literals.
std::string FormatDateTimeText(std::string_view format, TDateTime value);

std::string DateToText(TDateTime value);      // "15.03.2024"
std::string TimeToText(TDateTime value);      // "9:05:00"
std::string DateTimeToText(TDateTime value);  // "15.03.2024 9:05:00"; the time left out at midnight

}  // namespace qb::script
