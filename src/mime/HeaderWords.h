#pragma once
// Writing header values: non-ASCII words as RFC 2047 encoded words, address items with
// their display names, and long fields folded. Values come from the store and are
// Windows-1251; CR and LF in them never reach the output, so a stored value cannot
// start a header line of its own.

#include <string>
#include <string_view>

namespace qb::mime {

// CR, LF and NUL become blanks.
std::string OneLine(std::string_view value);

// Runs of words holding non-ASCII characters become B-encoded words in the charset the
// outgoing-charset rule picks for the value; ASCII words stay as they are.
std::string EncodeHeaderWords(std::string_view value1251);

// "Name <a@x>" gives "\"Name\" <a@x>" (an encoded word without quotes for a non-ASCII
// name); an item without a display name gives its bare address.
std::string FormatAddressItem(std::string_view item1251);

// "Name: value" + CR LF, folded at blanks so that lines stay near 76 characters.
std::string FoldedField(std::string_view name, std::string_view value);

}  // namespace qb::mime
