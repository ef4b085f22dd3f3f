#pragma once
// The operators a condition may use, one table per condition type, in the order the
// designer lists them. Op is the token stored in the condition text; for string
// conditions it is a regular-expression template in which "%REGEX%" stands for the
// user's value. Texts are Windows-1251.

#include <span>
#include <string>
#include <string_view>

namespace qb {

struct TAItem {
    std::string Op;
    std::string Caption;
    int ArgCount = 1;  // how many value boxes the designer shows
};

std::span<const TAItem> LogicOps();
std::span<const TAItem> StringOps();
std::span<const TAItem> IntegerOps();
std::span<const TAItem> CurrencyOps();
std::span<const TAItem> DateOps();

// The table for a type letter ("s", "i", "c", "d"; either case); empty for others.
std::span<const TAItem> OperatorsForType(char letter);
// The entry whose Op equals the token exactly (case included), or nullptr.
const TAItem* FindOperator(std::span<const TAItem> table, std::string_view op);

// The placeholder of a string operator template.
inline constexpr std::string_view kRegexPlaceholder = "%REGEX%";

// The caption the designer shows for a message column ("ТЕМА" for SUBJ); a column
// without a caption of its own is shown under its name.
std::string FieldCaption(std::string_view columnName);

}  // namespace qb
