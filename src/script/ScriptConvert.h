#pragma once
// Conversions between the kinds of script values, following the rules of variants:
// a text that reads as a number is a number, a real becomes an integer by rounding
// half to even, an empty value reads as 0, "" or false, and null converts to nothing.
// Every failure throws ScriptFault.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/ScriptValue.h"

namespace qb::script {

// Integer text: optional blanks and sign, decimal digits or "$" and hex digits.
bool TryTextToInt(std::string_view text, std::int64_t& out);
// Real text: optional blanks and sign, digits with "." or "," as the decimal separator,
// an optional exponent. Integer texts are accepted too.
bool TryTextToFloat(std::string_view text, double& out);
// A C-style decimal text ("-1.5e3"; "." only, no blanks) read independently of the
// process locale; false when it does not fit a double. A value too small for a double
// reads as 0.
bool ParseDecimal(std::string_view plain, double& out);

// Real to text as the Russian locale writes it: up to 15 significant digits, "," as the
// decimal separator, exponent form ("1,5E-7", "1E20") for very small or large values.
std::string FloatToText(double value);

std::int64_t ToInt(const ScriptValue& value);
double ToFloat(const ScriptValue& value);
std::string ToText(const ScriptValue& value);
// Boolean as is, number != 0, text "True"/"False" or a number, empty false.
bool ToBool(const ScriptValue& value);

// Round half to even, as the scripts' Round does; faults outside the 64-bit range.
std::int64_t RoundToInt(double value);
// Toward zero; faults outside the 64-bit range.
std::int64_t TruncToInt(double value);
// Faults on NaN and infinities, which a script never returns.
double CheckedReal(double value);
// Faults when a built text grows past kMaxTextLength.
void CheckTextLength(std::size_t length);

// A text quoted for an error message, cut short when long: a message ends up in a
// status line or a log, not the whole text a script built.
std::string QuotedForMessage(std::string_view text);

// The Russian name of a value's kind, for error texts ("строка", "целое число", ...).
std::string KindName(const ScriptValue& value);

}  // namespace qb::script
