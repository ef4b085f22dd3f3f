#pragma once
// RFC 2047 encoded words in header values.

#include <string>
#include <string_view>

namespace qb::mime {

// Decodes every "=?charset?B?...?=" and "=?charset?Q?...?=" word of value into
// Windows-1251 (a charset the converter does not know counts as ISO-8859-1); blanks
// between two encoded words are dropped, text outside them is kept as it is.
// Adjacent words in one charset are converted together, so a character split between
// them survives.
std::string DecodeEncodedWords(std::string_view value);

}  // namespace qb::mime
