#pragma once
// Trying a rule's condition on the messages of a folder without carrying out any action:
// the rules dialog's check of a rule as it stands in the designer. The messages are read
// and the condition is decided exactly as a re-sort of the folder does (the same message
// columns, the same row source, case folded the same way), so the messages listed are
// the ones the rule would act on.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/DateTime.h"

namespace qb {

namespace db {
class Connection;
}

struct TDryRunMatch {
    std::int64_t ID = 0;
    std::string FromEmail;
    std::string Subj;
    TDateTime RecvDT = 0;
};

// A condition text that cannot be decided: unreadable, or a condition whose pattern or
// script does not compile or run (whatever the message holds, or on one message).
struct TConditionFault {
    // 1-based number of the condition in the order of the text; 0 when the text itself
    // could not be read.
    int Condition = 0;
    std::string Text;  // the error, with its position in the pattern or script
};

struct TDryRunResult {
    std::vector<TDryRunMatch> Matches;  // by ascending ID
    int Checked = 0;                    // messages decided
    double Seconds = 0;
    bool Stopped = false;               // the stop flag ended the run early
    std::optional<TConditionFault> Fault;  // the first failure of the condition, if any
    std::int64_t FaultMessageId = 0;       // the message being decided when it failed, or 0
    std::string FaultSubj;                 // and its subject
};

// Reads the text and runs every condition once on a message whose columns are all NULL,
// so that an invalid pattern or script shows even when the folder is empty or the
// condition's turn never comes. nullopt when all of them run.
std::optional<TConditionFault> CheckConditions(db::Connection& database, std::string_view filterText);

// Checks the conditions, then decides the text for every message of the folder, in
// ID order, until the end or until `stop` is set. As in a re-sort, a message on which
// the condition fails is not matched and the run goes on; the first failure (of the
// check, or else of a message) is the result's fault. An unreadable text matches none.
// A store error propagates.
TDryRunResult DryRunRule(db::Connection& database, std::int64_t folderId, std::string_view filterText,
                         const std::atomic<bool>* stop = nullptr);

}  // namespace qb
