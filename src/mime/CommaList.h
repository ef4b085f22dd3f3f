#pragma once
// The comma-separated lists of addresses as the outbox stores them, and the address
// inside one item.

#include <string>
#include <string_view>
#include <vector>

namespace qb::mime {

// Splits at commas and at unquoted blanks (codes 1..32): "Ann <a@x>, b@x" gives "Ann",
// "<a@x>" and "b@x". An item in double quotes runs to the closing quote ("" inside
// stands for one quote) and loses its quotes. A comma as the very last character adds
// an empty item.
std::vector<std::string> SplitCommaList(std::string_view text);

// The inverse: items joined with ","; an item holding a blank, a control character, a
// comma or a double quote is quoted with inner quotes doubled; a list of one empty item
// is "\"\"".
std::string RenderCommaList(const std::vector<std::string>& items);

// Splits at commas outside double quotes; each piece keeps its quotes and blanks.
std::vector<std::string> SplitOutsideQuotes(std::string_view text);

// The text between the first "<" and the next ">", else the text up to the first ">",
// trimmed.
std::string AddressOf(std::string_view text);

// Trims characters with codes 0..32 from both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace qb::mime
