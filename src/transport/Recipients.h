#pragma once
// The recipients of a composed message: which tokens of the "Кому" field are addresses,
// and the check that runs before a message is stored for sending.

#include <string>
#include <string_view>

namespace qb {

// addr-spec without quoting or comments: a local part of letters, digits and the other
// atext characters of RFC 5322 ("!#$%&'*+-/=?^_`{|}~") and dots; one "@"; a domain of
// letters, digits, "-", "_" and dots with a dot that is not its last character. A
// token with any other byte (a blank, a control character, an 8-bit byte) is not an
// address.
bool IsValidAddress(std::string_view token);

// The tokens of `text` between the delimiters NUL, blank, tab, ",", ";", "<" and ">"
// that are addresses, joined with ",": display names and brackets drop out.
std::string CleanAddressList(std::string_view text);

// The cleaned list of `to`. Throws qb::Error "Проверьте поле "Кому"!" when no address is
// left, or when the field holds a line break or another control character: such a field
// did not come from typing, and a line break inside it could smuggle in a recipient.
std::string CheckRecipients(std::string_view to);

}  // namespace qb
