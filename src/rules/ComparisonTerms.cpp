/*
 * Decides integer, currency and date conditions by writing the message's field value as number
 * text, wrapping it with the term's operator and values in a script expression, and running that
 * through the tree's evaluation cache. A field value that cannot be read as the expected type
 * counts as zero. A date term whose operator is "cron" and does not contain "between" skips the
 * expression builders and asks the cache's cron test directly.
 */
#include "rules/ConditionExpressions.h"
#include "script/Script.h"
#include "rules/Term.h"
#include "rules/Terms.h"
#include "shell/Func.h"

namespace qb {
namespace {

// Scripts are compiled once per distinct text by the cache, and the value the script leaves in
// result decides the condition.
bool RunCondition(TTerms& root, std::string_view expression) {
    return ScriptValueToBool(root.Cache().RunScript(ConditionScript(expression)));
}

}  // namespace

bool TIntegerTerm::Evaluate() {
    TTerms& root = Root();
    std::int32_t v = 0;
    // An empty or unconvertible field is compared as 0, not skipped.
    if (!ValueToInt32(root.FieldValueRef(FieldName), v)) v = 0;
    return RunCondition(root, NumberConditionExpression(std::to_string(v), *this));
}

bool TCurrencyTerm::Evaluate() {
    TTerms& root = Root();
    std::int64_t fixed = 0;
    if (!ValueToFixed4(root.FieldValueRef(FieldName), fixed)) fixed = 0;
    std::string text;
    FormatFixed(2, fixed, text);
    return RunCondition(root, NumberConditionExpression(text, *this));
}

bool TDateTerm::Evaluate() {
    TTerms& root = Root();
    TDateTime d = 0;
    if (!ValueToDateTime(root.FieldValueRef(FieldName), d)) d = 0;
    std::string expression;
    if (Operator.find("between") == std::string::npos && CompareTextMode(Operator, "cron", 0) == 0) {
        // The interval sees the exact time, not the rounded one.
        expression = root.Cache().CronMatches(Value1, d) ? "1 = 1" : "1 = 2";
    } else {
        expression = DateConditionExpression(DateConditionText(d), *this);
    }
    return RunCondition(root, expression);
}

}  // namespace qb
