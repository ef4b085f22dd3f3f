#pragma once
// The stored actions of a rule (column FILTER_ACTIONS): a JSON object whose member
// "actions" is an array of objects with the members "caption", "textvalue", "intvalue"
// and "operation", carried out in array order.

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

// What ActionKindOf makes of an operation name.
enum TActionKind : int {
    akNone = 0,
    akMove = 1,
    akCopy = 2,
    akExtract = 3,
    akFlag = 4,
};

// "move", "copy", "extract", "flag" in any letter case; akNone for anything else.
int ActionKindOf(const std::string& operation);

// One element of "actions". Texts are Windows-1251, except TextValue, which for the
// extract action is a directory path and is kept as the platform's (UTF-8) path.
struct TFilterAction {
    std::string Caption;
    std::string TextValue;
    std::int64_t IntValue = 0;
    std::string Operation;
};

// The actions of a stored text. A missing string member reads as empty, a missing
// "intvalue" as 0. A text that is empty, not JSON, or has no "actions" array gives no
// actions: such a rule does nothing. The text may hold raw Windows-1251 bytes as well
// as the \u escapes the rules dialog writes.
std::vector<TFilterAction> ParseFilterActions(const std::string& text);

}  // namespace qb
