#pragma once
// The cron designer's side of an interval text: a line taken apart into what its
// editors show (the values and step of minutes, hours and days; months and weekdays
// as check marks) and put together again, and a text split into its enabled and
// disabled lines. The seconds field is always "*" in a line the designer builds.
// All text is Windows-1251.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct TCronLineFields {
    std::string Minutes = "*";
    std::string MinuteStep;
    std::string Hours = "*";
    std::string HourStep;
    std::string Days = "*";
    std::string DayStep;
    std::array<bool, 12> Months{};   // item i is month i + 1
    std::array<bool, 7> Weekdays{};  // item i is day i + 1: Monday is 1, Sunday 7
};

// The field token of a value edit and a step edit: empty values or "0" give "*" (zero
// cannot be chosen as a single minute, hour or day); a step other than empty or "1"
// is appended as "+step". ("5-10", "2") gives "5-10+2"; ("", "15") gives "*+15".
std::string CronFieldText(std::string_view values, std::string_view step);
// The runs of checked items as numbers counted from 1: "1-3,6"; "*" when none is checked.
std::string CheckedRangesText(std::span<const bool> checked);
// "* minutes hours days months weekdays".
std::string BuildCronLine(const TCronLineFields& fields);

struct TLoadedCronLine {
    TCronLineFields Fields;
    // Set when a month or weekday part cannot be shown as check marks (not a number, a
    // step, a number outside the list such as weekday 0); loading stopped there and the
    // items checked before it stay checked.
    std::string Warning;
};
// The editors' contents for a line: split at every blank after trimming; the first
// field (seconds) is ignored, missing fields leave their editors at "any".
TLoadedCronLine LoadCronLine(std::string_view line);

struct TCronTextLines {
    std::vector<std::string> Enabled;
    std::vector<std::string> Disabled;  // without their leading "^"
};
// The non-empty lines of a text, each trimmed; a line starting with "^" is disabled.
TCronTextLines SplitCronText(std::string_view text);
// The enabled lines, then the disabled ones with "^" in front, joined by CR LF.
std::string JoinCronText(const TCronTextLines& lines);

}  // namespace qb
