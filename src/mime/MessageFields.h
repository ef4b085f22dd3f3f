#pragma once
// The header fields a stored message keeps in columns of its own.

#include <string>
#include <vector>

#include "mime/MimePart.h"
#include "text/DateTime.h"

namespace qb::mime {

struct TMessageFields {
    std::string from;             // decoded, whole: display name and address as written
    std::vector<std::string> to;  // decoded items of every To field, in order
    std::string subject;          // decoded
    TDateTime date = 0;           // local time; 0 without a readable Date
    std::string messageId;        // without the angle brackets
};

// Of fields that occur more than once the last counts, except To, whose items add up.
TMessageFields ReadMessageFields(const TMimePart& top);

// A To value split into items at commas outside double quotes; each trimmed, decoded
// and kept when not empty.
std::vector<std::string> SplitAddressList(std::string_view value);

// The text between "<" and ">", or the whole value trimmed when it has no brackets.
std::string MessageIdOf(std::string_view value);

}  // namespace qb::mime
