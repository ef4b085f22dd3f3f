#pragma once
// The script expressions that decide integer, currency and date conditions. The message's
// value is written as a number and the user's values are inserted exactly as typed, so a
// value may itself be any expression of the script language.

#include <string>
#include <string_view>

#include "text/DateTime.h"

namespace qb {

class TTerm;

// For integer and currency conditions, with the message's value written out:
//   "between"      (v >= V1) and (v <= V2)
//   "not between"  not ((v >= V1) and (v <= V2))
//   "?"            V1 (the formula; it does not see the message's value)
//   any other op   v op V1
std::string NumberConditionExpression(std::string_view valueText, const TTerm& term);

// For date conditions other than "cron", with the values read by strtodate:
//   "between"      (d >= strtodate('V1')) and (d <= strtodate('V2'))
//   "not between"  not (...)
//   "?"            V1
//   any other op   d op strtodate('V1')
std::string DateConditionExpression(std::string_view dateText, const TTerm& term);

// A date-time rounded to 1/10000 of a day (about 8.6 s), half to even, written with
// eight decimals and "." ("45366.43750000"); "0" when it cannot be written.
std::string DateConditionText(TDateTime value);

// The statement that hands an expression's value to the condition: "result := E;".
std::string ConditionScript(std::string_view expression);

}  // namespace qb
