#include "rules/OperatorTables.h"
#include "rules/Term.h"
#include "rules/Terms.h"
#include "text/Case1251.h"

namespace qb {
namespace {

// Every occurrence of the placeholder replaced by the value, scanning left to right; a
// placeholder inside the inserted value is not replaced again.
std::string FillTemplate(std::string_view pattern, std::string_view value) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = pattern.find(kRegexPlaceholder, pos)) != std::string_view::npos;
         pos = hit + kRegexPlaceholder.size()) {
        out.append(pattern.substr(pos, hit - pos));
        out.append(value);
    }
    out.append(pattern.substr(pos));
    return out;
}

}  // namespace

// The operator is a pattern template and the value a regular expression of its own,
// inserted without escaping. Cyrillic letters are folded here, not by the pattern's
// caseless option, which folds ASCII only.
bool TStringTerm::Evaluate() {
    TTerms& root = Root();
    std::string subject;
    if (!ValueToText(root.FieldValueRef(FieldName), subject)) subject.clear();
    std::string value = Value1;
    if (!root.KeepCase) {
        subject = LowerCase1251(subject);
        value = LowerCase1251(value);
    }
    return root.Cache().PatternMatches(FillTemplate(Operator, value), subject);
}

}  // namespace qb
