#pragma once
// The charset an outgoing text (a text part or a header word) is written in, and the
// conversion into it from the program's Windows-1251.

#include <string>
#include <string_view>

namespace qb::mime {

// The first of ISO-8859-1..10, KOI8-R, KOI8-U, ISO-2022-JP, GB2312, EUC-TW, EUC-KR
// that holds every character of the text, so plain Russian goes out as ISO-8859-5.
// A text that none of them holds whole goes out as UTF-8 rather than losing
// characters.
std::string ChooseOutgoingCharset(std::string_view text1251);

// The text in the named charset (one of the names above, or UTF-8). Characters the
// charset cannot hold are dropped.
std::string ConvertFrom1251(std::string_view text1251, const std::string& charset);

}  // namespace qb::mime
