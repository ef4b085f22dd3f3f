#pragma once
// JSON string literals as the stored formats write them (rule actions, rule files): pure
// ASCII, with the double quote, the backslash and the slash escaped, the control
// characters as \b \t \n \f \r or \u00xx, and every character outside ASCII as \u and four
// lower-case hexadecimal digits of its UTF-16 code (a surrogate pair beyond the BMP).

#include <string>
#include <string_view>

namespace qb {

// Appends the quoted literal of Windows-1251 text.
void AppendJsonString1251(std::string& out, std::string_view cp1251);
// Appends the quoted literal of UTF-8 text (a malformed sequence becomes U+FFFD).
void AppendJsonStringUtf8(std::string& out, std::string_view utf8);

}  // namespace qb
