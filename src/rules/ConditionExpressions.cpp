/*
 * Builds the script text for numeric and date conditions by splicing the message's value and the
 * term's values, exactly as typed, around the operator, and writes date-times as fixed decimal
 * text for those expressions. Operator names are compared through CompareTextMode with mode 0,
 * except "between", which is found as a substring.
 */
#include "rules/ConditionExpressions.h"

#include <charconv>
#include <cmath>

#include "rules/Term.h"
#include "shell/Func.h"

namespace qb {
namespace {

// A substring test: "not between" also contains "between", so it takes the between path and is
// then negated.
bool IsBetween(const TTerm& term) { return term.Operator.find("between") != std::string::npos; }
bool IsNotBetween(const TTerm& term) { return CompareTextMode(term.Operator, "not between", 0) == 0; }
bool IsFormula(const TTerm& term) { return CompareTextMode(term.Operator, "?", 0) == 0; }

std::string Negated(std::string expression) {
    return "not (" + expression + ")";
}

}  // namespace

std::string NumberConditionExpression(std::string_view valueText, const TTerm& term) {
    std::string v(valueText);
    if (IsBetween(term)) {
        std::string e = "(" + v + " >= " + term.Value1 + ") and (" + v + " <= " + term.Value2 + ")";
        return IsNotBetween(term) ? Negated(std::move(e)) : e;
    }
    // For example, value "42", operator ">" and Value1 "10" give "42 > 10".
    if (!IsFormula(term)) return v + " " + term.Operator + " " + term.Value1;
    // The formula is returned alone and never sees the message's value.
    return term.Value1;
}

std::string DateConditionExpression(std::string_view dateText, const TTerm& term) {
    std::string d(dateText);
    if (IsBetween(term)) {
        std::string e = "(" + d + " >= strtodate('" + term.Value1 + "')) and (" + d + " <= strtodate('" +
                        term.Value2 + "'))";
        return IsNotBetween(term) ? Negated(std::move(e)) : e;
    }
    if (!IsFormula(term)) return d + " " + term.Operator + " strtodate('" + term.Value1 + "')";
    return term.Value1;
}

std::string DateConditionText(TDateTime value) {
    double rounded = std::nearbyint(value * 10000.0) / 10000.0;  // half to even
    // An infinite or NaN value cannot be written, so it falls back to "0".
    if (!std::isfinite(rounded)) return "0";
    // 400 bytes hold any finite double in fixed notation: at most 309 integer digits, a sign, a
    // point and eight decimals.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 8);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string ConditionScript(std::string_view expression) {
    return "result := " + std::string(expression) + ";";
}

}  // namespace qb
