#pragma once
// Conversion of MIME text from its declared charset to the program's code page.

#include <string>
#include <string_view>

namespace qb::mime {

// True for the names under which mail declares Windows-1251 (no conversion needed).
bool IsCp1251Charset(std::string_view charset);

// Converts bytes in `charset` to Windows-1251. An empty name means Windows-1251; a name
// the converter does not know counts as ISO-8859-1. Characters Windows-1251 lacks and
// malformed sequences become '?'. Never throws for bad input.
std::string ConvertToCp1251(std::string_view bytes, std::string_view charset);

}  // namespace qb::mime
