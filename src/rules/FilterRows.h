#pragma once
// What the rules dialog does to the store: the mailboxes it lists, the rule tree of a
// mailbox (its folders as groups, the rules filed under each), and creating, loading,
// saving, switching, deleting, exporting and importing one rule. Every change runs in a
// transaction of its own and is committed before the call returns; a failing statement
// rolls it back and its error propagates.

#include <cstdint>
#include <string>
#include <vector>

#include "rules/RuleFile.h"

namespace qb {

namespace db {
class Connection;
}

// A mailbox of the dialog's mailbox list.
struct TBoxEntry {
    std::int64_t ID = 0;
    std::string Caption;
};

// One row of the rule tree. A group row stands for a folder (ID is the folder's id
// negated, ParentID 0); a rule row has its own ID and its group's ID as ParentID.
struct TFilterData {
    std::int32_t ID = 0;
    std::int64_t BoxID = 0;
    std::int32_t ParentID = 0;
    std::string Caption;
    std::uint8_t Status = 0;  // the rule's STATUS: 1 active, 0 disabled
    bool IsRule() const { return ParentID != 0; }
};

struct TFilterNode {
    TFilterData Data;
    std::vector<TFilterNode> Children;
};

// The rule shown in the editor.
struct TFilter {
    std::string Caption;
    std::int32_t ID = 0;
    std::string FilterText;
    std::int32_t ParentID = 0;
    std::string FilterActions;
};

inline constexpr const char* kNewRuleCaption = "Новое правило";  // UTF-8 source text

class TFilterRows {
public:
    explicit TFilterRows(db::Connection& database) : db_(database) {}

    // The mailboxes the dialog lists (STATUS 0), in the store's order.
    std::vector<TBoxEntry> LoadBoxes();
    // The groups of the mailbox, each with its rules, in the order the store's tree
    // procedure gives them. Rows filed under no group of the mailbox are left out.
    std::vector<TFilterNode> LoadRules(std::int64_t boxId);

    // Inserts an active rule "Новое правило" under the group at position `sorting` and
    // returns its row.
    TFilterData NewRule(std::int64_t boxId, std::int32_t groupId, int sorting);
    // The stored texts of a rule row (Caption, ID and ParentID from the row).
    TFilter LoadRule(const TFilterData& row);
    // Writes the condition text, caption and actions text of the rule.
    void SaveRule(const TFilter& filter);
    void SetStatus(std::int32_t ruleId, int status);
    void DeleteRule(std::int32_t ruleId);

    // The rule as a rule file holds it, read from the store.
    TRuleFile ExportRule(std::int32_t ruleId);
    // Replaces the caption and texts of rule `replaceId` (when not 0), or inserts the rule
    // into the group at position `sorting` of the mailbox; the store gives the new rule
    // its id and status.
    void StoreImportedRule(std::int32_t replaceId, std::int32_t groupId, const TRuleFile& rule,
                           std::int64_t boxId, int sorting);

private:
    db::Connection& db_;
};

// The first rule row in tree order whose caption equals `caption` with blanks and
// control characters trimmed from it, ASCII letters compared without regard to case
// and every other byte exactly; nullptr when there is none. Group rows never match:
// an imported rule can replace a rule, not a folder.
const TFilterData* FindRuleByCaption(const std::vector<TFilterNode>& tree, const std::string& caption);

}  // namespace qb
